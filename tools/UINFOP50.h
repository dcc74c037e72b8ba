#pragma once
// The progress window a long loop drives item by item: the current item and its number out of the total, a
// process message, the last error with the count of errors, the time of the last item and of the whole run,
// and a gauge that moves from green through yellow to red as the items finish. The loop reads
// ContinuarProceso between items; the window pumps the message queue whenever an item begins, so "Detener
// Proceso" and "&Ver Detalles" answer while the loop runs on the same thread.
#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Gauges.h"
#include "StdCtrls.h"
#include "TDateTime.h"

#include <functional>

class TFrmInfoP50 : public TForm {
    Q_OBJECT
public:
    explicit TFrmInfoP50(QObject* AOwner);
    ~TFrmInfoP50() override;

    // Starts a run of pCantidadDeRegistros items and shows the window. With pResetAll false the error count,
    // the last error, the times, the buttons and ContinuarProceso carry over from the run before.
    void Inicializar(int pCantidadDeRegistros, bool pResetAll);
    // An item begins: its name, and the item number advanced by one or set to pInRegActu.
    void NombreItemActual(const QString& Value);
    void NombreItemActual(const QString& Value, int pInRegActu);
    // An employee begins: "<number rounded>   <name>" as the item's name.
    void EmpleadoActual(long double pIdentificacion, const QString& pNombre);
    void EmpleadoActual(long double pIdentificacion, const QString& pNombre, int pInRegActu);
    // Shown only while the run may go on (a stop keeps its own message).
    void MensajeDelProceso(const QString& Value);
    // A non-empty text is shown after the current item's name and counted; an empty one clears the label.
    void UltimoError(const QString& Value);
    // The current item is done: its time, the run's time, the gauge one step further and its colour.
    void ItemActualTerminado();
    void EmpleadoActualTerminado();
    void EmpleadoActualTerminado(int pInRegActu);
    // The run is over: its time, "PROCESO TERMINADO", "&Salir" enabled, the stop disabled, the gauge blue.
    void Finalizar();

    bool ContinuarProceso() const { return FContinuarProceso; }
    void SetContinuarProceso(bool v) { FContinuarProceso = v; }

    // Where the window reads the time; tests replace it to give items a known length.
    std::function<TDateTime()> Reloj;

    // Handlers bound by the form definition.
    void FormCreate(TObject* Sender);
    void BDetenerProcesoClick(TObject* Sender);
    void BSalirClick(TObject* Sender);
    void SBVerDetallesClick(TObject* Sender);

    TPanel* PSuperior;
    TLabel* LNombreItemActual;
    TLabel* LItemActual;
    TLabel* LMensaje;
    TLabel* LMensajeDelProceso;
    TLabel* LUltimo;
    TLabel* LUltimoError;
    TLabel* LErrores;
    TLabel* LNumeroDeErroresProducidos;
    TGroupBox* GBTiempos;
    TPanel* PSuperior1;
    TLabel* LUltimoT;
    TLabel* LUltimoTiempo;
    TLabel* LTmpTrn;
    TLabel* LTiempoTranscurrido;
    TPanel* PInferior1;
    TGauge* GBarraDeAvance;
    TPanel* PInferior;
    TSpeedButton* SBVerDetalles;
    TSpeedButton* BDetenerProceso;
    TSpeedButton* BSalir;

    // The colour state of the gauge, 0 to 255 each, and the step applied per finished item.
    double ColorRojo() const { return FColorRojo; }
    double ColorVerde() const { return FColorVerde; }
    double PasosDeColor() const { return FPasosDeColor; }
    int NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
    int ItemActual() const { return FItemActual; }

private:
    void AsignarItemActual(int n);
    void AsignarNumeroErrores(int n);
    void MostrarTiempoItem();
    void MostrarTiempoTotal();
    void PasoDeColor();
    TDateTime Ahora() const;

    bool FContinuarProceso = false;
    int FItemActual = 0;
    int FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    TDateTime FHoraDeInicioTrans;
    TDateTime FHoraDeInicioItem;
    int FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = false;
    double FColorRojo = 0;
    double FColorVerde = 255;
    double FPasosDeColor = 0;
};
