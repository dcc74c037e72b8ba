#pragma once
// TStringList with the component library's semantics: comma and delimited texts with their quoting rules,
// name=value entries, an object per item, sorting with a duplicates policy, and index errors raised as
// EStringListError. QtCore only, so the application server can use it as well.
#include "RtExport.h"
#include "SysUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The line break of Text and SaveToFile. The suite's files and the texts it stores for its Windows modules
// end lines with CR LF.
inline const QString sLineBreak = QStringLiteral("\r\n");

class RT_EXPORT TStringList {
public:
    TStringList() = default;
    TStringList(std::initializer_list<QString> items);
    virtual ~TStringList();
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Strings[i]; EStringListError "Índice de lista fuera de rango (i)" outside 0..Count-1.
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString& s); // not allowed on a sorted list
    qintptr Objects(int index) const;
    void SetObjects(int index, qintptr object);

    // Add on a sorted list goes to its sorted place and follows Duplicates; the index it returns is where the
    // item is (for dupIgnore, the index of the one already there).
    int Add(const QString& s);
    int AddObject(const QString& s, qintptr object);
    void AddStrings(const TStringList& other);
    void AddStrings(const QStringList& other);
    void Append(const QString& s) { Add(s); }
    void Insert(int index, const QString& s); // EStringListError on a sorted list
    void InsertObject(int index, const QString& s, qintptr object);
    void Delete(int index);
    void Clear();
    void Exchange(int a, int b);
    void Move(int from, int to);
    void Assign(const TStringList& other);
    void BeginUpdate() {}
    void EndUpdate() {}

    // IndexOf compares as CaseSensitive says (without regard to case by default); -1 when absent.
    int IndexOf(const QString& s) const;
    int IndexOfName(const QString& name) const;
    int IndexOfObject(qintptr object) const;
    // Binary search of a sorted list: true when found (index of the first match), otherwise the index where s
    // would be inserted.
    bool Find(const QString& s, int& index) const;
    void Sort();
    void CustomSort(int (*compare)(const TStringList& list, int a, int b));

    // Name=value entries (NameValueSeparator '='). Names(i) is "" for an item without the separator; setting
    // a value to "" removes the entry.
    QString Names(int index) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);
    QChar NameValueSeparator = QLatin1Char('=');

    // Comma text: always ',' and '"', blanks separate unquoted items; items holding a blank, a control
    // character, a comma or a quote are quoted with embedded quotes doubled.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    // Delimited text with Delimiter, QuoteChar and StrictDelimiter (with it, only the delimiter separates).
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);
    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    bool StrictDelimiter = false;

    // Every item followed by LineBreak; setting splits at CR LF, LF or CR (a final break adds no empty item).
    QString Text() const;
    void SetText(const QString& text);
    // Not sLineBreak itself: a list built during static initialisation must not depend on its order.
    QString LineBreak = QStringLiteral("\r\n");

    // UTF-8 files (code page 1252 files are read too); EFOpenError / EFCreateError on failure. Paths of the
    // suite ("c:\Mirelo\...") are mapped once the OS layer is loaded.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool cs);

    QStringList ToQStringList() const;

protected:
    int CompareStrings(const QString& a, const QString& b) const;

private:
    struct Item {
        QString s;
        qintptr object = 0;
    };
    void checkIndex(int index) const;
    void checkUnsorted() const;
    void insertItem(int index, const QString& s, qintptr object);
    QString delimitedText(QChar delimiter, QChar quote, bool strict) const;
    void setDelimitedText(const QString& text, QChar delimiter, QChar quote, bool strict);

    std::vector<Item> m_items;
    bool m_sorted = false;
    bool m_caseSensitive = false;
};

using TStrings = TStringList;

// The OS layer maps the suite's fixed folders; core code that opens files asks it through this hook.
using TPathMapper = QString (*)(const QString& path);
RT_EXPORT void SetSuitePathMapper(TPathMapper mapper);
RT_EXPORT QString MapPathForFile(const QString& path);
