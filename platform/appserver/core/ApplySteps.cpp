#include "ApplySteps.h"

#include "SessionState.h"
#include "SqlDialect.h"

#include <QStringList>

TApplyTarget ApplyTargetOf(const TTableDef& table, const std::vector<TPacketField>& fields) {
    TApplyTarget t;
    t.Table = &table;
    t.Cols.assign(fields.size(), nullptr);
    for (size_t i = 0; i < fields.size(); ++i)
        t.Cols[i] = table.Column(fields[i].Name);
    for (const auto& k : table.Key) {
        bool found = false;
        for (const TColumnDef* c : t.Cols)
            if (c && c->Name.compare(k, Qt::CaseInsensitive) == 0) found = true;
        t.KeyComplete = t.KeyComplete && found;
    }
    t.CompanyName = CompanyColumnOf(table);
    for (size_t i = 0; i < t.Cols.size(); ++i)
        if (t.Cols[i] && !t.CompanyName.isEmpty() &&
            t.Cols[i]->Name.compare(t.CompanyName, Qt::CaseInsensitive) == 0)
            t.CompanyCol = int(i);
    t.Log = table.Name.compare(QLatin1String("GN_LOGBO"), Qt::CaseInsensitive) == 0;
    return t;
}

void MarkDefinition(TApplyTarget& t) {
    t.Definition = DefinitionColumnsOf(*t.Table);
    t.ProgramCol = -1;
    t.ContentCols.clear();
    if (t.Definition.Program.isEmpty()) return;
    for (size_t i = 0; i < t.Cols.size(); ++i) {
        if (!t.Cols[i]) continue;
        if (t.Cols[i]->Name.compare(t.Definition.Program, Qt::CaseInsensitive) == 0) t.ProgramCol = int(i);
        if (t.Definition.Content.contains(t.Cols[i]->Name, Qt::CaseInsensitive))
            t.ContentCols.push_back(int(i));
    }
}

qint64 StoredBytes(const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) return 0;
    if (v.IsBytes()) return v.AsBytes().size();
    return VarToStr(v).toUtf8().size();
}

QString DefinitionRefusal(const TApplyTarget& t, const TDeltaRecord& rec, const QString& program,
                          qint64 maxBytes) {
    if (t.Definition.Program.isEmpty()) return {};
    const QString table = t.Table->Name;
    auto foreign = [&](const TVariantArray& vals, bool required) {
        const Variant v =
            t.ProgramCol >= 0 && size_t(t.ProgramCol) < vals.size() ? vals[t.ProgramCol] : Variant();
        if (v.IsEmpty() && !required) return false;
        return v.IsEmpty() || v.IsNull() || VarToStr(v).trimmed().compare(program, Qt::CaseInsensitive) != 0;
    };
    if ((rec.Kind != ukInsert && foreign(rec.OldValues, true)) ||
        (rec.Kind != ukDelete && foreign(rec.NewValues, rec.Kind == ukInsert)))
        return DefinitionProgramText(program, table);
    if (rec.Kind == ukDelete || maxBytes <= 0) return {};
    for (int c : t.ContentCols)
        if (size_t(c) < rec.NewValues.size() && StoredBytes(rec.NewValues[c]) > maxBytes)
            return DefinitionTooLargeText(maxBytes);
    return {};
}

QString RowRefusal(const TApplyTarget& t, const TDeltaRecord& rec, const QSet<int>& companies,
                   const QString& user) {
    const TTableDef& table = *t.Table;
    if (rec.Kind != ukInsert && !t.KeyComplete)
        return QStringLiteral("No se puede identificar el registro: faltan columnas de la llave de %1.")
            .arg(table.Name);
    if (rec.Kind != ukInsert) {
        // A key value left out would let the WHERE find the row by its other values.
        for (size_t i = 0; i < t.Cols.size(); ++i)
            if (t.Cols[i] && table.InKey(t.Cols[i]->Name) &&
                (i >= rec.OldValues.size() || rec.OldValues[i].IsEmpty() || rec.OldValues[i].IsNull()))
                return QStringLiteral("No se puede identificar el registro: falta el valor original de %1.")
                    .arg(t.Cols[i]->Name);
    }
    if (t.CompanyName.isEmpty()) return {};
    auto company = [&](const TVariantArray& vals, bool required) -> QString {
        const Variant v =
            t.CompanyCol >= 0 && size_t(t.CompanyCol) < vals.size() ? vals[t.CompanyCol] : Variant();
        if (v.IsEmpty() && !required) return {};
        int e = 0;
        bool ok = !v.IsEmpty() && !v.IsNull();
        if (ok) try {
                e = v.AsInteger();
            } catch (const Exception&) {
                ok = false;
            }
        if (ok && companies.contains(e)) return {};
        return ok ? QStringLiteral("El usuario %1 no tiene permisos para la empresa %2.").arg(user).arg(e)
                  : QStringLiteral("El registro no indica su empresa (%1).").arg(t.CompanyName);
    };
    QString why;
    if (rec.Kind != ukInsert) why = company(rec.OldValues, true);
    if (why.isEmpty() && rec.Kind != ukDelete) why = company(rec.NewValues, rec.Kind == ukInsert);
    return why;
}

TRowStatement RowStatement(const TApplyTarget& t, const TDeltaRecord& rec, const TSqlDialect& dialect,
                           const QString& realTable, const QString& user, TDateTime now) {
    const TTableDef& table = *t.Table;
    const auto& cols = t.Cols;
    TRowStatement st;
    // A definition's user and time are the server's.
    auto stamped = [&](const QString& column) {
        return !t.Definition.Program.isEmpty() &&
               (column.compare(t.Definition.User, Qt::CaseInsensitive) == 0 ||
                column.compare(t.Definition.Time, Qt::CaseInsensitive) == 0);
    };
    auto marker = [&](const Variant& v) {
        st.Values.push_back(v.IsEmpty() ? Variant::Null() : v);
        return dialect.Placeholder(int(st.Values.size()));
    };
    auto where = [&] {
        QStringList conds;
        for (size_t i = 0; i < cols.size(); ++i) {
            const TColumnDef* c = cols[i];
            if (!c || rec.OldValues[i].IsEmpty()) continue;
            bool key = table.InKey(c->Name);
            // Blobs and memos are not compared, as the component library leaves them out of its WHERE; nor
            // is the stamp of a definition, which the server writes and the client's row does not know.
            if (!key && (c->Type == TColType::Blob || c->Type == TColType::Memo || stamped(c->Name)))
                continue;
            const Variant& old = rec.OldValues[i];
            if (old.IsNull())
                conds << c->Name + QStringLiteral(" IS NULL");
            else if (key)
                conds << c->Name + QStringLiteral(" = ") + marker(old);
            else
                conds << dialect.NullSafeEquals(c->Name, marker(old));
        }
        return conds.join(QStringLiteral(" AND "));
    };
    if (rec.Kind == ukInsert) {
        QStringList names, marks;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (!cols[i] || cols[i]->Type == TColType::Serial) continue;
            Variant v = rec.NewValues[i];
            if (t.Log && cols[i]->Name.compare(QLatin1String("LOG_USUA"), Qt::CaseInsensitive) == 0)
                v = Variant(user);
            else if (t.Log && cols[i]->Name.compare(QLatin1String("LOG_FECH"), Qt::CaseInsensitive) == 0)
                v = Variant(now);
            if (v.IsEmpty() || stamped(cols[i]->Name)) continue;
            names << cols[i]->Name;
            marks << marker(v);
        }
        if (!t.Definition.Program.isEmpty()) {
            names << t.Definition.User << t.Definition.Time;
            marks << marker(Variant(user));
            marks << marker(Variant(now));
        }
        st.Sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(realTable, names.join(", "), marks.join(", "));
    } else if (rec.Kind == ukModify) {
        QStringList sets;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (!cols[i] || cols[i]->Type == TColType::Serial || rec.NewValues[i].IsEmpty() ||
                stamped(cols[i]->Name))
                continue;
            sets << cols[i]->Name + QStringLiteral(" = ") + marker(rec.NewValues[i]);
        }
        if (!sets.isEmpty() && !t.Definition.Program.isEmpty()) {
            sets << t.Definition.User + QStringLiteral(" = ") + marker(Variant(user));
            sets << t.Definition.Time + QStringLiteral(" = ") + marker(Variant(now));
        }
        if (!sets.isEmpty())
            st.Sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(realTable, sets.join(", "), where());
    } else {
        st.Sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(realTable, where());
    }
    return st;
}
