#include "BhFrxDBComponents.h"

#include "DBClient.h"
#include "frxDBSet.h"

TBhFrxDBComponents::TBhFrxDBComponents(QObject* owner) : TComponent(owner) {}
TBhFrxDBComponents::~TBhFrxDBComponents() = default;

void TBhFrxDBComponents::SetConnection(TCustomRemoteServer* connection) {
    FConnection = connection;
    if (!connection || !Owner()) return;
    for (TfrxDBDataset* ds : ComponentsOfType<TfrxDBDataset>(Owner()))
        if (auto* cds = dynamic_cast<TClientDataSet*>(ds->DataSet()); cds && !cds->RemoteServer())
            cds->SetRemoteServer(connection);
}
