#include "SqlText.h"

#include "StringList.h"

#include "SqlDialect.h"

#include <vector>

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Splits the text into words and single punctuation characters, dropping blanks, comments and quoted text
// (a quoted string becomes the token "'", a quoted identifier its unquoted text).
struct TToken {
    QString Text;
    bool Word = false;
    int Begin = 0, End = 0; // where in the text
};

std::vector<TToken> tokenize(const QString& s) {
    std::vector<TToken> out;
    const int n = s.size();
    int i = 0;
    auto push = [&](QString text, bool word, int begin) { out.push_back({std::move(text), word, begin, i}); };
    while (i < n) {
        QChar c = s[i];
        const int b = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\''))
                        i += 2;
                    else
                        break;
                } else {
                    ++i;
                }
            }
            ++i;
            if (i > n) i = n;
            push(QStringLiteral("'"), false, b);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // Quoted identifiers; SQLite also reads `name` and [name].
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int end = s.indexOf(close, i + 1);
            if (end < 0) end = n;
            i = qMin(n, end + 1);
            push(s.mid(b + 1, end - b - 1), true, b);
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            push(s.mid(b, i - b), true, b);
        } else {
            ++i;
            push(QString(c), false, b);
        }
    }
    return out;
}

// A possibly qualified name starting at token k ("schema.table" keeps the last part); begin and end receive
// where the whole name is in the text.
QString nameAt(const std::vector<TToken>& t, size_t k, int* begin = nullptr, int* end = nullptr) {
    if (k >= t.size() || !t[k].Word) return {};
    QString name = t[k].Text;
    if (begin) *begin = t[k].Begin;
    while (k + 2 < t.size() && t[k + 1].Text == QLatin1String(".") && t[k + 2].Word) {
        name = t[k + 2].Text;
        k += 2;
    }
    if (end) *end = t[k].End;
    return name;
}

} // namespace

TTranslatedSql TranslateMarkers(const QString& s, const TSqlDialect& dialect) {
    TTranslatedSql out;
    out.Text.reserve(s.size() + 16);
    const int n = s.size();
    int i = 0;
    while (i < n) {
        QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c)
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            out.Text += s.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            int j = s.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out.Text += s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            int j = s.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.Text += s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && s[i + 1] == QLatin1Char(':')) {
            out.Text += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n &&
                   (s[i + 1].isLetter() || s[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                ++j;
            out.ParamNames << s.mid(i + 1, j - i - 1);
            out.Text += dialect.Placeholder(out.ParamNames.size());
            i = j;
        } else {
            out.Text += c;
            ++i;
        }
    }
    return out;
}

TStmtInfo AnalyzeStatement(const QString& sql) {
    TStmtInfo info;
    auto t = tokenize(sql);
    // Statement count: ';' separates; empty pieces do not count.
    bool open = false;
    for (const auto& tok : t) {
        if (!tok.Word && tok.Text == QLatin1String(";")) {
            open = false;
        } else if (!open) {
            open = true;
            ++info.Statements;
        }
    }
    size_t k = 0;
    while (k < t.size() && (t[k].Text == QLatin1String("(") || t[k].Text == QLatin1String(";")))
        ++k;
    if (k >= t.size()) return info;
    info.FirstWord = t[k].Text.toUpper();
    const QString& w = info.FirstWord;
    if (w == QLatin1String("SELECT") || w == QLatin1String("WITH")) {
        info.Kind = TStmtKind::Select;
        int depth = 0;
        for (size_t j = k; j < t.size(); ++j) {
            if (t[j].Text == QLatin1String("("))
                ++depth;
            else if (t[j].Text == QLatin1String(")"))
                --depth;
            else if (depth == 0 && t[j].Word &&
                     t[j].Text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
                info.Table = nameAt(t, j + 1);
                for (size_t m = j + 1; m < t.size(); ++m) {
                    if (t[m].Text == QLatin1String("("))
                        ++depth;
                    else if (t[m].Text == QLatin1String(")"))
                        --depth;
                    else if (depth == 0 && t[m].Text == QLatin1String(","))
                        info.SingleTable = false;
                    else if (depth == 0 && t[m].Word) {
                        QString u = t[m].Text.toUpper();
                        if (u == QLatin1String("JOIN")) info.SingleTable = false;
                        if (u == QLatin1String("WHERE") || u == QLatin1String("ORDER") ||
                            u == QLatin1String("GROUP"))
                            break;
                    }
                }
                break;
            }
        }
    } else if (w == QLatin1String("INSERT")) {
        info.Kind = TStmtKind::Insert;
        size_t j = k + 1;
        if (j < t.size() && t[j].Text.compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0) ++j;
        info.Table = nameAt(t, j, &info.TableBegin, &info.TableEnd);
    } else if (w == QLatin1String("UPDATE")) {
        info.Kind = TStmtKind::Update;
        info.Table = nameAt(t, k + 1, &info.TableBegin, &info.TableEnd);
    } else if (w == QLatin1String("DELETE")) {
        info.Kind = TStmtKind::Delete;
        size_t j = k + 1;
        if (j < t.size() && t[j].Text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) ++j;
        info.Table = nameAt(t, j, &info.TableBegin, &info.TableEnd);
    } else {
        info.Kind = TStmtKind::Other;
    }
    return info;
}

namespace {

bool forbiddenFunction(const QString& name) {
    const QString n = name.toLower();
    static const char* const exact[] = {"set_config",     "current_setting", "fts3_tokenizer",
                                        "load_extension", "readfile",        "writefile"};
    for (const char* e : exact)
        if (n == QLatin1String(e)) return true;
    return n.startsWith(QLatin1String("pg_")) || n.startsWith(QLatin1String("lo_")) ||
           n.startsWith(QLatin1String("dblink")) || n.contains(QLatin1String("_to_xml"));
}

} // namespace

QString ClientTextRefusal(const QString& sql) {
    auto t = tokenize(sql);
    QString first;
    for (const auto& tok : t)
        if (tok.Word) {
            first = tok.Text.toUpper();
            break;
        }
    for (size_t i = 0; i < t.size(); ++i) {
        const TToken& tok = t[i];
        const bool next = i + 1 < t.size();
        if (tok.Word && tok.Text.contains(QLatin1Char('$')))
            return QStringLiteral("El carácter $ no está permitido fuera de los textos de la sentencia.");
        if (tok.Word && next && t[i + 1].Text == QLatin1String("(") && forbiddenFunction(tok.Text))
            return QStringLiteral("La función %1 no está permitida en las sentencias del cliente.")
                .arg(tok.Text);
        if (tok.Word && next && !t[i + 1].Word && t[i + 1].Text == QLatin1String("'") &&
            (tok.Text.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0 ||
             tok.Text.compare(QLatin1String("U"), Qt::CaseInsensitive) == 0))
            return QStringLiteral("Los textos con secuencias de escape no están permitidos.");
        if (tok.Word && next && t[i + 1].Text == QLatin1String("&") &&
            tok.Text.compare(QLatin1String("U"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Los nombres con escapes Unicode no están permitidos.");
        if (tok.Word && next && i + 2 < t.size() && t[i + 1].Text == QLatin1String(".") && t[i + 2].Word &&
            (tok.Text.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
             tok.Text.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0 ||
             tok.Text.compare(QLatin1String("pg_temp"), Qt::CaseInsensitive) == 0))
            return QStringLiteral("Los nombres de tabla no pueden llevar el esquema %1.").arg(tok.Text);
        if (tok.Word && (first == QLatin1String("SELECT") || first == QLatin1String("WITH")) &&
            tok.Text.compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Una consulta no puede crear tablas (SELECT ... INTO).");
    }
    return {};
}

QString NormalizeStatement(const QString& sql) {
    // Find the first word outside comments; only a DELETE without FROM is rewritten.
    auto t = tokenize(sql);
    if (t.size() < 2 || t[0].Text.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) != 0) return sql;
    if (t[1].Text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 || !t[1].Word) return sql;
    int at = sql.indexOf(QLatin1String("DELETE"), 0, Qt::CaseInsensitive);
    if (at < 0) return sql;
    QString out = sql;
    out.insert(at + 6, QStringLiteral(" FROM"));
    return out;
}

// Empty items are written quoted, so a company without a name still reads as one item.
QString ToCommaText(const QStringList& items) {
    QStringList parts;
    for (const auto& s : items) {
        bool quote = s.isEmpty();
        for (QChar c : s)
            if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 32)
                quote = true;
        if (quote) {
            QString q = s;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << s;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString& text) {
    TStringList l;
    l.SetCommaText(text);
    return l.ToQStringList();
}

bool OnlyBlankAfter(const QString& tail) {
    QString rest = tail.trimmed();
    while (!rest.isEmpty()) {
        if (rest.startsWith(QLatin1String("--"))) {
            int nl = rest.indexOf(QLatin1Char('\n'));
            rest = nl < 0 ? QString() : rest.mid(nl + 1).trimmed();
        } else if (rest.startsWith(QLatin1String("/*"))) {
            int e = rest.indexOf(QLatin1String("*/"));
            rest = e < 0 ? QString() : rest.mid(e + 2).trimmed();
        } else if (rest.startsWith(QLatin1Char(';'))) {
            rest = rest.mid(1).trimmed();
        } else {
            return false;
        }
    }
    return true;
}
