#pragma once
// A screen on the master form signed on at a demo database of its own (the group commands change it), with
// the main dataset's fields as the module's screen has them.
#include "DemoDatabase.h"
#include "MasterFormTestSupport.h"

#include <QStringList>

class PantallaDatosTest : public PantallaTest {
protected:
    // Signs on as the user; the screen's main dataset has COD_EMPR, COD_GRUT, POR_SALA, NUM_HOME and the
    // audit columns.
    void Iniciar(const QString& usuario, const QString& clave, const QString& permisos);
    // Runs the query by example with the condition (empty: the whole company).
    void Consultar(const QString& condicion = QString());
    // Rows of a statement through the form's ad-hoc dataset, each as its values in text.
    QList<QStringList> Leer(const QString& sql);
    // The group-operation log rows, as "type|user|table|statement".
    QStringList Log();
    XClientDataSet* Qry() const { return forma->QryPrueba; }

    TDemoDatabase propia;
};
