#pragma once
// What the dynamic-report tool tests share: a signed-on connection to a demo server of their own (local
// server object over a fresh copy of the demo database), the screen's main dataset over NM_TESAL, and a
// look at GN_DREPO straight through the connection.
#include "DemoDatabase.h"
#include "ServerIdentities.h"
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
        conn.ComputerName.clear();
        conn.ServerGUID = QString::fromUtf16(ServerIdentities::LocalClassGuid);
        conn.ServerName = QString::fromUtf16(ServerIdentities::LocalServerName);
        conn.SetServerGUID(conn.ServerGUID);
        conn.SetServerName(conn.ServerName);
        conn.PublicKeyToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
        conn.SetConnected(true);
        QString protocol = QStringLiteral("SQLITE"), address = db;
        conn.AppServer().Call(QStringLiteral("Set_Appserver"), {&protocol, &address});
        Variant datos = VarArrayOf({Variant(QString()), Variant(QStringLiteral("ADMIN")),
                                    Variant(QStringLiteral("Admin.2025")), Variant(QStringLiteral("C")),
                                    Variant(1), Variant(QStringLiteral("MNmTesal")),
                                    Variant(QStringLiteral("127.0.0.1")), Variant(QStringLiteral("SQLITE"))});
        Variant result;
        QString error;
        ASSERT_NE(
            conn.AppServer().Call(QStringLiteral("ProgramLogin"), {&datos, &result, &error}).AsInteger(), 1)
            << error.toStdString();
        Variant empresa = VarArrayOf({Variant(1)});
        conn.AppServer().Call(QStringLiteral("AsignaEmpresa"), {&empresa});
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
