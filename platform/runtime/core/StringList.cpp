#include "StringList.h"

#include "StrUtils.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <atomic>

namespace {

std::atomic<TPathMapper> g_pathMapper{nullptr};

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

} // namespace

void SetSuitePathMapper(TPathMapper mapper) {
    g_pathMapper = mapper;
}

QString MapPathForFile(const QString& path) {
    TPathMapper m = g_pathMapper;
    return m ? m(path) : path;
}

TStringList::TStringList(std::initializer_list<QString> items) {
    for (const QString& s : items)
        Add(s);
}

TStringList::~TStringList() = default;

void TStringList::checkIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
}

void TStringList::checkUnsorted() const {
    if (m_sorted) throw EStringListError(QStringLiteral("Operación no permitida en una lista ordenada"));
}

const QString& TStringList::Strings(int index) const {
    checkIndex(index);
    return m_items[static_cast<size_t>(index)].s;
}

void TStringList::SetStrings(int index, const QString& s) {
    checkUnsorted();
    checkIndex(index);
    m_items[static_cast<size_t>(index)].s = s;
}

qintptr TStringList::Objects(int index) const {
    checkIndex(index);
    return m_items[static_cast<size_t>(index)].object;
}

void TStringList::SetObjects(int index, qintptr object) {
    checkIndex(index);
    m_items[static_cast<size_t>(index)].object = object;
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
    int r = m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
    if (r != 0) return r;
    // The collation may call different texts equal (ignorable characters); the list needs a total order.
    return a.compare(b, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TStringList::insertItem(int index, const QString& s, qintptr object) {
    m_items.insert(m_items.begin() + index, Item{s, object});
}

int TStringList::Add(const QString& s) {
    return AddObject(s, 0);
}

int TStringList::AddObject(const QString& s, qintptr object) {
    int index = Count();
    if (m_sorted) {
        if (Find(s, index)) {
            if (Duplicates == dupIgnore) return index;
            if (Duplicates == dupError)
                throw EStringListError(QStringLiteral("La lista no admite duplicados"));
        }
    }
    insertItem(index, s, object);
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    const TStringList copy = other; // other may be this list
    for (const Item& it : copy.m_items)
        AddObject(it.s, it.object);
}

void TStringList::AddStrings(const QStringList& other) {
    for (const QString& s : other)
        Add(s);
}

void TStringList::Insert(int index, const QString& s) {
    InsertObject(index, s, 0);
}

void TStringList::InsertObject(int index, const QString& s, qintptr object) {
    checkUnsorted();
    if (index < 0 || index > Count())
        throw EStringListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    insertItem(index, s, object);
}

void TStringList::Delete(int index) {
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

void TStringList::Clear() {
    m_items.clear();
}

void TStringList::Exchange(int a, int b) {
    checkIndex(a);
    checkIndex(b);
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

void TStringList::Move(int from, int to) {
    if (from == to) return;
    checkIndex(from);
    checkIndex(to);
    Item it = m_items[static_cast<size_t>(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, it);
}

void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    m_items = other.m_items;
    NameValueSeparator = other.NameValueSeparator;
    Delimiter = other.Delimiter;
    QuoteChar = other.QuoteChar;
    StrictDelimiter = other.StrictDelimiter;
    if (m_sorted) Sort();
}

int TStringList::IndexOf(const QString& s) const {
    if (m_sorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].s.compare(s, cs) == 0) return i;
    return -1;
}

int TStringList::IndexOfName(const QString& name) const {
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_items[static_cast<size_t>(i)].s;
        qsizetype eq = s.indexOf(NameValueSeparator);
        if (eq >= 0 && QStringView(s).left(eq).compare(name, cs) == 0) return i;
    }
    return -1;
}

int TStringList::IndexOfObject(qintptr object) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].object == object) return i;
    return -1;
}

bool TStringList::Find(const QString& s, int& index) const {
    int lo = 0, hi = Count();
    bool found = false;
    // Lower bound: with duplicates accepted this lands on the first of the equal items.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(m_items[static_cast<size_t>(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            if (c == 0) found = true;
            hi = mid;
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
}

void TStringList::CustomSort(int (*compare)(const TStringList& list, int a, int b)) {
    if (!compare || Count() < 2) return;
    // The comparison addresses items by index, so sort a permutation and apply it afterwards.
    std::vector<int> order(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    for (int i : order)
        sorted.push_back(m_items[static_cast<size_t>(i)]);
    m_items = std::move(sorted);
}

void TStringList::SetSorted(bool sorted) {
    if (sorted && !m_sorted) {
        m_sorted = true;
        Sort();
    }
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool cs) {
    if (cs == m_caseSensitive) return;
    m_caseSensitive = cs;
    if (m_sorted) Sort();
}

QString TStringList::Names(int index) const {
    const QString& s = Strings(index);
    qsizetype eq = s.indexOf(NameValueSeparator);
    return eq < 0 ? QString() : s.left(eq);
}

QString TStringList::Values(const QString& name) const {
    int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& name, const QString& value) {
    int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const QString entry = name + NameValueSeparator + value;
    if (i < 0) {
        Add(entry);
    } else if (m_sorted) {
        qintptr obj = Objects(i);
        Delete(i);
        AddObject(entry, obj);
    } else {
        m_items[static_cast<size_t>(i)].s = entry;
    }
}

QString TStringList::ValueFromIndex(int index) const {
    const QString& s = Strings(index);
    qsizetype eq = s.indexOf(NameValueSeparator);
    return eq < 0 ? QString() : s.mid(eq + 1);
}

void TStringList::SetValueFromIndex(int index, const QString& value) {
    checkIndex(index);
    if (value.isEmpty()) {
        Delete(index);
        return;
    }
    QString name = Names(index);
    m_items[static_cast<size_t>(index)].s = name + NameValueSeparator + value;
}

QString TStringList::delimitedText(QChar delimiter, QChar quote, bool strict) const {
    // A lone empty item must survive the round trip: "" would read back as an empty list.
    if (Count() == 1 && m_items[0].s.isEmpty()) return QString(2, quote);
    QString out;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_items[static_cast<size_t>(i)].s;
        bool needsQuotes = false;
        for (QChar c : s) {
            if (c == quote || c == delimiter || c.unicode() == 0 || (!strict && c.unicode() <= ' ')) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0) out += delimiter;
        out += needsQuotes ? AnsiQuotedStr(s, quote) : s;
    }
    return out;
}

void TStringList::setDelimitedText(const QString& text, QChar delimiter, QChar quote, bool strict) {
    Clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (i < n && isBlank(text[i]))
                ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == quote) {
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            qsizetype start = i;
            while (i < n && text[i] != delimiter &&
                   (strict || !(text[i].unicode() <= ' ' && text[i].unicode() >= 1)))
                ++i;
            item = text.mid(start, i - start);
        }
        Add(item);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end stands for one more, empty, item.
            if (i >= n) Add(QString());
            skipBlanks();
        }
    }
}

QString TStringList::CommaText() const {
    return delimitedText(QLatin1Char(','), QLatin1Char('"'), false);
}
void TStringList::SetCommaText(const QString& text) {
    setDelimitedText(text, QLatin1Char(','), QLatin1Char('"'), false);
}
QString TStringList::DelimitedText() const {
    return delimitedText(Delimiter, QuoteChar, StrictDelimiter);
}
void TStringList::SetDelimitedText(const QString& text) {
    setDelimitedText(text, Delimiter, QuoteChar, StrictDelimiter);
}

QString TStringList::Text() const {
    QString out;
    for (const Item& it : m_items)
        out += it.s + LineBreak;
    return out;
}

void TStringList::SetText(const QString& text) {
    Clear();
    const qsizetype n = text.size();
    qsizetype start = 0, i = 0;
    while (i < n) {
        QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            Add(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    if (start < n) Add(text.mid(start));
}

void TStringList::LoadFromFile(const QString& fileName) {
    const QString path = MapPathForFile(fileName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(fileName, f.errorString()));
    SetText(DecodeSuiteText(f.readAll()));
}

void TStringList::SaveToFile(const QString& fileName) const {
    const QString path = MapPathForFile(fileName);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("No se puede crear el archivo \"%1\". %2").arg(fileName, f.errorString()));
    f.write(Text().toUtf8());
    if (!f.commit())
        throw EFCreateError(
            QStringLiteral("No se puede crear el archivo \"%1\". %2").arg(fileName, f.errorString()));
}

QStringList TStringList::ToQStringList() const {
    QStringList out;
    out.reserve(Count());
    for (const Item& it : m_items)
        out << it.s;
    return out;
}
