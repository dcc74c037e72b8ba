#pragma once
// The host's external filter. It reaches the main query only as plain conditions: a field of the main dataset
// (or UPPER of one), a comparison and a number or a single-quoted text (or UPPER of one), joined by AND. Any
// other text is refused before anything is queried, so the company condition that comes first in the WHERE
// clause can never be escaped (no OR, no parentheses of the filter's own, no comment, no second statement).
#include <QString>
#include <QStringList>
#include <vector>

struct TCondicionFiltro {
    QString Campo; // upper case, a field of the main dataset
    bool CampoUpper = false;
    QString Operador; // = <> < > <= >=
    QString Valor;    // the value as SQL: a number as written, or a quoted text with its quotes doubled
    bool ValorUpper = false;
};

// The conditions of the filter, read from its upper-cased text (texts included, as the screen has always
// compared them). pLsCampos are the main dataset's data fields. Raises Exception with the reason for any
// text that is not of the accepted form.
std::vector<TCondicionFiltro> AnalizarFiltroExterno(const QString& pStFiltro, const QStringList& pLsCampos);

// The conditions as the main query receives them: " AND " + prefix + condition for each, the prefix being
// the main table's alias and "." (or empty).
QString CondicionesFiltroSql(const std::vector<TCondicionFiltro>& pCondiciones, const QString& pStPrefijo);

// Reads one name and value pair off the front of the filter text (which begins with AND): pCadena keeps the
// rest, pBoCade turns false at the last pair, the name comes back upper-cased and the value without blanks,
// UPPER, parentheses or quotes.
void LeerParFiltro(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo);
