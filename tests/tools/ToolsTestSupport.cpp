#include "ToolsTestSupport.h"

void DRepoTest::SetUp() {
    UiTest::SetUp();
    dialogs.AutoAcknowledge = true;
    db = CopyOfSharedDemo(dir.path());
    ASSERT_FALSE(db.isEmpty());
    ConnectLocal(conn, db);
    SignOnAndChoose(conn, QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QLatin1Char('C'), 1);
    if (HasFatalFailure()) return;
    main.ProviderName = QStringLiteral("DtsPNmTesal");
    main.SetRemoteServer(&conn);
    main.SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT"));
    main.Open();
}

void DRepoTest::TearDown() {
    main.Close();
    conn.SetConnected(false);
    UiTest::TearDown();
}

std::map<int, std::pair<QString, QByteArray>> DRepoTest::stored(const QString& program) {
    XClientDataSet q;
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SetRemoteServer(&conn);
    q.SetCommandText(QStringLiteral("SELECT RMT_DREP, NOM_DREP, REP_PLAN FROM GN_DREPO WHERE FOR_DREP = '") +
                     program + QStringLiteral("'"));
    q.Open();
    std::map<int, std::pair<QString, QByteArray>> out;
    for (q.First(); !q.Eof(); q.Next())
        out[q.FieldByName(QStringLiteral("RMT_DREP"))->AsInteger()] = {
            q.FieldByName(QStringLiteral("NOM_DREP"))->AsString(),
            q.FieldByName(QStringLiteral("REP_PLAN"))->GetAsBytes()};
    return out;
}

void DRepoTest::ejecutar(const QString& sql) {
    XClientDataSet q;
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SetRemoteServer(&conn);
    q.SetCommandText(sql);
    q.Execute();
}
