#pragma once
// Reading statement text without an SQL parser: markers, statement count, the kind and the target table, and
// the comma texts the sign-on exchanges. Quoted text and comments are always skipped.
#include <QString>
#include <QStringList>

class TSqlDialect;

struct TTranslatedSql {
    QString Text;           // with the engine's positional markers
    QStringList ParamNames; // one per marker, in order of appearance, as written
};
// ":NAME" markers become the dialect's ?N / $N; "::" (a PostgreSQL cast) and colons in quotes stay.
TTranslatedSql TranslateMarkers(const QString& sql, const TSqlDialect& dialect);

enum class TStmtKind { Empty, Select, Insert, Update, Delete, Other };

struct TStmtInfo {
    TStmtKind Kind = TStmtKind::Empty;
    QString Table;                      // target of INSERT/UPDATE/DELETE, first table after FROM of a SELECT
    int TableBegin = -1, TableEnd = -1; // where the (possibly qualified) target name of a write is
    bool SingleTable = true;            // a SELECT whose FROM names one table (no comma list, no JOIN)
    int Statements = 0;                 // non-empty statements separated by ';'
    QString FirstWord;
};
TStmtInfo AnalyzeStatement(const QString& sql);

// What the statement check refuses in a client's text whatever its rights, with the Spanish reason (empty
// when none): calls of functions that reach outside the tables (the engines' administration, large objects,
// files, settings, statements run from text), SELECT ... INTO (a table made by a query), and the quoting
// forms that this reader and an engine could split differently (escape strings, Unicode escapes, dollar
// quotes).
QString ClientTextRefusal(const QString& sql);

// Whether what follows the first statement of a text holds no second one: only blanks, comments and ';'.
bool OnlyBlankAfter(const QString& tail);

// "DELETE NM_TESAL WHERE ..." (accepted by the suite's older engines) -> "DELETE FROM NM_TESAL WHERE ...".
QString NormalizeStatement(const QString& sql);

// The component library's comma text: items separated by ",", an item with a blank, comma or quote enclosed
// in double quotes with inner quotes doubled.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);
