#include "Schema.h"

namespace {

using T = TColType;

// All three are optional here. GN_DREPO makes them required for itself.
std::vector<TColumnDef> audit() {
    return {{"ACT_USUA", T::FixedText, 8, false},
            {"ACT_HORA", T::DateTime, 0, false},
            {"ACT_ESTA", T::FixedText, 1, false}};
}

// The audit columns go in front, so they are columns 0 to 2 of a table built this way and its own
// columns start at 3.
std::vector<TColumnDef> withAudit(std::vector<TColumnDef> cols) {
    auto a = audit();
    a.insert(a.end(), cols.begin(), cols.end());
    return a;
}

std::vector<TTableDef> build() {
    std::vector<TTableDef> t;
    t.push_back({"GN_EMPRE",
                 withAudit({{"COD_EMPR", T::SmallInt, 0, true},
                            {"INI_EMPR", T::FixedText, 10, true},
                            {"NOM_EMPR", T::FixedText, 80, true},
                            {"BMP_REPO", T::Blob, 0, false},
                            {"NIT_EMPR", T::Float, 0, true},
                            {"PAI_EMPR", T::SmallInt, 0, false},
                            {"EMP_DEFA", T::FixedText, 1, false},
                            {"UNI_DADE", T::Text, 30, false},
                            {"UNI_DADS", T::Text, 30, false},
                            {"CEN_TAVO", T::Text, 30, false},
                            {"TER_MINA", T::Text, 30, false},
                            {"FOR_CTVO", T::Text, 30, false}}),
                 {"COD_EMPR"},
                 {},
                 {}});
    t.push_back({"NM_GRUTR",
                 withAudit({{"COD_EMPR", T::SmallInt, 0, true},
                            {"COD_GRUT", T::SmallInt, 0, true},
                            {"NOM_GRUT", T::FixedText, 40, true}}),
                 {"COD_EMPR", "COD_GRUT"},
                 {{{"COD_EMPR"}, "GN_EMPRE", {"COD_EMPR"}}},
                 {}});
    t.push_back({"nm_tprot",
                 withAudit({{"cod_empr", T::SmallInt, 0, true},
                            {"cod_prot", T::SmallInt, 0, true},
                            {"nom_prot", T::FixedText, 40, true}}),
                 {"cod_empr", "cod_prot"},
                 {{{"cod_empr"}, "GN_EMPRE", {"COD_EMPR"}}},
                 {}});
    t.push_back({"NM_TESAL",
                 withAudit({{"COD_EMPR", T::SmallInt, 0, true},
                            {"COD_GRUT", T::SmallInt, 0, true},
                            {"POR_SALA", T::Float, 0, false},
                            {"POR_NSAL", T::Float, 0, false},
                            {"PRO_SALA", T::SmallInt, 0, false},
                            {"PRO_NSAL", T::SmallInt, 0, false},
                            {"VAL_SEHO", T::Float, 0, false},
                            {"PRO_DOME", T::Float, 0, false},
                            {"POR_INEM", T::Float, 0, false},
                            {"NUM_HOME", T::Float, 0, false}}),
                 {"COD_EMPR", "COD_GRUT"},
                 {{{"COD_EMPR", "COD_GRUT"}, "NM_GRUTR", {"COD_EMPR", "COD_GRUT"}},
                  {{"COD_EMPR", "PRO_SALA"}, "nm_tprot", {"cod_empr", "cod_prot"}},
                  {{"COD_EMPR", "PRO_NSAL"}, "nm_tprot", {"cod_empr", "cod_prot"}}},
                 {{"ACT_HORA"}}});
    // The log keeps a number of its own: two group operations of one user can share a millisecond.
    t.push_back({"GN_LOGBO",
                 {{"RMT_LOGB", T::Serial, 0, false},
                  {"LOG_TIPO", T::FixedText, 1, true},
                  {"LOG_USUA", T::FixedText, 8, true},
                  {"LOG_FECH", T::DateTime, 0, true},
                  {"LOG_TABL", T::Text, 60, false},
                  {"LOG_REGI", T::Memo, 0, false}},
                 {"RMT_LOGB"},
                 {},
                 {{"LOG_FECH"}}});
    t.push_back({"GN_DREPO",
                 withAudit({{"FOR_DREP", T::Text, 20, true},
                            {"RMT_DREP", T::Integer, 0, true},
                            {"NOM_DREP", T::Text, 50, true},
                            {"RUT_DREP", T::Text, 150, true},
                            {"REP_PLAN", T::Blob, 0, false}}),
                 {"FOR_DREP", "RMT_DREP"},
                 {},
                 {}});
    // Every column of a stored report but the design is required.
    for (auto& c : t.back().Columns)
        if (c.Name != "REP_PLAN") c.Required = true;
    t.push_back({"GN_DGRAF",
                 withAudit({{"FOR_DGRA", T::Text, 20, true},
                            {"RMT_DGRA", T::Integer, 0, true},
                            {"NOM_DGRA", T::Text, 50, true},
                            {"DEF_DGRA", T::Blob, 0, false}}),
                 {"FOR_DGRA", "RMT_DGRA"},
                 {},
                 {}});
    t.push_back({"GN_CWORD",
                 withAudit({{"FOR_CWOR", T::FixedText, 20, true},
                            {"RMT_CWOR", T::Integer, 0, true},
                            {"NOM_CWOR", T::FixedText, 50, true},
                            {"RUT_PLAN", T::FixedText, 150, false},
                            {"RUT_DATA", T::FixedText, 150, false},
                            {"CAM_GENE", T::FixedText, 255, false}}),
                 {"FOR_CWOR", "RMT_CWOR"},
                 {},
                 {}});
    t.push_back({"GN_REGLA",
                 withAudit({{"FOR_REGL", T::Text, 20, true},
                            {"RMT_REGL", T::Integer, 0, true},
                            {"NOM_REGL", T::Text, 50, true},
                            {"DES_REGL", T::Memo, 0, false}}),
                 {"FOR_REGL", "RMT_REGL"},
                 {},
                 {}});
    t.push_back({"GN_DBREN",
                 withAudit({{"COD_PROG", T::Text, 20, true},
                            {"COD_VARI", T::Text, 30, true},
                            {"VAL_VARI", T::Text, 80, false},
                            {"DES_VARI", T::Text, 120, false}}),
                 {"COD_PROG", "COD_VARI"},
                 {},
                 {}});
    t.push_back({"gn_progr",
                 {{"cod_prog", T::Text, 20, true},
                  {"nom_prog", T::Text, 80, false},
                  {"rtf_help", T::Text, 150, false},
                  {"rut_prog", T::Text, 150, false}},
                 {"cod_prog"},
                 {},
                 {}});
    t.push_back({"GN_ANIVE",
                 {{"COD_EMPR", T::SmallInt, 0, true},
                  {"COD_ARBO", T::SmallInt, 0, true},
                  {"IDE_ARBO", T::Integer, 0, true},
                  {"RMT_ANIV", T::Integer, 0, true},
                  {"RMT_ANTE", T::Integer, 0, false},
                  {"NUM_NIVE", T::SmallInt, 0, true},
                  {"COD_NIVE", T::SmallInt, 0, true},
                  {"IDE_NIVE", T::Integer, 0, true}},
                 {"COD_EMPR", "RMT_ANIV"},
                 {},
                 {}});
    t.push_back({"GN_NIVEL",
                 {{"COD_EMPR", T::SmallInt, 0, true},
                  {"COD_ARBO", T::SmallInt, 0, true},
                  {"IDE_ARBO", T::Integer, 0, true},
                  {"NUM_NIVE", T::SmallInt, 0, true},
                  {"COD_NIVE", T::SmallInt, 0, true},
                  {"IDE_NIVE", T::Integer, 0, true},
                  {"NOM_NIVE", T::FixedText, 90, true}},
                 {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "IDE_NIVE"},
                 {},
                 {}});

    // The server's own tables. No program is ever given rights on them.
    t.push_back({"SV_USUAR",
                 {{"COD_USUA", T::Text, 8, true},
                  {"NOM_USUA", T::Text, 80, false},
                  {"HAS_CLAV", T::Text, 200, true},
                  {"TIP_USUA", T::FixedText, 1, true},
                  {"BLO_USUA", T::FixedText, 1, true},
                  {"MSG_BLOQ", T::Text, 200, false},
                  {"EMP_USUA", T::SmallInt, 0, false}},
                 {"COD_USUA"},
                 {},
                 {}});
    t.push_back({"SV_USEMP",
                 {{"COD_USUA", T::Text, 8, true}, {"COD_EMPR", T::SmallInt, 0, true}},
                 {"COD_USUA", "COD_EMPR"},
                 {{{"COD_USUA"}, "SV_USUAR", {"COD_USUA"}}, {{"COD_EMPR"}, "GN_EMPRE", {"COD_EMPR"}}},
                 {}});
    t.push_back({"SV_PERMI",
                 {{"COD_USUA", T::Text, 8, true},
                  {"COD_PROG", T::Text, 20, true},
                  {"PER_FLAG", T::FixedText, 9, true}},
                 {"COD_USUA", "COD_PROG"},
                 {{{"COD_USUA"}, "SV_USUAR", {"COD_USUA"}}},
                 {}});
    t.push_back({"SV_PRTAB",
                 {{"COD_PROG", T::Text, 20, true},
                  {"NOM_TABL", T::Text, 30, true},
                  {"TIP_ACCE", T::FixedText, 1, true}},
                 {"COD_PROG", "NOM_TABL"},
                 {},
                 {}});
    t.push_back({"SV_SESIO",
                 {{"RMT_SESI", T::Serial, 0, false},
                  {"COD_USUA", T::Text, 8, true},
                  {"COD_PROG", T::Text, 20, false},
                  {"DIR_CLIE", T::Text, 80, false},
                  {"PRO_CLIE", T::Text, 20, false},
                  {"FEC_ENTR", T::DateTime, 0, true},
                  {"FEC_SALI", T::DateTime, 0, false}},
                 {"RMT_SESI"},
                 {},
                 {}});
    // The schema's version (SchemaVersion.cpp): one row, COD_VERS = 'ESQUEMA'.
    t.push_back({"SV_VERSI",
                 {{"COD_VERS", T::Text, 20, true}, {"NUM_VERS", T::Integer, 0, true}},
                 {"COD_VERS"},
                 {},
                 {}});
    // Every index of a table with a company column holds that column too: a statement that reads through the
    // session's fence then never evaluates one of its own conditions on a row of another company before the
    // fence's (SQLite tests the conditions an index covers before the others, in the order written).
    for (auto& table : t) {
        const QString company = CompanyColumnOf(table);
        if (company.isEmpty()) continue;
        for (auto& cols : table.Indexes)
            if (!cols.contains(company, Qt::CaseInsensitive)) cols << company;
    }
    return t;
}

} // namespace

// Returns null for an unknown name. The pointer leads into Columns and lasts as long as that
// vector is left alone.
const TColumnDef* TTableDef::Column(const QString& name) const {
    for (const auto& c : Columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Ignores case, so COD_EMPR is found in the key of nm_tprot, where it is written cod_empr.
bool TTableDef::InKey(const QString& column) const {
    for (const auto& k : Key)
        if (k.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The language guarantees that a local static is initialised once even when several threads arrive
// together, so readers need no lock.
const std::vector<TTableDef>& SchemaTables() {
    static const std::vector<TTableDef> tables = build();
    return tables;
}

const TTableDef* FindTable(const QString& name) {
    for (const auto& t : SchemaTables())
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Serial and Integer both become ftInteger, and the difference survives only in the ReadOnly flag
// set by FieldOf. The switch has no default, which lets a compiler warn when a new column kind is
// not handled.
TFieldType FieldTypeOf(TColType t) {
    switch (t) {
    case T::SmallInt:
        return ftSmallint;
    case T::Integer:
        return ftInteger;
    case T::BigInt:
        return ftLargeint;
    case T::Serial:
        return ftInteger;
    case T::Float:
        return ftFloat;
    case T::Text:
        return ftString;
    case T::FixedText:
        return ftFixedChar;
    case T::DateTime:
        return ftDateTime;
    case T::Blob:
        return ftBlob;
    case T::Memo:
        return ftMemo;
    }
    return ftUnknown;
}

// NOM_GRUT of NM_GRUTR, for example, gives ftFixedChar, size 40, required and not in the key. Size
// stays 0 for anything but text. With keyOfReceiver false no column is marked as key, whatever the
// table declares.
TPacketField FieldOf(const TTableDef& table, const TColumnDef& column, bool keyOfReceiver) {
    TPacketField f;
    f.Name = column.Name;
    f.DataType = FieldTypeOf(column.Type);
    f.Size = (column.Type == T::Text || column.Type == T::FixedText) ? column.Size : 0;
    f.Required = column.Required;
    f.InKey = keyOfReceiver && table.InKey(column.Name);
    f.ReadOnly = column.Type == T::Serial;
    return f;
}

// These are the rights of MNmTesal as they stand; createSchema adapts them for the two lookup
// programs. No SV_ table may be added here, since that would give programs rights on the server's
// own tables.
const std::vector<TProgramTable>& DefaultProgramTables() {
    static const std::vector<TProgramTable> rights = {
        {"NM_TESAL", 'M'}, {"NM_GRUTR", 'L'}, {"nm_tprot", 'L'}, {"GN_EMPRE", 'L'}, {"GN_DBREN", 'L'},
        {"gn_progr", 'L'}, {"GN_ANIVE", 'L'}, {"GN_NIVEL", 'L'}, {"GN_REGLA", 'L'}, {"GN_DREPO", 'D'},
        {"GN_DGRAF", 'D'}, {"GN_CWORD", 'D'}, {"GN_LOGBO", 'G'},
    };
    return rights;
}

// Returns the declared spelling, not the one searched for: cod_empr for nm_tprot, COD_EMPR for
// NM_TESAL.
QString CompanyColumnOf(const TTableDef& t) {
    const TColumnDef* c = t.Column(QStringLiteral("COD_EMPR"));
    return c ? c->Name : QString();
}

TDefinitionColumns DefinitionColumnsOf(const TTableDef& t) {
    TDefinitionColumns d;
    if (t.Key.isEmpty() || !t.Key[0].startsWith(QLatin1String("FOR_"), Qt::CaseInsensitive) ||
        !t.Column(QStringLiteral("ACT_USUA")) || !t.Column(QStringLiteral("ACT_HORA")))
        return d;
    d.Program = t.Key[0];
    d.User = t.Column(QStringLiteral("ACT_USUA"))->Name;
    d.Time = t.Column(QStringLiteral("ACT_HORA"))->Name;
    for (const auto& c : t.Columns)
        if (c.Type == TColType::Blob || c.Type == TColType::Memo) d.Content << c.Name;
    return d;
}

QString SizeText(qint64 bytes) {
    constexpr qint64 mb = 1024 * 1024;
    if (bytes >= mb && bytes % (mb / 10) == 0)
        return QString::number(double(bytes) / mb, 'f', bytes % mb == 0 ? 0 : 1) + QStringLiteral(" MB");
    if (bytes >= 1024 && bytes % 1024 == 0) return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QString DefinitionProgramText(const QString& program, const QString& table) {
    return QStringLiteral("El programa %1 solo puede guardar sus propias definiciones en %2.")
        .arg(program, table);
}

QString DefinitionTooLargeText(qint64 limit) {
    return QStringLiteral("La definición excede el tamaño máximo de %1 por definición.").arg(SizeText(limit));
}

QString DefinitionTotalText(const QString& program, const QString& table, qint64 limit) {
    return QStringLiteral("Las definiciones del programa %1 en %2 excederían el total máximo de %3.")
        .arg(program, table, SizeText(limit));
}
