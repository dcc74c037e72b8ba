#include "Registry.h"

#include "IniDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// Key names become section names and value names entry names: the characters that INI lines give a meaning
// to, and blanks at either end (which the lines would lose), are written as %XX.
QString escapeName(const QString& s, bool valueName) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool edge = i == 0 || i == s.size() - 1;
        const bool special =
            c == QLatin1Char('%') || c == QLatin1Char(']') || c.unicode() < 0x20 ||
            (valueName &&
             (c == QLatin1Char('=') ||
              (i == 0 && (c == QLatin1Char('[') || c == QLatin1Char(';') || c == QLatin1Char('@'))))) ||
            (edge && c == QLatin1Char(' '));
        if (special)
            out += QStringLiteral("%%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('%') && i + 2 < s.size()) {
            bool ok = false;
            const int code = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

QString valueKey(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@") : escapeName(name, true);
}

QString quoteText(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

bool unquoteText(const QString& raw, QString& out) {
    if (raw.size() < 2 || raw[0] != QLatin1Char('"') || raw.back() != QLatin1Char('"')) return false;
    out.clear();
    for (qsizetype i = 1; i < raw.size() - 1; ++i) {
        QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 >= raw.size() - 1) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('x') && i + 2 < raw.size()) {
            out += QChar(raw.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += e;
    }
    return true;
}

bool encodeValue(TRegDataType type, const QString& text, QString& raw) {
    switch (type) {
    case rdString:
        raw = QStringLiteral("sz:") + quoteText(text);
        return true;
    case rdExpandString:
        raw = QStringLiteral("expand:") + quoteText(text);
        return true;
    case rdInteger:
        raw = QStringLiteral("dword:") + text;
        return true;
    default:
        return false;
    }
}

bool decodeValue(const QString& raw, TRegDataType& type, QString& text) {
    if (raw.startsWith(QLatin1String("sz:"))) {
        type = rdString;
        return unquoteText(raw.mid(3), text);
    }
    if (raw.startsWith(QLatin1String("expand:"))) {
        type = rdExpandString;
        return unquoteText(raw.mid(7), text);
    }
    if (raw.startsWith(QLatin1String("dword:"))) {
        type = rdInteger;
        text = raw.mid(6);
        return true;
    }
    type = rdUnknown;
    return false;
}

TIniDocument loadStore() {
    TIniDocument doc;
    doc.Load(TRegistry::StorageFile());
    return doc;
}

// Read-modify-write under a lock file, so that the host and a module in another process do not lose each
// other's writes.
template <class F> bool updateStore(F&& change) {
    const QString file = TRegistry::StorageFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(5000)) return false;
    TIniDocument doc;
    if (!doc.Load(file)) return false;
    if (!change(doc)) return true; // nothing to write
    return doc.Save(file);
}

QString joinKey(const QString& base, const QString& rel) {
    QStringList parts;
    if (!base.isEmpty()) parts << base;
    for (const QString& seg : rel.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << seg;
    return parts.join(QLatin1Char('\\'));
}

QString sectionFor(const QString& root, const QString& path) {
    QString out = root;
    for (const QString& seg : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        out += QLatin1Char('\\') + escapeName(seg, false);
    return out;
}

} // namespace

TRegistry::TRegistry(unsigned access) : Access(access) {}

TRegistry::~TRegistry() = default;

QString TRegistry::StorageFile() {
    const QString overridden = qEnvironmentVariable("MIRELO_REGISTRY");
    if (!overridden.isEmpty()) return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/Mirelo/registry.ini");
}

QString TRegistry::rootName() const {
    switch (RootKey) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    default:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
}

QString TRegistry::resolve(const QString& key) const {
    const bool absolute = key.startsWith(QLatin1Char('\\')) || !m_open;
    return joinKey(absolute ? QString() : m_currentPath, key);
}

bool TRegistry::KeyExists(const QString& key) const {
    const QString path = resolve(key);
    if (path.isEmpty()) return true; // the root itself
    const QString section = sectionFor(rootName(), path);
    const TIniDocument doc = loadStore();
    for (const QString& s : doc.Sections())
        if (s.compare(section, Qt::CaseInsensitive) == 0 ||
            s.startsWith(section + QLatin1Char('\\'), Qt::CaseInsensitive))
            return true;
    return false;
}

bool TRegistry::CreateKey(const QString& key) {
    // Every key on the way is created too, so that deleting a subkey later leaves its parents in place.
    const QStringList segments = resolve(key).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return updateStore([&](TIniDocument& doc) {
        bool changed = false;
        QString path;
        for (const QString& seg : segments) {
            path = joinKey(path, seg);
            const QString section = sectionFor(rootName(), path);
            if (doc.HasSection(section)) continue;
            doc.AddSection(section);
            changed = true;
        }
        return changed;
    });
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const QString path = resolve(key);
    if (!KeyExists(QLatin1Char('\\') + path)) {
        if (!canCreate || !CreateKey(QLatin1Char('\\') + path)) return false;
    }
    m_open = true;
    m_readOnly = (Access & KEY_WRITE & ~KEY_READ) == 0;
    m_currentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    const QString path = resolve(key);
    if (!KeyExists(QLatin1Char('\\') + path)) return false;
    m_open = true;
    m_readOnly = true;
    m_currentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    m_open = false;
    m_readOnly = false;
    m_currentPath.clear();
}

bool TRegistry::DeleteKey(const QString& key) {
    const QString path = resolve(key);
    if (path.isEmpty() || !KeyExists(QLatin1Char('\\') + path)) return false;
    const QString section = sectionFor(rootName(), path);
    const bool ok =
        updateStore([&](TIniDocument& doc) { return doc.RemoveSectionTree(section, QLatin1Char('\\')) > 0; });
    if (ok && m_open &&
        (m_currentPath.compare(path, Qt::CaseInsensitive) == 0 ||
         m_currentPath.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive)))
        CloseKey();
    return ok;
}

void TRegistry::GetKeyNames(TStringList& names) const {
    names.Clear();
    if (!m_open) return;
    const QString prefix = sectionFor(rootName(), m_currentPath) + QLatin1Char('\\');
    for (const QString& s : loadStore().Sections()) {
        if (!s.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString child = unescapeName(s.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0));
        if (!child.isEmpty() && names.IndexOf(child) < 0) names.Add(child);
    }
}

bool TRegistry::HasSubKeys() const {
    TStringList names;
    GetKeyNames(names);
    return names.Count() > 0;
}

bool TRegistry::readValue(const QString& name, TRegDataType& type, QString& text) const {
    if (!m_open) return false;
    QString raw;
    if (!loadStore().Get(sectionFor(rootName(), m_currentPath), valueKey(name), raw)) return false;
    return decodeValue(raw, type, text);
}

void TRegistry::writeValue(const QString& name, TRegDataType type, const QString& text) {
    QString raw;
    if (!m_open || m_readOnly || !encodeValue(type, text, raw))
        throw ERegistryException(QStringLiteral("No se pudo guardar el valor '%1'").arg(name));
    const QString section = sectionFor(rootName(), m_currentPath);
    const bool ok = updateStore([&](TIniDocument& doc) {
        doc.Set(section, valueKey(name), raw);
        return true;
    });
    if (!ok) throw ERegistryException(QStringLiteral("No se pudo guardar el valor '%1'").arg(name));
}

QString TRegistry::ReadString(const QString& name) const {
    TRegDataType type;
    QString text;
    if (!readValue(name, type, text)) return QString();
    if (type != rdString && type != rdExpandString)
        throw ERegistryException(QStringLiteral("El valor '%1' no es del tipo pedido").arg(name));
    return text;
}

int TRegistry::ReadInteger(const QString& name) const {
    TRegDataType type;
    QString text;
    if (!readValue(name, type, text))
        throw ERegistryException(QStringLiteral("No se pudo leer el valor '%1'").arg(name));
    bool ok = false;
    const int v = text.toInt(&ok);
    if (type != rdInteger || !ok)
        throw ERegistryException(QStringLiteral("El valor '%1' no es del tipo pedido").arg(name));
    return v;
}

bool TRegistry::ReadBool(const QString& name) const {
    return ReadInteger(name) != 0;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    writeValue(name, rdString, value);
}
void TRegistry::WriteExpandString(const QString& name, const QString& value) {
    writeValue(name, rdExpandString, value);
}
void TRegistry::WriteInteger(const QString& name, int value) {
    writeValue(name, rdInteger, QString::number(value));
}
void TRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::ValueExists(const QString& name) const {
    TRegDataType type;
    QString text;
    return readValue(name, type, text);
}

TRegDataType TRegistry::GetDataType(const QString& name) const {
    TRegDataType type = rdUnknown;
    QString text;
    return readValue(name, type, text) ? type : rdUnknown;
}

bool TRegistry::DeleteValue(const QString& name) {
    if (!m_open || m_readOnly || !ValueExists(name)) return false;
    const QString section = sectionFor(rootName(), m_currentPath);
    bool removed = false;
    const bool ok =
        updateStore([&](TIniDocument& doc) { return (removed = doc.RemoveKey(section, valueKey(name))); });
    return ok && removed;
}

void TRegistry::GetValueNames(TStringList& names) const {
    names.Clear();
    if (!m_open) return;
    for (const QString& k : loadStore().Keys(sectionFor(rootName(), m_currentPath)))
        names.Add(k == QLatin1String("@") ? QString() : unescapeName(k));
}
