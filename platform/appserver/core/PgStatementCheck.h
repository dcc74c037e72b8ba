#pragma once
// What a client statement may contain on PostgreSQL, read with PostgreSQL's own parser (libpg_query), so the
// check and the engine see the same statement. Only what is on the lists below passes; every other kind of
// node, function, type, operator or name is refused:
// - one statement: a SELECT, or the one INSERT, UPDATE or DELETE the rights allow on their table; every
//   subquery, common table expression and set operation inside it is a SELECT;
// - tables: those the rights name, unqualified, or a common table expression of the statement in scope;
// - columns: those of the schema's declaration of the allowed tables, and the aliases the statement gives;
// - functions: arithmetic, text, date and time, aggregates and window functions that read nothing but their
//   arguments; coalesce, nullif, greatest, least, CASE, casts to plain types;
// - operators: comparison, arithmetic, concatenation, LIKE, ILIKE, SIMILAR TO, BETWEEN, IN, IS [NOT] NULL,
//   IS [NOT] DISTINCT FROM, EXISTS, ANY and ALL over subqueries.
// The login role the statement runs as stays the second wall.
#include "DbBackend.h"

#include <QString>

// Empty when the statement (the text as it is sent to the engine, with $N markers) stays within the lists
// and the rights, else the Spanish reason naming what was refused; notValid is set when the parser could not
// read it at all.
QString PgStatementRefusal(const QString& sql, const TStmtRights& rights, bool* notValid = nullptr);
