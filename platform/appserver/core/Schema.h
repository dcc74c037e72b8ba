#pragma once
// The schema, declared once: every table the module reaches and the server's own. Both engines create it from
// here, and the field metadata that client datasets receive comes from here too.
#include "DataPacket.h"

#include <QString>
#include <QStringList>
#include <vector>

enum class TColType { SmallInt, Integer, BigInt, Float, Text, FixedText, DateTime, Blob, Memo, Serial };

struct TColumnDef {
    QString Name;
    TColType Type = TColType::Text;
    int Size = 0; // characters for text columns
    bool Required = false;
};

struct TForeignKey {
    QStringList Columns;
    QString RefTable;
    QStringList RefColumns;
};

struct TTableDef {
    QString Name; // spelled as the system's statements spell it
    std::vector<TColumnDef> Columns;
    QStringList Key;
    std::vector<TForeignKey> ForeignKeys;
    std::vector<QStringList> Indexes;

    const TColumnDef* Column(const QString& name) const; // case-insensitive
    bool InKey(const QString& column) const;
};

const std::vector<TTableDef>& SchemaTables();
const TTableDef* FindTable(const QString& name); // case-insensitive
TFieldType FieldTypeOf(TColType t);
// The table's company column as declared, empty when it has none.
QString CompanyColumnOf(const TTableDef& t);
// The columns of a stored definition (a report design, a chart, a Word merge): the program it belongs to (its
// first key column, FOR_...), who stored it and when (the server's stamp), and its content (blob and memo
// columns, bounded in size). Program is empty for a table that is no definition.
struct TDefinitionColumns {
    QString Program, User, Time;
    QStringList Content;
};
TDefinitionColumns DefinitionColumnsOf(const TTableDef& t);
// The refusals of stored content, naming the limit: a size as the user reads it ("20 MB"), a definition of
// another program, one value beyond the limit, a program's total in a table beyond its limit.
QString SizeText(qint64 bytes);
QString DefinitionProgramText(const QString& program, const QString& table);
QString DefinitionTooLargeText(qint64 limit);
QString DefinitionTotalText(const QString& program, const QString& table, qint64 limit);

// The packet field of a declared column, key flag for the given receiving table.
TPacketField FieldOf(const TTableDef& table, const TColumnDef& column, bool keyOfReceiver);

// Access kinds of a program to a table (column TIP_ACCE of SV_PRTAB).
//   'M' main table: reads; inserts, edits and deletes as the user's flags allow.
//   'D' definitions (reports, charts, merges): reads; changes need the print permission.
//   'G' log: reads; inserts only, for users who may edit or delete.
//   'L' lookup: reads only.
struct TProgramTable {
    const char* Table;
    char Access;
};
// The table rights of the module's programs, written to SV_PRTAB on a new database.
const std::vector<TProgramTable>& DefaultProgramTables();
