// Named providers: open (statement + parameters -> field metadata and rows), apply (change log -> keyed
// INSERT/UPDATE/DELETE in one transaction) and execute, and the client statements of EjecutarSQL.
#include "ApplySteps.h"
#include "ResultStream.h"
#include "Schema.h"
#include "SessionState.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <QDateTime>
#include <optional>

namespace {

struct TProviderDef {
    const char* Name;
    const char* Statement; // empty: the client's statement is required
    const char* Table;     // receiving table; empty: the single table of the client's statement
    bool Apply;
};

// The statements are the ones the client datasets carry, so an empty command text gives the same rows.
const TProviderDef kProviders[] = {
    {"DtsPNmTesal", "SELECT * FROM NM_TESAL", "NM_TESAL", true},
    {"DtsPNmTesalChk",
     "SELECT * FROM NM_TESAL\r\nWHERE COD_EMPR =:COD_EMPR\r\n    AND  COD_GRUT =:COD_GRUT \r\n", "NM_TESAL",
     false},
    {"DtsPNmGrutr",
     "SELECT COD_GRUT, NOM_GRUT  FROM NM_GRUTR\r\nWHERE COD_EMPR =:COD_EMPR\r\n  AND   COD_GRUT  "
     "=:COD_GRUT\r\n",
     "NM_GRUTR", false},
    {"DtsPNmTprot",
     "SELECT cod_prot, nom_prot FROM nm_tprot\r\nWHERE cod_empr =:COD_EMPR\r\n   and    cod_prot   "
     "=:COD_PROT\r\n",
     "nm_tprot", false},
    {"DtsGnEmpre",
     "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = "
     ":PSM_COD_EMPR",
     "GN_EMPRE", false},
    {"DtsPCWord", "SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR", "GN_CWORD", true},
    {"DtsPDRepo",
     "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, REP_PLAN FROM GN_DREPO "
     "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP)",
     "GN_DREPO", true},
    {"DtsPTemporal", "", "", true},
    {"DtsPExpExcel", "", "", false},
};

const TProviderDef& findProvider(const QString& name) {
    for (const auto& p : kProviders)
        if (name.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0) return p;
    throw EDatabaseError(QStringLiteral("El proveedor \"%1\" no existe en el servidor.").arg(name));
}

bool isServerTable(const QString& t) {
    return t.startsWith(QLatin1String("SV_"), Qt::CaseInsensitive);
}

struct TResolved {
    QString Sql;
    QString Table; // receiving table, as declared
    TStmtInfo Info;
};

// The statement a provider runs: its own, or the client's when one is given, which must be one SELECT (on the
// provider's table when the provider has one).
TResolved resolve(const TProviderDef& p, const QString& commandText) {
    TResolved r;
    QString text = commandText.trimmed().isEmpty() ? QString::fromLatin1(p.Statement) : commandText;
    if (text.trimmed().isEmpty())
        throw EDatabaseError(
            QStringLiteral("El proveedor %1 necesita la sentencia de la consulta.").arg(p.Name));
    r.Info = AnalyzeStatement(text);
    QString hazard = ClientTextRefusal(text);
    if (!hazard.isEmpty()) throw EDatabaseError(hazard);
    if (r.Info.Statements != 1)
        throw EDatabaseError(QStringLiteral("Solo se permite una sentencia por llamada."));
    if (r.Info.Kind != TStmtKind::Select)
        throw EDatabaseError(QStringLiteral("El proveedor %1 solo admite consultas (SELECT).").arg(p.Name));
    QString table = QString::fromLatin1(p.Table);
    if (!table.isEmpty() && r.Info.Table.compare(table, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(
            QStringLiteral("La consulta del proveedor %1 debe ser sobre la tabla %2.").arg(p.Name, table));
    if (table.isEmpty() && r.Info.SingleTable) {
        if (const TTableDef* t = FindTable(r.Info.Table)) table = t->Name;
    }
    r.Sql = text;
    r.Table = table;
    return r;
}

Variant paramValue(const TPacketParam& p) {
    const Variant& v = p.Value;
    if (v.IsEmpty()) return Variant::Null();
    if ((p.DataType == ftDate || p.DataType == ftTime || p.DataType == ftDateTime ||
         p.DataType == ftTimeStamp) &&
        !v.IsNull() && v.VarType() != varDate)
        return Variant(v.AsDateTime());
    return v;
}

TVariantArray bindByName(const TTranslatedSql& t, const TPacketParams& params) {
    TVariantArray out;
    out.reserve(t.ParamNames.size());
    for (const QString& name : t.ParamNames) {
        const TPacketParam* found = nullptr;
        for (const auto& p : params)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0) found = &p;
        if (!found)
            throw EDatabaseError(
                QStringLiteral("No se ha asignado el parámetro %1 de la consulta.").arg(name));
        out.push_back(paramValue(*found));
    }
    return out;
}

// Reconcile messages the user reads in the error dialog.
QString refusalText(const EDbError& e, const QString& table) {
    switch (e.Kind) {
    case TDbErrorKind::Unique:
        return QStringLiteral("Ya existe un registro con la misma llave en la tabla %1.").arg(table);
    case TDbErrorKind::ForeignKey:
        return QStringLiteral(
                   "El registro hace referencia a datos que no existen, o tiene registros que dependen de "
                   "él (tabla %1).")
            .arg(table);
    case TDbErrorKind::NotNull:
        return QStringLiteral("Falta un valor obligatorio en la tabla %1.").arg(table);
    case TDbErrorKind::Check:
        return QStringLiteral("Un valor no es válido o excede el tamaño permitido en la tabla %1.")
            .arg(table);
    case TDbErrorKind::Denied:
        return e.Message;
    default:
        return QStringLiteral("No se pudo guardar el registro en la tabla %1: %2").arg(table, e.Message);
    }
}

// The reconcile error code of a row the apply refused, read by the client beside its message.
enum TRefusalCode : int {
    kDuplicateKey = 1,
    kMissingReference = 2,
    kMissingValue = 3,
    kInvalidValue = 4,
    kChangedByOther = 5,
    kRefusedByRights = 6,
    kNotSaved = 9,
};

TRefusalCode errorCode(TDbErrorKind k) {
    switch (k) {
    case TDbErrorKind::Unique:
        return kDuplicateKey;
    case TDbErrorKind::ForeignKey:
        return kMissingReference;
    case TDbErrorKind::NotNull:
        return kMissingValue;
    case TDbErrorKind::Check:
        return kInvalidValue;
    case TDbErrorKind::Denied:
        return kRefusedByRights;
    default:
        return kNotSaved;
    }
}

// The packet as a Variant, its rows moved rather than copied: a whole table is a million values, and the
// server would otherwise hold them twice.
Variant packetVariant(TDataPacket&& p) {
    TVariantArray rows;
    rows.reserve(p.Rows.size());
    for (auto& r : p.Rows)
        rows.push_back(Variant::Array(std::move(r)));
    p.Rows.clear();
    p.Rows.shrink_to_fit();
    return VarArrayOf({FieldsToVariant(p.Fields), Variant::Array(std::move(rows))});
}

// The table an apply writes: the provider's own, else the single table of the client's statement; never one
// of the server's.
const TTableDef* applyTable(const TProviderDef& def, const QString& commandText) {
    QString tableName = QString::fromLatin1(def.Table);
    if (tableName.isEmpty()) tableName = resolve(def, commandText).Table;
    const TTableDef* table = FindTable(tableName);
    if (!table || isServerTable(table->Name))
        throw EDatabaseError(
            QStringLiteral("No se puede determinar la tabla que recibe los cambios del proveedor %1.")
                .arg(def.Name));
    return table;
}

// A definition row's content beside the rest of its program's in the table, when that exceeds the bound.
QString definitionTotalRefusal(TSessionState& s, const TApplyTarget& t, const TDeltaRecord& rec,
                               const QString& realTable, qint64 limit) {
    if (t.Definition.Program.isEmpty() || rec.Kind == ukDelete || limit <= 0) return {};
    qint64 added = 0;
    bool given = false;
    for (int c : t.ContentCols)
        if (size_t(c) < rec.NewValues.size() && !rec.NewValues[c].IsEmpty()) {
            added += StoredBytes(rec.NewValues[c]);
            given = true;
        }
    if (!given) return {};
    const TSqlDialect& dialect = s.Db->Dialect();
    QStringList sizes;
    for (const QString& c : t.Definition.Content)
        sizes << QStringLiteral("coalesce(sum(%1), 0)").arg(dialect.ByteLength(c));
    // The row itself is counted by its new content only.
    const TVariantArray& keyRow = rec.Kind == ukInsert ? rec.NewValues : rec.OldValues;
    QStringList same;
    TVariantArray values{Variant(s.Program)};
    for (size_t i = 0; i < t.Cols.size(); ++i)
        if (t.Cols[i] && t.Table->InKey(t.Cols[i]->Name) && i < keyRow.size() && !keyRow[i].IsEmpty()) {
            same << t.Cols[i]->Name + QStringLiteral(" = :K") + QString::number(i);
            values.push_back(keyRow[i]);
        }
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE UPPER(%3) = UPPER(:P)")
                      .arg(sizes.join(QStringLiteral(" + ")), realTable, t.Definition.Program);
    if (!same.isEmpty()) sql += QStringLiteral(" AND NOT (%1)").arg(same.join(QStringLiteral(" AND ")));
    const TDbResult r = RunSql(*s.Db, sql, values, nullptr);
    const qint64 stored = r.Rows.empty() || r.Rows[0][0].IsNull() ? 0 : r.Rows[0][0].AsInt64();
    if (stored + added <= limit) return {};
    return DefinitionTotalText(s.Program, t.Table->Name, limit);
}

// The rows of a client statement's SELECT, read from the engine's cursor as they come: counted only (no
// output wanted), handed to rows with the final fields in output, or gathered into the whole packet.
qint64 runSelect(TSessionState& s, const QString& sql, const TVariantArray& values, const TStmtRights& rights,
                 Variant* output, IPacketSink* rows) {
    IDbBackend& db = s.ClientDb(rights);
    const TSqlDialect& dialect = s.Db->Dialect();
    if (!output) {
        TRowCounter counted;
        db.Query(sql, values, &rights, counted);
        return counted.Rows;
    }
    if (rows) {
        TPacketStreamer streamer(dialect, QString(), *rows);
        db.Query(sql, values, &rights, streamer);
        *output = VarArrayOf({FieldsToVariant(streamer.Fields()), Variant::Array({})});
        return streamer.Rows();
    }
    TPacketCollector whole;
    TPacketStreamer streamer(dialect, QString(), whole);
    db.Query(sql, values, &rights, streamer);
    *output = packetVariant(std::move(whole.Packet));
    return streamer.Rows();
}

} // namespace

Variant ProviderGetRecords(TSessionState& s, const QString& provider, const QString& commandText,
                           const TPacketParams& params, IPacketSink* rows) {
    const TProviderDef& def = findProvider(provider);
    TResolved r = resolve(def, commandText);
    TTranslatedSql t = TranslateMarkers(r.Sql, s.Db->Dialect());
    TVariantArray values = bindByName(t, params);
    TStmtRights rights = s.Rights();
    if (rows) {
        // The rows go on as the engine reads them; the result is the packet's final fields.
        TPacketStreamer streamer(s.Db->Dialect(), r.Table, *rows);
        s.ClientDb(rights).Query(t.Text, values, &rights, streamer);
        return VarArrayOf({FieldsToVariant(streamer.Fields()), Variant::Array({})});
    }
    TPacketCollector whole;
    TPacketStreamer streamer(s.Db->Dialect(), r.Table, whole);
    s.ClientDb(rights).Query(t.Text, values, &rights, streamer);
    return packetVariant(std::move(whole.Packet));
}

Variant ProviderApply(TSessionState& s, const QString& provider, const QString& commandText,
                      const TDelta& delta, int maxErrors) {
    const TProviderDef& def = findProvider(provider);
    if (!def.Apply) throw EDatabaseError(QStringLiteral("El proveedor %1 no admite cambios.").arg(def.Name));
    s.RequireCompanies();
    const TTableDef* table = applyTable(def, commandText);

    TApplyTarget target = ApplyTargetOf(*table, delta.Fields);
    if (s.Tables.value(table->Name.toUpper()) == 'D') MarkDefinition(target);
    const TServerOptions& options = s.Core.Options();
    // The server's own writes go to the real table; the checks of RowRefusal are the company fence here.
    const QString realTable = s.Db->Dialect().RealTable(table->Name);

    std::vector<TReconcileErrorInfo> errors;
    auto refuse = [&](int index, TRefusalCode code, const QString& msg) {
        errors.push_back({index, code, msg});
    };

    // One row whose statement changes at most that row is its own transaction; with more rows, or a
    // definition's total read before its write, they share one.
    const bool shared =
        delta.Records.size() > 1 || table->Key.isEmpty() || !target.Definition.Program.isEmpty();
    std::optional<TDbTransaction> tx;
    if (shared) tx.emplace(*s.Db);
    for (size_t n = 0; n < delta.Records.size(); ++n) {
        const TDeltaRecord& rec = delta.Records[n];
        const int index = int(n);
        TWriteOp op = rec.Kind == ukInsert   ? TWriteOp::Insert
                      : rec.Kind == ukModify ? TWriteOp::Update
                                             : TWriteOp::Delete;
        QString why = s.WriteRefusal(table->Name, op, false);
        if (why.isEmpty()) why = RowRefusal(target, rec, s.Companies, s.User);
        if (why.isEmpty()) why = DefinitionRefusal(target, rec, s.Program, 0);
        QString tooLarge =
            why.isEmpty() ? DefinitionRefusal(target, rec, s.Program, options.MaxDefinitionBytes) : QString();
        if (why.isEmpty() && tooLarge.isEmpty())
            tooLarge = definitionTotalRefusal(s, target, rec, realTable, options.MaxProgramDefinitionBytes);
        if (!why.isEmpty()) {
            refuse(index, kRefusedByRights, why);
        } else if (!tooLarge.isEmpty()) {
            refuse(index, kInvalidValue, tooLarge);
        } else {
            const TRowStatement st = RowStatement(target, rec, s.Db->Dialect(), realTable, s.User,
                                                  TDateTime::FromQDateTime(QDateTime::currentDateTime()));
            if (!st.Sql.isEmpty()) {
                std::optional<TDbSavepoint> row;
                if (tx) row.emplace(*s.Db, QStringLiteral("fila"));
                try {
                    TDbResult res = s.Db->Exec(st.Sql, st.Values, nullptr);
                    if (rec.Kind != ukInsert && res.RowsAffected != 1) {
                        if (row) row->RollbackTo();
                        refuse(
                            index, kChangedByOther,
                            QStringLiteral("El registro fue modificado o borrado por otro usuario después de "
                                           "leerlo. Consulte de nuevo los datos."));
                    }
                    if (row) row->Release();
                } catch (const EDbError& e) {
                    if (e.Kind == TDbErrorKind::Connection) {
                        if (row) row->Abandon();
                        if (tx) tx->Rollback();
                        throw;
                    }
                    if (row) {
                        row->RollbackTo();
                        row->Release();
                    }
                    refuse(index, errorCode(e.Kind), refusalText(e, table->Name));
                }
            }
        }
        if (maxErrors >= 0 && int(errors.size()) > maxErrors) {
            if (tx) tx->Rollback();
            return ErrorsToVariant(errors);
        }
    }
    if (tx) tx->Commit();
    return ErrorsToVariant(errors);
}

int ProviderExecute(TSessionState& s, const QString& provider, const QString& commandText,
                    const TPacketParams& params) {
    const TProviderDef& def = findProvider(provider);
    QString text = commandText.trimmed().isEmpty() ? QString::fromLatin1(def.Statement) : commandText;
    TTranslatedSql t = TranslateMarkers(NormalizeStatement(text), s.Db->Dialect());
    TVariantArray values = bindByName(t, params);
    return int(RunClientStatement(s, text, values, nullptr));
}

qint64 RunClientStatement(TSessionState& s, const QString& rawSql, const TVariantArray& values,
                          Variant* output, IPacketSink* rows) {
    QString sql = NormalizeStatement(rawSql.trimmed());
    TStmtInfo info = AnalyzeStatement(sql);
    if (info.Statements == 0) throw EDatabaseError(QStringLiteral("La sentencia está vacía."));
    if (info.Statements > 1)
        throw EDatabaseError(QStringLiteral("Solo se permite una sentencia por llamada."));
    QString hazard = ClientTextRefusal(sql);
    if (!hazard.isEmpty()) throw EDatabaseError(hazard);
    TStmtRights rights;
    switch (info.Kind) {
    case TStmtKind::Select:
        rights = s.Rights();
        break;
    case TStmtKind::Insert:
    case TStmtKind::Update:
    case TStmtKind::Delete: {
        TWriteOp op = info.Kind == TStmtKind::Insert   ? TWriteOp::Insert
                      : info.Kind == TStmtKind::Update ? TWriteOp::Update
                                                       : TWriteOp::Delete;
        s.RequireCompanies();
        const TTableDef* t = FindTable(info.Table);
        if (!t || isServerTable(t->Name) || !s.TableAllowed(t->Name))
            throw EDatabaseError(QStringLiteral("La tabla %1 no está permitida para el programa %2.")
                                     .arg(info.Table, s.Program));
        QString why = s.WriteRefusal(t->Name, op, op != TWriteOp::Insert);
        if (!why.isEmpty()) throw EDatabaseError(why);
        // A statement picks its rows by what it reads: not from a table the user may not consult.
        if (op != TWriteOp::Insert && s.Tables.value(t->Name.toUpper()) == 'M' && !s.Perms.Consult)
            throw EDatabaseError(
                QStringLiteral("El usuario %1 no puede consultar %2: tampoco puede modificar ni borrar sus "
                               "registros por sentencia.")
                    .arg(s.User, t->Name));
        rights = s.Rights(t->Name, op, true);
        // The write goes where the dialect's fence wants it (SQLite: an INSERT to the real table, past the
        // fence's view of the same name; an UPDATE or DELETE of a fenced table to that view).
        if (info.TableBegin >= 0)
            sql = sql.left(info.TableBegin) +
                  s.Db->Dialect().ClientWriteTarget(t->Name, op == TWriteOp::Insert) + sql.mid(info.TableEnd);
        break;
    }
    default:
        throw EDatabaseError(QStringLiteral("Sentencia no permitida: %1.").arg(info.FirstWord));
    }
    TTranslatedSql t = TranslateMarkers(sql, s.Db->Dialect());
    if (t.ParamNames.size() != int(values.size()))
        throw EDatabaseError(QStringLiteral("La sentencia tiene %1 parámetros y se recibieron %2 valores.")
                                 .arg(t.ParamNames.size())
                                 .arg(values.size()));
    TVariantArray bound;
    bound.reserve(values.size());
    for (const auto& v : values)
        bound.push_back(v.IsEmpty() ? Variant::Null() : v);
    if (info.Kind == TStmtKind::Select) return runSelect(s, t.Text, bound, rights, output, rows);
    TDbResult res;
    try {
        res = s.ClientDb(rights).Exec(t.Text, bound, &rights);
    } catch (...) {
        s.ReleaseClient(rights);
        throw;
    }
    // Writes by statement are rare: their connection is not kept, so a session holds at most two.
    s.ReleaseClient(rights);
    return res.RowsAffected;
}
