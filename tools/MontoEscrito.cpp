#include "MontoEscrito.h"

#include "FileUtils.h"
#include "IniFiles.h"
#include "SysUtils.h"

#include <cmath>

namespace {

const QString kArchivoTextos = QStringLiteral("c:\\Mirelo\\Version\\textos.ini");
// The currency section is the first of a numbered series; the plain "MONTO" section belongs to older suites.
const QString kSeccionMonto = QStringLiteral("MONTO0");

// Module-wide, as the unit's callers expect: a call made while the settings file is missing keeps the words
// of the last call that found it.
struct TextosMonto {
    QString unidad, unidades, centavos, terminal, formatoCentavo;
    QString unidadesPalabra[10], decenasPalabra[10], centenasPalabra[10];
    char cifras[16] = {};
};
TextosMonto& textos() {
    static TextosMonto t;
    return t;
}

const char* const kUnidades[10] = {"",      "UN",   "DOS",   "TRES", "CUATRO",
                                   "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
const char* const kDecenas[10] = {"",          "DIEZ",    "VEINTE",  "TREINTA", "CUARENTA",
                                  "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
const char* const kCentenas[10] = {"",           "CIEN",        "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
                                   "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// The words of one group of three figures, hundreds first; a group of three zeros has none.
QString palabrasGrupo(int h, int t, int u) {
    const TextosMonto& m = textos();
    QString s;
    if (h == 1)
        s += (t == 0 && u == 0) ? QStringLiteral("CIEN ") : QStringLiteral("CIENTO  ");
    else if (h >= 2)
        s += m.centenasPalabra[h] + QLatin1Char(' ');
    if (t == 0) {
        if (u > 0) s += m.unidadesPalabra[u] + QLatin1Char(' ');
    } else if (t == 1) {
        s += u == 0 ? QStringLiteral("DIEZ ")
                    : DecenaEspecial(QStringLiteral("1%1").arg(u)) + QLatin1Char(' ');
    } else if (t == 2) {
        s += u == 0 ? QStringLiteral("VEINTE ")
                    : QStringLiteral("VEINTI") + m.unidadesPalabra[u] + QLatin1Char(' ');
    } else {
        s += m.decenasPalabra[t];
        s += u == 0 ? QStringLiteral(" ") : QStringLiteral(" Y ") + m.unidadesPalabra[u] + QLatin1Char(' ');
    }
    return s;
}

[[noreturn]] void formatoInvalido(const QString& formato) {
    throw EConvertError(
        QStringLiteral("El formato de centavos \"%1\" de la sección MONTO0 de textos.ini no es válido")
            .arg(formato));
}

// The cents in figures written through the setting, with the component library's Format rules for the one
// directive the first "U" stands for: "%%" is a percent sign, "%d" (with an optional "0:" index, "-", width
// and precision) takes the cents, and any other directive is refused. The setting never reaches a C
// formatter.
QString formatearCentavos(const QString& formato, int centavos) {
    QString patron = formato;
    patron.replace(patron.indexOf(QLatin1Char('U')), 1, QStringLiteral("%d"));
    QString out;
    bool usado = false;
    for (qsizetype i = 0; i < patron.size(); ++i) {
        const QChar c = patron.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        ++i;
        if (i < patron.size() && patron.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        auto numero = [&](int& valor) {
            bool alguno = false;
            valor = 0;
            while (i < patron.size() && patron.at(i).isDigit() && patron.at(i).unicode() < 128) {
                valor = valor * 10 + (patron.at(i).unicode() - '0');
                if (valor > 1000) formatoInvalido(formato);
                alguno = true;
                ++i;
            }
            return alguno;
        };
        int indice = -1, ancho = 0, precision = -1, n = 0;
        if (numero(n)) {
            if (i < patron.size() && patron.at(i) == QLatin1Char(':')) {
                indice = n;
                ++i;
            } else {
                ancho = n;
            }
        }
        bool izquierda = false;
        if (ancho == 0 && i < patron.size() && patron.at(i) == QLatin1Char('-')) {
            izquierda = true;
            ++i;
        }
        if (ancho == 0) numero(ancho);
        if (i < patron.size() && patron.at(i) == QLatin1Char('.')) {
            ++i;
            numero(precision);
        }
        if (i >= patron.size() || patron.at(i).toLower() != QLatin1Char('d')) formatoInvalido(formato);
        // One argument: an explicit index must name it, a second plain directive has nothing left to take.
        if (indice > 0 || (indice < 0 && usado)) formatoInvalido(formato);
        usado = true;
        QString cifras = QString::number(centavos);
        if (precision > cifras.size()) cifras = QString(precision - cifras.size(), QLatin1Char('0')) + cifras;
        if (ancho > cifras.size()) {
            const QString relleno(ancho - cifras.size(), QLatin1Char(' '));
            cifras = izquierda ? cifras + relleno : relleno + cifras;
        }
        out += cifras;
    }
    return out;
}

// Nearest whole number, halves to the even neighbour: 12.5 gives 12, 37.5 gives 38.
long double redondearPar(long double v) {
    const long double piso = std::floor(v);
    const long double resto = v - piso;
    if (resto > 0.5L) return piso + 1;
    if (resto < 0.5L) return piso;
    return std::fmod(piso, 2.0L) == 0 ? piso : piso + 1;
}

} // namespace

void CargarTextosMonto() {
    TextosMonto& m = textos();
    if (FileExists(kArchivoTextos)) {
        TIniFile ini(kArchivoTextos);
        m.unidad = ini.ReadString(kSeccionMonto, QStringLiteral("unidad"), QStringLiteral("PESO"));
        m.unidades = ini.ReadString(kSeccionMonto, QStringLiteral("unidades"), QStringLiteral("PESOS"));
        m.centavos = ini.ReadString(kSeccionMonto, QStringLiteral("Centavos"), QStringLiteral("CENTAVOS"));
        m.terminal = ini.ReadString(kSeccionMonto, QStringLiteral("terminal"), QStringLiteral("MCTE"));
        m.formatoCentavo =
            ini.ReadString(kSeccionMonto, QStringLiteral("formato_centavo"), QStringLiteral("$U"));
    }
    for (int i = 1; i <= 9; ++i) {
        m.unidadesPalabra[i] = QLatin1String(kUnidades[i]);
        m.decenasPalabra[i] = QLatin1String(kDecenas[i]);
        m.centenasPalabra[i] = QLatin1String(kCentenas[i]);
    }
}

void LiberarTextosMonto() {
    textos() = TextosMonto();
}

short CargarCifras(long double value) {
    if (!(value >= 0 && value < 1e15L))
        throw ERangeError(QStringLiteral("Número fuera del rango de las cifras"));
    const QByteArray texto = QByteArray::number(static_cast<qint64>(value));
    char* cifras = textos().cifras;
    for (qsizetype i = 0; i < texto.size(); ++i)
        cifras[i] = texto.at(i);
    return static_cast<short>(texto.size());
}

QString DecenaEspecial(const QString& text) {
    static const char* const kEspeciales[10] = {"",          "ONCE",      "DOCE",      "TRECE",
                                                "CATORCE",   "QUINCE",    "DIECISEIS", "DIECISIETE",
                                                "DIECIOCHO", "DIECINUEVE"};
    if (text.size() == 2 && text.at(0) == QLatin1Char('1') && text.at(1) >= QLatin1Char('1') &&
        text.at(1) <= QLatin1Char('9'))
        return QLatin1String(kEspeciales[text.at(1).unicode() - '0']);
    return QString();
}

QString CifrasEnLetras(short count) {
    if (count <= 0 || count > 15) return QString();
    const char* cifras = textos().cifras;
    // Figure k from the right (0 = units); a figure the leading group lacks counts as 0.
    auto cifra = [&](int k) { return k < count ? cifras[count - 1 - k] - '0' : 0; };
    int grupo[5];
    for (int g = 0; g < 5; ++g)
        grupo[g] = cifra(3 * g + 2) * 100 + cifra(3 * g + 1) * 10 + cifra(3 * g);
    auto palabras = [&](int g) { return palabrasGrupo(cifra(3 * g + 2), cifra(3 * g + 1), cifra(3 * g)); };

    QString s;
    if (grupo[4] > 0)
        s += palabras(4) + (grupo[4] == 1 ? QStringLiteral("BILLON ") : QStringLiteral("BILLONES "));
    // The fourth and millions groups read as one count of millions, in the long scale: 1 000 000 000 is
    // "UN MIL MILLONES", 1 234 000 000 "UN MIL DOSCIENTOS TREINTA Y CUATRO MILLONES"; "MILLON" only for
    // exactly one million.
    if (grupo[3] > 0 && grupo[2] == 0)
        s += palabras(3) + QStringLiteral("MIL MILLONES ");
    else if (grupo[3] > 0)
        s += palabras(3) + QStringLiteral("MIL ") + palabras(2) + QStringLiteral("MILLONES ");
    else if (grupo[2] > 0)
        s += palabras(2) + (grupo[2] == 1 ? QStringLiteral("MILLON ") : QStringLiteral("MILLONES "));
    if (grupo[1] > 0) s += palabras(1) + QStringLiteral("MIL ");
    s += palabras(0);
    // "DOS MILLONES DE PESOS": the currency word follows a round number of millions through "DE".
    if (count >= 7 && grupo[1] == 0 && grupo[0] == 0) s += QStringLiteral("DE ");
    return s;
}

QString MontoEnLetras(long double pExValor) {
    CargarTextosMonto();
    const TextosMonto& m = textos();
    if (!std::isfinite(pExValor) || std::fabs(pExValor) >= 1e15L)
        throw ERangeError(QStringLiteral("El monto está fuera del rango que se puede escribir en letras: "
                                         "debe ser menor que 10^15 en valor "
                                         "absoluto"));
    if (pExValor == 0) return QStringLiteral("CERO ") + m.unidades + QLatin1Char(' ') + m.terminal;

    QString signo;
    if (pExValor < 0) {
        signo = QStringLiteral("MENOS ");
        pExValor = -pExValor;
    }
    const qint64 entero = static_cast<qint64>(pExValor);
    const QString palabrasEntero = CifrasEnLetras(CargarCifras(static_cast<long double>(entero)));

    // The cents are rounded on their own: a fraction that rounds to 100 is written as 100 cents, never
    // carried.
    const int centavos = static_cast<int>(redondearPar((pExValor - static_cast<long double>(entero)) * 100));
    const short cifrasCentavos = CargarCifras(centavos);
    QString parteCentavos;
    if (centavos > 0) {
        if (m.formatoCentavo == QLatin1String("$U"))
            parteCentavos =
                QStringLiteral("CON ") + CifrasEnLetras(cifrasCentavos) + m.centavos + QLatin1Char(' ');
        else if (m.formatoCentavo.contains(QLatin1Char('U')))
            parteCentavos = QStringLiteral("CON ") + formatearCentavos(m.formatoCentavo, centavos) +
                            QLatin1Char(' ') + m.centavos + QLatin1Char(' ');
        else
            parteCentavos =
                QStringLiteral("CON ") + QString::number(centavos) + m.centavos + QLatin1Char(' ');
    }
    // Exactly one takes the singular word ("UN PESO"); every other amount the plural ("UN MIL PESOS").
    const QString unidad = entero == 1 ? m.unidad : m.unidades;
    return signo + palabrasEntero + unidad + QLatin1Char(' ') + parteCentavos + QLatin1Char(' ') +
           m.terminal + QStringLiteral(" *****");
}
