#pragma once
// TIniFile over the suite's settings files. Every call reads the file afresh and every write goes to disk at
// once, as the Windows profile routines behind the component library's class do; the file's other lines and
// its comments are kept. Paths of the suite ("c:\Mirelo\...") map into MIRELO_HOME.
#include "RtExport.h"
#include "StringList.h"
#include "SysUtils.h"

#include <QString>

RT_DECLARE_EXCEPTION(EIniFileException, Exception)

class TIniDocument;

class RT_EXPORT TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    virtual ~TIniFile();

    // The name as given, and the file it stands for on this machine.
    const QString& FileName() const { return m_fileName; }
    const QString& Path() const { return m_path; }

    // A value in single or double quotes is read without them; a missing file, section or key gives def.
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // Decimal, "$" or "0x" hexadecimal; anything else gives def.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    double ReadFloat(const QString& section, const QString& ident, double def) const;

    // Raise EIniFileException when the file cannot be written (its folder is not created) or when the name or
    // value would break the file's lines.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteFloat(const QString& section, const QString& ident, double value);

    // The lists are cleared first; names and values in file order.
    void ReadSection(const QString& section, TStringList& idents) const;
    void ReadSections(TStringList& sections) const;
    void ReadSectionValues(const QString& section, TStringList& values) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Writes are already on disk; kept for the code that calls it.
    void UpdateFile() {}

private:
    TIniDocument load() const;
    void save(const TIniDocument& doc) const;

    QString m_fileName;
    QString m_path;
};
