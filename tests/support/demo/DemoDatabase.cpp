#include "DemoDatabase.h"

#include "LocalAppServer.h"
#include "ServerCore.h"

TDemoDatabase::TDemoDatabase() : m_path(m_dir.filePath(QStringLiteral("mirelo.db"))) {
    // The tests reach the local server object in-process whatever plug-in folder or loader they set.
    RegisterNmTesalLocalServer();
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + m_path;
    FillDemo(*TServerCore::Create(o));
}

TDemoDatabase& SharedDemo() {
    static TDemoDatabase db;
    return db;
}
