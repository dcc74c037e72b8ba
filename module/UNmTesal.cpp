#include "UNmTesal.h"

#include "DNmTesal.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include "DB.h"
#include "Menus.h"

QPointer<TFrmNmTesal> FrmNmTesal;

TFrmNmTesal::TFrmNmTesal(QObject* owner) : TfrmFormaMaestro(owner) {
    SetCaption(QStringLiteral("GESTIÓN Y ADMÓN. DE REC. HUMANOS - Nómina - Parámetros Disponibles"));
    setObjectName(QStringLiteral("FrmNmTesal"));
    NotasMirelo->TituloForma = QStringLiteral("Maestro Parametros Disponibilidad");
    DBQbe1->SQLUpperCase = true;
    DCOMCnction->ServerGUID = QStringLiteral("{08CFEBB9-87B9-4998-9339-3C5B5330E245}");
    DCOMCnction->ServerName = QStringLiteral("MNmTesal.MNmTesalDmr");
    // The grid's own columns; the audit columns are added after them for auditors only.
    for (const char* campo : {"COD_GRUT", "POR_SALA", "POR_NSAL", "PRO_SALA", "PRO_NSAL", "VAL_SEHO",
                              "PRO_DOME", "POR_INEM", "NUM_HOME"})
        DBGFrm->Columns().Add()->SetFieldName(QString::fromLatin1(campo));
    // Same names as the master form's: these take their place in the bindings.
    Publish(QStringLiteral("FormCreate"), this, &TFrmNmTesal::FormCreate);
    Publish(QStringLiteral("cmbEmpresaChange"), this, &TFrmNmTesal::cmbEmpresaChange);
    Publish(QStringLiteral("BtnReporteClick"), this, &TFrmNmTesal::BtnReporteClick);
    Publish(QStringLiteral("PrepararPgina1Click"), this, &TFrmNmTesal::PrepararPgina1Click);
    for (const char* c : {"spbReporte", "spbPreview"})
        Bind(QString::fromLatin1(c), &TControlMixin::OnClick, QStringLiteral("BtnReporteClick"));
    for (const char* c : {"Imprimir3", "Imprimir1"})
        Bind(QString::fromLatin1(c), &TMenuItem::OnClick, QStringLiteral("BtnReporteClick"));
    Bind(QStringLiteral("PrepararPgina1"), &TMenuItem::OnClick, QStringLiteral("PrepararPgina1Click"));
    // The printed list is not built yet: its commands stay disabled.
    Pendiente(QStringLiteral("BtnReporteClick"));
    Pendiente(QStringLiteral("PrepararPgina1Click"));
}

TFrmNmTesal::~TFrmNmTesal() = default;

void TFrmNmTesal::FormCreate(TObject* Sender) {
    if (FBoInicioEjecutado) return;
    // The sign-on hooks the main dataset through the query button, so both are bound before it runs.
    if (DtmNmTesal) {
        DtmNmTesal->AsignarConexion(DCOMCnction);
        dtsFrm->SetDataSet(DtmNmTesal->QryNmTesal);
        DBQbe1->SetDataset(DtmNmTesal->QryNmTesal);
    }
    gStCodigoPrograma = QStringLiteral("MNmTesal");
    TfrmFormaMaestro::FormCreate(Sender);
}

void TFrmNmTesal::BtnReporteClick(TObject*) {}
void TFrmNmTesal::PrepararPgina1Click(TObject*) {}

void TFrmNmTesal::cmbEmpresaChange(TObject* Sender) {
    TfrmFormaMaestro::cmbEmpresaChange(Sender);
    // The company header row, the help labels and their keys are not built yet.
}
