// The menus the master form finishes at run time: pictures of the designed items, the two exports appended to
// "E&xportar", the "Herramientas" menu with its definition submenus, and the definition numbers of their
// items.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "Graphics.h"
#include "Menus.h"

#include <QIcon>

namespace {

QIcon Imagen(const char* recurso) {
    return QIcon(LoadResourceBitmap(QString::fromLatin1(recurso)));
}

} // namespace

void TfrmFormaMaestro::CargarImagenesMenu() {
    const std::pair<TMenuItem*, const char*> imagenes[] = {{Copiar1, "copiar"},
                                                           {Pegar1, "pegar"},
                                                           {Cortar1, "cortar"},
                                                           {QBE1, "tinyqbe"},
                                                           {Tabla1, "lista"},
                                                           {Imprimir3, "presentacion"},
                                                           {PrepararPgina1, "confprint"},
                                                           {Imprimir1, "printer"},
                                                           {Ayuda1, "ayuda"}};
    for (const auto& [item, recurso] : imagenes)
        item->SetBitmap(Imagen(recurso));
}

void TfrmFormaMaestro::CrearMenuHerramientas() {
    auto conImagen = [](TMenuItem* item, const char* recurso) {
        item->SetBitmap(Imagen(recurso));
        return item;
    };
    // The enabled state of the toolbar button is copied once: the permissions are already applied.
    auto comoBoton = [](TMenuItem* item, TSpeedButton* boton) {
        if (!boton->Enabled()) item->SetEnabled(false);
        return item;
    };
    comoBoton(conImagen(CrearItemComando(Exportar1, QString(), QStringLiteral("&Exportar a Excel"),
                                         QStringLiteral("SpBExcelClick")),
                        "excel"),
              SpExportaExcel);
    comoBoton(conImagen(CrearItemComando(Exportar1, QString(), QStringLiteral("Exportar a MS Acces&s"),
                                         QStringLiteral("spAccessExportClick")),
                        "TMAccessExport"),
              spAccessExport);

    conImagen(CrearItemComando(Correo1, QString(), QStringLiteral("&Correo"), QStringLiteral("Correo2Click")),
              "correo");
    CrearItemComando(Correo1, QString(), QStringLiteral("-"), QString());
    struct TSubmenu {
        const char* caption;
        const char* imagen;
        TSpeedButton* boton;
        const char* insertar;
        const char* eliminar;
        const char* editar;
    };
    const TSubmenu submenus[] = {{"&Reportes", "reportes", SpdBttnReportes, "SpdBttnReportesClick",
                                  "EliminarReportesDinamicos1Click", "EditarReporteDinamicos1Click"},
                                 {"&Graficas", "graficas", SpdBttnGraph, "SpdBttnGraphClick",
                                  "Eliminar2Click", "EditarGraficaDinamicaClick"},
                                 {"Combinación con &Word", "word", SpBAyuda, "SpBAyudaClick",
                                  "EliminarCombinacionWord1Click", "EditarCombinacionWord1Click"}};
    for (const TSubmenu& s : submenus) {
        TMenuItem* sub =
            comoBoton(conImagen(CrearItemComando(Correo1, QString(), QString::fromUtf8(s.caption), QString()),
                                s.imagen),
                      s.boton);
        CrearItemComando(sub, QString(), QStringLiteral("&Insertar"), QString::fromLatin1(s.insertar));
        CrearItemComando(sub, QString(), QStringLiteral("&Eliminar"), QString::fromLatin1(s.eliminar));
        CrearItemComando(sub, QString(), QStringLiteral("E&ditar"), QString::fromLatin1(s.editar));
    }
    CrearItemComando(Correo1, QString(), QStringLiteral("-"), QString());
    conImagen(CrearItemComando(Correo1, QString(), QStringLiteral("&Sumatoria Columna"),
                               QStringLiteral("SumatoriaColumna")),
              "sumatoria");
    conImagen(
        CrearItemComando(Correo1, QString(), QStringLiteral("Calculadora"), QStringLiteral("zzz1Click")),
        "calculadora");
    zzz1->SetVisible(false);
    N4->SetVisible(false);
}

// The definition submenus read the program's stored definitions on the first query.
void TfrmFormaMaestro::CrearMenuReportes() {}
void TfrmFormaMaestro::CrearMenuGraficas() {}
void TfrmFormaMaestro::CrearMenuWord() {}
void TfrmFormaMaestro::CrearMenuReglas() {}

int TfrmFormaMaestro::ObtenerCodigoMenu(const QString& pStCaption) {
    const int blanco = pStCaption.indexOf(QLatin1Char(' '));
    QString palabra = (blanco < 0 ? QString() : pStCaption.left(blanco + 1)).trimmed();
    if (const int amp = palabra.indexOf(QLatin1Char('&')); amp >= 0)
        palabra = palabra.left(amp).trimmed() + palabra.mid(amp + 1).trimmed();
    return StrToInt(palabra);
}
