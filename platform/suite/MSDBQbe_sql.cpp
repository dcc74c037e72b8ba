// The SQL the query-by-example button writes: conditions from the dialog's rows, and the statement around
// them.
#include "MSDBQbe.h"
#include "XClientDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

bool isText(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar || t == ftMemo ||
           t == ftWideMemo || t == ftFmtMemo || t == ftGuid;
}
bool isInteger(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc;
}
bool isFloat(TFieldType t) {
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}
bool isDate(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

QString quoted(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// LIKE patterns: the user's % and _ are letters, not wildcards.
QString likeEscaped(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

const char* sqlOp(TQbeOp op) {
    switch (op) {
    case TQbeOp::Equal:
        return "=";
    case TQbeOp::NotEqual:
        return "<>";
    case TQbeOp::Greater:
        return ">";
    case TQbeOp::GreaterEq:
        return ">=";
    case TQbeOp::Less:
        return "<";
    case TQbeOp::LessEq:
        return "<=";
    default:
        return "";
    }
}

QString dateLiteral(const QDateTime& d) {
    return quoted(d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

[[noreturn]] void badValue(const TQbeField& f, const QString& value, const QString& what) {
    throw EConvertError(QStringLiteral("El valor \"%1\" no es %2 para el campo %3")
                            .arg(value, what, f.Label.isEmpty() ? f.Name : f.Label));
}

// The index of a keyword standing as a word of its own in an upper-cased statement, last or first.
int wordIndex(const QString& upper, const QString& word, bool last) {
    QRegularExpression re(
        QStringLiteral("\\b%1\\b").arg(QString(word).replace(QLatin1Char(' '), QStringLiteral("\\s+"))));
    int found = -1;
    auto it = re.globalMatch(upper);
    while (it.hasNext()) {
        found = int(it.next().capturedStart());
        if (!last) break;
    }
    return found;
}

// Takes a leading keyword (AND, WHERE) off a condition; true when it was there.
bool takeLeading(QString& cond, const QString& word) {
    QRegularExpression re(QStringLiteral("^%1\\b").arg(word), QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(cond);
    if (!m.hasMatch()) return false;
    cond = cond.mid(m.capturedEnd()).trimmed();
    return true;
}

} // namespace

QStringList QbeOperatorNames() {
    return {QStringLiteral("="),          QStringLiteral("<>"),
            QStringLiteral(">"),          QStringLiteral(">="),
            QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral("Contiene"),   QStringLiteral("Empieza por"),
            QStringLiteral("Está vacío"), QStringLiteral("No está vacío")};
}

bool QbeParseDate(const QString& text, const QString& dateFormat, QDateTime& out, bool& hasTime) {
    // Day, month and year in the order their letters first appear in the format.
    QString f = dateFormat.toLower();
    QList<QPair<int, QChar>> order{{int(f.indexOf(QLatin1Char('d'))), QLatin1Char('d')},
                                   {int(f.indexOf(QLatin1Char('m'))), QLatin1Char('m')},
                                   {int(f.indexOf(QLatin1Char('y'))), QLatin1Char('y')}};
    for (const auto& p : order)
        if (p.first < 0) return false;
    std::sort(order.begin(), order.end());
    static const QRegularExpression groupsRe(QStringLiteral("\\d+"));
    static const QRegularExpression onlyRe(QStringLiteral("^[\\d\\s/\\-.:]+$"));
    if (!onlyRe.match(text.trimmed()).hasMatch()) return false;
    QList<int> n;
    auto it = groupsRe.globalMatch(text);
    while (it.hasNext())
        n << it.next().captured().toInt();
    if (n.size() != 3 && n.size() != 5 && n.size() != 6) return false;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        QChar k = order[i].second;
        (k == QLatin1Char('d') ? day : k == QLatin1Char('m') ? month : year) = n[i];
    }
    if (year < 100) year += year < 50 ? 2000 : 1900;
    QDate d(year, month, day);
    if (!d.isValid()) return false;
    QTime t(0, 0);
    hasTime = n.size() > 3;
    if (hasTime) {
        t = QTime(n[3], n[4], n.size() > 5 ? n[5] : 0);
        if (!t.isValid()) return false;
    }
    out = QDateTime(d, t);
    return true;
}

QString QbeConditionSql(const TQbeField& field, const TQbeCondition& c, const TQbeOptions& o) {
    static const QRegularExpression nameRe(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!nameRe.match(field.Name).hasMatch())
        throw EConvertError(QStringLiteral("El campo \"%1\" no se puede consultar").arg(field.Name));
    const QString col = o.Prefix + field.Name;
    if (c.Op == TQbeOp::IsNull) return col + QStringLiteral(" IS NULL");
    if (c.Op == TQbeOp::NotNull) return col + QStringLiteral(" IS NOT NULL");
    const QString v = c.Value.trimmed();
    const bool like = c.Op == TQbeOp::Contains || c.Op == TQbeOp::StartsWith;

    if (isText(field.Type) || field.Type == ftBoolean) {
        QString value = o.UpperCase ? c.Value.toUpper() : c.Value;
        QString lhs = o.UpperCase ? QStringLiteral("UPPER(%1)").arg(col) : col;
        if (like) {
            QString pattern = (c.Op == TQbeOp::Contains ? QStringLiteral("%") : QString()) +
                              likeEscaped(value) + QStringLiteral("%");
            return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(lhs, quoted(pattern));
        }
        return QStringLiteral("%1 %2 %3").arg(lhs, QLatin1String(sqlOp(c.Op)), quoted(value));
    }
    if (like)
        throw EConvertError(
            QStringLiteral("El operador \"%1\" solo se aplica a campos de texto (campo %2)")
                .arg(QbeOperatorNames().value(int(c.Op)), field.Label.isEmpty() ? field.Name : field.Label));
    if (isInteger(field.Type)) {
        bool ok = false;
        qint64 n = v.toLongLong(&ok);
        if (!ok) badValue(field, c.Value, QStringLiteral("un número entero"));
        return QStringLiteral("%1 %2 %3").arg(col, QLatin1String(sqlOp(c.Op))).arg(n);
    }
    if (isFloat(field.Type)) {
        double d = 0;
        bool ok = TryStrToFloat(v, d);
        if (!ok) d = v.toDouble(&ok); // a full stop as separator is accepted too
        if (!ok) badValue(field, c.Value, QStringLiteral("un número"));
        return QStringLiteral("%1 %2 %3").arg(col, QLatin1String(sqlOp(c.Op)), QString::number(d, 'g', 17));
    }
    if (isDate(field.Type)) {
        QDateTime when;
        bool hasTime = false;
        if (!QbeParseDate(v, o.DateFormat, when, hasTime))
            badValue(field, c.Value, QStringLiteral("una fecha (%1)").arg(o.DateFormat));
        if (hasTime)
            return QStringLiteral("%1 %2 %3").arg(col, QLatin1String(sqlOp(c.Op)), dateLiteral(when));
        // A day without a time stands for the whole day.
        const QString from = dateLiteral(when), to = dateLiteral(when.addDays(1));
        switch (c.Op) {
        case TQbeOp::Equal:
            return QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(col, from, to);
        case TQbeOp::NotEqual:
            return QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(col, from, to);
        case TQbeOp::Greater:
            return QStringLiteral("%1 >= %2").arg(col, to);
        case TQbeOp::GreaterEq:
            return QStringLiteral("%1 >= %2").arg(col, from);
        case TQbeOp::Less:
            return QStringLiteral("%1 < %2").arg(col, from);
        case TQbeOp::LessEq:
            return QStringLiteral("%1 < %2").arg(col, to);
        default:
            break;
        }
    }
    throw EConvertError(QStringLiteral("El campo %1 no se puede consultar")
                            .arg(field.Label.isEmpty() ? field.Name : field.Label));
}

QString QbeWhereText(const std::vector<TQbeField>& fields, const std::vector<TQbeCondition>& rows,
                     const TQbeOptions& o) {
    QStringList parts;
    for (const TQbeCondition& c : rows) {
        if (c.Field.isEmpty()) continue;
        const TQbeField* f = nullptr;
        for (const TQbeField& k : fields)
            if (k.Name.compare(c.Field, Qt::CaseInsensitive) == 0) f = &k;
        if (!f) throw EConvertError(QStringLiteral("El campo \"%1\" no se puede consultar").arg(c.Field));
        // A row without a value is no condition, whatever its field: it was left empty or unfinished. Only
        // the emptiness tests need none.
        if (c.Value.trimmed().isEmpty() && c.Op != TQbeOp::IsNull && c.Op != TQbeOp::NotNull) continue;
        parts << QbeConditionSql(*f, c, o);
    }
    return parts.join(QStringLiteral(" AND "));
}

QString QbeTableAlias(const QString& statement, const QString& table) {
    if (table.trimmed().isEmpty()) return QString();
    const QString upper = statement.toUpper();
    int from = wordIndex(upper, QStringLiteral("FROM"), false);
    if (from < 0) return QString();
    QString list = upper.mid(from + 4);
    int where = wordIndex(list, QStringLiteral("WHERE"), false);
    if (where >= 0) list = list.left(where);
    int order = wordIndex(list, QStringLiteral("ORDER BY"), false);
    if (order >= 0) list = list.left(order);
    for (QString piece : list.split(QLatin1Char(','))) {
        piece = piece.simplified();
        if (!piece.contains(table.toUpper()) || !piece.contains(QLatin1Char(' '))) continue;
        QString alias = piece.mid(piece.indexOf(QLatin1Char(' ')) + 1).trimmed();
        takeLeading(alias, QStringLiteral("AS"));
        return alias;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------------------------
// The statement

QString TMSDBQbe::ComposeSQL(const QString& condition) const {
    QString cond = condition.trimmed();
    QString order;
    if (int at = wordIndex(cond.toUpper(), QStringLiteral("ORDER BY"), false); at >= 0) {
        order = cond.mid(at).trimmed();
        cond = cond.left(at).trimmed();
    }
    takeLeading(cond, QStringLiteral("AND")) || takeLeading(cond, QStringLiteral("WHERE"));

    QString head = m_base;
    QString tail;
    const QString upperBase = m_base.toUpper();
    // Conditions go before the base's own ORDER BY; a condition's ORDER BY replaces it.
    if (int at = wordIndex(upperBase, QStringLiteral("ORDER BY"), true); at >= 0) {
        head = m_base.left(at);
        tail = m_base.mid(at);
        while (head.endsWith(QLatin1Char(' ')))
            head.chop(1);
    }
    if (!order.isEmpty()) tail = order;

    QStringList parts;
    const QString company = Empresa.trimmed();
    if (!company.isEmpty() && company != QLatin1String("0")) {
        const int code = StrToInt(company); // a company code is a number, never text for the statement
        bool scoped = true;
        if (m_dataSet && m_dataSet->FieldCount() > 0)
            scoped = m_dataSet->FindField(QStringLiteral("COD_EMPR"));
        if (scoped) {
            QString table;
            if (auto* x = qobject_cast<XClientDataSet*>(m_dataSet.data())) table = x->XMainTable;
            QString alias = QbeTableAlias(head, table);
            parts << QStringLiteral("%1COD_EMPR = %2")
                         .arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'))
                         .arg(code);
        }
    }
    if (!cond.isEmpty()) parts << cond;
    if (parts.isEmpty()) return tail.isEmpty() ? head : head + QLatin1Char(' ') + tail;

    const bool ownWhere = Tag != 0 || wordIndex(head.toUpper(), QStringLiteral("WHERE"), false) >= 0;
    QString text = head + (ownWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                   parts.join(QStringLiteral(" AND "));
    if (!tail.isEmpty()) text += QLatin1Char(' ') + tail;
    return text;
}
