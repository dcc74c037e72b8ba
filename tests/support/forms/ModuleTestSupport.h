#pragma once
// The module's data module, screen and lookup dialog on the demo server, created by the module's own routine
// as the load export creates them, with the master form's test support: scripted dialogs, a temporary suite
// folder and no plug-in libraries.
#include "MasterFormTestSupport.h"

#include "DNmTesal.h"
#include "UNmTesal.h"

class XClientDataSet;

class PantallaModuloTest : public PantallaTest {
protected:
    void TearDown() override;
    // The data module, the screen, whose creation signs on, and the lookup dialog; the double, when given,
    // answers in place of the local server from before the sign-on on.
    void Cargar(const QString& usuario, const QString& clave, TServidorDoble* doble = nullptr,
                const QString& filtro = QString());
    XClientDataSet* Qry() const { return DtmNmTesal->QryNmTesal; }
    // The query-by-example button as the user runs it, accepting the dialog without conditions.
    void Consultar();
    // A reader of the stored rows on the screen's connection, with none of the screen's hooks.
    XClientDataSet* Leer(const QString& sql);
};
