#pragma once
// The suite's report database components. FastReport-style database components let a designed report carry
// query objects of its own on a connection; here a stored report is data only and never opens a query, so the
// component's part is to hold the connection the report tools run on and to hand it to the report datasets
// beside it whose client dataset has none yet (a dataset the designer or the program adds to the dialog).
#include "Classes.h"
#include "DBClient.h"

#include <QPointer>

class TBhFrxDBComponents : public TComponent {
    Q_OBJECT
public:
    explicit TBhFrxDBComponents(QObject* owner = nullptr);
    ~TBhFrxDBComponents() override;

    TCustomRemoteServer* Connection() const { return FConnection; }
    // Also gives the connection to every client dataset behind the owner's report datasets that has no remote
    // server of its own; a dataset already connected keeps its connection.
    void SetConnection(TCustomRemoteServer* connection);

private:
    QPointer<TCustomRemoteServer> FConnection;
};
