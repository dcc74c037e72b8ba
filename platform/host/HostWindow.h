#pragma once
// The host's main window: it loads CNmTesal.pvml from the host's folder, starts it with the session, places
// the returned screen inside itself and keeps the module told of its size until it closes.
#include "HostSession.h"

#include <QWidget>
#include <cstdint>

class QVBoxLayout;

class THostWindow : public QWidget {
    Q_OBJECT
public:
    explicit THostWindow(QWidget* parent = nullptr);
    ~THostWindow() override;

    // Loads the module and starts it with the session; false, with the reason in error, when the module or
    // one of its exports cannot be found or it returns no screen.
    bool CargarModulo(const QString& carpeta, const THostSession& sesion, QString& error);
    // Closes the module's screen and frees its objects; harmless twice.
    void DescargarModulo();
    bool ModuloCargado() const { return m_lib != nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void informarTamano();

    QWidget* m_area = nullptr;
    QVBoxLayout* m_capa = nullptr;
    uint32_t m_areaHandle = 0;
    void* m_lib = nullptr;
    void (*m_cambiarTamano)(int32_t, int32_t) = nullptr;
    void (*m_descargar)() = nullptr;
};
