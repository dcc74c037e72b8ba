#include "UINFOP50.h"

#include "SysUtils.h"
#include "ui_UINFOP50.h"

#include <cmath>

TFrmInfoP50::TFrmInfoP50(QObject* AOwner) : TForm(AOwner) {
    Ui::TFrmInfoP50 ui;
    SetupUi(ui);
    PSuperior = ui.PSuperior;
    LNombreItemActual = ui.LNombreItemActual;
    LItemActual = ui.LItemActual;
    LMensaje = ui.LMensaje;
    LMensajeDelProceso = ui.LMensajeDelProceso;
    LUltimo = ui.LUltimo;
    LUltimoError = ui.LUltimoError;
    LErrores = ui.LErrores;
    LNumeroDeErroresProducidos = ui.LNumeroDeErroresProducidos;
    GBTiempos = ui.GBTiempos;
    PSuperior1 = ui.PSuperior1;
    LUltimoT = ui.LUltimoT;
    LUltimoTiempo = ui.LUltimoTiempo;
    LTmpTrn = ui.LTmpTrn;
    LTiempoTranscurrido = ui.LTiempoTranscurrido;
    PInferior1 = ui.PInferior1;
    GBarraDeAvance = ui.GBarraDeAvance;
    PInferior = ui.PInferior;
    SBVerDetalles = ui.SBVerDetalles;
    BDetenerProceso = ui.BDetenerProceso;
    BSalir = ui.BSalir;
    SBVerDetalles->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BDetenerProceso->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    BSalir->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (TSpeedButton* b : {SBVerDetalles, BDetenerProceso, BSalir})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The statistics box: its title set into the top of its frame, and room under it for the times and the
    // bar inside the frame (the box grows, and the window with it).
    GBTiempos->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; "
                                            "margin-top: 1.2ex; padding-top: 1ex; }"
                                            "QGroupBox::title { subcontrol-origin: margin; "
                                            "subcontrol-position: top left; left: 8px; padding: 0 3px; }"));
    GBTiempos->ensurePolished();
    const QMargins marco = GBTiempos->contentsMargins();
    const int alto = marco.top() + PSuperior1->Height() + PInferior1->Height() + marco.bottom();
    if (alto > GBTiempos->Height()) {
        const int crece = alto - GBTiempos->Height();
        GBTiempos->SetHeight(alto);
        SetClientHeight(ClientHeight() + crece);
    }

    Publish("FormCreate", this, &TFrmInfoP50::FormCreate);
    Publish("BDetenerProcesoClick", this, &TFrmInfoP50::BDetenerProcesoClick);
    Publish("BSalirClick", this, &TFrmInfoP50::BSalirClick);
    Publish("SBVerDetallesClick", this, &TFrmInfoP50::SBVerDetallesClick);
    Bind("", &TForm::OnCreate, "FormCreate");
    Bind("BDetenerProceso", &TControl::OnClick, "BDetenerProcesoClick");
    Bind("BSalir", &TControl::OnClick, "BSalirClick");
    Bind("SBVerDetalles", &TControl::OnClick, "SBVerDetallesClick");
}

TFrmInfoP50::~TFrmInfoP50() = default;

TDateTime TFrmInfoP50::Ahora() const {
    return Reloj ? Reloj() : Now();
}

void TFrmInfoP50::FormCreate(TObject*) {
    FVerDetalles = true;
}

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
    NombreItemActual(QString());
    FItemsAProcesar = pCantidadDeRegistros;
    AsignarItemActual(0);
    if (pResetAll) {
        AsignarNumeroErrores(0);
        UltimoError(QString());
        LUltimoTiempo->SetCaption(QStringLiteral("00m:00s:00ms"));
        LTiempoTranscurrido->SetCaption(QStringLiteral("0h:00m:00s"));
        BSalir->SetEnabled(false);
        BDetenerProceso->SetEnabled(true);
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    MensajeDelProceso(QString());
    GBarraDeAvance->SetMaxValue(pCantidadDeRegistros);
    GBarraDeAvance->SetProgress(0);
    FColorRojo = 0;
    FColorVerde = 255;
    GBarraDeAvance->SetForeColor(RGB(0, 255, 0));
    // Half the run raises the red to full, the other half takes the green away. A run of no items has no
    // half: its bar stays green until it ends.
    FPasosDeColor = pCantidadDeRegistros > 0 ? 255.0 / (pCantidadDeRegistros / 2.0) : 0.0;
    Show();
    Application->ProcessMessages();
}

void TFrmInfoP50::AsignarItemActual(int n) {
    FItemActual = n;
    LItemActual->SetCaption(QString::number(n) + QStringLiteral(" de ") + QString::number(FItemsAProcesar));
    LItemActual->Repaint();
}

void TFrmInfoP50::AsignarNumeroErrores(int n) {
    FNumeroDeErroresProducidos = n;
    LNumeroDeErroresProducidos->SetCaption(QString::number(n));
    LNumeroDeErroresProducidos->Repaint();
}

void TFrmInfoP50::NombreItemActual(const QString& Value) {
    NombreItemActual(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const QString& Value, int pInRegActu) {
    LNombreItemActual->SetCaption(Value);
    LNombreItemActual->Repaint();
    AsignarItemActual(pInRegActu);
    const TDateTime now = Ahora();
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = now;
        FHoraDeInicioTransAsignada = true;
    }
    FHoraDeInicioItem = now;
    Application->ProcessMessages();
}

namespace {
QString nombreEmpleado(long double id, const QString& nombre) {
    return QString::number(static_cast<double>(std::round(id)), 'f', 0) + QStringLiteral("   ") + nombre;
}
} // namespace

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString& pNombre) {
    NombreItemActual(nombreEmpleado(pIdentificacion, pNombre));
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString& pNombre, int pInRegActu) {
    NombreItemActual(nombreEmpleado(pIdentificacion, pNombre), pInRegActu);
}

void TFrmInfoP50::MensajeDelProceso(const QString& Value) {
    if (!FContinuarProceso) return;
    LMensajeDelProceso->SetCaption(Value);
    LMensajeDelProceso->Repaint();
}

void TFrmInfoP50::UltimoError(const QString& Value) {
    if (Value.isEmpty()) {
        LUltimoError->SetCaption(QString());
        LUltimoError->Repaint();
        return;
    }
    LUltimoError->SetCaption(LNombreItemActual->Caption() + QStringLiteral(": ") + Value);
    LUltimoError->Repaint();
    AsignarNumeroErrores(FNumeroDeErroresProducidos + 1);
}

void TFrmInfoP50::PasoDeColor() {
    const int p = GBarraDeAvance->Progress(), m = GBarraDeAvance->MaxValue();
    // With no items there is no half to pass: the step (0) goes to the red.
    if (m > 0 && static_cast<double>(p) / m > 0.5)
        FColorVerde = std::max(0.0, FColorVerde - FPasosDeColor);
    else
        FColorRojo = std::min(255.0, FColorRojo + FPasosDeColor);
    GBarraDeAvance->SetForeColor(RGB(static_cast<int>(FColorRojo), static_cast<int>(FColorVerde), 0));
}

void TFrmInfoP50::ItemActualTerminado() {
    MostrarTiempoItem();
    MostrarTiempoTotal();
    GBarraDeAvance->SetProgress(GBarraDeAvance->Progress() + 1);
    PasoDeColor();
}

void TFrmInfoP50::EmpleadoActualTerminado() {
    ItemActualTerminado();
}

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu) {
    MostrarTiempoItem();
    MostrarTiempoTotal();
    GBarraDeAvance->SetProgress(pInRegActu);
    PasoDeColor();
}

void TFrmInfoP50::MostrarTiempoItem() {
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(TDateTime(Ahora() - FHoraDeInicioItem), h, m, s, ms);
    LUltimoTiempo->SetCaption(QStringLiteral("%1m:%2s:%3ms").arg(m).arg(s).arg(ms));
    LUltimoTiempo->Repaint();
}

void TFrmInfoP50::MostrarTiempoTotal() {
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(TDateTime(Ahora() - FHoraDeInicioTrans), h, m, s, ms);
    LTiempoTranscurrido->SetCaption(
        QStringLiteral("%1h:%2m:%3s").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0')));
    LTiempoTranscurrido->Repaint();
}

void TFrmInfoP50::Finalizar() {
    MostrarTiempoTotal();
    MensajeDelProceso(QStringLiteral("PROCESO TERMINADO"));
    BSalir->SetEnabled(true);
    BDetenerProceso->SetEnabled(false);
    GBarraDeAvance->SetForeColor(TColor(0xFF0000));
}

void TFrmInfoP50::BDetenerProcesoClick(TObject*) {
    MensajeDelProceso(QStringLiteral("DETENIENDO EL PROCESO..."));
    FContinuarProceso = false;
}

void TFrmInfoP50::BSalirClick(TObject*) {
    Close();
}

void TFrmInfoP50::SBVerDetallesClick(TObject*) {
    FVerDetalles = !FVerDetalles;
    const int alto = PSuperior->Height() + PSuperior1->Height();
    PSuperior->SetVisible(FVerDetalles);
    PSuperior1->SetVisible(FVerDetalles);
    const int signo = FVerDetalles ? 1 : -1;
    GBTiempos->SetHeight(GBTiempos->Height() + signo * PSuperior1->Height());
    SetClientHeight(ClientHeight() + signo * alto);
}
