#include "UFiltroExterno.h"

#include "SysUtils.h"

namespace {

enum class TTipoToken { Nombre, Numero, Texto, Operador, Abre, Cierra };

struct TToken {
    TTipoToken Tipo;
    QString Texto; // names upper-cased; texts without their quotes
};

[[noreturn]] void Rechazar(const QString& motivo) {
    throw Exception(QStringLiteral("El filtro externo no es válido (%1); no se consultó nada.").arg(motivo));
}

bool EsLetra(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}
bool EsDigito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::vector<TToken> Separar(const QString& texto) {
    std::vector<TToken> tokens;
    int i = 0;
    const int n = texto.size();
    while (i < n) {
        const QChar c = texto[i];
        // The blanks are the ones Trim removes, so the pairs read from the filter agree with the query: a
        // no-break space is no blank and is refused.
        if (c <= QLatin1Char(' ')) {
            ++i;
        } else if (EsLetra(c)) {
            int j = i;
            while (j < n && (EsLetra(texto[j]) || EsDigito(texto[j])))
                ++j;
            tokens.push_back({TTipoToken::Nombre, texto.mid(i, j - i)});
            i = j;
        } else if (EsDigito(c) || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < n &&
                                   (EsDigito(texto[i + 1]) || texto[i + 1] == QLatin1Char('.')))) {
            int j = i + (c == QLatin1Char('-') ? 1 : 0);
            bool punto = false, digitos = false;
            while (j < n && (EsDigito(texto[j]) || (texto[j] == QLatin1Char('.') && !punto))) {
                if (texto[j] == QLatin1Char('.'))
                    punto = true;
                else
                    digitos = true;
                ++j;
            }
            if (!digitos) Rechazar(QStringLiteral("número mal escrito"));
            if (j < n && (EsLetra(texto[j]) || texto[j] == QLatin1Char('.')))
                Rechazar(QStringLiteral("número mal escrito"));
            tokens.push_back({TTipoToken::Numero, texto.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('\'')) {
            QString valor;
            int j = i + 1;
            bool cerrado = false;
            while (j < n) {
                if (texto[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && texto[j + 1] == QLatin1Char('\'')) {
                        valor += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    cerrado = true;
                    ++j;
                    break;
                }
                valor += texto[j++];
            }
            if (!cerrado) Rechazar(QStringLiteral("texto sin comilla de cierre"));
            tokens.push_back({TTipoToken::Texto, valor});
            i = j;
        } else if (c == QLatin1Char('=')) {
            tokens.push_back({TTipoToken::Operador, QStringLiteral("=")});
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            QString op(c);
            if (i + 1 < n && (texto[i + 1] == QLatin1Char('=') ||
                              (c == QLatin1Char('<') && texto[i + 1] == QLatin1Char('>'))))
                op += texto[i + 1];
            tokens.push_back({TTipoToken::Operador, op});
            i += op.size();
        } else if (c == QLatin1Char('(')) {
            tokens.push_back({TTipoToken::Abre, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            tokens.push_back({TTipoToken::Cierra, QStringLiteral(")")});
            ++i;
        } else {
            Rechazar(QStringLiteral("carácter no permitido \"%1\"").arg(c));
        }
    }
    return tokens;
}

class TLector {
public:
    explicit TLector(std::vector<TToken> t) : m_t(std::move(t)) {}
    bool Fin() const { return m_i >= m_t.size(); }
    bool Es(TTipoToken tipo, const QString& texto = QString()) const {
        return !Fin() && m_t[m_i].Tipo == tipo && (texto.isNull() || m_t[m_i].Texto == texto);
    }
    const TToken& Tomar() { return m_t[m_i++]; }
    void Esperar(TTipoToken tipo, const QString& que) {
        if (!Es(tipo)) Rechazar(QStringLiteral("se esperaba %1").arg(que));
        ++m_i;
    }

private:
    std::vector<TToken> m_t;
    size_t m_i = 0;
};

bool EsUpper(const TLector& l) {
    return l.Es(TTipoToken::Nombre, QStringLiteral("UPPER"));
}

} // namespace

std::vector<TCondicionFiltro> AnalizarFiltroExterno(const QString& pStFiltro, const QStringList& pLsCampos) {
    TLector l(Separar(UpperCase(pStFiltro)));
    std::vector<TCondicionFiltro> condiciones;
    bool primera = true;
    while (!l.Fin()) {
        // The first AND may be missing; every condition after it needs its own.
        if (l.Es(TTipoToken::Nombre, QStringLiteral("AND")))
            l.Tomar();
        else if (!primera)
            Rechazar(QStringLiteral("las condiciones solo se unen con AND"));
        primera = false;
        TCondicionFiltro c;
        if (EsUpper(l)) {
            l.Tomar();
            l.Esperar(TTipoToken::Abre, QStringLiteral("\"(\" después de UPPER"));
            c.CampoUpper = true;
        }
        if (!l.Es(TTipoToken::Nombre) || EsUpper(l) || l.Es(TTipoToken::Nombre, QStringLiteral("AND")))
            Rechazar(QStringLiteral("se esperaba el nombre de un campo"));
        c.Campo = l.Tomar().Texto;
        bool existe = false;
        for (const QString& campo : pLsCampos)
            if (campo.compare(c.Campo, Qt::CaseInsensitive) == 0) existe = true;
        if (!existe) Rechazar(QStringLiteral("\"%1\" no es un campo de la consulta").arg(c.Campo));
        if (c.CampoUpper) l.Esperar(TTipoToken::Cierra, QStringLiteral("\")\" después del campo"));
        if (!l.Es(TTipoToken::Operador)) Rechazar(QStringLiteral("se esperaba una comparación"));
        c.Operador = l.Tomar().Texto;
        if (EsUpper(l)) {
            l.Tomar();
            l.Esperar(TTipoToken::Abre, QStringLiteral("\"(\" después de UPPER"));
            c.ValorUpper = true;
        }
        if (l.Es(TTipoToken::Numero) && !c.ValorUpper) {
            c.Valor = l.Tomar().Texto;
        } else if (l.Es(TTipoToken::Texto)) {
            QString v = l.Tomar().Texto;
            c.Valor =
                QLatin1Char('\'') + v.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        } else {
            Rechazar(QStringLiteral("se esperaba un número o un texto entre comillas"));
        }
        if (c.ValorUpper) l.Esperar(TTipoToken::Cierra, QStringLiteral("\")\" después del valor"));
        condiciones.push_back(c);
    }
    if (condiciones.empty()) Rechazar(QStringLiteral("no tiene condiciones"));
    return condiciones;
}

QString CondicionesFiltroSql(const std::vector<TCondicionFiltro>& pCondiciones, const QString& pStPrefijo) {
    QString sql;
    for (const TCondicionFiltro& c : pCondiciones) {
        const QString campo = pStPrefijo + c.Campo;
        const QString valor = c.ValorUpper ? QStringLiteral("UPPER(") + c.Valor + QLatin1Char(')') : c.Valor;
        sql += QStringLiteral(" AND ") +
               (c.CampoUpper ? QStringLiteral("UPPER(") + campo + QLatin1Char(')') : campo) +
               QLatin1Char(' ') + c.Operador + QLatin1Char(' ') + valor;
    }
    return sql;
}

void LeerParFiltro(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo) {
    const int y = UpperCase(pCadena).indexOf(QLatin1String("AND"));
    const QString resto = Trim(pCadena.mid(y + 3));
    const int siguiente = UpperCase(resto).indexOf(QLatin1String("AND"));
    QString condicion;
    if (siguiente >= 1) {
        condicion = resto.left(siguiente);
        pCadena = resto.mid(siguiente);
    } else {
        condicion = resto;
        pBoCade = false;
    }
    condicion.remove(QLatin1Char(' '));
    const int igual = condicion.indexOf(QLatin1Char('='));
    pStVari = Trim(UpperCase(igual < 0 ? QString() : condicion.left(igual)));
    pStValo = Trim(igual < 0 ? condicion : condicion.mid(igual + 1));
    for (const QString& quitar : {QStringLiteral("UPPER"), QStringLiteral("("), QStringLiteral(")")})
        pStVari.remove(quitar, Qt::CaseInsensitive);
    for (const QString& quitar :
         {QStringLiteral("UPPER"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("'")})
        pStValo.remove(quitar, Qt::CaseInsensitive);
}
