#pragma once
// What the dynamic-report tool tests share: a signed-on connection to a demo server of their own (local
// server object over a fresh copy of the demo database), the screen's main dataset over NM_TESAL, and a
// look at GN_DREPO straight through the connection.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QTemporaryDir>
#include <map>

class DRepoTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program's stored reports as the server has them now, by number.
    std::map<int, std::pair<QString, QByteArray>> stored(const QString& program = QStringLiteral("MNmTesal"));
    // A statement on the server (the tests' own set-up of rows).
    void ejecutar(const QString& sql);

    QTemporaryDir dir;
    QString db;
    XDCOMConnection conn;
    XClientDataSet main;
};
