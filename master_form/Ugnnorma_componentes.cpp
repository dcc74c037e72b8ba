// Component wiring at sign-on: the suite components' glyphs and sizes, the connection and the session's
// identity handed to them, the program and the connection in the status and menu bars, the dataset log, the
// notes picture and the translation of the form.
#include "Ugnnorma.h"

#include "AdjButton.h"
#include "Buttons.h"
#include "DB.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "MDatasetLog.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

namespace {

// Every suite component with a glyph of its own gets it here, two pictures wide (normal and disabled).
void DarGlyph(TSpeedButton* b, const char* recurso) {
    b->SetNumGlyphs(2);
    b->SetGlyph(LoadResourceBitmap(QString::fromLatin1(recurso)));
    b->SetBounds(b->Left(), b->Top(), 28, 28);
}

} // namespace

void TfrmFormaMaestro::ConfigurarComponentes() {
    // The company is chosen from the user's companies, never typed.
    cmbEmpresa->SetStyle(csDropDownList);
    auto hover = [this](TControlMixin* c) {
        c->OnMouseEnter = [this](TObject* s) { ObjectMouseEnter(s); };
        c->OnMouseLeave = [this](TObject* s) { ObjectMouseLeave(s); };
    };
    for (QObject* o : Components()) {
        if (auto* c = qobject_cast<TMPField*>(o)) {
            DarGlyph(c, "MPFIELD");
            hover(c);
        } else if (auto* c = qobject_cast<TMNotas*>(o)) {
            if (c == NotasMirelo) continue;
            DarGlyph(c, "NOTAS");
            hover(c);
        } else if (auto* c = qobject_cast<TMPQuery*>(o)) {
            DarGlyph(c, "MPQUERY");
            hover(c);
        } else if (auto* c = qobject_cast<TMSDBQbe*>(o)) {
            if (c == DBQbe1) continue;
            DarGlyph(c, "QBE");
            hover(c);
        } else if (auto* nav = qobject_cast<TMNavegador*>(o)) {
            nav->SetHeight(28);
            if (nav->Hints().isEmpty()) nav->SetHints(BtnHintOpcion);
            for (TNavButton* b : nav->findChildren<TNavButton*>()) {
                if (b->metaObject() != &TNavButton::staticMetaObject) continue;
                hover(b);
            }
        }
    }
}

void TfrmFormaMaestro::MostrarPrograma() {
    pnlPrograma->SetCaption(gStCodigoPrograma);
}

void TfrmFormaMaestro::AsignarServidorComponentes() {
    for (QObject* o : Components()) {
        if (auto* c = dynamic_cast<TMPField*>(o)) c->SetServidor(DCOMCnction);
        if (auto* c = dynamic_cast<TMPQuery*>(o)) {
            c->SetServidor(DCOMCnction);
            c->CodigoPrograma = gStCodigoPrograma;
            c->Usuario = gStUsuarioActual;
        }
        if (auto* c = dynamic_cast<TAdjButton*>(o)) {
            c->SetRemoteServer(DCOMCnction);
            c->Usuario = gStUsuarioActual;
            c->CodigoPrograma = gStCodigoPrograma;
            c->TipoUsuario = gStTipoUsuario;
            // Granted only on an explicit "S": a permission never applied grants nothing here.
            c->PermiteCambiar = gStPermEditar == QLatin1String("S") || gStPermInsertar == QLatin1String("S");
            c->PermiteInsertar = gStPermInsertar == QLatin1String("S");
            c->PermiteBorrar = gStPermBorrar == QLatin1String("S");
        }
        if (auto* c = dynamic_cast<TMNotas*>(o)) {
            c->SetServidor(DCOMCnction);
            c->Usuario = gStUsuarioActual;
            c->Forma = objectName();
            c->SetHint(QStringLiteral("Notas ") + Application->Title());
            c->SetShowHint(true);
        }
    }
}

void TfrmFormaMaestro::CargarCursorAyuda() {
    Screen->SetCursor(crDefault);
    gBoCopyPaste = false;
}

void TfrmFormaMaestro::MostrarInfoConexion(const QString& pStMotor, const QString& pStBase,
                                           const QString& pStServidor) {
    QString caption = QStringLiteral("    Motor :") + pStMotor;
    if (pStMotor != QLatin1String("ORA"))
        caption += QStringLiteral("  Base :") + pStBase + QStringLiteral("  Servidor : ") + pStServidor;
    else
        caption += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + pStBase;
    caption += QStringLiteral("     Protocolo: ") + gStProtocolo;
    if (pStMotor == QLatin1String("ORA"))
        pnlMotor->SetColor(TColor(0x000000FF));
    else if (pStMotor == QLatin1String("MSSQL"))
        pnlMotor->SetColor(TColor(0x00FF0000));
    else if (pStMotor == QLatin1String("PG"))
        pnlMotor->SetColor(TColor(0x00008000));
    if (gBoTraza) pnlMotor->SetColor(TColor(0x0006FFFF));
    InfoBde->SetCaption(caption);
}

void TfrmFormaMaestro::ActivarLogDataset() {
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds) return;
    MDtstLgFrm->SetDataSet(ds);
    MDtstLgFrm->SetActivo(true);
    MDtstLgFrm->Usuario = gStUsuarioActual;
}

void TfrmFormaMaestro::ActualizarImagenNotas() {
    NotasMirelo->SetGlyph(
        LoadResourceBitmap(NotasMirelo->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS")));
    NotasMirelo->update();
}

void TfrmFormaMaestro::TraducirFormas() {
    try {
        InicLanguage(CdsTemporal, gStUsuarioActual, gStCodigoPrograma);
        Traducir(this);
        for (QObject* o : Application->Components())
            if (auto* modulo = qobject_cast<TDataModule*>(o)) Traducir(modulo);
    } catch (...) {
        // A screen without its translations stays in the language it was written in.
    }
}

int TfrmFormaMaestro::ExecRemoteFunction(const QString& FunctionName, const Variant& pDataIn,
                                         Variant& pDataOut, QString& pStError) {
    pDataOut = Variant();
    pStError.clear();
    return TFrmCliAncestro::ExecRemoteFunction(DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}
