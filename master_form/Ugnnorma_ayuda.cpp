// Hints in the status panel, help, the calculator and the About box.
#include "Ugnnorma.h"

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Menus.h"

void TfrmFormaMaestro::PublicarAyuda() {
    Publish(QStringLiteral("ObjectMouseEnter"), this, &TfrmFormaMaestro::ObjectMouseEnter);
    Publish(QStringLiteral("ObjectMouseLeave"), this, &TfrmFormaMaestro::ObjectMouseLeave);
    Publish(QStringLiteral("ImgMireloClick"), this, &TfrmFormaMaestro::ImgMireloClick);
    Publish(QStringLiteral("AcercadeMirelo1Click"), this, &TfrmFormaMaestro::AcercadeMirelo1Click);
    Publish(QStringLiteral("zzz1Click"), this, &TfrmFormaMaestro::zzz1Click);
    Publish(QStringLiteral("Ayuda1Click"), this, &TfrmFormaMaestro::Ayuda1Click);
    for (const char* control :
         {"ImgMirelo", "SpeedButton1", "spbReporte", "spbPreview", "SpdBttnCorreo", "SpeedButton2",
          "SpeedButton4", "DBQbe1", "SpdBttnGraph", "NotasMirelo", "SpdBttnReportes", "SpBAyuda",
          "SpExportaExcel", "spAccessExport", "SpFiltroFecha", "TBtnFiltro"}) {
        Bind(QString::fromLatin1(control), &TControlMixin::OnMouseEnter, QStringLiteral("ObjectMouseEnter"));
        Bind(QString::fromLatin1(control), &TControlMixin::OnMouseLeave, QStringLiteral("ObjectMouseLeave"));
    }
    Bind(QStringLiteral("ImgMirelo"), &TControlMixin::OnClick, QStringLiteral("ImgMireloClick"));
    Bind(QStringLiteral("AcercadeMirelo1"), &TMenuItem::OnClick, QStringLiteral("AcercadeMirelo1Click"));
    Bind(QStringLiteral("zzz1"), &TMenuItem::OnClick, QStringLiteral("zzz1Click"));
    Bind(QStringLiteral("Ayuda1"), &TMenuItem::OnClick, QStringLiteral("Ayuda1Click"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("ImgMireloClick"));
    Pendiente(QStringLiteral("AcercadeMirelo1Click"));
    Pendiente(QStringLiteral("zzz1Click"));
    Pendiente(QStringLiteral("Ayuda1Click"));
}

void TfrmFormaMaestro::MostrarAyuda(TObject*) {
    if (!Application->Hint().isEmpty()) PD->SetCaption(GetLongHint(Application->Hint()));
}

void TfrmFormaMaestro::ObjectMouseEnter(TObject* Sender) {
    if (TControlMixin* c = AsControl(Sender)) MostrarHintControl(c);
}

void TfrmFormaMaestro::ObjectMouseLeave(TObject*) {
    RestablecerBarraEstado();
}

void TfrmFormaMaestro::MostrarHintControl(TControlMixin* pControl) {
    if (pControl) PD->SetCaption(GetShortHint(pControl->Hint()));
}

void TfrmFormaMaestro::ImgMireloClick(TObject*) {}
void TfrmFormaMaestro::AcercadeMirelo1Click(TObject*) {}
void TfrmFormaMaestro::zzz1Click(TObject*) {}
void TfrmFormaMaestro::Ayuda1Click(TObject*) {}
void TfrmFormaMaestro::GenerarPaginaErrorAyuda(const QString&) {}
