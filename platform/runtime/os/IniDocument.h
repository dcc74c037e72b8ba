#pragma once
// The text of an INI file as lines, edited in place so that comments, blank lines, unknown lines and the
// order of everything else survive a write. Section and key names compare without regard to case; the first
// of duplicate sections or keys is the one that counts, as the Windows profile routines read them.
#include "RtExport.h"
#include "StrUtils.h"

#include <QPair>
#include <QString>
#include <QStringList>

class RT_EXPORT TIniDocument {
public:
    // A missing file loads as empty; false (with the reason) only when an existing file cannot be read.
    bool Load(const QString& path, QString* error = nullptr);
    // Replaces the file atomically and flushes it to disk; the folder must exist.
    bool Save(const QString& path, QString* error = nullptr) const;

    QStringList Sections() const;
    bool HasSection(const QString& section) const;
    QStringList Keys(const QString& section) const;
    QList<QPair<QString, QString>> Entries(const QString& section) const; // raw values, file order
    bool Get(const QString& section, const QString& key, QString& rawValue) const;

    void Set(const QString& section, const QString& key, const QString& rawValue);
    void AddSection(const QString& section);
    bool RemoveKey(const QString& section, const QString& key);
    bool RemoveSection(const QString& section);
    // Removes every section whose name is prefix or starts with prefix + separator.
    int RemoveSectionTree(const QString& prefix, QChar separator);

private:
    // Index of the header line of the first section of that name, or -1.
    int sectionHeader(const QString& section) const;
    // One past the last line that belongs to the section whose header is at index header.
    int sectionEnd(int header) const;
    int keyLine(int header, const QString& key) const;

    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    TTextEncoding m_encoding = TTextEncoding::Utf8;
};
