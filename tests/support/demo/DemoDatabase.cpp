#include "DemoDatabase.h"

#include "DemoData.h"
#include "LocalAppServer.h"
#include "ServerCore.h"

#include <QDir>
#include <QFile>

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

std::unique_ptr<TServerCore> NewDemoCore(const QString& file, TServerOptions o) {
    o.DbSpec = QStringLiteral("sqlite:") + file;
    o.PwOpsLimit = 1;
    o.PwMemLimit = 8192;
    auto core = TServerCore::Create(o);
    FillDemo(*core);
    return core;
}

QString CopyOfSharedDemo(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("demo.db"));
    return QFile::copy(SharedDemo().Path(), path) ? path : QString();
}
