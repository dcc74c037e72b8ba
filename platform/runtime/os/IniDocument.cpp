#include "IniDocument.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool headerName(const QString& line, QString& name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isComment(const QString& line) {
    return line.trimmed().startsWith(QLatin1Char(';'));
}

bool entry(const QString& line, QString& key, QString& value) {
    if (isComment(line)) return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TIniDocument::Load(const QString& path, QString* error) {
    m_lines.clear();
    m_encoding = TTextEncoding::Utf8;
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    const QString text = DecodeSuiteText(bytes, &m_encoding);
    m_eol = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                      : QStringLiteral("\n");
    QString norm = text;
    norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = norm.split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
    return true;
}

bool TIniDocument::Save(const QString& path, QString* error) const {
    QString text;
    for (const QString& l : m_lines)
        text += l + m_eol;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    f.write(EncodeSuiteText(text, m_encoding));
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

int TIniDocument::sectionHeader(const QString& section) const {
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (headerName(m_lines[i], name) && sameName(name, section)) return i;
    return -1;
}

int TIniDocument::sectionEnd(int header) const {
    QString name;
    int i = header + 1;
    while (i < m_lines.size() && !headerName(m_lines[i], name))
        ++i;
    return i;
}

int TIniDocument::keyLine(int header, const QString& key) const {
    QString k, v;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (entry(m_lines[i], k, v) && sameName(k, key)) return i;
    return -1;
}

QStringList TIniDocument::Sections() const {
    QStringList out;
    QString name;
    for (const QString& l : m_lines)
        if (headerName(l, name) && !out.contains(name, Qt::CaseInsensitive)) out << name;
    return out;
}

bool TIniDocument::HasSection(const QString& section) const {
    return sectionHeader(section) >= 0;
}

QList<QPair<QString, QString>> TIniDocument::Entries(const QString& section) const {
    QList<QPair<QString, QString>> out;
    const int h = sectionHeader(section);
    if (h < 0) return out;
    QString k, v;
    QStringList seen;
    const int end = sectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        if (!entry(m_lines[i], k, v) || seen.contains(k, Qt::CaseInsensitive)) continue;
        seen << k;
        out.append({k, v});
    }
    return out;
}

QStringList TIniDocument::Keys(const QString& section) const {
    QStringList out;
    for (const auto& e : Entries(section))
        out << e.first;
    return out;
}

bool TIniDocument::Get(const QString& section, const QString& key, QString& rawValue) const {
    const int h = sectionHeader(section);
    if (h < 0) return false;
    const int line = keyLine(h, key);
    if (line < 0) return false;
    QString k;
    entry(m_lines[line], k, rawValue);
    return true;
}

void TIniDocument::AddSection(const QString& section) {
    if (sectionHeader(section) >= 0) return;
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty()) m_lines << QString();
    m_lines << QLatin1Char('[') + section + QLatin1Char(']');
}

void TIniDocument::Set(const QString& section, const QString& key, const QString& rawValue) {
    int h = sectionHeader(section);
    if (h < 0) {
        AddSection(section);
        m_lines << key + QLatin1Char('=') + rawValue;
        return;
    }
    const int line = keyLine(h, key);
    if (line >= 0) {
        // The key keeps the spelling it has in the file.
        QString k, v;
        entry(m_lines[line], k, v);
        m_lines[line] = k + QLatin1Char('=') + rawValue;
        return;
    }
    // A new key goes after the section's last non-blank line, before the blank lines that separate sections.
    int at = sectionEnd(h);
    while (at > h + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, key + QLatin1Char('=') + rawValue);
}

bool TIniDocument::RemoveKey(const QString& section, const QString& key) {
    const int h = sectionHeader(section);
    if (h < 0) return false;
    const int line = keyLine(h, key);
    if (line < 0) return false;
    m_lines.removeAt(line);
    return true;
}

bool TIniDocument::RemoveSection(const QString& section) {
    bool any = false;
    for (int h = sectionHeader(section); h >= 0; h = sectionHeader(section)) {
        const int end = sectionEnd(h);
        m_lines.erase(m_lines.begin() + h, m_lines.begin() + end);
        any = true;
    }
    return any;
}

int TIniDocument::RemoveSectionTree(const QString& prefix, QChar separator) {
    int removed = 0;
    for (const QString& s : Sections()) {
        if (sameName(s, prefix) || s.startsWith(prefix + separator, Qt::CaseInsensitive)) {
            RemoveSection(s);
            ++removed;
        }
    }
    return removed;
}
