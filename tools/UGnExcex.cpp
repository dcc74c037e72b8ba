#include "UGnExcex.h"

#include "AvisosExportacion.h"
#include "CamposAuditoria.h"
#include "ui_UGnExcex.h"

#include "Buttons.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MAccessExport.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "scExcelExport.h"

#include <QStyle>

TFrmExcelex* FrmExcelex = nullptr;

namespace {

QFont Arial(int pixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

} // namespace

TFrmExcelex::TFrmExcelex(QObject* owner) : TForm(owner), ui(std::make_unique<Ui::TFrmExcelex>()) {
    SetupUi(*ui);
    setObjectName(QStringLiteral("FrmExcelex"));
    LstCdgDatos = ui->LstCdgDatos;
    LstCdgSeleccion = ui->LstCdgSeleccion;
    SpdBttnAsociaUno = ui->SpdBttnAsociaUno;
    SpdBttnAsociaTodo = ui->SpdBttnAsociaTodo;
    SpdBttnDisponerUno = ui->SpdBttnDisponerUno;
    SpdBttnDisponerTodo = ui->SpdBttnDisponerTodo;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;

    scExcelExport1 = new TscExcelExport(this);
    scExcelExport1->SetName(QStringLiteral("scExcelExport1"));
    scExcelExport1->ShowExcelAfterExport = true;
    MAccessExport1 = new TMAccessExport(this);
    MAccessExport1->SetName(QStringLiteral("MAccessExport1"));

    for (TLabel* l : {ui->Label1, ui->Label4, ui->Label2, ui->Label3}) {
        l->setFont(Arial(l == ui->Label1 || l == ui->Label4 ? 13 : 16));
        l->adjustSize();
    }
    ui->Panel2->setStyleSheet(QStringLiteral("#Panel2 { background: #2f4f7f; } QLabel { color: white; }"));
    ui->ImgMirelo->setText(QStringLiteral("Mirelo"));
    ui->ImgMirelo->setFont(Arial(16));
    for (TMsListCodigo* l : {LstCdgDatos, LstCdgSeleccion})
        l->setFrameShape(QFrame::NoFrame);
    const struct {
        TSpeedButton* Boton;
        QStyle::StandardPixmap Imagen;
    } botones[] = {{SpdBttnAsociaUno, QStyle::SP_ArrowRight},
                   {SpdBttnAsociaTodo, QStyle::SP_MediaSeekForward},
                   {SpdBttnDisponerUno, QStyle::SP_ArrowLeft},
                   {SpdBttnDisponerTodo, QStyle::SP_MediaSeekBackward}};
    for (const auto& b : botones)
        b.Boton->setIcon(style()->standardIcon(b.Imagen));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    Publish(QStringLiteral("SpdBttnAsociaUnoClick"), this, &TFrmExcelex::SpdBttnAsociaUnoClick);
    Publish(QStringLiteral("SpdBttnAsociaTodoClick"), this, &TFrmExcelex::SpdBttnAsociaTodoClick);
    Publish(QStringLiteral("SpdBttnDisponerUnoClick"), this, &TFrmExcelex::SpdBttnDisponerUnoClick);
    Publish(QStringLiteral("SpdBttnDisponerTodoClick"), this, &TFrmExcelex::SpdBttnDisponerTodoClick);
    Publish(QStringLiteral("LstCdgDatosDblClick"), this, &TFrmExcelex::LstCdgDatosDblClick);
    Publish(QStringLiteral("LstCdgSeleccionDblClick"), this, &TFrmExcelex::LstCdgSeleccionDblClick);
    Bind(QStringLiteral("SpdBttnAsociaUno"), &TControlMixin::OnClick,
         QStringLiteral("SpdBttnAsociaUnoClick"));
    Bind(QStringLiteral("SpdBttnAsociaTodo"), &TControlMixin::OnClick,
         QStringLiteral("SpdBttnAsociaTodoClick"));
    Bind(QStringLiteral("SpdBttnDisponerUno"), &TControlMixin::OnClick,
         QStringLiteral("SpdBttnDisponerUnoClick"));
    Bind(QStringLiteral("SpdBttnDisponerTodo"), &TControlMixin::OnClick,
         QStringLiteral("SpdBttnDisponerTodoClick"));
    Bind(QStringLiteral("LstCdgDatos"), &TControlMixin::OnDblClick, QStringLiteral("LstCdgDatosDblClick"));
    Bind(QStringLiteral("LstCdgSeleccion"), &TControlMixin::OnDblClick,
         QStringLiteral("LstCdgSeleccionDblClick"));
}

TFrmExcelex::~TFrmExcelex() {
    if (FrmExcelex == this) FrmExcelex = nullptr;
}

bool TFrmExcelex::CampoSinAuditoria(const TField* campo) {
    const QString nombre = campo->FieldName().toUpper();
    if (EsCampoAuditoria(nombre)) return false;
    return !(nombre == QLatin1String("CAS_CONT") && !campo->Visible());
}

bool TFrmExcelex::CampoPermitido(const TField* campo) const {
    if (FUsuario != QLatin1String("C") && FUsuario != QLatin1String("D")) return true;
    return CampoSinAuditoria(campo);
}

void TFrmExcelex::Cargar(TDataSet* ds, bool soloDatos) {
    for (TField* f : *ds->Fields()) {
        if (!CampoPermitido(f) || !f->Visible()) continue;
        // Only the plain blob class: memos and pictures have a text or a picture to show.
        if (Trim(QString::fromLatin1(f->ClassName())).toUpper() == QLatin1String("TBLOBFIELD")) continue;
        if (soloDatos && f->FieldKind() != fkData) continue;
        LstCdgDatos->Agregar(f->DisplayLabel(), f->FieldName());
    }
}

void TFrmExcelex::CargarCamposExcel(TDataSet* ds) {
    Cargar(ds, false);
}

void TFrmExcelex::CargarCamposAccess(TDataSet* ds) {
    Cargar(ds, true);
}

void TFrmExcelex::PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario) {
    SetCaption(QStringLiteral("Mirelo QTV - Exportar Excel"));
    FUsuario = pStTipoUsuario;
    CargarCamposExcel(FDataset);
    if (ShowModal() != mrOk) return;
    scExcelExport1->FieldNames()->Assign(LstCdgSeleccion->Codigos);
    scExcelExport1->SetDataSet(FDataset);
    ExportarConAviso(FDataset->RecordCount(), [this] {
        scExcelExport1->ExportDataSet();
        return scExcelExport1->ArchivoGenerado();
    });
}

void TFrmExcelex::AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario) {
    SetCaption(QStringLiteral("Mirelo QTV - Exportar MS Access"));
    FUsuario = pStTipoUsuario;
    CargarCamposAccess(FDataset);
    if (ShowModal() != mrOk) return;
    MAccessExport1->FieldNames()->Assign(LstCdgSeleccion->Codigos);
    MAccessExport1->SetDataSet(FDataset);
    ExportarConAviso(FDataset->RecordCount(), [this] {
        MAccessExport1->ExportarDataSet();
        return MAccessExport1->ArchivoGenerado();
    });
}

void TFrmExcelex::AsociarCampo(int index) {
    LstCdgSeleccion->Agregar(LstCdgDatos->Items().Strings(index), LstCdgDatos->Codigo(index));
    LstCdgDatos->Eliminar(index);
}

void TFrmExcelex::DevolverCampo(int index) {
    LstCdgDatos->Agregar(LstCdgSeleccion->Items().Strings(index), LstCdgSeleccion->Codigo(index));
    LstCdgSeleccion->Eliminar(index);
}

void TFrmExcelex::SpdBttnAsociaUnoClick(TObject*) {
    LstCdgDatos->MoverSeleccionados(*LstCdgSeleccion);
}

void TFrmExcelex::SpdBttnAsociaTodoClick(TObject*) {
    while (LstCdgDatos->Count() > 0)
        AsociarCampo(0);
}

void TFrmExcelex::SpdBttnDisponerUnoClick(TObject*) {
    LstCdgSeleccion->MoverSeleccionados(*LstCdgDatos);
}

void TFrmExcelex::SpdBttnDisponerTodoClick(TObject*) {
    while (LstCdgSeleccion->Count() > 0)
        DevolverCampo(0);
}

void TFrmExcelex::LstCdgDatosDblClick(TObject*) {
    SpdBttnAsociaUnoClick(SpdBttnAsociaUno);
}

void TFrmExcelex::LstCdgSeleccionDblClick(TObject*) {
    SpdBttnDisponerUnoClick(SpdBttnDisponerUno);
}
