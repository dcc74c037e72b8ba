#pragma once
// Datasets as the component library has them: fields and their family, field definitions, parameters, the
// dataset state machine with its events, data sources and the links through which data-aware controls follow
// a dataset.
//
// Rows live in a compact row store (DBRows.h): each row is a run of typed fixed slots behind a null bitmap,
// texts that fit their slot as 8-bit bytes inline, longer or wider texts and blobs out of line. A dataset
// never keeps one Variant per cell; Variants appear only at the accessors.
#include "Classes.h"
#include "DBRows.h"
#include "DataPacket.h"
#include "SysUtils.h"
#include "Variant.h"

#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFields;
class TFieldDefs;
class TRowStore;

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TProviderFlag { pfInUpdate = 0x1, pfInWhere = 0x2, pfInKey = 0x4, pfHidden = 0x8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TDataAction { daFail, daAbort, daRetry };

// What a dataset tells its data sources and, through them, the data links of the controls.
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl
};

// A bookmark names one row for the life of the open dataset. Empty means none.
using TBookmark = QByteArray;
using TBookmarkStr = QByteArray;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const QString& Text)>;
using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

// Raises EDatabaseError with the text, prefixed by the component's name as the component library does
// ("QryX: No se encontró el campo 'Y'") when a component is given.
[[noreturn]] RT_EXPORT void DatabaseError(const QString& message, const QObject* component = nullptr);

// ---------------------------------------------------------------------------------------------------------------
// Fields

class RT_EXPORT TField : public TComponent {
    Q_OBJECT
public:
    explicit TField(QObject* owner = nullptr);
    ~TField() override;

    // The class name as the component library spells it ("TStringField", "TBlobField", ...): code tests it.
    virtual const char* ClassName() const { return "TField"; }

    TDataSet* DataSet() const { return m_dataSet; }
    // Adds the field to the dataset's field list (removing it from a previous one). The dataset must be
    // closed.
    void SetDataSet(TDataSet* ds);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TFieldKind FieldKind() const { return m_kind; }
    void SetFieldKind(TFieldKind k);
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    void SetSize(int size);
    // 1-based position of the column in the dataset's record, 0 for calculated and lookup fields.
    int FieldNo() const { return m_fieldNo; }
    // Position in the dataset's field list (0-based); setting it moves the field.
    int Index() const;
    void SetIndex(int index);

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& s) {
        m_displayLabel = s;
        notifyLayout();
    }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int w) {
        m_displayWidth = w;
        notifyLayout();
    }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) {
        m_visible = v;
        notifyLayout();
    }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    TProviderFlags ProviderFlags() const { return m_providerFlags; }
    void SetProviderFlags(TProviderFlags f) { m_providerFlags = f; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a) {
        m_alignment = a;
        notifyLayout();
    }
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString& m) { m_editMask = m; }
    QString Origin() const { return m_origin; }
    void SetOrigin(const QString& o) { m_origin = o; }
    bool IsBlob() const;
    // Whether an assignment can succeed now: a data field, not read-only, of a dataset that can be modified.
    bool CanModify() const;
    bool Calculated() const { return m_kind == fkCalculated; }
    bool Lookup() const { return m_kind == fkLookup; }

    // Lookup fields: the value of LookupResultField in the row of LookupDataSet whose LookupKeyFields equal
    // this dataset's KeyFields.
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet* ds) { m_lookupDataSet = ds; }
    QString KeyFields, LookupKeyFields, LookupResultField;

    // Values. Reading a field of a closed dataset raises; a null value reads as 0, "" or false through the
    // typed accessors and as Null through Value/AsVariant.
    bool IsNull() const;
    void Clear() { SetValue(Null()); }
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& v) { SetAsVariant(v); }
    virtual Variant GetAsVariant() const;
    virtual void SetAsVariant(const Variant& v);
    virtual QString GetAsString() const;
    virtual void SetAsString(const QString& s);
    virtual int GetAsInteger() const;
    virtual void SetAsInteger(int v);
    virtual qint64 GetAsLargeInt() const;
    virtual void SetAsLargeInt(qint64 v);
    virtual double GetAsFloat() const;
    virtual void SetAsFloat(double v);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTime(TDateTime v);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBoolean(bool v);
    virtual QByteArray GetAsBytes() const;
    virtual void SetAsBytes(const QByteArray& v);

    // The typed reads of the stock field classes go straight to the row's slot (defined after TDataSet); any
    // other case takes the virtual accessor, so a class that overrides one keeps its own answer.
    QString AsString() const;
    int AsInteger() const;
    short AsSmallInt() const { return static_cast<short>(AsInteger()); }
    qint64 AsLargeInt() const;
    double AsFloat() const;
    double AsCurrency() const { return AsFloat(); }
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    Variant AsVariant() const { return GetAsVariant(); }
    QString AsWideString() const { return GetAsString(); }

    // The value before the row was changed (since it was read from the provider or last merged), and the
    // value being written. Outside a change both read the current value.
    Variant OldValue() const;
    Variant NewValue() const { return GetAsVariant(); }
    void SetNewValue(const Variant& v) { SetAsVariant(v); }
    Variant CurValue() const { return GetAsVariant(); }

    // Text for display (DisplayFormat applied) and for editing (EditFormat, else the plain text).
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString& s);

    TFieldNotifyEvent OnValidate; // runs before a value is stored; raising refuses the assignment
    TFieldNotifyEvent OnChange;   // runs after a value has been stored
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Attaches a data-aware control's request to move the focus to the control showing this field.
    void FocusControl();

    // --- for the dataset and the row store -----------------------------------------------------------------
    int StorageSlot() const { return m_slot; }
    int CalcSlot() const { return m_calcSlot; }
    void BindStorage(int fieldNo, int slot, int calcSlot) {
        m_fieldNo = fieldNo;
        m_slot = slot;
        m_calcSlot = calcSlot;
        m_direct = TDirectRead::None;
    }
    bool IsPersistent() const { return m_persistent; }
    void SetPersistent(bool p) { m_persistent = p; }

protected:
    void SetDataType(TFieldType t) { m_dataType = t; }
    // For a stored data field of an open dataset outside validation: the row to read straight from the store
    // (UINT32_MAX when there is none). False when the general path applies.
    bool DirectRow(quint32& row) const; // defined after TDataSet
    // The stored value as a Variant of this field's natural type, Null when null.
    Variant ReadRaw() const;
    // Stores a Variant already converted to this field's natural type (or Null). Runs the checks (state,
    // read-only), OnValidate and OnChange around the store.
    void WriteRaw(const Variant& v);
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(double value, double min, double max) const;
    virtual QString FormatDisplay(const Variant& v, bool display) const;
    void notifyLayout();

    QString m_fieldName;
    QString m_displayLabel;
    QString m_editMask;
    QString m_origin;
    TFieldKind m_kind = fkData;
    TFieldType m_dataType = ftUnknown;
    int m_size = 0;
    int m_displayWidth = -1;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
    TProviderFlags m_providerFlags = TProviderFlags(pfInUpdate | pfInWhere);
    TAlignment m_alignment = taLeftJustify;

private:
    friend class TDataSet;
    friend class TFields;
    TDataSet* m_dataSet = nullptr;
    QPointer<TDataSet> m_lookupDataSet;
    int m_fieldNo = 0;
    int m_slot = -1;     // storage slot of a data field in the row store
    int m_calcSlot = -1; // slot in the calculated-values buffer
    bool m_persistent = true;
    // While OnValidate runs the new value is what the field reads.
    const Variant* m_validating = nullptr;

    // The direct reads. A scan reads every field of every row, so the stock classes skip the virtual call,
    // the slot table and the Variant: the dataset records here, when it lays out its rows, where the slot
    // lies and how the class's own accessor would read it. None for anything else (calculated and lookup
    // fields, out-of-line texts, classes derived elsewhere), which keeps the general path.
    enum class TDirectRead : uint8_t { None, Integer, Float, DateTime, Boolean, Text };
    void BindDirectRead(const TRowStore& store);
    // The row the fields read now when a direct read may answer (nullptr: no row, the value reads as empty);
    // false when the dataset is closed, where the general path raises. While OnValidate runs, and once the
    // field leaves its dataset, m_direct is None, so neither is tested here.
    bool directRow(const uint8_t*& row) const;
    bool slotNull(const uint8_t* row) const { return row[m_nullByte] & m_nullMask; }
    qint64 directInt(const uint8_t* row) const;
    double directDouble(const uint8_t* row) const {
        double v;
        std::memcpy(&v, row + m_directOffset, 8);
        return v;
    }
    TDirectRead m_direct = TDirectRead::None;
    TSlotKind m_directKind = TSlotKind::I32;
    uint16_t m_directWidth = 0;
    uint8_t m_nullMask = 0; // the field's bit in the row's null bitmap
    uint16_t m_nullByte = 0;
    uint32_t m_directOffset = 0;
    int m_directOverflowBit = -1; // the inline text's overflow flag, as a bit of the row
};

class RT_EXPORT TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TStringField"; }
    // ftFixedChar when true, ftString otherwise.
    bool FixedChar() const { return m_dataType == ftFixedChar; }
    void SetFixedChar(bool v) { SetDataType(v ? ftFixedChar : ftString); }
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    // Text longer than Size is cut to Size characters, as the component library copies at most Size
    // characters into the record; the empty text stores null.
    void SetAsString(const QString& s) override;
    int GetAsInteger() const override;
    void SetAsInteger(int v) override { SetAsString(QString::number(v)); }
    qint64 GetAsLargeInt() const override;
    void SetAsLargeInt(qint64 v) override { SetAsString(QString::number(v)); }
    double GetAsFloat() const override;
    void SetAsFloat(double v) override { SetAsString(FloatToStr(v)); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTime(TDateTime v) override { SetAsString(DateTimeToStr(v)); }
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool v) override { SetAsString(v ? QStringLiteral("T") : QStringLiteral("F")); }
};

class RT_EXPORT TWideStringField : public TStringField {
    Q_OBJECT
public:
    explicit TWideStringField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TWideStringField"; }
    Variant GetAsVariant() const override;
};

// Integer family: 16-bit (TSmallintField), 32-bit (TIntegerField, also word and auto-increment columns) and
// 64-bit (TLargeintField). Values outside the type's range, or outside MinValue..MaxValue when either is set,
// raise EConvertError "N no es un valor válido para el campo 'X'. El rango permitido es de A a B", as text
// that does not convert does: nothing reached the database.
class RT_EXPORT TIntegerField : public TField {
    Q_OBJECT
public:
    explicit TIntegerField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TIntegerField"; }
    qint64 MinValue = 0, MaxValue = 0;
    QString DisplayFormat, EditFormat;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
    int GetAsInteger() const override;
    void SetAsInteger(int v) override { SetAsLargeInt(v); }
    qint64 GetAsLargeInt() const override;
    void SetAsLargeInt(qint64 v) override;
    double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
    void SetAsFloat(double v) override;

protected:
    QString FormatDisplay(const Variant& v, bool display) const override;
    qint64 m_minRange, m_maxRange;
};

class RT_EXPORT TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TSmallintField"; }
};

class RT_EXPORT TWordField : public TIntegerField {
    Q_OBJECT
public:
    explicit TWordField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TWordField"; }
};

class RT_EXPORT TAutoIncField : public TIntegerField {
    Q_OBJECT
public:
    explicit TAutoIncField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TAutoIncField"; }
};

class RT_EXPORT TLargeintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TLargeintField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TLargeintField"; }
};

class RT_EXPORT TFloatField : public TField {
    Q_OBJECT
public:
    explicit TFloatField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TFloatField"; }
    bool Currency = false;
    int Precision = 15;
    double MinValue = 0, MaxValue = 0;
    QString DisplayFormat, EditFormat;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
    int GetAsInteger() const override;
    void SetAsInteger(int v) override { SetAsFloat(v); }
    qint64 GetAsLargeInt() const override;
    void SetAsLargeInt(qint64 v) override { SetAsFloat(static_cast<double>(v)); }
    double GetAsFloat() const override;
    void SetAsFloat(double v) override;

protected:
    QString FormatDisplay(const Variant& v, bool display) const override;
};

class RT_EXPORT TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TCurrencyField"; }
};

// Fixed-point numbers (DECIMAL and NUMERIC columns of a packet): held as doubles like a float field, but they
// report their own type, so that whatever sorts fields by type (a column sum, a group update) tells them
// apart.
class RT_EXPORT TBCDField : public TFloatField {
    Q_OBJECT
public:
    explicit TBCDField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TBCDField"; }
};

class RT_EXPORT TFMTBCDField : public TBCDField {
    Q_OBJECT
public:
    explicit TFMTBCDField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TFMTBCDField"; }
};

class RT_EXPORT TBooleanField : public TField {
    Q_OBJECT
public:
    explicit TBooleanField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TBooleanField"; }
    // "True;False" by default: the texts for true and false, as read and written through AsString.
    QString DisplayValues = QStringLiteral("True;False");
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool v) override;
};

// Date and time (ftDateTime), date only (TDateField, ftDate) and time only (TTimeField, ftTime). Text is read
// and written with the process-wide format settings.
class RT_EXPORT TDateTimeField : public TField {
    Q_OBJECT
public:
    explicit TDateTimeField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TDateTimeField"; }
    QString DisplayFormat;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
    double GetAsFloat() const override { return GetAsDateTime().Val; }
    void SetAsFloat(double v) override { SetAsDateTime(TDateTime(v)); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTime(TDateTime v) override;

protected:
    QString FormatDisplay(const Variant& v, bool display) const override;
};

class RT_EXPORT TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TDateField"; }
};

class RT_EXPORT TTimeField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TTimeField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TTimeField"; }
};

// Binary large objects (ftBlob), their text (TMemoField, ftMemo) and pictures (TGraphicField, ftGraphic).
class RT_EXPORT TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TBlobField"; }
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
    QByteArray GetAsBytes() const override;
    void SetAsBytes(const QByteArray& v) override;
    int BlobSize() const { return static_cast<int>(GetAsBytes().size()); }
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
};

class RT_EXPORT TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TMemoField"; }
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override;
};

class RT_EXPORT TGraphicField : public TBlobField {
    Q_OBJECT
public:
    explicit TGraphicField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TGraphicField"; }
};

// Fixed-length binary (ftBytes, ftVarBytes) and variant columns.
class RT_EXPORT TBytesField : public TBlobField {
    Q_OBJECT
public:
    explicit TBytesField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TBytesField"; }
};

class RT_EXPORT TVariantField : public TField {
    Q_OBJECT
public:
    explicit TVariantField(QObject* owner = nullptr);
    const char* ClassName() const override { return "TVariantField"; }
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& v) override;
    QString GetAsString() const override;
    void SetAsString(const QString& s) override { SetAsVariant(Variant(s)); }
    int GetAsInteger() const override;
    double GetAsFloat() const override;
    TDateTime GetAsDateTime() const override;
    bool GetAsBoolean() const override;
};

// The field class the component library uses for a data type (TStringField for ftString and ftFixedChar,
// ...).
RT_EXPORT TField* CreateFieldOfType(TFieldType type, QObject* owner);
// Declares a field on a dataset in code, as a form definition declares its persistent fields: the field is
// owned by owner (the dataset when owner is nullptr) and appended to the dataset's field list.
RT_EXPORT TField* AddField(TDataSet* ds, TFieldType type, const QString& name, int size = 0,
                           TFieldKind kind = fkData, QObject* owner = nullptr);
template <class T>
T* AddFieldT(TDataSet* ds, const QString& name, int size = 0, TFieldKind kind = fkData,
             QObject* owner = nullptr);

// The dataset's fields in order. Does not own them: a field belongs to its owner component, and the dataset
// frees the fields it created itself from its field definitions when it closes.
class RT_EXPORT TFields {
public:
    explicit TFields(TDataSet* ds) : m_dataSet(ds) {}
    int Count() const { return static_cast<int>(m_list.size()); }
    TField* operator[](int i) const { return Fields(i); }
    TField* Fields(int i) const; // EListError "Índice de lista fuera de rango (i)"
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const; // EDatabaseError "No se encontró el campo 'X'"
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* f) const { return static_cast<int>(m_list.indexOf(const_cast<TField*>(f))); }
    void Add(TField* f);
    void Remove(TField* f);
    // Frees every field of the list (the dataset must be closed).
    void Clear();
    void GetFieldNames(QStringList& list) const;
    TDataSet* DataSet() const { return m_dataSet; }
    QList<TField*>::const_iterator begin() const { return m_list.begin(); }
    QList<TField*>::const_iterator end() const { return m_list.end(); }

private:
    friend class TField;
    friend class TDataSet;
    TDataSet* m_dataSet;
    QList<TField*> m_list;
};

class RT_EXPORT TFieldDef {
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    bool InKey = false;
    bool ReadOnly = false;
    int Precision = 0;
    int FieldNo = 0;
    // Creates the field of this definition's class, owned by owner, on the definitions' dataset.
    TField* CreateField(QObject* owner) const;

private:
    friend class TFieldDefs;
    TDataSet* m_dataSet = nullptr;
};

class RT_EXPORT TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* ds) : m_dataSet(ds) {}
    int Count() const { return static_cast<int>(m_items.size()); }
    TFieldDef& Items(int i);
    const TFieldDef& Items(int i) const;
    TFieldDef& operator[](int i) { return Items(i); }
    const TFieldDef& operator[](int i) const { return Items(i); }
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& AddFieldDef();
    TFieldDef* Find(const QString& name); // EDatabaseError "No se encontró el campo 'X'"
    int IndexOf(const QString& name) const;
    void Clear() { m_items.clear(); }
    void Update() {}
    std::vector<TPacketField> ToPacketFields() const;
    void FromPacketFields(const std::vector<TPacketField>& fields);

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
};

// ---------------------------------------------------------------------------------------------------------------
// Parameters

class RT_EXPORT TParam {
public:
    TParam() = default;
    TParam(const QString& name, TFieldType type, TParamType ptype)
        : Name(name), DataType(type), ParamType(ptype) {}

    QString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    int Size = 0;
    bool Bound = false;

    // Null until a value is given; setting a value of a parameter whose DataType is ftUnknown infers the type
    // from the Variant (small integer, integer, float, date-time, Boolean, string, large integer).
    Variant Value() const { return m_value; }
    void SetValue(const Variant& v);
    bool IsNull() const { return m_value.IsNull() || m_value.IsEmpty(); }
    void Clear() { m_value = Null(); }

    // Typed setters give the parameter their data type, as the component library does.
    QString AsString() const;
    void SetAsString(const QString& v) { set(ftString, Variant(v, varString)); }
    QString AsWideString() const { return AsString(); }
    void SetAsWideString(const QString& v) { set(ftWideString, Variant(v)); }
    int AsInteger() const;
    void SetAsInteger(int v) { set(ftInteger, Variant(v)); }
    short AsSmallInt() const { return static_cast<short>(AsInteger()); }
    void SetAsSmallInt(int v) { set(ftSmallint, Variant(static_cast<short>(v))); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v) { set(ftLargeint, Variant(v)); }
    double AsFloat() const;
    void SetAsFloat(double v) { set(ftFloat, Variant(v)); }
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double v) { set(ftCurrency, Variant(v)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v) { set(ftDateTime, Variant(v)); }
    TDateTime AsDate() const { return AsDateTime(); }
    void SetAsDate(TDateTime v) { set(ftDate, Variant(v)); }
    TDateTime AsTime() const { return AsDateTime(); }
    void SetAsTime(TDateTime v) { set(ftTime, Variant(v)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v) { set(ftBoolean, Variant(v)); }
    Variant AsVariant() const { return m_value; }
    void SetAsVariant(const Variant& v) { SetValue(v); }
    QString Text() const { return AsString(); }

    // Takes name-independent settings and the value of another parameter.
    void Assign(const TParam& other);
    // Takes the data type and the value of a field.
    void AssignField(const TField* f);
    void AssignFieldValue(const TField* f, const Variant& v);

private:
    void set(TFieldType t, const Variant& v) {
        DataType = t;
        m_value = v;
        Bound = true;
    }
    Variant m_value = Null();
};

class RT_EXPORT TParams {
public:
    TParams() = default;
    TParams(const TParams& other) { Assign(other); }
    TParams& operator=(const TParams& other) {
        if (this != &other) Assign(other);
        return *this;
    }

    int Count() const { return static_cast<int>(m_items.size()); }
    TParam& Items(int i); // EListError "Índice de lista fuera de rango (i)"
    const TParam& Items(int i) const;
    TParam& operator[](int i) { return Items(i); }
    const TParam& operator[](int i) const { return Items(i); }
    TParam* FindParam(const QString& name) const;   // case-insensitive
    TParam& ParamByName(const QString& name) const; // EDatabaseError "No se encontró el parámetro 'X'"
    TParam& CreateParam(TFieldType type, const QString& name, TParamType ptype);
    TParam& AddParam(const TParam& p);
    void RemoveParam(const TParam* p);
    void Clear() { m_items.clear(); }
    void Assign(const TParams& other);
    // Gives each parameter of this list the value (and type) of the parameter of the same name in other.
    void AssignValues(const TParams& other);
    bool IsEqual(const TParams& other) const;
    // Values of the ';'-separated parameter names: one Variant for one name, an array for several.
    Variant ParamValues(const QString& names) const;
    void SetParamValues(const QString& names, const Variant& values);

    // Finds the ":NAME" markers of a statement, in order, skipping text inside single and double quotes and
    // the
    // "::" of a cast; a name may itself be quoted (:"A B"). With doCreate the list is cleared and one
    // parameter (ptUnknown, ftUnknown, no value) is made for each name, a repeated name once. Returns the
    // statement with each marker replaced by '?'. occurrences, when given, receives every marker's name in
    // order, a repeated name each time, as a server that binds by position needs the values.
    QString ParseSQL(const QString& sql, bool doCreate, QStringList* occurrences = nullptr);

    TPacketParams ToPacket() const;
    void FromPacket(const TPacketParams& p);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

// ---------------------------------------------------------------------------------------------------------------
// Data links and data sources

// What a data-aware control holds to follow a dataset through a data source.
class RT_EXPORT TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* ds);
    TDataSet* DataSet() const;
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly = false;
    // Puts the dataset into edit state when the data source allows automatic editing; true when editing.
    bool Edit();
    void UpdateRecord();
    // Suspended while a control itself writes into the dataset.
    bool Updating() const { return m_updating; }

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* /*field*/) {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, TField* info);
    void UpdateState();
    QPointer<TDataSource> m_dataSource;
    bool m_active = false;
    bool m_editing = false;
    bool m_updating = false;
};

// The link of a control bound to one field (DataField).
class RT_EXPORT TFieldDataLink : public TDataLink {
public:
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return m_field; }
    bool CanModify() const;
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    void Reset();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void FocusControl(TField* field) override;
    std::function<void()> OnFocusControl;

private:
    void UpdateField();
    QString m_fieldName;
    QPointer<TField> m_field;
    bool m_modified = false;
};

class RT_EXPORT TDataSource : public TComponent {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool e);
    bool AutoEdit = true;
    // The dataset's state, dsInactive without a dataset or when disabled.
    TDataSetState State() const { return m_state; }
    // Puts the dataset in edit state when AutoEdit is on and it is browsing.
    void Edit();
    bool IsLinkedTo(TDataSet* ds) const;

    TDataChangeEvent OnDataChange; // Field is nullptr for a change of the whole row or a move
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* info);
    void NotifyDataLinks(TDataEvent event, TField* info);
    void NotifyLinkTypes(TDataEvent event, TField* info, bool linkType);
    void AddDataLink(TDataLink* l);
    void RemoveDataLink(TDataLink* l);
    QPointer<TDataSet> m_dataSet;
    QList<TDataLink*> m_links;
    bool m_enabled = true;
    TDataSetState m_state = dsInactive;
};

// ---------------------------------------------------------------------------------------------------------------
// Datasets

class RT_EXPORT TDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    TDataSetState State() const { return m_state; }
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool v);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // Navigation. Each move first posts or cancels a pending change (CheckBrowseMode).
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // 1-based number of the current row; -1 while inserting or when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const;

    // Changes.
    void Append();
    void Insert();
    void Edit(); // on an empty dataset, inserts
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    void CheckBrowseMode();
    void UpdateRecord();
    void AppendRecord(const TVariantArray& values);
    void InsertRecord(const TVariantArray& values);
    // Assigns the values to the fields in field order (a Null or Unassigned value clears, as SetFields does).
    void SetFields(const TVariantArray& values);
    bool Modified() const { return m_modified; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    virtual bool CanModify() const;
    void CheckActive() const;
    void CheckInactive() const;

    // Fields.
    TFields* Fields() const { return m_fields.get(); }
    TFieldDefs* FieldDefs() const { return m_fieldDefs.get(); }
    int FieldCount() const { return m_fields->Count(); }
    TField* FieldByName(const QString& name) const; // "No se encontró el campo 'X'"
    TField* FindField(const QString& name) const;
    TField* FieldByNumber(int fieldNo) const { return m_fields->FieldByNumber(fieldNo); }
    // ';'-separated field names: a Variant for one field, an array for several.
    Variant FieldValues(const QString& names) const;
    void SetFieldValues(const QString& names, const Variant& values);
    void GetFieldNames(QStringList& list) const { m_fields->GetFieldNames(list); }

    // Searching.
    bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options = {});
    Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& b); // EDatabaseError "No se encontró el registro" for a stale bookmark
    void FreeBookmark(TBookmark& b) { b.clear(); }
    bool BookmarkValid(const TBookmark& b) const;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    TBookmarkStr Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmarkStr& b) { GotoBookmark(b); }

    // Data-aware controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Filtering: the settings are kept for the code that clears them; switching filtering on with a filter
    // text is refused with an error rather than silently ignored.
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& f);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool v);
    TFilterOptions FilterOptions;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;
    bool AutoCalcFields = true;

    // --- the grid's lazy reading ---------------------------------------------------------------------------
    // Runs fn with the fields reading the row at 0-based index recIdx (its calculated fields computed for
    // it), as a grid paints rows that are not current. Nothing moves and no scroll event fires.
    void WithDisplayRow(int recIdx, const std::function<void()>& fn);
    // Counts how many times the calculated fields were computed (for tests and benchmarks).
    qint64 CalcFieldsRuns() const { return m_calcRuns; }
    // The rows a grid shows: the stored rows plus, while inserting, the new row at its place.
    int DisplayRowCount() const;
    int DisplayCurrentIndex() const;
    // 0-based index of the current row (-1 none), and the identity of a shown row (UINT32_MAX for none).
    int CurrentIndex() const { return m_cur; }
    quint32 RowIdAt(int displayIdx) const;
    TBookmark BookmarkOfRow(quint32 rowId) const;
    quint32 RowOfBookmark(const TBookmark& b) const; // UINT32_MAX for an empty or stale bookmark
    // 0-based index of the first row whose key fields match, -1 for none; nothing moves.
    int FindRow(const QString& keyFields, const Variant& keyValues, TLocateOptions options);

    // --- for the row store and field access ----------------------------------------------------------------
    TRowStore& Store() const { return *m_store; }
    // The row the fields read now: the edit buffer, the display row, the current row; UINT32_MAX for none.
    quint32 ActiveRowId() const {
        if (m_displayRow != UINT32_MAX) return m_displayRow;
        if ((m_state == dsEdit || m_state == dsInsert || m_inCalc) && m_editRow != UINT32_MAX)
            return m_editRow;
        if (m_cur >= 0 && m_cur < static_cast<int>(m_order.size())) return m_order[m_cur];
        return UINT32_MAX;
    }
    const Variant& CalcValue(int calcSlot) const;
    // A field's value before the current row was changed: in edit state the value as the row was read; a
    // client dataset also answers for rows changed since they were fetched.
    virtual Variant OldFieldValue(const TField* f) const;
    void SetCalcValue(int calcSlot, const Variant& v);
    void DataEvent(TDataEvent event, TField* info = nullptr);

protected:
    // Hooks for the storage-owning descendants (client datasets).
    virtual void InternalOpen(); // fills FieldDefs (unless persistent fields define the record) and rows
    virtual void InternalClose();
    virtual void InternalRefresh();
    // A posted edit: the row keeps its identity; origRowId holds the values before the edit. Return true to
    // keep origRowId (a change log keeps the original values), false to let the dataset free it.
    virtual bool RowModified(quint32 rowId, quint32 origRowId);
    virtual void RowInserted(quint32 rowId);
    // The row left the visible order; prevRowId is the visible row before it (UINT32_MAX for the first).
    // Return true to keep the row's storage (the change log keeps it), false to free it.
    virtual bool RowDeleted(quint32 rowId, quint32 prevRowId);

    virtual void DoBeforeOpen() { CallEvent(BeforeOpen, this); }
    virtual void DoAfterOpen();
    virtual void DoBeforeClose() { CallEvent(BeforeClose, this); }
    virtual void DoAfterClose() { CallEvent(AfterClose, this); }
    virtual void DoBeforeInsert() { CallEvent(BeforeInsert, this); }
    virtual void DoAfterInsert() { CallEvent(AfterInsert, this); }
    virtual void DoBeforeEdit() { CallEvent(BeforeEdit, this); }
    virtual void DoAfterEdit() { CallEvent(AfterEdit, this); }
    virtual void DoBeforePost() { CallEvent(BeforePost, this); }
    virtual void DoAfterPost() { CallEvent(AfterPost, this); }
    virtual void DoBeforeCancel() { CallEvent(BeforeCancel, this); }
    virtual void DoAfterCancel() { CallEvent(AfterCancel, this); }
    virtual void DoBeforeDelete() { CallEvent(BeforeDelete, this); }
    virtual void DoAfterDelete() { CallEvent(AfterDelete, this); }
    virtual void DoBeforeScroll() { CallEvent(BeforeScroll, this); }
    virtual void DoAfterScroll() { CallEvent(AfterScroll, this); }
    virtual void DoBeforeRefresh() { CallEvent(BeforeRefresh, this); }
    virtual void DoAfterRefresh() { CallEvent(AfterRefresh, this); }
    virtual void DoOnNewRecord() { CallEvent(OnNewRecord, this); }

    // Builds the fields: binds persistent data fields to the definitions by name (a persistent field without
    // a definition raises "No se encontró el campo 'X'"), or creates one field per definition when there are
    // none, and lays out the row store.
    void BindFields();
    // Appends rows given in packet-column order (the columns of FieldDefs) straight into the store.
    void LoadRows(const std::vector<TPacketField>& columns, const std::vector<TVariantArray>& rows);
    void ClearRows();
    void SetState(TDataSetState s);
    void Resync();
    void CalculateFields();
    void CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& onError);
    void CheckRequiredFields();
    // Replaces the visible order (used by descendants that restore or merge rows).
    TRowOrder& Order() { return m_order; }
    void SetCurrentIndex(int idx);
    int IndexOfRow(quint32 rowId) const;
    quint32 EditRowId() const { return m_editRow; }
    void FreeRowStorage(quint32 rowId);
    void WriteFieldValue(TField* f, const Variant& v); // no checks, no events
    Variant ReadFieldValue(const TField* f, quint32 rowId) const;
    void RaiseIfEditing(const char* what) const;

    std::unique_ptr<TRowStore> m_store;

private:
    friend class TField;
    friend class TFields;
    friend class TDataSource;
    void BeginInsertAppend(bool append);
    void RecomputeCalc();
    void ClearCalcBuffer();
    void DestroyDynamicFields();
    void SendToSources(TDataEvent event, TField* info);
    void RefreshLookupFields();

    std::unique_ptr<TFields> m_fields;
    std::unique_ptr<TFieldDefs> m_fieldDefs;
    QList<TDataSource*> m_sources;
    // What decides the row the fields read: each change counts in m_cursorVersion.
    uint64_t m_cursorVersion = 1;
    TCursorValue<TDataSetState> m_state{m_cursorVersion, dsInactive};
    TRowOrder m_order{m_cursorVersion};           // visible rows by row id
    TCursorValue<int> m_cur{m_cursorVersion, -1}; // index into m_order
    int m_insertPos = -1;                         // where an inserted row goes
    TCursorValue<quint32> m_editRow{m_cursorVersion,
                                    UINT32_MAX}; // the edit buffer: a scratch row of the store
    TCursorValue<quint32> m_displayRow{m_cursorVersion, UINT32_MAX};
    bool m_bof = true, m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_filtered = false;
    QString m_filter;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    TDataSetState m_disableState = dsInactive;
    TVariantArray m_calcValues;
    int m_calcCount = 0;
    qint64 m_calcRuns = 0;
    TCursorValue<bool> m_inCalc{m_cursorVersion, false};
    bool m_calcDirty = false;
    bool m_hasLookups = false;
    quint32 m_generation = 0;

    // The bytes of the row ActiveRowId() names, kept for the fields' direct reads so that a scan reading
    // every field works out the row once per move rather than once per field. The cache is keyed by the
    // cursor version, which every change of what ActiveRowId() reads (and of the store's epoch) advances, so
    // no change of cursor, order, state or layout can leave it pointing at another row; one compare answers
    // a read. False when the dataset is closed (the general path raises then).
    bool ReadRowBytes(const uint8_t*& row) const {
        const uint64_t now = m_cursorVersion;
        if (now != m_readVersion) [[unlikely]] {
            const quint32 id = ActiveRowId();
            m_readOpen = m_state != dsInactive;
            m_readRow = id == UINT32_MAX || !m_readOpen ? nullptr : m_store->RowPtr(id);
            m_readVersion = now;
        }
        row = m_readRow;
        return m_readOpen;
    }
    mutable const uint8_t* m_readRow = nullptr;
    mutable uint64_t m_readVersion = 0;
    mutable bool m_readOpen = false;
};

inline bool TField::DirectRow(quint32& row) const {
    if (m_validating || !m_dataSet || m_kind != fkData || m_slot < 0 || m_dataSet->m_state == dsInactive)
        return false;
    row = m_dataSet->ActiveRowId();
    return true;
}

inline bool TField::directRow(const uint8_t*& row) const {
    return m_dataSet->ReadRowBytes(row);
}

inline qint64 TField::directInt(const uint8_t* row) const {
    return TRowStore::ReadInt(row + m_directOffset, m_directKind);
}

inline int TField::AsInteger() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::Integer && directRow(row))
        return !row || slotNull(row) ? 0 : static_cast<int>(directInt(row));
    return GetAsInteger();
}

inline qint64 TField::AsLargeInt() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::Integer && directRow(row)) return !row || slotNull(row) ? 0 : directInt(row);
    return GetAsLargeInt();
}

inline double TField::AsFloat() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::Float || m_direct == TDirectRead::DateTime) {
        if (directRow(row)) return !row || slotNull(row) ? 0.0 : directDouble(row);
    } else if (m_direct == TDirectRead::Integer && directRow(row)) {
        return !row || slotNull(row) ? 0.0 : static_cast<double>(directInt(row));
    }
    return GetAsFloat();
}

inline TDateTime TField::AsDateTime() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::DateTime && directRow(row))
        return TDateTime(!row || slotNull(row) ? 0.0 : directDouble(row));
    return GetAsDateTime();
}

inline bool TField::AsBoolean() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::Boolean && directRow(row))
        return row && !slotNull(row) && row[m_directOffset] != 0;
    return GetAsBoolean();
}

inline QString TField::AsString() const {
    const uint8_t* row;
    if (m_direct == TDirectRead::Text && directRow(row)) {
        if (!row || slotNull(row)) return QString();
        // A text that did not fit its slot lives in the store's overflow table: the general path finds it.
        if (!((row[m_directOverflowBit >> 3] >> (m_directOverflowBit & 7)) & 1)) {
            return TRowStore::InlineText(reinterpret_cast<const char*>(row + m_directOffset), m_directWidth);
        }
    }
    return GetAsString();
}

template <class T>
T* AddFieldT(TDataSet* ds, const QString& name, int size, TFieldKind kind, QObject* owner) {
    T* f = new T(owner ? owner : static_cast<QObject*>(ds));
    f->SetFieldName(name);
    if (size) f->SetSize(size);
    f->SetFieldKind(kind);
    f->SetDataSet(ds);
    return f;
}
