#pragma once
// A suite connection on the local server object over a demo database, or on a network service of this
// process, and the sign-on of a demo user: what the tests of the suite's components, the plug-ins and the
// tool dialogs need to reach a real server core.
#include "AppServerIntf.h"
#include "AppServerService.h"
#include "ServerIdentities.h"
#include "Variant.h"
#include "XDCOMConnection.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

// Points a connection at the local server object, as the master form does for any protocol but "DCOM".
inline void SetLocalIdentity(XDCOMConnection& c) {
    c.ComputerName.clear();
    c.ServerGUID = QString::fromUtf16(ServerIdentities::LocalClassGuid);
    c.ServerName = QString::fromUtf16(ServerIdentities::LocalServerName);
    c.SetServerGUID(QString::fromUtf16(ServerIdentities::LocalClassGuid));
    c.SetServerName(QString::fromUtf16(ServerIdentities::LocalServerName));
    c.PublicKeyToken = QString::fromUtf16(ServerIdentities::LocalPublicKeyToken);
}

// Connects on the local object and tells it the SQLite file (Set_Appserver "SQLITE").
inline void ConnectLocal(XDCOMConnection& c, const QString& dbPath) {
    SetLocalIdentity(c);
    c.SetConnected(true);
    QString protocol = QStringLiteral("SQLITE"), address = dbPath;
    c.AppServer().Call(QStringLiteral("Set_Appserver"), {&protocol, &address});
}

// The sign-on data of ProgramLogin for a demo user; returns the server's result and fills the by-reference
// output and error.
inline int SignOn(XDCOMConnection& c, const QString& user, const QString& password, QChar type, int company,
                  Variant& result, QString& error, const QString& protocol = QStringLiteral("SQLITE")) {
    Variant datos = SignOnDataArray(QString(), user, password, QString(type), company,
                                    QStringLiteral("MNmTesal"), QStringLiteral("127.0.0.1"), protocol);
    result = Variant();
    error.clear();
    return c.AppServer().Call(QStringLiteral("ProgramLogin"), {&datos, &result, &error}).AsInteger();
}

// Signs on and chooses the company; fails the test when refused.
inline void SignOnAndChoose(XDCOMConnection& c, const QString& user, const QString& password, QChar type,
                            int company) {
    Variant result;
    QString error;
    ASSERT_NE(SignOn(c, user, password, type, company, result, error), 1) << error.toStdString();
    Variant empresa = VarArrayOf({Variant(company)});
    c.AppServer().Call(QStringLiteral("AsignaEmpresa"), {&empresa});
}

// Points it at the remote data module at host:port, as for the protocol "DCOM".
void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName);

// A network service on 127.0.0.1 (port chosen by the system) serving the remote data module over the
// database.
std::unique_ptr<TAppServerService> StartRemoteService(const QString& dbPath);
