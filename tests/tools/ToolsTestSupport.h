#pragma once
// What the dynamic-report tool tests share: a signed-on connection to a demo server of their own (local
// server object over a fresh copy of the demo database), the screen's main dataset over NM_TESAL, and a
// look at GN_DREPO straight through the connection.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QFile>
#include <QTemporaryDir>

class DRepoTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dialogs.AutoAcknowledge = true;
        db = dir.filePath(QStringLiteral("demo.sqlite"));
        QFile::copy(SharedDemo().Path(), db);
        ConnectLocal(conn, db);
        SignOnAndChoose(conn, QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QLatin1Char('C'), 1);
        if (HasFatalFailure()) return;
        main.ProviderName = QStringLiteral("DtsPNmTesal");
        main.SetRemoteServer(&conn);
        main.SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT"));
        main.Open();
    }
    void TearDown() override {
        main.Close();
        conn.SetConnected(false);
        UiTest::TearDown();
    }

    // The program's stored reports as the server has them now, by number.
    std::map<int, std::pair<QString, QByteArray>>
    stored(const QString& program = QStringLiteral("MNmTesal")) {
        XClientDataSet q;
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetRemoteServer(&conn);
        q.SetCommandText(
            QStringLiteral("SELECT RMT_DREP, NOM_DREP, REP_PLAN FROM GN_DREPO WHERE FOR_DREP = '") + program +
            QStringLiteral("'"));
        q.Open();
        std::map<int, std::pair<QString, QByteArray>> out;
        for (q.First(); !q.Eof(); q.Next())
            out[q.FieldByName(QStringLiteral("RMT_DREP"))->AsInteger()] = {
                q.FieldByName(QStringLiteral("NOM_DREP"))->AsString(),
                q.FieldByName(QStringLiteral("REP_PLAN"))->GetAsBytes()};
        return out;
    }
    // A statement on the server (the tests' own set-up of rows).
    void ejecutar(const QString& sql) {
        XClientDataSet q;
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetRemoteServer(&conn);
        q.SetCommandText(sql);
        q.Execute();
    }

    QTemporaryDir dir;
    QString db;
    XDCOMConnection conn;
    XClientDataSet main;
};
