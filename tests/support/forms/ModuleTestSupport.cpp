#include "ModuleTestSupport.h"

#include "CNmTesal.h"
#include "DLLUFORM.h"
#include "MSDBQbe.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

void PantallaModuloTest::TearDown() {
    TMSDBQbe::DialogRunner() = nullptr;
    if (Captura) FreeComponent(Captura.data());
    if (FrmNmTesal) FreeComponent(FrmNmTesal.data());
    if (DtmNmTesal) FreeComponent(DtmNmTesal.data());
    PantallaTest::TearDown();
}

void PantallaModuloTest::Cargar(const QString& usuario, const QString& clave, TServidorDoble* doble,
                                const QString& filtro) {
    PrepararSesion(usuario, clave, QStringLiteral("1CSSSSSSSSS"));
    gStFiltro = filtro;
    if (doble) doble->Registrar();
    CrearFormas();
    if (filtro.isEmpty()) {
        ASSERT_EQ(Textos(), "");
    }
}

void PantallaModuloTest::Consultar() {
    TMSDBQbe::DialogRunner() = [](TQbeDialog&) { return mrOk; };
    FrmNmTesal->DBQbe1->Click();
}

XClientDataSet* PantallaModuloTest::Leer(const QString& sql) {
    auto* lector = new XClientDataSet(FrmNmTesal);
    lector->ProviderName = QStringLiteral("DtsPNmTesal");
    lector->SetRemoteServer(FrmNmTesal->DCOMCnction);
    lector->SetCommandText(sql);
    lector->Open();
    return lector;
}
