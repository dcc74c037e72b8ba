#include "ModuleTestSupport.h"

#include "MSDBQbe.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

void PantallaModuloTest::TearDown() {
    TMSDBQbe::DialogRunner() = nullptr;
    if (FrmNmTesal) FreeComponent(FrmNmTesal.data());
    if (DtmNmTesal) FreeComponent(DtmNmTesal.data());
    PantallaTest::TearDown();
}

void PantallaModuloTest::Cargar(const QString& usuario, const QString& clave, TServidorDoble* doble,
                                const QString& filtro) {
    PrepararSesion(usuario, clave, QStringLiteral("1CSSSSSSSSS"));
    gStFiltro = filtro;
    TDtmNmTesal* dtm = nullptr;
    Application->CreateForm(dtm);
    DtmNmTesal = dtm;
    auto* frm = new TFrmNmTesal(Application.get());
    FrmNmTesal = frm;
    if (doble) frm->DCOMCnction->SetAppServerOverride(doble);
    Application->AddOwned(frm);
    RunAfterConstruction(frm);
    if (filtro.isEmpty()) ASSERT_EQ(Textos(), "");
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
