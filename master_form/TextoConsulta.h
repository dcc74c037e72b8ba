#pragma once
// Plain text operations on a main-query statement, as the master form derives further SQL from it without
// parsing SQL: the statement is expected to be a select list, FROM, one table with an optional alias, WHERE
// and the conditions, and an optional ORDER BY. Keyword positions are the first occurrences in the
// upper-cased text, also inside longer words.
#include "TDateTime.h"

#include <QString>
#include <QStringList>

namespace TextoConsulta {

// True when the FROM list before the first WHERE holds no comma and the text holds no JOIN.
bool TablaUnica(const QString& pStSql);

// The alias of the main table in the FROM list, empty when none is written or the table is not there.
// The table name is compared with its letter case as given, against the upper-cased FROM list.
QString AliasTabla(const QString& pStSql, const QString& pStTablaPrincipal);

// The two lines of the group delete: " DELETE " and the table with the conditions of the statement.
// Raises Exception for a statement on more than one table, and for one without conditions (the delete would
// reach every row of the table instead of the selection). An alias is removed from the conditions, outside
// quoted literals, unless they hold a subquery.
QStringList SqlBorrado(const QString& pStSql);

// The conditions without every "alias." (any letter case) that begins a name outside a single-quoted literal:
// a literal that happens to hold the same letters is data and stays as it is.
QString QuitarAlias(const QString& condicion, const QString& alias);

// A date and time in the form the server stores and compares them ("2026-03-01 00:00:00.000"), whatever the
// user's short date format: a date written as typed would be read by the engine's own day and month order.
QString FechaServidor(TDateTime pDtFecha);

} // namespace TextoConsulta
