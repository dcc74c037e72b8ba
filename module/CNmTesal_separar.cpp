// The two texts of the load exports that arrive packed: the host's external filter, of which only the
// condition to apply survives, and the client's version and date joined by ";".
#include "CNmTesal.h"

#include "SysUtils.h"

#include <QStringList>

namespace {

// Takes one token off the front of pStResto (already trimmed and not empty) and leaves the rest, untrimmed.
QString TomarToken(QString& pStResto) {
    if (pStResto.startsWith(QLatin1Char('"'))) {
        const int cierre = pStResto.indexOf(QLatin1Char('"'), 1);
        if (cierre < 0) {
            // An unclosed quote is dropped; what follows it is split like unquoted text.
            pStResto = pStResto.mid(1);
            return QString();
        }
        const QString token = pStResto.mid(1, cierre - 1);
        pStResto = pStResto.mid(cierre + 1);
        return token;
    }
    const int blanco = pStResto.indexOf(QLatin1Char(' '));
    if (blanco < 0) {
        const QString token = pStResto;
        pStResto.clear();
        return token;
    }
    const QString token = pStResto.left(blanco);
    pStResto = pStResto.mid(blanco);
    return token;
}

} // namespace

void SepararFiltro(QString& pStFiltro) {
    QString resto = Trim(pStFiltro);
    QStringList tokens;
    while (!resto.isEmpty()) {
        tokens << Trim(TomarToken(resto));
        resto = Trim(resto);
    }
    pStFiltro.clear();
    for (const QString& token : tokens) {
        if (token.startsWith(QLatin1String("AND"), Qt::CaseInsensitive)) {
            pStFiltro = token;
            return;
        }
    }
}

void SepararVersionCliente(const QString& pStParametro, QString& pStCliVersion, QString& pStCliFecha) {
    const QStringList partes = pStParametro.split(QLatin1Char(';'));
    pStCliVersion = partes.value(0);
    pStCliFecha = partes.value(1);
}
