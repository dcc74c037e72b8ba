// The statement check of PostgreSQL: the parser's tree (libpg_query's JSON form) walked against allow-lists.
// In that form a node is an object with one key, its type, whose value holds its fields; a field typed as a
// particular structure (an alias, a type name, the two sides of a UNION) holds the fields directly; an empty
// object is an empty place. Every node type and every field of it must be known here, or the statement is
// refused.
#include "PgStatementCheck.h"

#include "Schema.h"

#include <pg_query.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// How a field's value is read: "" a scalar; "=A|B" one of those texts; "*" nodes; "S" nodes that are
// SELECTs; "@Type" structures of that type (one or a list).
using TFieldSpecs = QHash<QString, QString>;

const QHash<QString, TFieldSpecs>& nodeSpecs() {
    static const QHash<QString, TFieldSpecs> specs = [] {
        QHash<QString, TFieldSpecs> m;
        auto add = [&](const char* type, std::initializer_list<std::pair<const char*, const char*>> fields) {
            TFieldSpecs f;
            f.insert(QStringLiteral("location"), QString());
            for (const auto& [name, spec] : fields)
                f.insert(QString::fromLatin1(name), QString::fromLatin1(spec));
            m.insert(QString::fromLatin1(type), f);
        };
        add("SelectStmt", {{"distinctClause", "*"},
                           {"targetList", "*"},
                           {"fromClause", "*"},
                           {"whereClause", "*"},
                           {"groupClause", "*"},
                           {"groupDistinct", ""},
                           {"havingClause", "*"},
                           {"windowClause", "*"},
                           {"valuesLists", "*"},
                           {"sortClause", "*"},
                           {"limitOffset", "*"},
                           {"limitCount", "*"},
                           {"limitOption", "=LIMIT_OPTION_DEFAULT|LIMIT_OPTION_COUNT|LIMIT_OPTION_WITH_TIES"},
                           {"withClause", "@WithClause"},
                           {"op", "=SETOP_NONE|SETOP_UNION|SETOP_INTERSECT|SETOP_EXCEPT"},
                           {"all", ""},
                           {"larg", "@SelectStmt"},
                           {"rarg", "@SelectStmt"}});
        add("InsertStmt", {{"relation", "@RangeVar"},
                           {"cols", "*"},
                           {"selectStmt", "S"},
                           {"withClause", "@WithClause"},
                           {"override", "=OVERRIDING_NOT_SET"}});
        add("UpdateStmt", {{"relation", "@RangeVar"},
                           {"targetList", "*"},
                           {"whereClause", "*"},
                           {"fromClause", "*"},
                           {"withClause", "@WithClause"}});
        add("DeleteStmt", {{"relation", "@RangeVar"},
                           {"usingClause", "*"},
                           {"whereClause", "*"},
                           {"withClause", "@WithClause"}});
        add("WithClause", {{"ctes", "*"}, {"recursive", ""}});
        add("CommonTableExpr",
            {{"ctename", ""},
             {"aliascolnames", "*"},
             {"ctematerialized", "=CTEMaterializeDefault|CTEMaterializeAlways|CTEMaterializeNever"},
             {"ctequery", "S"}});
        add("ResTarget", {{"name", ""}, {"val", "*"}});
        add("ColumnRef", {{"fields", "*"}});
        add("A_Star", {});
        add("String", {{"sval", ""}});
        add("Integer", {{"ival", ""}});
        add("Float", {{"fval", ""}});
        add("Boolean", {{"boolval", ""}});
        add("BitString", {{"bsval", ""}});
        add("A_Const", {{"ival", "@Integer"},
                        {"fval", "@Float"},
                        {"boolval", "@Boolean"},
                        {"sval", "@String"},
                        {"bsval", "@BitString"},
                        {"isnull", ""}});
        add("ParamRef", {{"number", ""}});
        add("A_Expr", {{"kind", "=AEXPR_OP|AEXPR_OP_ANY|AEXPR_OP_ALL|AEXPR_DISTINCT|AEXPR_NOT_DISTINCT|"
                                "AEXPR_NULLIF|AEXPR_IN|AEXPR_LIKE|AEXPR_ILIKE|AEXPR_SIMILAR|AEXPR_BETWEEN|"
                                "AEXPR_NOT_BETWEEN|AEXPR_BETWEEN_SYM|AEXPR_NOT_BETWEEN_SYM"},
                       {"name", "*"},
                       {"lexpr", "*"},
                       {"rexpr", "*"}});
        add("BoolExpr", {{"boolop", "=AND_EXPR|OR_EXPR|NOT_EXPR"}, {"args", "*"}});
        add("FuncCall", {{"funcname", "*"},
                         {"args", "*"},
                         {"agg_order", "*"},
                         {"agg_filter", "*"},
                         {"over", "@WindowDef"},
                         {"agg_within_group", ""},
                         {"agg_star", ""},
                         {"agg_distinct", ""},
                         {"funcformat", "=COERCE_EXPLICIT_CALL|COERCE_SQL_SYNTAX"}});
        add("WindowDef", {{"name", ""},
                          {"refname", ""},
                          {"partitionClause", "*"},
                          {"orderClause", "*"},
                          {"frameOptions", ""},
                          {"startOffset", "*"},
                          {"endOffset", "*"}});
        add("SortBy", {{"node", "*"},
                       {"sortby_dir", "=SORTBY_DEFAULT|SORTBY_ASC|SORTBY_DESC"},
                       {"sortby_nulls", "=SORTBY_NULLS_DEFAULT|SORTBY_NULLS_FIRST|SORTBY_NULLS_LAST"}});
        add("TypeCast", {{"arg", "*"}, {"typeName", "@TypeName"}});
        add("TypeName", {{"names", "*"}, {"typmods", "*"}, {"typemod", ""}});
        add("CaseExpr", {{"arg", "*"}, {"args", "*"}, {"defresult", "*"}});
        add("CaseWhen", {{"expr", "*"}, {"result", "*"}});
        add("CoalesceExpr", {{"args", "*"}});
        add("MinMaxExpr", {{"op", "=IS_GREATEST|IS_LEAST"}, {"args", "*"}});
        add("NullTest", {{"arg", "*"}, {"nulltesttype", "=IS_NULL|IS_NOT_NULL"}, {"argisrow", ""}});
        add("BooleanTest",
            {{"arg", "*"},
             {"booltesttype", "=IS_TRUE|IS_NOT_TRUE|IS_FALSE|IS_NOT_FALSE|IS_UNKNOWN|IS_NOT_UNKNOWN"}});
        add("SubLink", {{"subLinkType", "=EXISTS_SUBLINK|ALL_SUBLINK|ANY_SUBLINK|EXPR_SUBLINK"},
                        {"testexpr", "*"},
                        {"operName", "*"},
                        {"subselect", "S"}});
        add("RowExpr", {{"args", "*"}, {"row_format", "=COERCE_IMPLICIT_CAST|COERCE_EXPLICIT_CALL"}});
        add("SQLValueFunction",
            {{"op", "=SVFOP_CURRENT_DATE|SVFOP_CURRENT_TIME|SVFOP_CURRENT_TIME_N|SVFOP_CURRENT_TIMESTAMP|"
                    "SVFOP_CURRENT_TIMESTAMP_N|SVFOP_LOCALTIME|SVFOP_LOCALTIME_N|SVFOP_LOCALTIMESTAMP|"
                    "SVFOP_LOCALTIMESTAMP_N"},
             {"typmod", ""}});
        add("RangeVar", {{"relname", ""}, {"inh", ""}, {"relpersistence", "=p"}, {"alias", "@Alias"}});
        add("Alias", {{"aliasname", ""}, {"colnames", "*"}});
        add("JoinExpr", {{"jointype", "=JOIN_INNER|JOIN_LEFT|JOIN_FULL|JOIN_RIGHT"},
                         {"isNatural", ""},
                         {"larg", "*"},
                         {"rarg", "*"},
                         {"usingClause", "*"},
                         {"join_using_alias", "@Alias"},
                         {"quals", "*"},
                         {"alias", "@Alias"},
                         {"rtindex", ""}});
        add("RangeSubselect", {{"lateral", ""}, {"subquery", "S"}, {"alias", "@Alias"}});
        add("NamedArgExpr", {{"arg", "*"}, {"name", ""}, {"argnumber", ""}});
        add("List", {{"items", "*"}});
        add("SetToDefault", {});
        return m;
    }();
    return specs;
}

// Functions that read nothing but their arguments and change nothing (names as the parser gives them; the
// SQL forms EXTRACT, TRIM, SUBSTRING, POSITION, OVERLAY, AT TIME ZONE, LIKE ... ESCAPE and SIMILAR TO come as
// pg_catalog.extract, btrim, ... and are on the list under those names).
const QSet<QString>& pureFunctions() {
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* n :
             {// arithmetic
              "abs", "ceil", "ceiling", "floor", "round", "trunc", "mod", "div", "power", "sqrt", "cbrt",
              "exp", "ln", "log", "log10", "sign", "pi", "degrees", "radians",
              // text
              "lower", "upper", "initcap", "length", "char_length", "character_length", "octet_length",
              "bit_length", "substr", "substring", "position", "strpos", "btrim", "ltrim", "rtrim", "lpad",
              "rpad", "replace", "translate", "concat", "concat_ws", "left", "right", "reverse", "repeat",
              "split_part", "ascii", "chr", "starts_with", "overlay", "like_escape", "similar_to_escape",
              "to_char", "to_number", "to_date", "to_timestamp",
              // date and time
              "now", "clock_timestamp", "statement_timestamp", "transaction_timestamp", "date_part",
              "date_trunc", "extract", "age", "make_date", "make_time", "make_timestamp", "make_interval",
              "justify_days", "justify_hours", "justify_interval", "isfinite", "timezone", "overlaps",
              // aggregates
              "count", "sum", "avg", "min", "max", "string_agg", "bool_and", "bool_or", "every", "stddev",
              "stddev_pop", "stddev_samp", "variance", "var_pop", "var_samp",
              // window functions
              "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead",
              "first_value", "last_value", "nth_value"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names;
}

// Plain types a value may be cast to (the parser's names: INTEGER is pg_catalog.int4, and so on).
const QSet<QString>& plainTypes() {
    static const QSet<QString> names = {
        "int2",    "int4",   "int8", "numeric", "float4",    "float8",      "bool",     "text",
        "varchar", "bpchar", "date", "time",    "timestamp", "timestamptz", "interval",
    };
    return names;
}

// The operators of each kind of expression.
QSet<QString> operatorsOf(const QString& kind) {
    static const QSet<QString> plain = {"=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "%", "||"};
    if (kind == QLatin1String("AEXPR_OP") || kind == QLatin1String("AEXPR_OP_ANY") ||
        kind == QLatin1String("AEXPR_OP_ALL") || kind == QLatin1String("SUBLINK"))
        return plain;
    if (kind == QLatin1String("AEXPR_DISTINCT") || kind == QLatin1String("AEXPR_NOT_DISTINCT") ||
        kind == QLatin1String("AEXPR_NULLIF"))
        return {"="};
    if (kind == QLatin1String("AEXPR_IN")) return {"=", "<>"};
    if (kind == QLatin1String("AEXPR_LIKE")) return {"~~", "!~~"};
    if (kind == QLatin1String("AEXPR_ILIKE")) return {"~~*", "!~~*"};
    if (kind == QLatin1String("AEXPR_SIMILAR")) return {"~", "!~"};
    if (kind == QLatin1String("AEXPR_BETWEEN")) return {"BETWEEN"};
    if (kind == QLatin1String("AEXPR_NOT_BETWEEN")) return {"NOT BETWEEN"};
    if (kind == QLatin1String("AEXPR_BETWEEN_SYM")) return {"BETWEEN SYMMETRIC"};
    if (kind == QLatin1String("AEXPR_NOT_BETWEEN_SYM")) return {"NOT BETWEEN SYMMETRIC"};
    return {};
}

// What the message calls a construction that is not on the lists.
QString describe(const QString& what) {
    static const QHash<QString, QString> words = {
        {"intoClause", "SELECT ... INTO"},
        {"lockingClause", "FOR UPDATE o FOR SHARE"},
        {"onConflictClause", "ON CONFLICT"},
        {"returningList", "RETURNING"},
        {"indirection", "subíndices o campos de un valor compuesto"},
        {"A_Indirection", "subíndices o campos de un valor compuesto"},
        {"A_Indices", "subíndices"},
        {"arrayBounds", "tipos de arreglo"},
        {"A_ArrayExpr", "ARRAY[...]"},
        {"func_variadic", "VARIADIC"},
        {"useOp", "ORDER BY ... USING"},
        {"search_clause", "SEARCH"},
        {"cycle_clause", "CYCLE"},
        {"CollateClause", "COLLATE"},
        {"RangeTableSample", "TABLESAMPLE"},
        {"RangeTableFunc", "XMLTABLE"},
        {"XmlExpr", "funciones XML"},
        {"XmlSerialize", "XMLSERIALIZE"},
        {"CurrentOfExpr", "WHERE CURRENT OF"},
        {"GroupingFunc", "GROUPING"},
        {"GroupingSet", "GROUPING SETS, ROLLUP o CUBE"},
        {"MultiAssignRef", "asignaciones de varias columnas"},
    };
    return words.value(what, what);
}

QString statementWord(const QString& type) {
    static const QHash<QString, QString> words = {
        {"SelectStmt", "SELECT"},
        {"InsertStmt", "INSERT"},
        {"UpdateStmt", "UPDATE"},
        {"DeleteStmt", "DELETE"},
        {"VariableSetStmt", "SET"},
        {"VariableShowStmt", "SHOW"},
        {"TransactionStmt", "control de transacciones"},
        {"CopyStmt", "COPY"},
        {"ExplainStmt", "EXPLAIN"},
        {"CallStmt", "CALL"},
        {"DoStmt", "DO"},
        {"CreateTableAsStmt", "CREATE TABLE AS"},
        {"MergeStmt", "MERGE"},
    };
    auto it = words.find(type);
    if (it != words.end()) return *it;
    QString w = type;
    if (w.endsWith(QLatin1String("Stmt"))) w.chop(4);
    return w.toUpper();
}

bool isScalar(const QJsonValue& v) {
    return v.isBool() || v.isDouble() || v.isString();
}

constexpr int kMaxDepth = 1000;
// The parser's tree is some fifty times the size of the text: a longer statement is no report's.
constexpr qsizetype kMaxTextBytes = 1 << 20;

class TPgCheck {
public:
    explicit TPgCheck(const TStmtRights& rights) {
        auto allow = [&](const QString& table) {
            m_tables.insert(table.toLower());
            m_names.insert(table.toLower());
            if (const TTableDef* t = FindTable(table))
                for (const TColumnDef& c : t->Columns)
                    m_names.insert(c.Name.toLower());
        };
        for (const QString& t : rights.Read)
            allow(t);
        const std::pair<const QSet<QString>*, const char*> writes[] = {
            {&rights.Insert, "InsertStmt"}, {&rights.Update, "UpdateStmt"}, {&rights.Delete, "DeleteStmt"}};
        for (const auto& [set, kind] : writes)
            if (!set->isEmpty()) {
                m_write = set->begin()->toLower();
                m_writeKind = QString::fromLatin1(kind);
                allow(*set->begin());
                if (const TTableDef* t = FindTable(m_write))
                    for (const TColumnDef& c : t->Columns)
                        m_writeColumns.insert(c.Name.toLower());
            }
    }

    QString Run(const QByteArray& json) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return QStringLiteral("La sentencia es demasiado compleja para revisarla.");
        const QJsonArray stmts = doc.object().value(QLatin1String("stmts")).toArray();
        if (stmts.isEmpty()) return QStringLiteral("La sentencia está vacía.");
        if (stmts.size() > 1) return QStringLiteral("Solo se permite una sentencia por llamada.");
        const QJsonObject wrapper = stmts.at(0).toObject().value(QLatin1String("stmt")).toObject();
        if (wrapper.size() != 1 || !wrapper.begin().value().isObject())
            return QStringLiteral("La sentencia no se pudo leer.");
        collectNames(wrapper);
        statement(wrapper.begin().key(), wrapper.begin().value().toObject(), 1, true);
        return m_why;
    }

private:
    bool fail(const QString& why) {
        if (m_why.isEmpty()) m_why = why;
        return false;
    }
    bool refuse(const QString& what) {
        return fail(QStringLiteral("La sentencia contiene %1, que no está permitido en las sentencias del "
                                   "cliente.")
                        .arg(describe(what)));
    }
    bool shape() { return fail(QStringLiteral("La sentencia no se pudo leer.")); }

    // Every name the statement gives (aliases, column aliases, common table expressions) may be used as a
    // column name.
    void collectNames(const QJsonValue& v) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                collectNames(e);
            return;
        }
        if (!v.isObject()) return;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString& key = it.key();
            if ((key == QLatin1String("aliasname") || key == QLatin1String("ctename") ||
                 key == QLatin1String("name")) &&
                it.value().isString())
                m_names.insert(it.value().toString());
            else if (key == QLatin1String("colnames") || key == QLatin1String("aliascolnames"))
                for (const QString& n : nameList(it.value()))
                    m_names.insert(n);
            collectNames(it.value());
        }
    }

    // A list of String nodes; empty when it is anything else.
    static QStringList nameList(const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& e : v.toArray()) {
            const QJsonValue s = e.toObject().value(QLatin1String("String"));
            if (!s.isObject() || e.toObject().size() != 1) return {};
            out << s.toObject().value(QLatin1String("sval")).toString();
        }
        return out;
    }

    // A name of the system catalogue, as the parser writes the SQL forms ("pg_catalog", "btrim"), or an
    // unqualified one; false for another schema.
    static bool catalogName(const QStringList& parts, QString& name) {
        if (parts.size() == 1 || (parts.size() == 2 && parts[0] == QLatin1String("pg_catalog"))) {
            name = parts.last();
            return true;
        }
        name = parts.join(QLatin1Char('.'));
        return false;
    }

    bool nodes(const QJsonValue& v, int depth, bool selectOnly = false) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                if (!nodes(e, depth, selectOnly)) return false;
            return true;
        }
        if (!v.isObject()) return shape();
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) return true; // an empty place (a plain DISTINCT)
        if (o.size() != 1 || !o.begin().value().isObject()) return shape();
        const QString type = o.begin().key();
        if (type.isEmpty() || !type.at(0).isUpper()) return shape();
        if (selectOnly && type != QLatin1String("SelectStmt"))
            return fail(QStringLiteral("Una subconsulta solo puede ser una consulta (SELECT)."));
        return node(type, o.begin().value().toObject(), depth + 1);
    }

    bool node(const QString& type, const QJsonObject& o, int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("La sentencia es demasiado compleja para revisarla."));
        if (type == QLatin1String("SelectStmt") || type == QLatin1String("InsertStmt") ||
            type == QLatin1String("UpdateStmt") || type == QLatin1String("DeleteStmt"))
            return statement(type, o, depth, false);
        if (type == QLatin1String("RangeVar")) return rangeVar(o, depth);
        if (type == QLatin1String("ColumnRef")) return columnRef(o);
        if (type == QLatin1String("FuncCall")) return funcCall(o, depth);
        if (type == QLatin1String("A_Expr")) return aExpr(o, depth);
        if (type == QLatin1String("SubLink")) return subLink(o, depth);
        if (type == QLatin1String("TypeName")) return typeName(o, depth);
        if (type == QLatin1String("SQLValueFunction")) return valueFunction(o, depth);
        if (type == QLatin1String("RangeFunction")) return rangeFunction(o);
        if (type == QLatin1String("CommonTableExpr")) return refuse(type); // only inside WITH
        if (!nodeSpecs().contains(type)) return refuse(type);
        return fields(type, o, depth);
    }

    bool fields(const QString& type, const QJsonObject& o, int depth, const QSet<QString>& skip = {}) {
        const TFieldSpecs& spec = nodeSpecs()[type];
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (skip.contains(it.key())) continue;
            auto s = spec.find(it.key());
            if (s == spec.end()) return refuse(it.key());
            if (!value(type, it.key(), *s, it.value(), depth)) return false;
        }
        return true;
    }

    bool value(const QString& type, const QString& field, const QString& spec, const QJsonValue& v,
               int depth) {
        if (spec.isEmpty()) return isScalar(v) || shape();
        if (spec.startsWith(QLatin1Char('='))) {
            if (!v.isString()) return shape();
            if (!spec.mid(1).split(QLatin1Char('|')).contains(v.toString()))
                return refuse(QStringLiteral("%1 %2").arg(field, v.toString()));
            return true;
        }
        if (spec == QLatin1String("*")) return nodes(v, depth);
        if (spec == QLatin1String("S")) return nodes(v, depth, true);
        // A structure of the named type, or a list of them.
        const QString structType = spec.mid(1);
        const QJsonArray list = v.isArray() ? v.toArray() : QJsonArray{v};
        for (const QJsonValue& e : list) {
            if (!e.isObject()) return shape();
            if (!node(structType, e.toObject(), depth + 1)) return false;
        }
        Q_UNUSED(type);
        return true;
    }

    // SELECT anywhere; INSERT, UPDATE or DELETE only as the whole statement, on the rights' table.
    bool statement(const QString& type, const QJsonObject& o, int depth, bool top) {
        const bool select = type == QLatin1String("SelectStmt");
        if (!nodeSpecs().contains(type) || (!select && !type.endsWith(QLatin1String("Stmt"))))
            return fail(QStringLiteral("Sentencia no permitida: %1.").arg(statementWord(type)));
        if (top) {
            const QString want = m_writeKind.isEmpty() ? QStringLiteral("SelectStmt") : m_writeKind;
            if (type != want)
                return fail(m_writeKind.isEmpty() && nodeSpecs().contains(type)
                                ? QStringLiteral("Una consulta no puede modificar datos (%1).")
                                      .arg(statementWord(type))
                                : QStringLiteral("Sentencia no permitida: %1.").arg(statementWord(type)));
        } else if (!select) {
            return fail(QStringLiteral("Una subconsulta solo puede ser una consulta (SELECT)."));
        }
        const size_t scope = m_ctes.size();
        bool ok = true;
        if (o.contains(QLatin1String("withClause"))) ok = with(o.value(QLatin1String("withClause")), depth);
        if (ok && !select) ok = target(type, o, depth);
        ok = ok && fields(type, o, depth, {QStringLiteral("withClause"), QStringLiteral("relation")});
        m_ctes.resize(scope);
        return ok;
    }

    // The table a write changes, and the columns it names.
    bool target(const QString& type, const QJsonObject& o, int depth) {
        const QJsonObject rel = o.value(QLatin1String("relation")).toObject();
        if (rel.contains(QLatin1String("schemaname")) || rel.contains(QLatin1String("catalogname")))
            return schemaRefusal(rel);
        const QString name = rel.value(QLatin1String("relname")).toString();
        if (name.isEmpty() || name != m_write)
            return fail(
                QStringLiteral("La tabla %1 no está permitida en las sentencias del cliente.").arg(name));
        if (!fields(QStringLiteral("RangeVar"), rel, depth)) return false;
        const QString list = type == QLatin1String("InsertStmt")   ? QStringLiteral("cols")
                             : type == QLatin1String("UpdateStmt") ? QStringLiteral("targetList")
                                                                   : QString();
        if (list.isEmpty()) return true;
        for (const QJsonValue& e : o.value(list).toArray()) {
            const QJsonObject t = e.toObject().value(QLatin1String("ResTarget")).toObject();
            const QString column = t.value(QLatin1String("name")).toString();
            if (!m_writeColumns.contains(column))
                return fail(QStringLiteral("La columna %1 no es de la tabla %2.").arg(column, m_write));
        }
        return true;
    }

    bool with(const QJsonValue& v, int depth) {
        if (!v.isObject()) return shape();
        const QJsonObject w = v.toObject();
        for (auto it = w.begin(); it != w.end(); ++it)
            if (!nodeSpecs()[QStringLiteral("WithClause")].contains(it.key())) return refuse(it.key());
        const bool recursive = w.value(QLatin1String("recursive")).toBool();
        std::vector<QJsonObject> ctes;
        for (const QJsonValue& e : w.value(QLatin1String("ctes")).toArray()) {
            const QJsonObject cte = e.toObject().value(QLatin1String("CommonTableExpr")).toObject();
            if (cte.isEmpty() || e.toObject().size() != 1) return shape();
            ctes.push_back(cte);
        }
        // A recursive WITH sees all its names in every query of it; a plain one each name from the next query
        // on.
        if (recursive)
            for (const QJsonObject& cte : ctes)
                m_ctes.push_back(cte.value(QLatin1String("ctename")).toString());
        for (const QJsonObject& cte : ctes) {
            if (!fields(QStringLiteral("CommonTableExpr"), cte, depth + 1)) return false;
            if (!recursive) m_ctes.push_back(cte.value(QLatin1String("ctename")).toString());
        }
        return true;
    }

    bool schemaRefusal(const QJsonObject& rel) {
        QStringList parts;
        for (const char* k : {"catalogname", "schemaname", "relname"})
            if (rel.contains(QLatin1String(k))) parts << rel.value(QLatin1String(k)).toString();
        return fail(QStringLiteral("Los nombres de tabla no pueden llevar esquema: %1.")
                        .arg(parts.join(QLatin1Char('.'))));
    }

    bool rangeVar(const QJsonObject& o, int depth) {
        if (o.contains(QLatin1String("schemaname")) || o.contains(QLatin1String("catalogname")))
            return schemaRefusal(o);
        const QString name = o.value(QLatin1String("relname")).toString();
        const bool cte = std::find(m_ctes.begin(), m_ctes.end(), name) != m_ctes.end();
        if (!cte && !m_tables.contains(name))
            return fail(
                QStringLiteral("La tabla %1 no está permitida en las sentencias del cliente.").arg(name));
        return fields(QStringLiteral("RangeVar"), o, depth);
    }

    bool columnRef(const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != QLatin1String("fields") && it.key() != QLatin1String("location"))
                return refuse(it.key());
        for (const QJsonValue& e : o.value(QLatin1String("fields")).toArray()) {
            const QJsonObject f = e.toObject();
            if (f.size() != 1) return shape();
            if (f.contains(QLatin1String("A_Star")) && f.value(QLatin1String("A_Star")).toObject().isEmpty())
                continue;
            const QJsonValue s = f.value(QLatin1String("String"));
            if (!s.isObject()) return shape();
            const QString name = s.toObject().value(QLatin1String("sval")).toString();
            if (!m_names.contains(name))
                return fail(
                    QStringLiteral("El nombre %1 no es una columna de las tablas permitidas.").arg(name));
        }
        return true;
    }

    bool funcCall(const QJsonObject& o, int depth) {
        QString name;
        const QStringList parts = nameList(o.value(QLatin1String("funcname")));
        if (parts.isEmpty()) return shape();
        if (!catalogName(parts, name) || !pureFunctions().contains(name))
            return fail(
                QStringLiteral("La función %1 no está permitida en las sentencias del cliente.").arg(name));
        return fields(QStringLiteral("FuncCall"), o, depth, {QStringLiteral("funcname")});
    }

    bool operatorAllowed(const QJsonValue& names, const QString& kind) {
        QString op;
        const QStringList parts = nameList(names);
        if (parts.isEmpty()) return shape();
        if (!catalogName(parts, op) || !operatorsOf(kind).contains(op))
            return fail(
                QStringLiteral("El operador %1 no está permitido en las sentencias del cliente.").arg(op));
        return true;
    }

    bool aExpr(const QJsonObject& o, int depth) {
        const QJsonValue kind = o.value(QLatin1String("kind"));
        if (!value(QStringLiteral("A_Expr"), QStringLiteral("kind"),
                   nodeSpecs()[QStringLiteral("A_Expr")][QStringLiteral("kind")], kind, depth))
            return false;
        if (!operatorAllowed(o.value(QLatin1String("name")), kind.toString())) return false;
        return fields(QStringLiteral("A_Expr"), o, depth, {QStringLiteral("name")});
    }

    bool subLink(const QJsonObject& o, int depth) {
        if (o.contains(QLatin1String("operName")) &&
            !operatorAllowed(o.value(QLatin1String("operName")), QStringLiteral("SUBLINK")))
            return false;
        return fields(QStringLiteral("SubLink"), o, depth, {QStringLiteral("operName")});
    }

    bool typeName(const QJsonObject& o, int depth) {
        QString name;
        const QStringList parts = nameList(o.value(QLatin1String("names")));
        if (parts.isEmpty()) return shape();
        if (!catalogName(parts, name) || !plainTypes().contains(name))
            return fail(
                QStringLiteral("El tipo %1 no está permitido en las sentencias del cliente.").arg(name));
        return fields(QStringLiteral("TypeName"), o, depth, {QStringLiteral("names")});
    }

    bool valueFunction(const QJsonObject& o, int depth) {
        QString op = o.value(QLatin1String("op")).toString();
        const QString allowed = nodeSpecs()[QStringLiteral("SQLValueFunction")][QStringLiteral("op")];
        if (!allowed.mid(1).split(QLatin1Char('|')).contains(op)) {
            op.remove(QStringLiteral("SVFOP_"));
            return fail(
                QStringLiteral("La función %1 no está permitida en las sentencias del cliente.").arg(op));
        }
        return fields(QStringLiteral("SQLValueFunction"), o, depth);
    }

    // A function in FROM: refused, naming the function.
    bool rangeFunction(const QJsonObject& o) {
        std::vector<QJsonValue> open{QJsonValue(o)};
        while (!open.empty()) {
            const QJsonValue v = open.back();
            open.pop_back();
            if (v.isArray())
                for (const QJsonValue& e : v.toArray())
                    open.push_back(e);
            if (!v.isObject()) continue;
            const QJsonObject x = v.toObject();
            if (x.contains(QLatin1String("FuncCall"))) {
                const QStringList parts =
                    nameList(x.value(QLatin1String("FuncCall")).toObject().value(QLatin1String("funcname")));
                if (!parts.isEmpty())
                    return fail(
                        QStringLiteral("La función %1 no está permitida en las sentencias del cliente.")
                            .arg(parts.join(QLatin1Char('.'))));
            }
            for (const QJsonValue& e : x)
                open.push_back(e);
        }
        return refuse(QStringLiteral("RangeFunction"));
    }

    QSet<QString> m_tables;       // lower case, as the parser folds unquoted names
    QSet<QString> m_names;        // columns of those tables, the tables, and the statement's own names
    QSet<QString> m_writeColumns; // of the table a write changes
    QString m_write, m_writeKind;
    std::vector<QString> m_ctes; // common table expressions in scope
    QString m_why;
};

} // namespace

QString PgStatementRefusal(const QString& sql, const TStmtRights& rights, bool* notValid) {
    if (notValid) *notValid = false;
    if (sql.contains(QChar(0))) return QStringLiteral("La sentencia contiene un carácter nulo.");
    const QByteArray text = sql.toUtf8();
    if (text.size() > kMaxTextBytes)
        return QStringLiteral("La sentencia es demasiado larga para revisarla (más de %1 KiB).")
            .arg(kMaxTextBytes / 1024);
    PgQueryParseResult r = pg_query_parse(text.constData());
    QString why;
    if (r.error) {
        if (notValid) *notValid = true;
        why = QStringLiteral("La sentencia no es válida: %1 (posición %2).")
                  .arg(QString::fromUtf8(r.error->message))
                  .arg(r.error->cursorpos);
    } else {
        why = TPgCheck(rights).Run(QByteArray(r.parse_tree));
    }
    pg_query_free_parse_result(r);
    return why;
}
