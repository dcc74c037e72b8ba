#include "IniFiles.h"

#include "IniDocument.h"
#include "Paths.h"

namespace {

QString unquote(const QString& v) {
    if (v.size() >= 2 && (v[0] == QLatin1Char('"') || v[0] == QLatin1Char('\'')) && v.back() == v[0])
        return v.mid(1, v.size() - 2);
    return v;
}

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName), m_path(MapSuitePath(fileName)) {}

TIniFile::~TIniFile() = default;

TIniDocument TIniFile::load() const {
    TIniDocument doc;
    // An unreadable file reads like a missing one, as the profile routines return the defaults.
    doc.Load(m_path);
    return doc;
}

void TIniFile::save(const TIniDocument& doc) const {
    QString error;
    if (!doc.Save(m_path, &error))
        throw EIniFileException(QStringLiteral("No se pudo escribir en %1 (%2)").arg(m_fileName, error));
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    QString raw;
    if (!load().Get(section, ident, raw)) return def;
    return unquote(raw);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    return StrToIntDef(ReadString(section, ident, QString()).trimmed(), def);
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double def) const {
    double v;
    return TryStrToFloat(ReadString(section, ident, QString()), v) ? v : def;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // A line break, a key with "=" or a section with "]" would turn one value into other lines of the file.
    const QString trimmedIdent = ident.trimmed();
    if (section.trimmed().isEmpty() || section.contains(QLatin1Char(']')) || hasLineBreak(section) ||
        trimmedIdent.isEmpty() || trimmedIdent.contains(QLatin1Char('=')) ||
        trimmedIdent.startsWith(QLatin1Char('[')) || trimmedIdent.startsWith(QLatin1Char(';')) ||
        hasLineBreak(ident) || hasLineBreak(value))
        throw EIniFileException(
            QStringLiteral("No se puede escribir [%1] %2 en %3: el nombre o el valor no es válido.")
                .arg(section, ident, m_fileName));
    TIniDocument doc;
    QString error;
    if (!doc.Load(m_path, &error))
        throw EIniFileException(QStringLiteral("No se pudo escribir en %1 (%2)").arg(m_fileName, error));
    doc.Set(section.trimmed(), trimmedIdent, value);
    save(doc);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

void TIniFile::ReadSection(const QString& section, TStringList& idents) const {
    idents.Clear();
    for (const QString& k : load().Keys(section))
        idents.Add(k);
}

void TIniFile::ReadSections(TStringList& sections) const {
    sections.Clear();
    for (const QString& s : load().Sections())
        sections.Add(s);
}

void TIniFile::ReadSectionValues(const QString& section, TStringList& values) const {
    values.Clear();
    for (const auto& e : load().Entries(section))
        values.Add(e.first + QLatin1Char('=') + unquote(e.second));
}

bool TIniFile::SectionExists(const QString& section) const {
    return load().HasSection(section);
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    QString raw;
    return load().Get(section, ident, raw);
}

void TIniFile::EraseSection(const QString& section) {
    TIniDocument doc = load();
    if (doc.RemoveSection(section)) save(doc);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    TIniDocument doc = load();
    if (doc.RemoveKey(section, ident)) save(doc);
}
