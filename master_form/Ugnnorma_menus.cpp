// The menus the master form finishes at run time: pictures of the designed items, the two exports appended to
// "E&xportar", the "Herramientas" menu with its definition submenus, and the definition numbers of their
// items.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "Graphics.h"
#include "Menus.h"
#include "SysUtils.h"
#include "XClientDataSet.h"

#include "DB.h"

#include <QIcon>

namespace {

QIcon Imagen(const char* recurso) {
    return QIcon(LoadResourceBitmap(QString::fromLatin1(recurso)));
}

// The command that runs now may be one of these items: they go once control is back in the loop.
void VaciarSubmenu(TMenuItem* sub) {
    while (sub->Count() > 0) {
        TMenuItem* item = sub->Items(sub->Count() - 1);
        sub->Delete(sub->Count() - 1);
        item->deleteLater();
    }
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

    comoBoton(conImagen(CrearItemComando(Correo1, QString(), QStringLiteral("&Correo"),
                                         QStringLiteral("Correo2Click")),
                        "correo"),
              SpdBttnCorreo);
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

// The definition submenus read the program's stored definitions on the first query and again after each
// command that changes them. Their places in "Herramientas" are fixed: 2 reports, 3 charts, 4 Word merges, 5
// rules (a separator line, so its items never show).
void TfrmFormaMaestro::LlenarSubmenuDefiniciones(int pInPosicion, const QString& pStSql,
                                                 const QString& pStParametro, const QString& pStNumero,
                                                 const QString& pStNombre, const QStringList& pLsFijos,
                                                 const QString& pStFila) {
    TMenuItem* sub = Correo1->Items(pInPosicion);
    VaciarSubmenu(sub);
    const QStringList fijos{QStringLiteral("&Insertar"), QStringLiteral("&Eliminar"),
                            QStringLiteral("E&ditar")};
    for (int i = 0; i < fijos.size(); ++i)
        CrearItemComando(sub, QString(), fijos[i], pLsFijos.value(i));
    CdsTemporal->Close();
    CdsTemporal->SQL()->Clear();
    CdsTemporal->SetCommandText(pStSql);
    CdsTemporal->ParamByName(pStParametro).SetAsString(gStCodigoPrograma);
    CdsTemporal->Open();
    if (!CdsTemporal->IsEmpty()) {
        CrearItemComando(sub, QString(), QStringLiteral("-"), QString());
        for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
            CrearItemComando(sub, QString(),
                             QStringLiteral("&") + CdsTemporal->FieldByName(pStNumero)->AsString() +
                                 QStringLiteral(" ") + CdsTemporal->FieldByName(pStNombre)->AsString(),
                             pStFila);
    }
    Screen->SetCursor(crDefault);
}

void TfrmFormaMaestro::CrearMenuReportes() {
    LlenarSubmenuDefiniciones(
        2, QStringLiteral(" SELECT * FROM GN_DREPO  WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) "),
        QStringLiteral("P_FOR_DREP"), QStringLiteral("RMT_DREP"), QStringLiteral("NOM_DREP"),
        {QStringLiteral("SpdBttnReportesClick"), QStringLiteral("EliminarReportesDinamicos1Click"),
         QStringLiteral("EditarReporteDinamicos1Click")},
        QStringLiteral("ClickReporteDinamico"));
}

void TfrmFormaMaestro::CrearMenuGraficas() {
    LlenarSubmenuDefiniciones(3, QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA "),
                              QStringLiteral("P_FOR_DGRA"), QStringLiteral("RMT_DGRA"),
                              QStringLiteral("NOM_DGRA"),
                              {QStringLiteral("SpdBttnGraphClick"), QStringLiteral("Eliminar2Click"),
                               QStringLiteral("EditarGraficaDinamicaClick")},
                              QStringLiteral("ClickGraficaDinamica"));
}

void TfrmFormaMaestro::CrearMenuWord() {
    LlenarSubmenuDefiniciones(
        4, QStringLiteral(" SELECT * FROM GN_CWORD  WHERE FOR_CWOR = :P_FOR_CWOR "),
        QStringLiteral("P_FOR_CWOR"), QStringLiteral("RMT_CWOR"), QStringLiteral("NOM_CWOR"),
        {QStringLiteral("SpBAyudaClick"), QStringLiteral("EliminarCombinacionWord1Click"),
         QStringLiteral("EditarCombinacionWord1Click")},
        QStringLiteral("ClickCombinacionWord"));
}

void TfrmFormaMaestro::CrearMenuReglas() {
    TMenuItem* sub = Correo1->Items(5);
    VaciarSubmenu(sub);
    // Nothing defines what a rule item does: every item of this submenu does nothing.
    auto nada = [this](TMenuItem* padre, const QString& caption) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->OnClick = [](TObject*) {};
        padre->Add(item);
    };
    nada(sub, QStringLiteral("&Insertar"));
    nada(sub, QStringLiteral("&Eliminar"));
    nada(sub, QStringLiteral("E&ditar"));
    CdsTemporal->Close();
    CdsTemporal->SQL()->Clear();
    CdsTemporal->SetCommandText(
        QStringLiteral(" SELECT COUNT(*) AS CONTEO FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL "));
    CdsTemporal->ParamByName(QStringLiteral("P_FOR_REGL")).SetAsString(gStCodigoPrograma);
    CdsTemporal->Open();
    TField* conteo = CdsTemporal->FieldByName(QStringLiteral("CONTEO"));
    const short reglas = conteo->IsNull() ? 0 : static_cast<short>(conteo->AsInteger());
    if (reglas > 0) {
        CdsTemporal->Close();
        CdsTemporal->SQL()->Clear();
        CdsTemporal->SetCommandText(QStringLiteral(" SELECT * FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL "));
        CdsTemporal->ParamByName(QStringLiteral("P_FOR_REGL")).SetAsString(gStCodigoPrograma);
        CdsTemporal->Open();
        nada(sub, QStringLiteral("-"));
        for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
            nada(sub, QStringLiteral("&") + CdsTemporal->FieldByName(QStringLiteral("RMT_REGL"))->AsString() +
                          QStringLiteral(" ") +
                          CdsTemporal->FieldByName(QStringLiteral("NOM_REGL"))->AsString());
    }
    Screen->SetCursor(crDefault);
}

int TfrmFormaMaestro::ObtenerCodigoMenu(const QString& pStCaption) {
    const int blanco = pStCaption.indexOf(QLatin1Char(' '));
    QString palabra = Trim(blanco < 0 ? QString() : pStCaption.left(blanco + 1));
    if (const int amp = palabra.indexOf(QLatin1Char('&')); amp >= 0)
        palabra = Trim(palabra.left(amp)) + Trim(palabra.mid(amp + 1));
    return StrToInt(palabra);
}
