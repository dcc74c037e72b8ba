#pragma once
// The steps of an apply that need no database: how the change log's fields fall on the receiving table, why a
// row is refused before it is tried, and the statement that writes a row in one engine's dialect.
// ProviderApply (ServerSession_providers.cpp) runs them inside its transaction.
#include "DataPacket.h"
#include "Schema.h"
#include "SysUtils.h"

#include <QSet>
#include <QString>
#include <vector>

class TSqlDialect;

// The receiving table as the change log meets it.
struct TApplyTarget {
    const TTableDef* Table = nullptr;
    std::vector<const TColumnDef*>
        Cols;                // per delta field; null for one that is no column (calculated, joined)
    bool KeyComplete = true; // every key column is among the fields
    QString CompanyName;     // the table's company column, empty when it has none
    int CompanyCol = -1;     // its delta field
    bool Log = false;        // the log table, whose user and time the server stamps
    // A definition table of the program (access kind 'D'): its columns, and the delta fields of its program
    // and content columns (-1 when absent). The server stamps its user and time as the log's.
    TDefinitionColumns Definition;
    int ProgramCol = -1;
    std::vector<int> ContentCols;
};

TApplyTarget ApplyTargetOf(const TTableDef& table, const std::vector<TPacketField>& fields);
// Makes t a definition target (the receiving table is one of the program's definition tables).
void MarkDefinition(TApplyTarget& t);

// Empty when the row may be tried, else why not: a modify or delete must name its row by the whole key, and
// every company the row touches must be one of the user's (the original one of an edit or delete, the new one
// of an insert or edit; an edit that leaves it keeps the original).
QString RowRefusal(const TApplyTarget& t, const TDeltaRecord& rec, const QSet<int>& companies,
                   const QString& user);

// Empty when a row of a definition target may be tried, else why not: it must belong to the session's
// program (the original row of an edit or delete, the new one of an insert or edit), and no content value may
// exceed maxBytes (0: no bound).
QString DefinitionRefusal(const TApplyTarget& t, const TDeltaRecord& rec, const QString& program,
                          qint64 maxBytes);
// The size in bytes of a content value as stored (text in UTF-8).
qint64 StoredBytes(const Variant& v);

struct TRowStatement {
    QString Sql; // empty: nothing to write (a modify that changes no column)
    TVariantArray Values;
};

// The keyed INSERT, UPDATE or DELETE of a row on realTable. The log's user and time become user and now, and
// so do a definition's on every insert and edit, whatever the row says.
TRowStatement RowStatement(const TApplyTarget& t, const TDeltaRecord& rec, const TSqlDialect& dialect,
                           const QString& realTable, const QString& user, TDateTime now);
