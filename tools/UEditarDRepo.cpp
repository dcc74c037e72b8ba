#include "UEditarDRepo.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "ListasCampos.h"
#include "SysUtils.h"
#include "UDReport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDesgn.h"

#include "ui_UEditarDRepo.h"

#include <QStyle>

TFrmEditarDRepo::TFrmEditarDRepo(QObject* owner) : TForm(owner) {
    Ui::UEditarDRepo ui;
    SetupUi(ui);
    DBGrdDRepo = ui.DBGrdDRepo;
    DBEdtNomDrep = ui.DBEdtNomDrep;
    BitBtnAceptar = ui.BitBtnAceptar;
    BitBtnDiseno = ui.BitBtnDiseno;
    BitBtnCancelar = ui.BitBtnCancelar;
    ImgLogo = ui.ImgLogo;
    BitBtnAceptar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtnDiseno->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BitBtnCancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    MostrarLogoMirelo(ImgLogo);

    QrDRepo = CrearConsultaReportes(this);
    QrDRepo->AutoApply = false;
    // Refused rows stay pending with their reason; Aceptar reports them once, with its own prefix.
    QrDRepo->OnReconcileError = [](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& a) {
        a = raSkip;
    };
    DtsDrepo = new TDataSource(this);
    DtsDrepo->SetName(QStringLiteral("DtsDrepo"));
    DtsDrepo->SetDataSet(QrDRepo);
    CrearObjetosReporte(this);
    // A design previewed here prints as it does when it runs: the same function and variables.
    RegistrarValorEscrito(*frxRptDesign);
    frxRptDesign->OnGetValue = [this](const QString& nombreVariable, Variant& valor) {
        ValorVariableReporteDinamico(nombreVariable, {gStCodiUsua, gStNombProg, gStTituloForma}, valor);
    };

    DBGrdDRepo->SetOptions(dgRowSelect | dgColLines | dgRowLines | dgAlwaysShowSelection);
    DBGrdDRepo->Columns().Add()->SetFieldName(QStringLiteral("NOM_DREP"));
    DBGrdDRepo->Columns().Items(0)->SetWidth(320);
    DBGrdDRepo->SetDataSource(DtsDrepo);
    DBEdtNomDrep->SetDataSource(DtsDrepo);
    DBEdtNomDrep->SetDataField(QStringLiteral("NOM_DREP"));

    Publish("BitBtnAceptarClick", this, &TFrmEditarDRepo::BitBtnAceptarClick);
    Publish("BitBtnCancelarClick", this, &TFrmEditarDRepo::BitBtnCancelarClick);
    Publish("BitBtnDisenoClick", this, &TFrmEditarDRepo::BitBtnDisenoClick);
    Publish("DBEdtNomDrepExit", this, &TFrmEditarDRepo::DBEdtNomDrepExit);
    Publish("QrDRepoBeforePost", this, &TFrmEditarDRepo::QrDRepoBeforePost);
    Publish("QrDRepoAfterScroll", this, &TFrmEditarDRepo::QrDRepoAfterScroll);
    Bind("BitBtnAceptar", &TControlMixin::OnClick, "BitBtnAceptarClick");
    Bind("BitBtnCancelar", &TControlMixin::OnClick, "BitBtnCancelarClick");
    Bind("BitBtnDiseno", &TControlMixin::OnClick, "BitBtnDisenoClick");
    Bind("DBEdtNomDrep", &TControlMixin::OnExit, "DBEdtNomDrepExit");
    Bind("QrDRepo", &TDataSet::BeforePost, "QrDRepoBeforePost");
    Bind("QrDRepo", &TDataSet::AfterScroll, "QrDRepoAfterScroll");
}

TFrmEditarDRepo::~TFrmEditarDRepo() = default;

void TFrmEditarDRepo::abrir(const QString& provider, const QString& program) {
    QrDRepo->ProviderName = provider;
    AbrirReportesPrograma(*QrDRepo, program);
}

void TFrmEditarDRepo::EditarReporteDinamico(XDCOMConnection* pDCServidor, TDataSet* pCds, short pSmCodiEmpr,
                                            const QString& pStNombProg, const QString& pStCodiUsua,
                                            const QString& pStTituloForma) {
    struct Cerrar {
        XClientDataSet* Q;
        ~Cerrar() { Q->Close(); }
    } cerrar{QrDRepo};
    gSmCodiEmpr = pSmCodiEmpr;
    gStTituloForma = pStTituloForma;
    gStCodiUsua = pStCodiUsua;
    gStNombProg = pStNombProg;
    QrDRepo->SetCommandText(QStringLiteral(" SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, "
                                           "NOM_DREP,  RUT_DREP, REP_PLAN  FROM GN_DREPO  "
                                           "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) "));
    QrDRepo->SetRemoteServer(pDCServidor);
    try {
        abrir(QStringLiteral("DtsPDRepo"), pStNombProg);
        BitBtnDiseno->SetVisible(true);
    } catch (const Exception&) {
        // Without the reports' own provider names can still be edited, designs cannot.
        abrir(QStringLiteral("DtsPTemporal"), pStNombProg);
        BitBtnDiseno->SetVisible(false);
    }
    // The screen marks on its connection whether its user is an auditor.
    ConectarObjetosReporte(pDCServidor, gSmCodiEmpr, pCds, EsUsuarioAuditor(pDCServidor));
    SetCaption(QStringLiteral("Mirelo - ") + pStTituloForma);
    QrDRepoAfterScroll(QrDRepo);
    ShowModal();
}

void TFrmEditarDRepo::QrDRepoAfterScroll(TDataSet*) {
    BitBtnDiseno->SetEnabled(QrDRepo->Active() && !QrDRepo->IsEmpty() &&
                             !QrDRepo->FieldByName(QStringLiteral("REP_PLAN"))->IsNull());
}

void TFrmEditarDRepo::DBEdtNomDrepExit(TObject*) {
    if (QrDRepo->State() == dsEdit || QrDRepo->State() == dsInsert) QrDRepo->Post();
}

void TFrmEditarDRepo::QrDRepoBeforePost(TDataSet*) {
    TField* nombre = QrDRepo->FieldByName(QStringLiteral("NOM_DREP"));
    if (nombre->IsNull() || Trim(nombre->AsString()).isEmpty())
        throw Exception(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    if (QrDRepo->State() == dsEdit) {
        QrDRepo->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
        auto* conexion = qobject_cast<XDCOMConnection*>(QrDRepo->RemoteServer());
        if (!conexion) throw EDatabaseError(QStringLiteral("El reporte no tiene conexión con el servidor."));
        QrDRepo->FieldByName(QStringLiteral("ACT_HORA"))
            ->SetAsDateTime(conexion->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime());
        QrDRepo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
    }
}

void TFrmEditarDRepo::BitBtnDisenoClick(TObject*) {
    TField* plan = QrDRepo->FieldByName(QStringLiteral("REP_PLAN"));
    if (plan->IsNull()) return;
    CargarDisenoReporte(*frxRptDesign, plan->GetAsBytes());
    frxRptDesign->DesignReport();
    const QByteArray diseno = frxRptDesign->SaveToBytes(true, false);
    QrDRepo->Edit();
    QrDRepo->FieldByName(QStringLiteral("REP_PLAN"))->SetAsBytes(diseno);
    QrDRepo->Post();
}

bool TFrmEditarDRepo::CambiosPendientes() const {
    return QrDRepo->ChangeCount() > 0 || QrDRepo->State() == dsEdit || QrDRepo->State() == dsInsert;
}

void TFrmEditarDRepo::BitBtnAceptarClick(TObject*) {
    if (QrDRepo->State() == dsEdit || QrDRepo->State() == dsInsert) QrDRepo->Post();
    if (QrDRepo->ChangeCount() == 0) {
        SetModalResult(mrCancel);
        return;
    }
    if (Application->MessageBox(
            QStringLiteral(
                "Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.\rLos cambios "
                "realizados al diseño serán irreversibles y solo podrán modificarse mediante la opción "
                "de Edición."),
            gStTituloForma, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    try {
        if (QrDRepo->ApplyUpdates(-1) > 0)
            throw EDatabaseError(QrDRepo->LastApplyErrors().join(QStringLiteral("; ")));
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error durante la edición de reportes dinámicos: ") + e.Message);
    }
    SetModalResult(mrOk);
}

void TFrmEditarDRepo::BitBtnCancelarClick(TObject*) {
    if (!CambiosPendientes()) {
        SetModalResult(mrCancel);
        return;
    }
    if (Application->MessageBox(
            QStringLiteral("Ésto realizará la cancelación de todos las actualizaciones "
                           "realizadas e incluso las modificaciones realizadas a los diseños "
                           "se perderán.\rDesea continuar?."),
            gStTituloForma, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (QrDRepo->State() == dsEdit || QrDRepo->State() == dsInsert) QrDRepo->Cancel();
    QrDRepo->CancelUpdates();
    SetModalResult(mrCancel);
}
