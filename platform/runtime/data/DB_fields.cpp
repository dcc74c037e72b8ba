// The field family: conversions between a field's stored value and the accessors, with the component
// library's errors.
#include "DB.h"
#include "DBRows.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Returns the display name as it stands; the message templates that use it supply the quotation
// marks themselves.
QString quoteName(const TField* f) {
    return f->DisplayName();
}

// Accepts decimal text with blanks around it, so " 42 " gives 42. Empty text, trailing letters or
// a number beyond 64 bits return false, and the caller must then ignore out.
bool parseInt64(const QString& text, qint64& out) {
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// Does not return: both paths throw. Code that follows a call, such as the use of f in
// FieldByName, relies on that. A named component is put in front of the message, as in "Orders:
// Field 'Id' not found"; an unnamed or null one leaves the message bare.
void DatabaseError(const QString& message, const QObject* component) {
    if (component && !component->objectName().isEmpty())
        throw EDatabaseError(component->objectName() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

// ---------------------------------------------------------------------------------------------------------------
// TField

TField::TField(QObject* owner) : TComponent(owner) {}

// A field deleted on its own has to leave its dataset's list, or the list would keep a dangling
// pointer. TFields::Clear nulls m_dataSet before it deletes, so this block is skipped there.
TField::~TField() {
    if (m_dataSet) {
        m_dataSet->m_fields->m_list.removeOne(this);
        m_dataSet->DataEvent(deFieldListChange);
    }
}

void TField::SetDataSet(TDataSet* ds) {
    if (ds == m_dataSet) return;
    if (ds) ds->CheckInactive();
    if (m_dataSet) {
        m_dataSet->CheckInactive();
        m_dataSet->m_fields->m_list.removeOne(this);
    }
    m_dataSet = ds;
    m_direct = TDirectRead::None; // until the new dataset lays out its rows
    if (ds) {
        if (ds->FindField(m_fieldName) && !m_fieldName.isEmpty())
            DatabaseError(QStringLiteral("El nombre de campo '%1' está repetido").arg(m_fieldName), ds);
        ds->m_fields->m_list.append(this);
        ds->DataEvent(deFieldListChange);
    }
}

// Name, kind and size shape the row layout, so these setters go through CheckInactive first. A
// field with no dataset can be changed freely, which is why AddField and CreateField set these
// before they attach.
void TField::SetFieldName(const QString& name) {
    if (m_dataSet) m_dataSet->CheckInactive();
    m_fieldName = name;
}

void TField::SetFieldKind(TFieldKind k) {
    if (m_dataSet) m_dataSet->CheckInactive();
    m_kind = k;
}

void TField::SetSize(int size) {
    if (m_dataSet) m_dataSet->CheckInactive();
    m_size = size;
}

// The position is looked up in the dataset's list rather than stored, so it cannot go stale after
// a move. A detached field answers -1.
int TField::Index() const {
    return m_dataSet ? m_dataSet->m_fields->IndexOf(this) : -1;
}

// Moves the field within the list. A negative or too large index means the last place: with 4
// fields, both -1 and 9 become 3. Unlike the name and size setters this has no closed-dataset
// check, and it reports a layout change rather than a field list change.
void TField::SetIndex(int index) {
    if (!m_dataSet) return;
    auto& list = m_dataSet->m_fields->m_list;
    int cur = static_cast<int>(list.indexOf(this));
    if (index < 0 || index >= list.size()) index = static_cast<int>(list.size()) - 1;
    if (cur < 0 || cur == index) return;
    list.move(cur, index);
    m_dataSet->DataEvent(deLayoutChange);
}

// A width of zero or more set on the field wins; a negative m_displayWidth means unset and falls
// back to a default for the data type. Text uses its declared size, or 20 when the size is 0.
int TField::DisplayWidth() const {
    if (m_displayWidth >= 0) return m_displayWidth;
    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return m_size > 0 ? m_size : 20;
    case ftSmallint:
        return 6;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return 11;
    case ftLargeint:
        return 15;
    case ftBoolean:
        return 5;
    case ftDate:
        return 10;
    case ftTime:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
        return 18;
    default:
        return 10;
    }
}

// Decided by the data type, not by the class: a TBytesField derives from TBlobField but carries
// ftBytes, so it answers false.
bool TField::IsBlob() const {
    switch (m_dataType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// Calculated and other non-data fields answer false here even though WriteRaw accepts them while
// the dataset is calculating. For a data field the dataset has the last word.
bool TField::CanModify() const {
    if (m_kind != fkData || m_readOnly || !m_dataSet) return false;
    return m_dataSet->CanModify();
}

// Silent while the dataset is closed or absent, so properties can be set up before opening without
// sending events.
void TField::notifyLayout() {
    if (m_dataSet && m_dataSet->Active()) m_dataSet->DataEvent(deLayoutChange);
}

void TField::FocusControl() {
    if (m_dataSet && m_dataSet->Active()) m_dataSet->DataEvent(deFocusControl, this);
}

void TField::AccessError(const char* typeName) const {
    DatabaseError(QStringLiteral("No se puede usar el campo '%1' como tipo %2")
                      .arg(quoteName(this), QLatin1String(typeName)));
}

void TField::RangeError(double value, double min, double max) const {
    throw EConvertError(
        QStringLiteral("%1 no es un valor válido para el campo '%2'. El rango permitido es de %3 a %4")
            .arg(QString::number(value, 'g', 15), quoteName(this), QString::number(min, 'g', 15),
                 QString::number(max, 'g', 15)));
}

Variant TField::ReadRaw() const {
    if (m_validating) return *m_validating;
    if (!m_dataSet)
        DatabaseError(
            QStringLiteral("El campo '%1' no pertenece a ningún conjunto de datos").arg(quoteName(this)));
    if (!m_dataSet->Active())
        DatabaseError(QStringLiteral("No se puede realizar esta operación con el conjunto de datos cerrado"),
                      m_dataSet);
    if (m_kind != fkData) return m_calcSlot >= 0 ? m_dataSet->CalcValue(m_calcSlot) : Null();
    quint32 row = m_dataSet->ActiveRowId();
    if (row == TRowStore::kNone || m_slot < 0) return Null();
    return m_dataSet->ReadFieldValue(this, row);
}

void TField::BindDirectRead(const TRowStore& store) {
    m_direct = TDirectRead::None;
    if (m_kind != fkData || m_slot < 0 || m_slot >= store.SlotCount()) return;
    const TSlotInfo& si = store.Slot(m_slot);
    // Exact classes only: a class derived from one of these may answer its reads differently.
    const std::type_info& t = typeid(*this);
    TDirectRead d = TDirectRead::None;
    if (t == typeid(TIntegerField) || t == typeid(TSmallintField) || t == typeid(TWordField) ||
        t == typeid(TAutoIncField) || t == typeid(TLargeintField)) {
        if (si.Kind == TSlotKind::I16 || si.Kind == TSlotKind::I32 || si.Kind == TSlotKind::I64)
            d = TDirectRead::Integer;
    } else if (t == typeid(TFloatField) || t == typeid(TCurrencyField) || t == typeid(TBCDField) ||
               t == typeid(TFMTBCDField)) {
        if (si.Kind == TSlotKind::F64) d = TDirectRead::Float;
    } else if (t == typeid(TDateTimeField) || t == typeid(TDateField) || t == typeid(TTimeField)) {
        if (si.Kind == TSlotKind::F64) d = TDirectRead::DateTime;
    } else if (t == typeid(TBooleanField)) {
        if (si.Kind == TSlotKind::Bool) d = TDirectRead::Boolean;
    } else if (t == typeid(TStringField)) {
        if (si.Kind == TSlotKind::InlineText) d = TDirectRead::Text;
    }
    if (d == TDirectRead::None) return;
    m_directKind = si.Kind;
    m_directOffset = si.Offset;
    m_nullByte = static_cast<uint16_t>(m_slot >> 3);
    m_nullMask = static_cast<uint8_t>(1u << (m_slot & 7));
    m_directWidth = si.Width;
    m_directOverflowBit = si.Kind == TSlotKind::InlineText ? store.OverflowBit(m_slot) : -1;
    m_direct = d;
}

// During validation the answer concerns the value being assigned, not the stored one. For a data
// field on an open dataset the null flag is tested in the store without building a Variant, and no
// active row counts as null. Other cases go through ReadRaw and so can raise its errors.
bool TField::IsNull() const {
    if (m_validating) return m_validating->IsNull() || m_validating->IsEmpty();
    if (m_dataSet && m_dataSet->Active() && m_kind == fkData && m_slot >= 0) {
        quint32 row = m_dataSet->ActiveRowId();
        return row == TRowStore::kNone || m_dataSet->Store().IsNull(row, m_slot);
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty();
}

void TField::WriteRaw(const Variant& value) {
    TDataSet* ds = m_dataSet;
    if (!ds)
        DatabaseError(
            QStringLiteral("El campo '%1' no pertenece a ningún conjunto de datos").arg(quoteName(this)));
    if (!ds->Active())
        DatabaseError(QStringLiteral("No se puede realizar esta operación con el conjunto de datos cerrado"),
                      ds);
    Variant v = value.IsEmpty() ? Null() : value;
    if (m_kind != fkData) {
        if (ds->State() != dsCalcFields && ds->State() != dsInternalCalc)
            DatabaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(quoteName(this)));
        ds->SetCalcValue(m_calcSlot, v);
        return;
    }
    if (ds->State() != dsEdit && ds->State() != dsInsert && ds->State() != dsSetKey)
        DatabaseError(QStringLiteral("El conjunto de datos no está en edición ni en inserción"), ds);
    if (m_readOnly) DatabaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(quoteName(this)));
    if (OnValidate) {
        // The handler reads the value being assigned; raising keeps the stored one.
        m_validating = &v;
        const TDirectRead direct = m_direct;
        m_direct = TDirectRead::None; // the reads answer from m_validating
        try {
            OnValidate(this);
        } catch (...) {
            m_validating = nullptr;
            m_direct = direct;
            throw;
        }
        m_validating = nullptr;
        m_direct = direct;
    }
    ds->WriteFieldValue(this, v);
    ds->m_modified = true;
    ds->DataEvent(deFieldChange, this);
}

// Non-data and detached fields keep no earlier value here, so they answer with the current one.
Variant TField::OldValue() const {
    if (!m_dataSet || m_kind != fkData) return GetAsVariant();
    return m_dataSet->OldFieldValue(this);
}

Variant TField::GetAsVariant() const {
    return ReadRaw();
}
void TField::SetAsVariant(const Variant& v) {
    WriteRaw(v);
}
// Works from the raw value without a type conversion of its own, so it suits classes that do not
// override it.
QString TField::GetAsString() const {
    return VarToStr(ReadRaw());
}
// Hands the text on as a Variant through SetAsVariant, leaving its interpretation to the class
// that implements that.
void TField::SetAsString(const QString& s) {
    SetAsVariant(Variant(s));
}
int TField::GetAsInteger() const {
    AccessError("Integer");
}
void TField::SetAsInteger(int) {
    AccessError("Integer");
}
qint64 TField::GetAsLargeInt() const {
    AccessError("LargeInt");
}
void TField::SetAsLargeInt(qint64) {
    AccessError("LargeInt");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloat(double) {
    AccessError("Float");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
    AccessError("DateTime");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}
// By default bytes are the UTF-8 form of the field's text, and SetAsBytes reverses it. The blob
// fields replace this pair with one that moves raw bytes.
QByteArray TField::GetAsBytes() const {
    return GetAsString().toUtf8();
}
void TField::SetAsBytes(const QByteArray& v) {
    SetAsString(QString::fromUtf8(v));
}

QString TField::FormatDisplay(const Variant& v, bool) const {
    return VarToStr(v);
}

// Text for showing, as opposed to Text(), which is for editing; the two differ in the flag passed
// on. An OnGetText handler takes over completely and is called for null values too, so it has to
// cope with them. Without a handler null shows as empty text.
QString TField::DisplayText() const {
    QString t;
    if (OnGetText) {
        OnGetText(const_cast<TField*>(this), t, true);
        return t;
    }
    return IsNull() ? QString() : FormatDisplay(GetAsVariant(), true);
}

QString TField::Text() const {
    QString t;
    if (OnGetText) {
        OnGetText(const_cast<TField*>(this), t, false);
        return t;
    }
    return IsNull() ? QString() : FormatDisplay(GetAsVariant(), false);
}

// With a handler attached nothing is stored here; the handler has to assign the value itself if it
// wants it kept.
void TField::SetText(const QString& s) {
    if (OnSetText)
        OnSetText(this, s);
    else
        SetAsString(s);
}

// ---------------------------------------------------------------------------------------------------------------
// Text fields

TStringField::TStringField(QObject* owner) : TField(owner) {
    // The length of 20 is a starting value that AddField and CreateField replace for string types,
    // even with 0.
    m_dataType = ftString;
    m_size = 20;
}

Variant TStringField::GetAsVariant() const {
    if (IsNull()) return Null();
    return Variant(GetAsString(), varString);
}

// Null and empty go directly to WriteRaw. An empty string ends up as Null as well, through
// SetAsString.
void TStringField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    SetAsString(v.AsString());
}

// Reads from the row store when DirectRow supplies a row and otherwise through ReadRaw. No active
// row gives empty text, so callers cannot tell null from empty here and have to ask IsNull.
QString TStringField::GetAsString() const {
    if (quint32 row; DirectRow(row)) {
        return row == TRowStore::kNone ? QString() : DataSet()->Store().GetText(row, StorageSlot());
    }
    return VarToStr(ReadRaw());
}

void TStringField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    // Text longer than the field is cut without an error: with size 5, "ABCDEFG" is stored as
    // "ABCDE". A size of 0 means no limit. The length counts QString's 16-bit units, not bytes.
    WriteRaw(Variant(m_size > 0 && s.size() > m_size ? s.left(m_size) : s, varString));
}

int TStringField::GetAsInteger() const {
    return StrToInt(GetAsString());
}

qint64 TStringField::GetAsLargeInt() const {
    qint64 v;
    QString s = GetAsString();
    if (!parseInt64(s, v)) throw EConvertError(QStringLiteral("'%1' no es un número entero válido").arg(s));
    return v;
}

double TStringField::GetAsFloat() const {
    return StrToFloat(GetAsString());
}
TDateTime TStringField::GetAsDateTime() const {
    return StrToDateTime(GetAsString());
}

// Only the first character counts, so "Yes", "true" and "S" are true, while empty text, "1" and "
// yes" with its leading blank are false.
bool TStringField::GetAsBoolean() const {
    QString s = GetAsString();
    return !s.isEmpty() && QStringLiteral("TtYySs").contains(s[0]);
}

// Differs from its base in the data type and in the Variant type it hands out; lengths and
// conversions are inherited.
TWideStringField::TWideStringField(QObject* owner) : TStringField(owner) {
    m_dataType = ftWideString;
}

Variant TWideStringField::GetAsVariant() const {
    if (IsNull()) return Null();
    return Variant(GetAsString(), varOleStr);
}

// ---------------------------------------------------------------------------------------------------------------
// Integers

TIntegerField::TIntegerField(QObject* owner)
    : TField(owner), m_minRange(std::numeric_limits<qint32>::min()),
      m_maxRange(std::numeric_limits<qint32>::max()) {
    m_dataType = ftInteger;
    m_alignment = taRightJustify;
}

TSmallintField::TSmallintField(QObject* owner) : TIntegerField(owner) {
    m_dataType = ftSmallint;
    m_minRange = -32768;
    m_maxRange = 32767;
}

TWordField::TWordField(QObject* owner) : TIntegerField(owner) {
    m_dataType = ftWord;
    m_minRange = 0;
    m_maxRange = 65535;
}

TAutoIncField::TAutoIncField(QObject* owner) : TIntegerField(owner) {
    m_dataType = ftAutoInc;
}

TLargeintField::TLargeintField(QObject* owner) : TIntegerField(owner) {
    m_dataType = ftLargeint;
    m_minRange = std::numeric_limits<qint64>::min();
    m_maxRange = std::numeric_limits<qint64>::max();
}

// Null, no active row and empty all read as 0. A caller that must tell a stored 0 from null uses
// IsNull or GetAsVariant.
qint64 TIntegerField::GetAsLargeInt() const {
    if (quint32 row; DirectRow(row)) {
        if (row == TRowStore::kNone || DataSet()->Store().IsNull(row, StorageSlot())) return 0;
        return DataSet()->Store().GetInt(row, StorageSlot());
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty() ? 0 : v.AsInt64();
}

int TIntegerField::GetAsInteger() const {
    if (quint32 row; DirectRow(row)) {
        const TRowStore& st = DataSet()->Store();
        if (row == TRowStore::kNone || st.IsNull(row, StorageSlot())) return 0;
        return static_cast<int>(st.GetInt(row, StorageSlot()));
    }
    return static_cast<int>(GetAsLargeInt());
}

// The Variant's type follows the column: short for smallint, 64-bit for largeint and int for the
// rest. The largest word value, 65535, fits an int.
Variant TIntegerField::GetAsVariant() const {
    if (IsNull()) return Null();
    qint64 v = GetAsLargeInt();
    switch (m_dataType) {
    case ftSmallint:
        return Variant(static_cast<short>(v));
    case ftLargeint:
        return Variant(v);
    default:
        return Variant(static_cast<int>(v));
    }
}

// The other integer setters end up here, so the range check lives in one place.
void TIntegerField::SetAsLargeInt(qint64 v) {
    qint64 lo = m_minRange, hi = m_maxRange;
    // Both limits at 0 mean that none are set. Setting either one switches to the pair, which
    // replaces the type's range: with MaxValue 100 and MinValue still 0, the value -1 is refused.
    if (MinValue != 0 || MaxValue != 0) {
        lo = MinValue;
        hi = MaxValue;
    }
    if (v < lo || v > hi)
        RangeError(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi));
    // The Variant is built in the column's own width, matching what GetAsVariant returns.
    switch (m_dataType) {
    case ftSmallint:
        WriteRaw(Variant(static_cast<short>(v)));
        break;
    case ftLargeint:
        WriteRaw(Variant(v));
        break;
    default:
        WriteRaw(Variant(static_cast<int>(v)));
        break;
    }
}

void TIntegerField::SetAsFloat(double v) {
    // Rounds half to even, as the component library's Round does.
    SetAsLargeInt(static_cast<qint64>(std::nearbyint(v)));
}

void TIntegerField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    // Doubles and dates take the SetAsFloat route so that they are rounded by its rule: 2.5 is
    // stored as 2 and 3.5 as 4.
    if (v.VarType() == varDouble || v.VarType() == varDate) return SetAsFloat(v.AsDouble());
    SetAsLargeInt(v.AsInt64());
}

QString TIntegerField::GetAsString() const {
    return IsNull() ? QString() : QString::number(GetAsLargeInt());
}

void TIntegerField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    qint64 v;
    if (!parseInt64(s, v))
        throw EConvertError(
            QStringLiteral("'%1' no es un número entero válido para el campo '%2'").arg(s, quoteName(this)));
    SetAsLargeInt(v);
}

QString TIntegerField::FormatDisplay(const Variant& v, bool display) const {
    const QString& fmt = display ? DisplayFormat : (EditFormat.isEmpty() ? QString() : EditFormat);
    // Without a format the value is turned into text directly. The formatted path goes through a
    // double, which holds whole numbers exactly up to 2^53.
    if (fmt.isEmpty()) return v.AsString();
    return FormatFloat(fmt, v.AsDouble());
}

// ---------------------------------------------------------------------------------------------------------------
// Floating point

TFloatField::TFloatField(QObject* owner) : TField(owner) {
    m_dataType = ftFloat;
    m_alignment = taRightJustify;
}

// Inherits the double storage and conversions; the flag changes just how FormatDisplay shows a
// value that has no DisplayFormat.
TCurrencyField::TCurrencyField(QObject* owner) : TFloatField(owner) {
    m_dataType = ftCurrency;
    Currency = true;
}

TBCDField::TBCDField(QObject* owner) : TFloatField(owner) {
    m_dataType = ftBCD;
}

TFMTBCDField::TFMTBCDField(QObject* owner) : TBCDField(owner) {
    m_dataType = ftFMTBcd;
}

// Null reads as 0.0 on both paths, so a sum may skip the null test but an average may not.
double TFloatField::GetAsFloat() const {
    if (quint32 row; DirectRow(row)) {
        if (row == TRowStore::kNone || DataSet()->Store().IsNull(row, StorageSlot())) return 0.0;
        return DataSet()->Store().GetDouble(row, StorageSlot());
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty() ? 0.0 : v.AsDouble();
}

Variant TFloatField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsFloat());
}

void TFloatField::SetAsFloat(double v) {
    // As with the integer fields, both limits at 0 mean unlimited, and once either is set both
    // apply, bounds included.
    if (MinValue != 0 || MaxValue != 0)
        if (v < MinValue || v > MaxValue) RangeError(v, MinValue, MaxValue);
    WriteRaw(Variant(v));
}

void TFloatField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    SetAsFloat(v.AsDouble());
}

// Rounds to the nearest whole number rather than cutting the fraction off. In the default rounding
// mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int TFloatField::GetAsInteger() const {
    return static_cast<int>(std::nearbyint(GetAsFloat()));
}
qint64 TFloatField::GetAsLargeInt() const {
    return static_cast<qint64>(std::nearbyint(GetAsFloat()));
}
QString TFloatField::GetAsString() const {
    return IsNull() ? QString() : FloatToStr(GetAsFloat());
}

void TFloatField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError(
            QStringLiteral("'%1' no es un número válido para el campo '%2'").arg(s, quoteName(this)));
    SetAsFloat(v);
}

// Display falls back from DisplayFormat to two decimals for currency and then to plain text.
// Editing skips the currency default, so 1234.5 is offered for editing without grouping or padded
// decimals.
QString TFloatField::FormatDisplay(const Variant& v, bool display) const {
    const QString& fmt = display ? DisplayFormat : EditFormat;
    if (!fmt.isEmpty()) return FormatFloat(fmt, v.AsDouble());
    if (display && Currency) return FormatFloat(QStringLiteral("#,##0.00"), v.AsDouble());
    return FloatToStr(v.AsDouble());
}

// ---------------------------------------------------------------------------------------------------------------
// Boolean

TBooleanField::TBooleanField(QObject* owner) : TField(owner) {
    m_dataType = ftBoolean;
}

bool TBooleanField::GetAsBoolean() const {
    if (quint32 row; DirectRow(row)) {
        if (row == TRowStore::kNone || DataSet()->Store().IsNull(row, StorageSlot())) return false;
        return DataSet()->Store().GetBool(row, StorageSlot());
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty() ? false : v.AsBoolean();
}

Variant TBooleanField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsBoolean());
}
void TBooleanField::SetAsBoolean(bool v) {
    WriteRaw(Variant(v));
}

void TBooleanField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    // Text is matched against the field's DisplayValues instead of being converted by the Variant,
    // so assigning a string works the same through either setter.
    if (v.IsText()) return SetAsString(v.AsString());
    SetAsBoolean(v.AsBoolean());
}

QString TBooleanField::GetAsString() const {
    if (IsNull()) return QString();
    // DisplayValues holds the true text and the false text separated by a semicolon. value()
    // returns empty text for a missing part, so a list with one entry shows nothing for false.
    QStringList parts = DisplayValues.split(QLatin1Char(';'));
    return GetAsBoolean() ? parts.value(0) : parts.value(1);
}

void TBooleanField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    QStringList parts = DisplayValues.split(QLatin1Char(';'));
    const QString t = parts.value(0), f = parts.value(1);
    if (t.startsWith(s, Qt::CaseInsensitive)) return SetAsBoolean(true);
    if (f.startsWith(s, Qt::CaseInsensitive)) return SetAsBoolean(false);
    throw EConvertError(
        QStringLiteral("'%1' no es un valor lógico válido para el campo '%2'").arg(s, quoteName(this)));
}

// ---------------------------------------------------------------------------------------------------------------
// Date and time

TDateTimeField::TDateTimeField(QObject* owner) : TField(owner) {
    m_dataType = ftDateTime;
}
TDateField::TDateField(QObject* owner) : TDateTimeField(owner) {
    m_dataType = ftDate;
}
TTimeField::TTimeField(QObject* owner) : TDateTimeField(owner) {
    m_dataType = ftTime;
}

// Null reads as the zero date-time, which is a valid moment in itself, so null has to be tested
// with IsNull.
TDateTime TDateTimeField::GetAsDateTime() const {
    if (quint32 row; DirectRow(row)) {
        if (row == TRowStore::kNone || DataSet()->Store().IsNull(row, StorageSlot())) return TDateTime(0.0);
        return TDateTime(DataSet()->Store().GetDouble(row, StorageSlot()));
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty() ? TDateTime(0.0) : v.AsDateTime();
}

Variant TDateTimeField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsDateTime());
}

// Trims the value to what the column holds before storing: a date field keeps the DatePart and a
// time field the TimePart. Otherwise two equal dates could differ by a time of day that the field
// does not show.
void TDateTimeField::SetAsDateTime(TDateTime v) {
    if (m_dataType == ftDate)
        v = v.DatePart();
    else if (m_dataType == ftTime)
        v = v.TimePart();
    WriteRaw(Variant(v));
}

void TDateTimeField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    if (v.IsText()) return SetAsString(v.AsString());
    SetAsDateTime(v.AsDateTime());
}

// Uses the editing form, so DisplayFormat is left out and the text stays in the default form for
// the type, the counterpart of the parsing in SetAsString.
QString TDateTimeField::GetAsString() const {
    if (IsNull()) return QString();
    return FormatDisplay(GetAsVariant(), false);
}

void TDateTimeField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    // Each type has its own parser. SetAsDateTime still trims the result afterwards.
    switch (m_dataType) {
    case ftDate:
        SetAsDateTime(StrToDate(s));
        break;
    case ftTime:
        SetAsDateTime(StrToTime(s));
        break;
    default:
        SetAsDateTime(StrToDateTime(s));
        break;
    }
}

QString TDateTimeField::FormatDisplay(const Variant& v, bool display) const {
    TDateTime dt = v.AsDateTime();
    if (display && !DisplayFormat.isEmpty()) return FormatDateTime(DisplayFormat, dt);
    switch (m_dataType) {
    case ftDate:
        return DateToStr(dt);
    case ftTime:
        return TimeToStr(dt);
    default:
        return DateTimeToStr(dt);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Blobs

TBlobField::TBlobField(QObject* owner) : TField(owner) {
    m_dataType = ftBlob;
    m_size = 0;
}
TMemoField::TMemoField(QObject* owner) : TBlobField(owner) {
    m_dataType = ftMemo;
}
TGraphicField::TGraphicField(QObject* owner) : TBlobField(owner) {
    m_dataType = ftGraphic;
}
TBytesField::TBytesField(QObject* owner) : TBlobField(owner) {
    m_dataType = ftBytes;
}

QByteArray TBlobField::GetAsBytes() const {
    if (quint32 row; DirectRow(row)) {
        return row == TRowStore::kNone ? QByteArray() : DataSet()->Store().GetBytes(row, StorageSlot());
    }
    Variant v = ReadRaw();
    return v.IsNull() || v.IsEmpty() ? QByteArray() : v.AsBytes();
}

// Empty content is stored as Null, so a blob of length zero cannot be told from an unset one after
// writing.
void TBlobField::SetAsBytes(const QByteArray& v) {
    if (v.isEmpty()) return WriteRaw(Null());
    WriteRaw(Variant::FromBytes(v));
}

Variant TBlobField::GetAsVariant() const {
    return IsNull() ? Null() : Variant::FromBytes(GetAsBytes());
}

// Bytes are stored as they are. Other values are taken as text, which SetAsString turns into
// bytes.
void TBlobField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    if (v.IsBytes()) return SetAsBytes(v.AsBytes());
    SetAsString(v.AsString());
}

// The bytes of a blob read as 8-bit text, as a blob's AsString does.
QString TBlobField::GetAsString() const {
    return QString::fromLatin1(GetAsBytes());
}
// Latin-1 gives each byte one character from 0 to 255, so text obtained from GetAsString returns
// to the same bytes. Memo fields override the pair to hold real text.
void TBlobField::SetAsString(const QString& s) {
    SetAsBytes(s.toLatin1());
}

void TBlobField::LoadFromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("No se puede abrir el archivo \"%1\"").arg(path));
    SetAsBytes(f.readAll());
}

void TBlobField::SaveToFile(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("No se puede crear el archivo \"%1\"").arg(path));
    f.write(GetAsBytes());
}

// Memo content is handled as text rather than as bytes, so characters outside Latin-1 are kept,
// which the inherited version could not do.
QString TMemoField::GetAsString() const {
    if (quint32 row; DirectRow(row)) {
        return row == TRowStore::kNone ? QString() : DataSet()->Store().GetText(row, StorageSlot());
    }
    return VarToStr(ReadRaw());
}

void TMemoField::SetAsString(const QString& s) {
    if (s.isEmpty()) return WriteRaw(Null());
    WriteRaw(Variant(s));
}

Variant TMemoField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsString());
}

void TMemoField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return WriteRaw(Null());
    // Bytes given to a memo are decoded as UTF-8, unlike the Latin-1 reading used for plain blobs.
    if (v.IsBytes()) return SetAsString(QString::fromUtf8(v.AsBytes()));
    SetAsString(v.AsString());
}

// ---------------------------------------------------------------------------------------------------------------
// Variant columns

TVariantField::TVariantField(QObject* owner) : TField(owner) {
    m_dataType = ftVariant;
}
Variant TVariantField::GetAsVariant() const {
    return ReadRaw();
}
void TVariantField::SetAsVariant(const Variant& v) {
    WriteRaw(v);
}
QString TVariantField::GetAsString() const {
    return VarToStr(ReadRaw());
}
// The typed getters replace null with a zero value and otherwise leave the conversion to the
// Variant, whose content may differ from row to row.
int TVariantField::GetAsInteger() const {
    Variant v = ReadRaw();
    return v.IsNull() ? 0 : v.AsInteger();
}
double TVariantField::GetAsFloat() const {
    Variant v = ReadRaw();
    return v.IsNull() ? 0.0 : v.AsDouble();
}
TDateTime TVariantField::GetAsDateTime() const {
    Variant v = ReadRaw();
    return v.IsNull() ? TDateTime() : v.AsDateTime();
}
bool TVariantField::GetAsBoolean() const {
    Variant v = ReadRaw();
    return v.IsNull() ? false : v.AsBoolean();
}

// ---------------------------------------------------------------------------------------------------------------

TField* CreateFieldOfType(TFieldType type, QObject* owner) {
    TField* f = nullptr;
    switch (type) {
    case ftString:
        f = new TStringField(owner);
        break;
    case ftFixedChar: {
        auto* s = new TStringField(owner);
        s->SetFixedChar(true);
        f = s;
        break;
    }
    case ftWideString:
    case ftFixedWideChar:
        f = new TWideStringField(owner);
        break;
    case ftSmallint:
        f = new TSmallintField(owner);
        break;
    case ftInteger:
        f = new TIntegerField(owner);
        break;
    case ftWord:
        f = new TWordField(owner);
        break;
    case ftAutoInc:
        f = new TAutoIncField(owner);
        break;
    case ftLargeint:
        f = new TLargeintField(owner);
        break;
    case ftBoolean:
        f = new TBooleanField(owner);
        break;
    case ftFloat:
        f = new TFloatField(owner);
        break;
    case ftBCD:
        f = new TBCDField(owner);
        break;
    case ftFMTBcd:
        f = new TFMTBCDField(owner);
        break;
    case ftCurrency:
        f = new TCurrencyField(owner);
        break;
    case ftDate:
        f = new TDateField(owner);
        break;
    case ftTime:
        f = new TTimeField(owner);
        break;
    case ftDateTime:
    case ftTimeStamp:
        f = new TDateTimeField(owner);
        break;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        f = new TMemoField(owner);
        break;
    case ftGraphic:
        f = new TGraphicField(owner);
        break;
    case ftBytes:
    case ftVarBytes:
        f = new TBytesField(owner);
        break;
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle:
    case ftDBaseOle:
        f = new TBlobField(owner);
        break;
    default:
        f = new TVariantField(owner);
        break;
    }
    return f;
}

// Builds a field and attaches it in one call. The dataset becomes the owner when no other is
// given.
TField* AddField(TDataSet* ds, TFieldType type, const QString& name, int size, TFieldKind kind,
                 QObject* owner) {
    TField* f = CreateFieldOfType(type, owner ? owner : static_cast<QObject*>(ds));
    f->SetFieldName(name);
    // For these string types a size of 0 is passed on too; it replaces the constructor's 20 and so
    // lifts the length limit. Other types keep their own default unless a size is given.
    if (size > 0 || type == ftString || type == ftFixedChar || type == ftWideString) f->SetSize(size);
    f->SetFieldKind(kind);
    // Attaching comes last: the duplicate check needs the name, and listeners to the field list
    // change then see a finished field.
    f->SetDataSet(ds);
    return f;
}

// ---------------------------------------------------------------------------------------------------------------
// TFields

TField* TFields::Fields(int i) const {
    if (i < 0 || i >= m_list.size())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return m_list[i];
}

// Compares without regard to case and returns the first match, or null. FieldByName does the same
// search but raises when nothing is found.
TField* TFields::FindField(const QString& name) const {
    for (TField* f : m_list)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError(QStringLiteral("No se encontró el campo '%1'").arg(name), m_dataSet);
    return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* f : m_list)
        if (f->FieldNo() == fieldNo) return f;
    return nullptr;
}

// The list is not touched here; SetDataSet checks the dataset and appends the field itself.
void TFields::Add(TField* f) {
    f->SetDataSet(m_dataSet);
}
// Detaches the field without deleting it. A field that belongs to another dataset is ignored.
void TFields::Remove(TField* f) {
    if (f->DataSet() == m_dataSet) f->SetDataSet(nullptr);
}

// Deletes the fields, where Remove merely detaches one. Pointers to them held elsewhere are
// invalid afterwards.
void TFields::Clear() {
    if (m_dataSet) m_dataSet->CheckInactive();
    while (!m_list.isEmpty()) {
        TField* f = m_list.takeLast();
        // With the link cut, the destructor neither searches the list nor sends a field list
        // change for each field while the list is being emptied.
        f->m_dataSet = nullptr;
        delete f;
    }
}

void TFields::GetFieldNames(QStringList& list) const {
    list.clear();
    for (TField* f : m_list)
        list << f->FieldName();
}

// ---------------------------------------------------------------------------------------------------------------
// Field definitions

TField* TFieldDef::CreateField(QObject* owner) const {
    TField* f = CreateFieldOfType(DataType, owner);
    f->SetFieldName(Name);
    if (Size > 0)
        f->SetSize(Size);
    else if (DataType == ftString || DataType == ftFixedChar || DataType == ftWideString)
        f->SetSize(Size);
    f->SetRequired(Required);
    if (ReadOnly) f->SetReadOnly(true);
    if (InKey) f->SetProviderFlags(f->ProviderFlags() | pfInKey);
    // The cast also catches TCurrencyField, which derives from TFloatField. A precision of zero or
    // less becomes 15, about the number of decimal digits a double carries reliably.
    if (auto* ff = dynamic_cast<TFloatField*>(f)) ff->Precision = Precision > 0 ? Precision : 15;
    if (m_dataSet) f->SetDataSet(m_dataSet);
    return f;
}

TFieldDef& TFieldDefs::Items(int i) {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return *m_items[i];
}

const TFieldDef& TFieldDefs::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return *m_items[i];
}

// Definitions are held by unique_ptr, so the returned reference stays valid when the vector grows.
// It ends when that definition is removed.
TFieldDef& TFieldDefs::AddFieldDef() {
    m_items.push_back(std::make_unique<TFieldDef>());
    m_items.back()->m_dataSet = m_dataSet;
    // Taken after the push, so numbering starts at 1: the third definition gets FieldNo 3.
    m_items.back()->FieldNo = Count();
    return *m_items.back();
}

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    if (IndexOf(name) >= 0)
        DatabaseError(QStringLiteral("El nombre de campo '%1' está repetido").arg(name), m_dataSet);
    TFieldDef& d = AddFieldDef();
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    return d;
}

TFieldDef* TFieldDefs::Find(const QString& name) {
    int i = IndexOf(name);
    if (i < 0) DatabaseError(QStringLiteral("No se encontró el campo '%1'").arg(name), m_dataSet);
    return m_items[i].get();
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Copies the definitions in list order. FieldNo is not among the copied values, so the order
// carries the numbering.
std::vector<TPacketField> TFieldDefs::ToPacketFields() const {
    std::vector<TPacketField> out;
    for (const auto& d : m_items) {
        TPacketField p;
        p.Name = d->Name;
        p.DataType = d->DataType;
        p.Size = d->Size;
        p.Required = d->Required;
        p.InKey = d->InKey;
        p.ReadOnly = d->ReadOnly;
        out.push_back(p);
    }
    return out;
}

// Replaces the current definitions. Entries go in through AddFieldDef, which links them to this
// dataset and numbers them afresh by position; names are taken as they come, without the duplicate
// check in Add.
void TFieldDefs::FromPacketFields(const std::vector<TPacketField>& fields) {
    Clear();
    for (const TPacketField& p : fields) {
        TFieldDef& d = AddFieldDef();
        d.Name = p.Name;
        d.DataType = p.DataType;
        d.Size = p.Size;
        d.Required = p.Required;
        d.InKey = p.InKey;
        d.ReadOnly = p.ReadOnly;
    }
}
