#pragma once
// Helpers of the suite's tests: the Qt application, a demo database in a temporary folder, connections on the
// local server object and on an in-process network service, and the sign-on of a demo user.
#include "AppServerService.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "Dialogs.h"
#include "XDCOMConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

void EnsureSuiteApp();

// Points it at the remote data module at host:port, as for the protocol "DCOM".
void SetRemoteIdentity(XDCOMConnection& c, const QString& computerName);

// A network service on 127.0.0.1 (port chosen by the system) serving the remote data module over the
// database.
std::unique_ptr<TAppServerService> StartRemoteService(const QString& dbPath);

// A scripted dialog service installed for the life of the object; unscripted dialogs fail the test.
class TScriptedDialogs : public TScriptedDialogService {
public:
    TScriptedDialogs();
};
