#pragma once
// Helpers of the suite's tests: the Qt application, a demo database in a temporary folder, connections on the
// local server object and on an in-process network service, and the sign-on of a demo user.
#include "AppServerService.h"
#include "DemoDatabase.h"
#include "Dialogs.h"
#include "XDCOMConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

void EnsureSuiteApp();

// Points a connection at the local server object, as the master form does for any protocol but "DCOM".
void SetLocalIdentity(XDCOMConnection& c);
// Points it at the remote data module at host:port, as for the protocol "DCOM".
void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName);

// Connects on the local object and tells it the SQLite file (Set_Appserver "SQLITE").
void ConnectLocal(XDCOMConnection& c, const QString& dbPath);

// The sign-on data of ProgramLogin for a demo user; returns the server's result and fills the by-reference
// output and error.
int SignOn(XDCOMConnection& c, const QString& user, const QString& password, QChar type, int company,
           Variant& result, QString& error, const QString& protocol = QStringLiteral("SQLITE"));
// Signs on and chooses the company; fails the test when refused.
void SignOnAndChoose(XDCOMConnection& c, const QString& user, const QString& password, QChar type,
                     int company);

// A network service on 127.0.0.1 (port chosen by the system) serving the remote data module over the
// database.
std::unique_ptr<TAppServerService> StartRemoteService(const QString& dbPath);

// A scripted dialog service installed for the life of the object; unscripted dialogs fail the test.
class TScriptedDialogs : public TScriptedDialogService {
public:
    TScriptedDialogs();
};
