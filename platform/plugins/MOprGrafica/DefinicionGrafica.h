#pragma once
// What a stored chart is: a small versioned document of data only (JSON, UTF-8) in DEF_DGRA,
//   {"MireloGrafica": 1, "Titulo": "...", "Tipo": "BARRAS", "Categoria": "COD_GRUT", "Valor": "VAL_SEHO",
//    "Agregado": "SUMA", "Columnas": [{"Campo": "COD_GRUT", "Titulo": "Grupo", "Numerico": true}, ...]}
// and how its figures come out of a dataset's rows. The reader accepts exactly this shape: an unknown
// version, key or value, or a field that is not a plain column name, is refused with a Spanish message, so a
// damaged or foreign row never draws something else.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TDataSet;
class QChart;

namespace grafica {

enum class TTipo { Barras, BarrasHorizontales, Lineas, Torta };
enum class TAgregado { Suma, Promedio, Maximo, Minimo, Cantidad };

// A column the chart may use, as the screen showed it when the chart was made; the editor offers these when
// no dataset is at hand.
struct TColumna {
    QString Campo;
    QString Titulo;
    bool Numerico = false;
    bool operator==(const TColumna&) const = default;
};

struct TDefinicion {
    QString Titulo;
    TTipo Tipo = TTipo::Barras;
    QString Categoria;
    // The summed (averaged, ...) column; empty with Cantidad, which counts rows.
    QString Valor;
    TAgregado Agregado = TAgregado::Suma;
    QList<TColumna> Columnas;
    bool operator==(const TDefinicion&) const = default;
};

constexpr int VersionDocumento = 1;

QByteArray Escribir(const TDefinicion& d);
// EConvertError "La definición de la gráfica no es válida: ..." for anything but the shape above.
TDefinicion Leer(const QByteArray& documento);
// The definition's own faults (no category, a value column missing for an aggregate that needs one, a name
// that is no column name); empty when it is sound.
QString Validar(const TDefinicion& d);

QString NombreTipo(TTipo t);
QString NombreAgregado(TAgregado a);
QList<TTipo> Tipos();
QList<TAgregado> Agregados();

// The dataset's visible columns as the editor offers them; the audit columns only to an auditor.
QList<TColumna> ColumnasDe(TDataSet* datos, bool usuarioAuditor);

// One bar, slice or point per category value, in the order of the category (numbers by value, texts
// alphabetically), with the aggregate of the value column over its rows. Rows whose value is empty are left
// out of every aggregate but the count.
struct TSerie {
    QStringList Categorias;
    QList<double> Valores;
    int Filas = 0;
};
// EDatabaseError "La gráfica usa el campo X, que la pantalla no tiene." when the dataset lacks a column, or
// when it is an audit column and the user is no auditor.
TSerie Calcular(const TDefinicion& d, TDataSet* datos, bool usuarioAuditor);

// The chart drawn for the figures; the caller owns it.
QChart* Construir(const TDefinicion& d, const TSerie& serie);

} // namespace grafica
