#include "HostWindow.h"

#include "Controls.h"
#include "Forms.h"
#include "WideStrings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <dlfcn.h>

namespace {

using TMOpLoadDllW = uint32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*);

const char16_t* W(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

} // namespace

THostWindow::THostWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Mirelo QTV"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("AreaModulo"));
    capa->addWidget(m_area);
    m_capa = new QVBoxLayout(m_area);
    m_capa->setContentsMargins(0, 0, 0, 0);
    // The module finds the area by handle, as it would the menu's window.
    m_areaHandle = AllocateHandle(m_area);
    resize(1024, 720);
}

THostWindow::~THostWindow() {
    DescargarModulo();
}

bool THostWindow::CargarModulo(const QString& carpeta, const THostSession& s, QString& error) {
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("CNmTesal.pvml"));
    m_lib = dlopen(QFile::encodeName(ruta).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_lib) {
        error =
            QStringLiteral("No se pudo cargar el módulo %1: %2").arg(ruta, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    auto cargar = reinterpret_cast<TMOpLoadDllW>(dlsym(m_lib, "MOpLoadDllW"));
    m_cambiarTamano = reinterpret_cast<void (*)(int32_t, int32_t)>(dlsym(m_lib, "CambiarTamano"));
    m_descargar = reinterpret_cast<void (*)()>(dlsym(m_lib, "MOpUnLoadDll"));
    if (!cargar || !m_cambiarTamano || !m_descargar) {
        error = QStringLiteral("El módulo %1 no tiene las funciones de carga esperadas.").arg(ruta);
        return false;
    }
    const QString versionFecha = s.CliVersion + QLatin1Char(';') + s.CliFecha;
    const HWND pantalla = cargar(W(QString()), W(s.Protocolo), W(s.DatoLogin), W(s.Servidor), W(s.Usuario),
                                 W(s.Clave), W(s.Permisos), W(s.Filtro), W(versionFecha));
    TControlMixin* control = pantalla ? FindControl(pantalla) : nullptr;
    if (!control) {
        error = QStringLiteral("El módulo no devolvió su pantalla.");
        return false;
    }
    // Borderless, filling the host's area; the module's size limits keep it inside.
    QWidget* w = control->Widget();
    if (auto* forma = dynamic_cast<TForm*>(control))
        forma->SetParentWindow(m_areaHandle);
    else
        w->setParent(m_area, Qt::Widget);
    m_capa->addWidget(w);
    w->show();
    setWindowTitle(QStringLiteral("Mirelo QTV - ") + Application->Title());
    informarTamano();
    return true;
}

void THostWindow::DescargarModulo() {
    if (!m_lib) return;
    if (m_descargar) m_descargar();
    m_descargar = nullptr;
    m_cambiarTamano = nullptr;
    // The library stays mapped: objects of the shared runtime (the application's handlers, queued events) may
    // still name its code until the process ends.
    m_lib = nullptr;
}

void THostWindow::informarTamano() {
    if (m_cambiarTamano) m_cambiarTamano(height(), width());
}

void THostWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    informarTamano();
}

void THostWindow::closeEvent(QCloseEvent* e) {
    DescargarModulo();
    e->accept();
}
