#include "DemoDatabase.h"

#include "ServerCore.h"

TDemoDatabase::TDemoDatabase() : m_path(m_dir.filePath(QStringLiteral("mirelo.db"))) {
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + m_path;
    FillDemo(*TServerCore::Create(o));
}

TDemoDatabase& SharedDemo() {
    static TDemoDatabase db;
    return db;
}
