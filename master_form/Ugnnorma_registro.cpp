// The record clipboard (copy the current row, paste it as a new row with fresh audit stamps) and the switch
// between the grid and the form view.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "ComCtrls.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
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

// ---- commands by key -------------------------------------------------------------------------------------
// A data-entry screen is worked from the keyboard: what the navigator and the tool panel do is in the menu
// too, with a key each. A navigator command runs only while its button is offered and enabled, so the menu
// never allows what the screen does not.
void TfrmFormaMaestro::CrearComandosTeclado() {
    auto nuevo = [this](TMenuItem* padre, const char* nombre, const QString& caption, TShortCut tecla,
                        std::function<void()> accion) {
        auto* item = new TMenuItem(this);
        item->SetName(QString::fromLatin1(nombre));
        item->SetCaption(caption);
        item->SetShortCut(tecla);
        item->OnClick = [accion](TObject*) { accion(); };
        padre->Add(item);
        return item;
    };
    auto navegar = [this](TNavigateBtn b) {
        return [this, b] {
            if (MNvgdrFrm->IsButtonVisible(b) && MNvgdrFrm->Buttons(b)->isEnabled() && MNvgdrFrm->isEnabled())
                MNvgdrFrm->BtnClick(b);
        };
    };
    const TShiftState ctrl(ssCtrl), shift(ssShift), nada;
    Copiar1->SetShortCut(ShortCut(Word('C'), TShiftState(ssCtrl) << ssShift));
    Pegar1->SetShortCut(ShortCut(Word('V'), TShiftState(ssCtrl) << ssShift));
    QBE1->SetShortCut(ShortCut(VK_F3, nada));
    nuevo(Edicion1, "MnuFormaTabla", QStringLiteral("Forma / Tabla"), ShortCut(VK_F6, nada),
          [this] { SpeedButton1->Click(); });
    nuevo(Edicion1, "MnuEjecutarFiltros", QStringLiteral("Ejecutar Filtros"), ShortCut(VK_F7, nada), [this] {
        if (!TBtnFiltro->isEnabled() || !TBtnFiltro->isVisible()) return;
        TBtnFiltro->Click();
        const QPoint p = TBtnFiltro->mapToGlobal(QPoint(0, TBtnFiltro->height()));
        PpFiltro->Popup(p.x(), p.y());
    });
    nuevo(Edicion1, "MnuFiltroFecha", QStringLiteral("Seleccionar X Fecha Auditoria"), ShortCut(VK_F8, nada),
          [this] {
              if (SpFiltroFecha->isEnabled() && SpFiltroFecha->isVisible()) SpFiltroFecha->Click();
          });
    nuevo(Edicion1, "N7", QStringLiteral("-"), 0, [] {});
    auto* registro = new TMenuItem(this);
    registro->SetName(QStringLiteral("MnuRegistro"));
    registro->SetCaption(QStringLiteral("&Registro"));
    Edicion1->Add(registro);
    // The navigator's buttons in its order, a line after the moves.
    const struct {
        const char* Nombre;
        const char* Caption;
        Word Tecla;
        TShiftState Estado;
        TNavigateBtn Boton;
    } comandos[] = {
        {"MnuPrimero", "Primer registro", VK_HOME, ctrl, nbFirst},
        {"MnuAnterior", "Registro anterior", VK_PRIOR, ctrl, nbPrior},
        {"MnuSiguiente", "Registro siguiente", VK_NEXT, ctrl, nbNext},
        {"MnuUltimo", "Último registro", VK_END, ctrl, nbLast},
        {"MnuInsertar", "Insertar registro", VK_INSERT, nada, nbInsert},
        {"MnuModificar", "Modificar registro", VK_F2, nada, nbEdit},
        {"MnuGrabar", "Grabar registro", VK_RETURN, ctrl, nbPost},
        {"MnuCancelar", "Cancelar cambios", VK_ESCAPE, shift, nbCancel},
        {"MnuEliminar", "Eliminar registro", VK_DELETE, ctrl, nbDelete},
        {"MnuRefrescar", "Refrescar datos", VK_F5, nada, nbRefresh},
    };
    for (const auto& c : comandos) {
        if (c.Boton == nbInsert) nuevo(registro, "N8", QStringLiteral("-"), 0, [] {});
        nuevo(registro, c.Nombre, QString::fromUtf8(c.Caption), ShortCut(c.Tecla, c.Estado),
              navegar(c.Boton));
    }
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
            // The audit columns are stamped for the new row, never copied.
            if (!EsCampoAuditoria(nombre)) {
                if (i < copiados) campo->SetValue(gVrPortapapeles[i]);
            } else if (nombre == QLatin1String("ACT_USUA")) {
                campo->SetAsString(gStUsuarioActual);
            } else if (nombre == QLatin1String("ACT_HORA")) {
                campo->SetValue(DCOMCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor")));
            } else {
                campo->SetAsString(QStringLiteral("A"));
            }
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
