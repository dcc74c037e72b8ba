#pragma once
// TRegistry for the current user's keys, kept in an INI file of our own under the user's configuration folder
// (QStandardPaths::ConfigLocation + "/Mirelo/registry.ini", or the file named by MIRELO_REGISTRY). Each key
// is a section named by its full path; each value is an entry carrying its type. Every write is on disk
// before the call returns.
#include "RtExport.h"
#include "StringList.h"
#include "SysUtils.h"

#include <QString>

using HKEY = quintptr;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights, kept for the code that passes them; only read-only versus writable matters here.
constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_WRITE = 0x20006;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class RT_EXPORT TRegistry {
public:
    explicit TRegistry(unsigned access = KEY_ALL_ACCESS);
    virtual ~TRegistry();

    // The file the keys live in.
    static QString StorageFile();

    HKEY RootKey = HKEY_CURRENT_USER;
    unsigned Access;

    // A key starting with '\' is relative to the root, any other to the open key (or the root when none is
    // open). Without canCreate a missing key is not opened and false is returned.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool CreateKey(const QString& key);
    bool DeleteKey(const QString& key); // with every key below it
    bool KeyExists(const QString& key) const;
    bool HasSubKeys() const;
    void GetKeyNames(TStringList& names) const;
    // Path of the open key below the root, without a leading '\'; "" when none is open.
    const QString& CurrentPath() const { return m_currentPath; }
    bool HasCurrentKey() const { return m_open; }

    // Values of the open key. A missing string value reads as ""; a missing integer value, a value of another
    // type, or no open key raise ERegistryException, as do writes that cannot be stored or go to a key opened
    // read-only.
    QString ReadString(const QString& name) const;
    int ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    bool ValueExists(const QString& name) const;
    TRegDataType GetDataType(const QString& name) const;
    bool DeleteValue(const QString& name);
    void GetValueNames(TStringList& names) const;

private:
    QString rootName() const;
    QString resolve(const QString& key) const; // full section name of key, "" when invalid
    bool readValue(const QString& name, TRegDataType& type, QString& text) const;
    void writeValue(const QString& name, TRegDataType type, const QString& text);

    bool m_open = false;
    bool m_readOnly = false;
    QString m_currentPath;
};
