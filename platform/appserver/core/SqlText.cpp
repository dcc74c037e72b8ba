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
};

std::vector<TToken> tokenize(const QString& s) {
    std::vector<TToken> out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        QChar c = s[i];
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
            out.push_back({QStringLiteral("'"), false});
        } else if (c == QLatin1Char('"')) {
            int end = s.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0) end = n;
            out.push_back({s.mid(i + 1, end - i - 1), true});
            i = end + 1;
        } else if (isWordChar(c)) {
            int b = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            out.push_back({s.mid(b, i - b), true});
        } else {
            out.push_back({QString(c), false});
            ++i;
        }
    }
    return out;
}

// A possibly qualified name starting at token k ("schema.table" keeps the last part).
QString nameAt(const std::vector<TToken>& t, size_t k) {
    if (k >= t.size() || !t[k].Word) return {};
    QString name = t[k].Text;
    while (k + 2 < t.size() && t[k + 1].Text == QLatin1String(".") && t[k + 2].Word) {
        name = t[k + 2].Text;
        k += 2;
    }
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
        info.Table = nameAt(t, j);
    } else if (w == QLatin1String("UPDATE")) {
        info.Kind = TStmtKind::Update;
        info.Table = nameAt(t, k + 1);
    } else if (w == QLatin1String("DELETE")) {
        info.Kind = TStmtKind::Delete;
        size_t j = k + 1;
        if (j < t.size() && t[j].Text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) ++j;
        info.Table = nameAt(t, j);
    } else {
        info.Kind = TStmtKind::Other;
    }
    return info;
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
