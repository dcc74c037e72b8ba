#include "TextoConsulta.h"

#include "StrUtils.h"
#include "SysUtils.h"

namespace {

QString CopyHastaFin(const QString& s, int indice) {
    return Copy(s, indice, static_cast<int>(s.size()));
}

} // namespace

namespace TextoConsulta {

QString FechaServidor(TDateTime pDtFecha) {
    int a, m, d, h, n, s, z;
    DecodeDate(pDtFecha, a, m, d);
    DecodeTime(pDtFecha, h, n, s, z);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", a, m, d, h, n, s, z);
}

QString QuitarAlias(const QString& condicion, const QString& alias) {
    const QString prefijo = alias + QLatin1Char('.');
    QString salida;
    salida.reserve(condicion.size());
    bool enLiteral = false;
    for (int i = 0; i < condicion.size();) {
        const QChar c = condicion[i];
        // Only where a name begins: the alias T is not the end of another name (ACT.).
        const bool inicioNombre =
            i == 0 || !(condicion[i - 1].isLetterOrNumber() || condicion[i - 1] == QLatin1Char('_'));
        if (c == QLatin1Char('\'')) {
            enLiteral = !enLiteral;
        } else if (!enLiteral && inicioNombre &&
                   QStringView(condicion).mid(i, prefijo.size()).compare(prefijo, Qt::CaseInsensitive) == 0) {
            i += static_cast<int>(prefijo.size());
            continue;
        }
        salida.append(c);
        ++i;
    }
    return salida;
}

bool TablaUnica(const QString& pStSql) {
    const QString up = UpperCase(pStSql);
    const int from = Pos(QStringLiteral("FROM"), up);
    const QString lista = Copy(up, from, Pos(QStringLiteral("WHERE"), up) - from);
    return !lista.contains(QLatin1Char(',')) && !up.contains(QLatin1String("JOIN"));
}

QString AliasTabla(const QString& pStSql, const QString& pStTablaPrincipal) {
    const QString up = UpperCase(pStSql);
    QString lista = UpperCase(Trim(CopyHastaFin(pStSql, Pos(QStringLiteral("FROM"), up) + 4)));
    if (const int where = Pos(QStringLiteral("WHERE"), lista); where > 0) lista = Copy(lista, 1, where - 1);
    lista = Trim(lista);
    if (pStTablaPrincipal.isEmpty()) return QString();
    for (QString pieza : lista.split(QLatin1Char(','))) {
        pieza = Trim(pieza);
        if (!pieza.contains(pStTablaPrincipal) || !pieza.contains(QLatin1Char(' '))) continue;
        return Trim(CopyHastaFin(pieza, Pos(QStringLiteral(" "), pieza)));
    }
    return QString();
}

QStringList SqlBorrado(const QString& pStSql) {
    QStringList lineas{QStringLiteral(" DELETE ")};
    const QString up = UpperCase(pStSql);
    const int from = Pos(QStringLiteral("FROM"), up);
    const int where = Pos(QStringLiteral("WHERE"), up);
    QString tabla = Trim(Copy(up, from + 4, where - (from + 4)));
    if (tabla.contains(QLatin1Char(',')) || up.contains(QLatin1String("JOIN")))
        throw Exception(QStringLiteral("La consulta principal debe ser de una única tabla."));
    if (where == 0 || from == 0 || where < from)
        throw Exception(QStringLiteral(
            "La consulta principal no tiene condiciones: el borrado en grupo se limita a los registros "
            "consultados."));
    const int order = up.indexOf(QLatin1String("ORDER BY"), where - 1) + 1;
    QString condicion = Trim(order > 0 ? Copy(pStSql, where, order - where) : CopyHastaFin(pStSql, where));
    if (tabla.contains(QLatin1Char(' '))) {
        const QString alias = Trim(CopyHastaFin(tabla, Pos(QStringLiteral(" "), tabla)));
        if (!Trim(UpperCase(condicion)).contains(QLatin1String("SELECT")))
            condicion = QuitarAlias(condicion, alias);
        tabla = tabla.left(8);
    }
    lineas.append(tabla + QLatin1Char(' ') + condicion);
    return lineas;
}

} // namespace TextoConsulta
