#include "DefinicionGrafica.h"

#include "CamposAuditoria.h"
#include "DB.h"
#include "SysUtils.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCollator>
#include <QHorizontalBarSeries>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QMap>
#include <QPieSeries>
#include <QPieSlice>
#include <QRegularExpression>
#include <QValueAxis>
#include <cmath>

#include <algorithm>
#include <cmath>

namespace grafica {

namespace {

struct TNombre {
    const char* Codigo;
    const char* Texto;
};

const TNombre kTipos[] = {{"BARRAS", "Barras"},
                          {"BARRAS_HORIZONTALES", "Barras horizontales"},
                          {"LINEAS", "Líneas"},
                          {"TORTA", "Torta"}};
const TNombre kAgregados[] = {{"SUMA", "Suma"},
                              {"PROMEDIO", "Promedio"},
                              {"MAXIMO", "Máximo"},
                              {"MINIMO", "Mínimo"},
                              {"CANTIDAD", "Cantidad"}};

// Definitions are a few hundred bytes; anything far larger is not one of ours.
constexpr qsizetype kMaximoDocumento = 64 * 1024;
constexpr int kMaximoTitulo = 120;
constexpr int kMaximoColumnas = 500;

[[noreturn]] void Rechazar(const QString& porque) {
    throw EConvertError(QStringLiteral("La definición de la gráfica no es válida: %1.").arg(porque));
}

bool EsNombreCampo(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return re.match(s).hasMatch();
}

QString Texto(const QJsonObject& o, const QString& clave, bool requerido, int maximo) {
    const QJsonValue v = o.value(clave);
    if (v.isUndefined()) {
        if (requerido) Rechazar(QStringLiteral("falta \"%1\"").arg(clave));
        return QString();
    }
    if (!v.isString()) Rechazar(QStringLiteral("\"%1\" no es un texto").arg(clave));
    const QString s = v.toString();
    if (s.size() > maximo) Rechazar(QStringLiteral("\"%1\" es demasiado largo").arg(clave));
    return s;
}

void SoloClaves(const QJsonObject& o, const QStringList& claves, const QString& donde) {
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!claves.contains(it.key()))
            Rechazar(QStringLiteral("la clave \"%1\" no se conoce en %2").arg(it.key(), donde));
}

template <class E, size_t N> E Codigo(const TNombre (&tabla)[N], const QString& s, const QString& clave) {
    for (size_t i = 0; i < N; ++i)
        if (s == QLatin1String(tabla[i].Codigo)) return static_cast<E>(i);
    Rechazar(QStringLiteral("\"%1\" no admite el valor \"%2\"").arg(clave, s));
}

bool EsNumerico(const TField* f) {
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

QString Formato(double v) {
    if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15)
        return FormatFloat(QStringLiteral("#,##0"), v);
    return FormatFloat(QStringLiteral("#,##0.00"), v);
}

} // namespace

QString NombreTipo(TTipo t) {
    return QString::fromUtf8(kTipos[static_cast<int>(t)].Texto);
}

QString NombreAgregado(TAgregado a) {
    return QString::fromUtf8(kAgregados[static_cast<int>(a)].Texto);
}

QList<TTipo> Tipos() {
    return {TTipo::Barras, TTipo::BarrasHorizontales, TTipo::Lineas, TTipo::Torta};
}

QList<TAgregado> Agregados() {
    return {TAgregado::Suma, TAgregado::Promedio, TAgregado::Maximo, TAgregado::Minimo, TAgregado::Cantidad};
}

QByteArray Escribir(const TDefinicion& d) {
    QJsonObject o;
    o.insert(QStringLiteral("MireloGrafica"), VersionDocumento);
    o.insert(QStringLiteral("Titulo"), d.Titulo);
    o.insert(QStringLiteral("Tipo"), QLatin1String(kTipos[static_cast<int>(d.Tipo)].Codigo));
    o.insert(QStringLiteral("Categoria"), d.Categoria);
    o.insert(QStringLiteral("Valor"), d.Valor);
    o.insert(QStringLiteral("Agregado"), QLatin1String(kAgregados[static_cast<int>(d.Agregado)].Codigo));
    QJsonArray columnas;
    for (const TColumna& c : d.Columnas)
        columnas.append(QJsonObject{{QStringLiteral("Campo"), c.Campo},
                                    {QStringLiteral("Titulo"), c.Titulo},
                                    {QStringLiteral("Numerico"), c.Numerico}});
    o.insert(QStringLiteral("Columnas"), columnas);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TDefinicion Leer(const QByteArray& documento) {
    // trim-ok: JSON bytes, whose blanks are the ASCII ones QByteArray drops
    if (documento.trimmed().isEmpty()) Rechazar(QStringLiteral("está vacía"));
    if (documento.size() > kMaximoDocumento) Rechazar(QStringLiteral("es demasiado grande"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(documento, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        Rechazar(QStringLiteral("no es un documento de gráfica"));
    const QJsonObject o = doc.object();
    SoloClaves(o,
               {QStringLiteral("MireloGrafica"), QStringLiteral("Titulo"), QStringLiteral("Tipo"),
                QStringLiteral("Categoria"), QStringLiteral("Valor"), QStringLiteral("Agregado"),
                QStringLiteral("Columnas")},
               QStringLiteral("la gráfica"));
    const QJsonValue version = o.value(QStringLiteral("MireloGrafica"));
    if (!version.isDouble() || version.toDouble() != VersionDocumento)
        Rechazar(QStringLiteral("la versión del documento no se conoce"));
    TDefinicion d;
    d.Titulo = Texto(o, QStringLiteral("Titulo"), false, kMaximoTitulo);
    d.Tipo = Codigo<TTipo>(kTipos, Texto(o, QStringLiteral("Tipo"), true, 40), QStringLiteral("Tipo"));
    d.Categoria = Texto(o, QStringLiteral("Categoria"), true, 64);
    d.Valor = Texto(o, QStringLiteral("Valor"), false, 64);
    d.Agregado = Codigo<TAgregado>(kAgregados, Texto(o, QStringLiteral("Agregado"), true, 40),
                                   QStringLiteral("Agregado"));
    const QJsonValue columnas = o.value(QStringLiteral("Columnas"));
    if (!columnas.isUndefined()) {
        if (!columnas.isArray()) Rechazar(QStringLiteral("\"Columnas\" no es una lista"));
        const QJsonArray lista = columnas.toArray();
        if (lista.size() > kMaximoColumnas) Rechazar(QStringLiteral("tiene demasiadas columnas"));
        for (const QJsonValue& v : lista) {
            if (!v.isObject()) Rechazar(QStringLiteral("una columna no es un objeto"));
            const QJsonObject c = v.toObject();
            SoloClaves(c, {QStringLiteral("Campo"), QStringLiteral("Titulo"), QStringLiteral("Numerico")},
                       QStringLiteral("una columna"));
            TColumna col;
            col.Campo = Texto(c, QStringLiteral("Campo"), true, 64);
            col.Titulo = Texto(c, QStringLiteral("Titulo"), false, kMaximoTitulo);
            const QJsonValue n = c.value(QStringLiteral("Numerico"));
            if (!n.isUndefined() && !n.isBool())
                Rechazar(QStringLiteral("\"Numerico\" no es verdadero o falso"));
            col.Numerico = n.toBool();
            if (!EsNombreCampo(col.Campo))
                Rechazar(QStringLiteral("\"%1\" no es un nombre de campo").arg(col.Campo));
            d.Columnas << col;
        }
    }
    const QString falla = Validar(d);
    if (!falla.isEmpty()) Rechazar(falla);
    return d;
}

QString Validar(const TDefinicion& d) {
    if (d.Categoria.isEmpty()) return QStringLiteral("no tiene campo de categoría");
    if (!EsNombreCampo(d.Categoria))
        return QStringLiteral("\"%1\" no es un nombre de campo").arg(d.Categoria);
    if (d.Agregado != TAgregado::Cantidad && d.Valor.isEmpty())
        return QStringLiteral("la operación %1 necesita un campo de valor").arg(NombreAgregado(d.Agregado));
    if (!d.Valor.isEmpty() && !EsNombreCampo(d.Valor))
        return QStringLiteral("\"%1\" no es un nombre de campo").arg(d.Valor);
    return QString();
}

QList<TColumna> ColumnasDe(TDataSet* datos, bool usuarioAuditor) {
    QList<TColumna> out;
    if (!datos) return out;
    for (TField* f : *datos->Fields()) {
        if (!f->Visible() || !EsNombreCampo(f->FieldName())) continue;
        if (CampoAuditoriaOculto(f->FieldName(), usuarioAuditor)) continue;
        out << TColumna{f->FieldName(), f->DisplayLabel(), EsNumerico(f)};
    }
    return out;
}

TSerie Calcular(const TDefinicion& d, TDataSet* datos, bool usuarioAuditor) {
    TSerie serie;
    if (!datos || !datos->Active()) return serie;
    auto campo = [&](const QString& nombre) {
        TField* f = CampoAuditoriaOculto(nombre, usuarioAuditor) ? nullptr : datos->FindField(nombre);
        if (!f)
            throw EDatabaseError(
                QStringLiteral("La gráfica usa el campo %1, que la pantalla no tiene.").arg(nombre));
        return f;
    };
    TField* categoria = campo(d.Categoria);
    TField* valor = d.Agregado == TAgregado::Cantidad || d.Valor.isEmpty() ? nullptr : campo(d.Valor);
    const bool categoriaNumerica = EsNumerico(categoria);

    struct TGrupo {
        double Orden = 0;
        double Suma = 0, Maximo = 0, Minimo = 0;
        int Valores = 0, Filas = 0;
    };
    QMap<QString, TGrupo> grupos;
    const int filas = datos->DisplayRowCount();
    for (int i = 0; i < filas; ++i)
        datos->WithDisplayRow(i, [&] {
            const QString clave =
                categoria->IsNull() ? QStringLiteral("(vacío)") : Trim(categoria->DisplayText());
            TGrupo& g = grupos[clave];
            if (g.Filas == 0 && categoriaNumerica && !categoria->IsNull()) g.Orden = categoria->AsFloat();
            ++g.Filas;
            if (valor && !valor->IsNull()) {
                const double v = valor->AsFloat();
                g.Maximo = g.Valores ? std::max(g.Maximo, v) : v;
                g.Minimo = g.Valores ? std::min(g.Minimo, v) : v;
                g.Suma += v;
                ++g.Valores;
            }
        });
    serie.Filas = filas;
    QStringList claves = grupos.keys();
    QCollator collator(QLocale(QLocale::Spanish));
    std::stable_sort(claves.begin(), claves.end(), [&](const QString& a, const QString& b) {
        if (categoriaNumerica) return grupos[a].Orden < grupos[b].Orden;
        return collator.compare(a, b) < 0;
    });
    for (const QString& c : claves) {
        const TGrupo& g = grupos[c];
        double v = 0;
        switch (d.Agregado) {
        case TAgregado::Suma:
            v = g.Suma;
            break;
        case TAgregado::Promedio:
            v = g.Valores ? g.Suma / g.Valores : 0;
            break;
        case TAgregado::Maximo:
            v = g.Maximo;
            break;
        case TAgregado::Minimo:
            v = g.Minimo;
            break;
        case TAgregado::Cantidad:
            v = g.Filas;
            break;
        }
        serie.Categorias << c;
        serie.Valores << v;
    }
    return serie;
}

namespace {

// The chart draws its texts as rich text; the screen's values and the user's titles are plain text.
QString Texto(const QString& s) {
    return s.toHtmlEscaped();
}

// Pie slices labelled on the chart itself up to this many; with more, the labels would pile up and the legend
// beside the pie lists them.
constexpr int kRotulosEnTorta = 6;

// The value axis: nice steps, and for whole figures (counts, sums of whole numbers) whole steps only, so a
// small range reads 0, 1, 2 and never 0, 1, 1, 2.
void AjustarEje(QValueAxis* eje, const QList<double>& valores, double minimo, double maximo) {
    eje->setRange(minimo, maximo > minimo ? maximo * 1.05 : minimo + 1);
    eje->applyNiceNumbers();
    bool enteros = true;
    for (double v : valores)
        enteros = enteros && std::floor(v) == v;
    const double paso = (eje->max() - eje->min()) / std::max(1, eje->tickCount() - 1);
    if (enteros && (paso < 1 || std::floor(paso) != paso)) {
        const double bajo = std::floor(eje->min());
        double alto = std::ceil(eje->max());
        if (alto <= bajo) alto = bajo + 1;
        const double salto = std::max(1.0, std::ceil((alto - bajo) / 5));
        alto = bajo + std::ceil((alto - bajo) / salto) * salto;
        eje->setRange(bajo, alto);
        eje->setTickCount(static_cast<int>((alto - bajo) / salto) + 1);
        eje->setLabelFormat(QStringLiteral("%.0f"));
        return;
    }
    const int decimales =
        paso >= 1 || paso <= 0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(paso))));
    eje->setLabelFormat(QStringLiteral("%.%1f").arg(decimales));
}

} // namespace

QChart* Construir(const TDefinicion& d, const TSerie& serie) {
    auto* chart = new QChart;
    chart->setTitle(Texto(d.Titulo));
    QFont titulo = chart->titleFont();
    titulo.setPointSizeF(titulo.pointSizeF() * 1.35);
    titulo.setBold(true);
    chart->setTitleFont(titulo);
    chart->setAnimationOptions(QChart::NoAnimation);
    QString etiquetaValor = NombreAgregado(d.Agregado);
    QString etiquetaCategoria = d.Categoria;
    for (const TColumna& c : d.Columnas) {
        if (c.Campo.compare(d.Categoria, Qt::CaseInsensitive) == 0 && !c.Titulo.isEmpty())
            etiquetaCategoria = c.Titulo;
        if (c.Campo.compare(d.Valor, Qt::CaseInsensitive) == 0 && !c.Titulo.isEmpty() &&
            d.Agregado != TAgregado::Cantidad)
            etiquetaValor += QStringLiteral(" de ") + c.Titulo;
    }
    if (d.Agregado == TAgregado::Cantidad) etiquetaValor = QStringLiteral("Cantidad de registros");

    if (d.Tipo == TTipo::Torta) {
        auto* pie = new QPieSeries;
        for (int i = 0; i < serie.Categorias.size(); ++i) {
            QPieSlice* s = pie->append(QString(), std::max(0.0, serie.Valores[i]));
            s->setLabel(Texto(QStringLiteral("%1: %2").arg(serie.Categorias[i], Formato(serie.Valores[i]))));
        }
        pie->setLabelsVisible(serie.Categorias.size() <= kRotulosEnTorta);
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
        chart->legend()->setVisible(true);
        return chart;
    }

    double maximo = 0, minimo = 0;
    for (double v : serie.Valores) {
        maximo = std::max(maximo, v);
        minimo = std::min(minimo, v);
    }
    auto* ejeValor = new QValueAxis;
    ejeValor->setTitleText(Texto(etiquetaValor));
    AjustarEje(ejeValor, serie.Valores, minimo, maximo);
    auto* ejeCategoria = new QBarCategoryAxis;
    ejeCategoria->setTitleText(Texto(etiquetaCategoria));
    QStringList categorias;
    for (const QString& c : serie.Categorias)
        categorias << Texto(c);
    ejeCategoria->append(categorias);

    if (d.Tipo == TTipo::Lineas) {
        auto* linea = new QLineSeries;
        linea->setName(Texto(etiquetaValor));
        linea->setPointsVisible(true);
        for (int i = 0; i < serie.Valores.size(); ++i)
            linea->append(i, serie.Valores[i]);
        chart->addSeries(linea);
        chart->addAxis(ejeCategoria, Qt::AlignBottom);
        chart->addAxis(ejeValor, Qt::AlignLeft);
        linea->attachAxis(ejeCategoria);
        linea->attachAxis(ejeValor);
        chart->legend()->hide();
        return chart;
    }

    auto* conjunto = new QBarSet(Texto(etiquetaValor));
    for (double v : serie.Valores)
        *conjunto << v;
    QAbstractBarSeries* barras = nullptr;
    if (d.Tipo == TTipo::BarrasHorizontales)
        barras = new QHorizontalBarSeries;
    else
        barras = new QBarSeries;
    barras->append(conjunto);
    chart->addSeries(barras);
    const bool horizontal = d.Tipo == TTipo::BarrasHorizontales;
    chart->addAxis(ejeCategoria, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(ejeValor, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    barras->attachAxis(ejeCategoria);
    barras->attachAxis(ejeValor);
    chart->legend()->hide();
    return chart;
}

} // namespace grafica
