// The life of the master form apart from its sign-on: what its creation adds, the screen frozen while a modal
// dialog is open, Tab between the edits, closing and destruction, the resize operations behind the host's
// exports, the flags dialog, the hint panel's reset and the hook that titles every report preview.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "MDatasetLog.h"
#include "MListComponents.h"
#include "MLngDefi.h"
#include "MNotas.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "StringList.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxPreview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

void TfrmFormaMaestro::PublicarCiclo() {
    Publish(QStringLiteral("GnNormaFormCreate"), this, &TfrmFormaMaestro::GnNormaFormCreate);
    Publish(QStringLiteral("FormCreate"), this, &TfrmFormaMaestro::FormCreate);
    Publish(QStringLiteral("FormClose"), this, &TfrmFormaMaestro::FormClose);
    Publish(QStringLiteral("FormDestroy"), this, &TfrmFormaMaestro::FormDestroy);
    Publish(QStringLiteral("FormKeyPress"), this, &TfrmFormaMaestro::FormKeyPress);
    Publish(QStringLiteral("ApplicationEventsModalBegin"), this,
            &TfrmFormaMaestro::ApplicationEventsModalBegin);
    Publish(QStringLiteral("ApplicationEventsModalEnd"), this, &TfrmFormaMaestro::ApplicationEventsModalEnd);
    Publish(QStringLiteral("MostrarBrenFlags"), this, &TfrmFormaMaestro::MostrarBrenFlags);
    Publish(QStringLiteral("BhRptPreview"), this, &TfrmFormaMaestro::BhRptPreview);
    Publish(QStringLiteral("MostrarAdmonTareas"), this, &TfrmFormaMaestro::MostrarAdmonTareas);
    Bind(QString(), &TForm::OnCreate, QStringLiteral("GnNormaFormCreate"));
    Bind(QString(), &TForm::OnShow, QStringLiteral("FormCreate"));
    Bind(QString(), &TForm::OnClose, QStringLiteral("FormClose"));
    Bind(QString(), &TForm::OnDestroy, QStringLiteral("FormDestroy"));
    Bind(QString(), &TControlMixin::OnKeyPress, QStringLiteral("FormKeyPress"));
    Bind(QStringLiteral("ApplicationEvents"), &TApplicationEvents::OnModalBegin,
         QStringLiteral("ApplicationEventsModalBegin"));
    Bind(QStringLiteral("ApplicationEvents"), &TApplicationEvents::OnModalEnd,
         QStringLiteral("ApplicationEventsModalEnd"));
}

void TfrmFormaMaestro::GnNormaFormCreate(TObject* Sender) {
    delete gRntmComps;
    gRntmComps = new TMListComponents();
    // Run-time menu "&Parámetros", placed where "?" stands so that "?" moves one place to the right.
    auto* parametros = new TMenuItem(this);
    parametros->SetName(QStringLiteral("MnuParametros"));
    parametros->SetCaption(QStringLiteral("&Parámetros"));
    gRntmComps->Add(parametros);
    MMnFrm->Items()->Add(parametros);
    parametros->SetMenuIndex(N1->MenuIndex());
    // The flags dialog is enabled by the company change once the program has flag variables.
    TMenuItem* flags = CrearItemComando(parametros, QStringLiteral("MnuIGnBrenf"),
                                        QStringLiteral("Bren&Flags"), QStringLiteral("MostrarBrenFlags"));
    gRntmComps->Add(flags);
    auto* dependencias = new TMenuItem(this);
    dependencias->SetName(QStringLiteral("MnuParametrosDependInfo"));
    dependencias->SetCaption(QStringLiteral("Librerías Vinculadas"));
    dependencias->OnClick = [this](TObject* s) { verDlgDependInfo(s); };
    parametros->Add(dependencias);
    gRntmComps->Add(dependencias);
    auto* lengua = new TMLngDefi(this);
    lengua->SetName(QStringLiteral("MLngDefiMirelo"));
    gRntmComps->Add(lengua);
}

void TfrmFormaMaestro::FormClose(TObject* Sender, TCloseAction& Action) {
    if (gBoColoresModificados &&
        MessageDlg(QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"),
                   mtConfirmation, mbYesNo, 0) == mrYes)
        GuardarColoresGrilla();
    try {
        if (DCOMCnction->Connected()) {
            QString programa = gStCodigoPrograma;
            DCOMCnction->AppServer().Call(QStringLiteral("ActualizarSalidas"), {&programa});
        }
    } catch (...) {
        // The exit bookkeeping never keeps the screen from closing.
    }
}

void TfrmFormaMaestro::FormDestroy(TObject* Sender) {
    TFrmGnUpdate::PLsGn_LiberarEstructura(Lista);
    delete gSlVariablesFlags;
    gSlVariablesFlags = nullptr;
    delete gExportarConDetalle;
    gExportarConDetalle = nullptr;
    delete gRntmComps;
    gRntmComps = nullptr;
    RestaurarEventosAplicacion();
}

namespace {

// The form and its grids follow every modal dialog of the application, the host's included.
void CongelarPantalla(TfrmFormaMaestro* forma, bool habilitar) {
    forma->SetEnabled(habilitar);
    for (QObject* o : forma->Components())
        if (auto* grilla = qobject_cast<TDBGrid*>(o)) grilla->SetEnabled(habilitar);
    QCoreApplication::processEvents();
}

} // namespace

void TfrmFormaMaestro::ApplicationEventsModalBegin(TObject*) {
    // Disabling the screen takes the focus away from it: the control that had it gets it back at the end.
    if (isEnabled()) {
        QWidget* foco = QApplication::focusWidget();
        FWgFocoModal = foco && isAncestorOf(foco) ? foco : nullptr;
    }
    CongelarPantalla(this, false);
}

void TfrmFormaMaestro::ApplicationEventsModalEnd(TObject*) {
    CongelarPantalla(this, true);
    if (Application->ModalLevel() > 0 || !FWgFocoModal) return;
    // Once the window that ends has gone and the screen is active again.
    QTimer::singleShot(0, this, [this, foco = FWgFocoModal] {
        if (Application->ModalLevel() > 0 || !foco || !isEnabled()) return;
        if (foco->isVisible() && foco->isEnabled() && isAncestorOf(foco)) {
            activateWindow();
            foco->setFocus(Qt::OtherFocusReason);
        }
    });
    FWgFocoModal = nullptr;
}

void TfrmFormaMaestro::FormKeyPress(TObject* Sender, QChar& Key) {
    if (Key != QChar(9)) return;
    // A grid moves between its own cells with Tab.
    if (qobject_cast<TDBGrid*>(QApplication::focusWidget())) return;
    const bool atras = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    QWidget* actual = QApplication::focusWidget();
    if (!actual || !isAncestorOf(actual)) return;
    QWidget* w = actual;
    do {
        w = atras ? w->previousInFocusChain() : w->nextInFocusChain();
    } while (w && w != actual &&
             !(isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)));
    if (w && w != actual) {
        w->setFocus(atras ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        Key = QChar();
    }
}

void TfrmFormaMaestro::MostrarBrenFlags(TObject*) {
    if (!gSlVariablesFlags || gSlVariablesFlags->Count() == 0) return;
    std::unique_ptr<TDlgBrenflags> dialogo(new TDlgBrenflags(this, DCOMCnction, *gSlVariablesFlags));
    dialogo->ShowModal();
}

void TfrmFormaMaestro::RestablecerBarraEstado() {
    PD->SetCaption(QStringLiteral("Brenholt - Mirelo QTV"));
}

void TfrmFormaMaestro::BhAsignarRptPreview(const QList<TDataModule*>& pLsModulos) {
    for (TDataModule* modulo : pLsModulos) {
        if (!modulo) continue;
        for (QObject* o : modulo->Components())
            if (auto* reporte = qobject_cast<TfrxReport*>(o))
                reporte->OnPreview = Handler<void(TObject*)>(QStringLiteral("BhRptPreview"));
    }
}

void TfrmFormaMaestro::BhRptPreview(TObject* Sender) {
    auto* reporte = qobject_cast<TfrxReport*>(Sender);
    if (!reporte || !reporte->PreviewForm()) return;
    TfrxPreviewForm* vista = reporte->PreviewForm();
    vista->setWindowFlags(
        (vista->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
        Qt::WindowSystemMenuHint);
    vista->setWindowTitle(Application->Title());
}

void TfrmFormaMaestro::MostrarAdmonTareas(TObject*) {
    // The module never learns the handle of the suite's task-administration window.
}

// ---- resize ----------------------------------------------------------------------------------------------

// A limit of zero or less is no limit.
void TfrmFormaMaestro::CambiarAltura(int Alto) {
    Constraints().SetMaxHeight(qMax(0, Alto - 18));
}

void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho) {
    Constraints().SetMaxHeight(qMax(0, Alto - 18));
    Constraints().SetMaxWidth(qMax(0, Ancho - 2));
}

void TfrmFormaMaestro::PFormCreate(HWND hostWindow) {
    Application->SetHandle(hostWindow);
    TfrmFormaMaestro* f = nullptr;
    Application->CreateForm(f);
    frmFormaMaestro = f;
}
