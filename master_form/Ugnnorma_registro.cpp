// The record clipboard (copy the current row, paste it as a new row with fresh audit stamps) and the switch
// between the grid and the form view.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "XDCOMConnection.h"

void TfrmFormaMaestro::PublicarRegistro() {
    Publish(QStringLiteral("SpeedButton2Click"), this, &TfrmFormaMaestro::SpeedButton2Click);
    Publish(QStringLiteral("SpeedButton4Click"), this, &TfrmFormaMaestro::SpeedButton4Click);
    Publish(QStringLiteral("spCopiarClick"), this, &TfrmFormaMaestro::spCopiarClick);
    Publish(QStringLiteral("SpbPegarClick"), this, &TfrmFormaMaestro::SpbPegarClick);
    Publish(QStringLiteral("SpeedButton1Click"), this, &TfrmFormaMaestro::SpeedButton1Click);
    Publish(QStringLiteral("Tabla1Click"), this, &TfrmFormaMaestro::Tabla1Click);
    Publish(QStringLiteral("QBE1Click"), this, &TfrmFormaMaestro::QBE1Click);
    Publish(QStringLiteral("DBGFrmDblClick"), this, &TfrmFormaMaestro::DBGFrmDblClick);
    Publish(QStringLiteral("DBGFrmKeyPress"), this, &TfrmFormaMaestro::DBGFrmKeyPress);
    Bind(QStringLiteral("SpeedButton2"), &TControlMixin::OnClick, QStringLiteral("SpeedButton2Click"));
    Bind(QStringLiteral("SpeedButton4"), &TControlMixin::OnClick, QStringLiteral("SpeedButton4Click"));
    Bind(QStringLiteral("Copiar1"), &TMenuItem::OnClick, QStringLiteral("spCopiarClick"));
    Bind(QStringLiteral("Pegar1"), &TMenuItem::OnClick, QStringLiteral("SpbPegarClick"));
    Bind(QStringLiteral("SpeedButton1"), &TControlMixin::OnClick, QStringLiteral("SpeedButton1Click"));
    Bind(QStringLiteral("Tabla1"), &TMenuItem::OnClick, QStringLiteral("Tabla1Click"));
    Bind(QStringLiteral("QBE1"), &TMenuItem::OnClick, QStringLiteral("QBE1Click"));
    Bind(QStringLiteral("DBGFrm"), &TControlMixin::OnDblClick, QStringLiteral("DBGFrmDblClick"));
    Bind(QStringLiteral("DBGFrm"), &TControlMixin::OnKeyPress, QStringLiteral("DBGFrmKeyPress"));
}

// ---- clipboard -------------------------------------------------------------------------------------------
void TfrmFormaMaestro::SpeedButton2Click(TObject*) {
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds) return;
    gBoCopyPaste = true;
    // One element per field of the field list, and one more that stays empty.
    const int n = ds->FieldCount();
    Variant copia = VarArrayCreate(0, n, varVariant);
    for (int i = 0; i < n; ++i)
        copia[i] = ds->Fields()->Fields(i)->Value();
    gVrPortapapeles = copia;
}

void TfrmFormaMaestro::spCopiarClick(TObject*) {
    SpeedButton2Click(SpeedButton2);
}

void TfrmFormaMaestro::SpeedButton4Click(TObject*) {
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds) return;
    if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
    // Without the insert right the paste ends here, silently, before the dataset is asked for a row it may
    // refuse with a message of its own.
    if (!Permitido(gStPermInsertar)) Abort();
    ds->Insert();
    const int copiados = gVrPortapapeles.IsArray() ? VarArrayHighBound(gVrPortapapeles) + 1 : 0;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* campo = ds->Fields()->Fields(i);
        const QString nombre = campo->FieldName().toUpper();
        try {
            if (nombre == QLatin1String("ACT_USUA"))
                campo->SetAsString(gStUsuarioActual);
            else if (nombre == QLatin1String("ACT_HORA"))
                campo->SetValue(DCOMCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor")));
            else if (nombre == QLatin1String("ACT_ESTA"))
                campo->SetAsString(QStringLiteral("A"));
            else if (i < copiados)
                campo->SetValue(gVrPortapapeles[i]);
        } catch (const std::exception&) {
            // A field that refuses the copied value keeps what the new row gave it.
        }
    }
}

void TfrmFormaMaestro::SpbPegarClick(TObject*) {
    SpeedButton4Click(SpeedButton4);
}

// ---- views -----------------------------------------------------------------------------------------------
void TfrmFormaMaestro::SpeedButton1Click(TObject*) {
    // Tab reaches the grid exactly while it shows.
    DBGFrm->SetTabStop(ScBFrm->Visible());
    if (ScBFrm->Visible()) {
        ScBFrm->SetVisible(false);
        if (DBGFrm->CanFocus()) DBGFrm->SetFocus();
        DBGFrm->SetAlign(alClient);
    } else {
        ScBFrm->SetVisible(true);
        if (ScBFrm->CanFocus()) ScBFrm->SetFocus();
        ScBFrm->SetAlign(alClient);
    }
}

void TfrmFormaMaestro::DBGFrmDblClick(TObject*) {
    SpeedButton1->Click();
}

void TfrmFormaMaestro::Tabla1Click(TObject*) {
    ScBFrm->SetVisible(!ScBFrm->Visible());
}

void TfrmFormaMaestro::QBE1Click(TObject*) {
    DBQbe1->Click();
}

void TfrmFormaMaestro::DBGFrmKeyPress(TObject*, QChar& Key) {
    TField* campo = DBGFrm->SelectedField();
    if (!campo || campo->Tag != 1) return;
    if (Key >= QLatin1Char('a') && Key <= QLatin1Char('z')) Key = QChar(Key.unicode() - 'a' + 'A');
}
