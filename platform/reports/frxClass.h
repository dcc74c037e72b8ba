#pragma once
// The report engine's object model: a report holds pages, a page holds bands, a band holds views (text memos,
// pictures, lines). Datasets reach the report through TfrxDataSet, variables are grouped in categories, and
// functions registered by the program are answered by OnUserFunction. Every stored property of every object
// is declared once, in DefineProperties, which serves the XML format and, later, the designer's inspector
// alike.
#include "Classes.h"
#include "Variant.h"

#include <QByteArray>
#include <QColor>
#include <QIODevice>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#define FRX_EXPORT RT_EXPORT

// Report units are pixels at 96 per inch; margins and paper sizes are kept in millimetres.
constexpr double fr01cm = 3.77953; // units per millimetre
constexpr double fr1cm = 37.7953;
constexpr double fr01in = 9.6;
constexpr double fr1in = 96.0;

// Errors of the engine (a report that cannot be loaded, prepared, printed or exported).
RT_DECLARE_EXCEPTION(EfrxError, Exception)

enum TfrxHAlign { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign { vaTop, vaBottom, vaCenter };
enum TfrxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxShiftMode { smDontShift, smAlways, smWhenOverlapped };
enum TPrinterOrientation { poPortrait, poLandscape };
enum TfrxFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };

class TfrxReport;
class TfrxReportPage;
class TfrxBand;
class TfrxDataSet;

// ---------------------------------------------------------------------------------------------------------------
// Properties: one declaration per stored property, visited by the writer, the reader and the inspector.

struct TfrxEnumRef {
    int* Value;
    const QStringList* Names;
};
using TfrxPropRef = std::variant<double*, int*, bool*, QString*, QColor*, QByteArray*, TfrxEnumRef>;

class FRX_EXPORT TfrxPropVisitor {
public:
    virtual ~TfrxPropVisitor();
    virtual void Visit(const QString& name, TfrxPropRef ref) = 0;

    void Prop(const QString& name, double& v) { Visit(name, &v); }
    void Prop(const QString& name, int& v) { Visit(name, &v); }
    void Prop(const QString& name, bool& v) { Visit(name, &v); }
    void Prop(const QString& name, QString& v) { Visit(name, &v); }
    void Prop(const QString& name, QColor& v) { Visit(name, &v); }
    void Prop(const QString& name, QByteArray& v) { Visit(name, &v); }
    template <class E> void Enum(const QString& name, E& e, const QStringList& names) {
        int i = static_cast<int>(e);
        Visit(name, TfrxEnumRef{&i, &names});
        e = static_cast<E>(i);
    }
};

// Text form of a property value as the stored format writes it; FromText returns false on a value that does
// not parse, leaving the property unchanged.
FRX_EXPORT QString frxPropToText(const TfrxPropRef& ref);
FRX_EXPORT bool frxPropFromText(const TfrxPropRef& ref, const QString& text);

// ---------------------------------------------------------------------------------------------------------------
// Visual attributes.

struct FRX_EXPORT TfrxFont {
    enum { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    QString Name = QStringLiteral("Arial");
    double Size = 10; // points; a size in pixels of the report (96 per inch) is Pixels
    double Pixels() const { return Size * 96.0 / 72.0; }
    void SetPixels(double px) { Size = px * 72.0 / 96.0; }
    int Style = 0; // fsBold | fsItalic | ...
    QColor Color = QColor(Qt::black);

    bool operator==(const TfrxFont& o) const {
        return Name == o.Name && Size == o.Size && Style == o.Style && Color == o.Color;
    }
    void DefineProperties(TfrxPropVisitor& v, const QString& prefix);
};

struct FRX_EXPORT TfrxFrame {
    enum { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8, ftAll = 15 };
    int Typ = 0; // which sides are drawn
    double Width = 1;
    QColor Color = QColor(Qt::black);
    void DefineProperties(TfrxPropVisitor& v, const QString& prefix);
};

struct FRX_EXPORT TfrxDisplayFormat {
    TfrxFormatKind Kind = fkText;
    QString FormatStr; // FormatFloat letters for numbers, FormatDateTime letters for dates
    void DefineProperties(TfrxPropVisitor& v, const QString& prefix);
};

// ---------------------------------------------------------------------------------------------------------------
// Objects of a report.

class FRX_EXPORT TfrxComponent {
public:
    // Created inside a parent, which owns it from then on (delete detaches it).
    explicit TfrxComponent(TfrxComponent* AParent = nullptr);
    virtual ~TfrxComponent();
    TfrxComponent(const TfrxComponent&) = delete;
    TfrxComponent& operator=(const TfrxComponent&) = delete;

    // The element name in the stored format and the class a designer shows.
    virtual QString ClassName() const = 0;
    virtual bool AcceptsChild(const TfrxComponent* child) const { return false; }
    // Every stored property; derived classes call their base first.
    virtual void DefineProperties(TfrxPropVisitor& v);

    QString Name() const { return FName; }
    // Names are unique within a report (case-insensitive): EfrxError on a name already in use.
    void SetName(const QString& name);
    // Gives the object the first free name of its kind ("Memo1", "MasterData2", ...).
    void CreateUniqueName();

    TfrxComponent* Parent() const { return FParent; }
    // Moves the object to another parent (nullptr detaches it; the caller then owns it).
    void SetParent(TfrxComponent* parent);
    int ObjectsCount() const { return static_cast<int>(FObjects.size()); }
    TfrxComponent* Objects(int index) const { return FObjects.at(index).get(); }
    // This object and everything below it, depth first.
    QList<TfrxComponent*> AllObjects();

    virtual TfrxReport* Report() const;
    TfrxReportPage* Page() const;

    void SetBounds(double left, double top, double width, double height);

    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;

protected:
    friend class TfrxReport;
    QString FName;

private:
    TfrxComponent* FParent = nullptr;
    std::vector<std::unique_ptr<TfrxComponent>> FObjects;
};

// Objects placed on a band.
class FRX_EXPORT TfrxView : public TfrxComponent {
public:
    using TfrxComponent::TfrxComponent;
    void DefineProperties(TfrxPropVisitor& v) override;

    // The dataset binding: the pointer when set in code, the report name always (it is what is stored).
    TfrxDataSet* DataSet() const;
    void SetDataSet(TfrxDataSet* ds);
    QString DataSetName;
    QString DataField;

    TfrxFrame Frame;
    QColor Color; // fill; invalid = transparent
    TfrxShiftMode ShiftMode = smAlways;

private:
    QPointer<TfrxDataSet> FDataSet;
};

class FRX_EXPORT TfrxMemoView : public TfrxView {
public:
    using TfrxView::TfrxView;
    QString ClassName() const override { return QStringLiteral("TfrxMemoView"); }
    void DefineProperties(TfrxPropVisitor& v) override;

    QString Text; // lines separated by "\n"; "[...]" holds expressions when AllowExpressions
    TfrxFont Font;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    TfrxStretchMode StretchMode = smDontStretch;
    TfrxDisplayFormat DisplayFormat;
    bool WordWrap = true;
    bool AllowExpressions = true;
    double GapX = 2, GapY = 1;
};

class FRX_EXPORT TfrxPictureView : public TfrxView {
public:
    using TfrxView::TfrxView;
    QString ClassName() const override { return QStringLiteral("TfrxPictureView"); }
    void DefineProperties(TfrxPropVisitor& v) override;

    QByteArray Picture; // the image file's bytes as given (PNG, BMP, JPEG)
    QString FileLink;   // an image file read when the report is prepared
    bool Center = false;
    bool Stretched = true;
    bool KeepAspectRatio = true;
};

// A line from (Left, Top) to (Left + Width, Top + Height), drawn with the frame's width and colour.
class FRX_EXPORT TfrxLineView : public TfrxView {
public:
    using TfrxView::TfrxView;
    QString ClassName() const override { return QStringLiteral("TfrxLineView"); }
};

// ---------------------------------------------------------------------------------------------------------------
// Bands.

class FRX_EXPORT TfrxBand : public TfrxComponent {
public:
    using TfrxComponent::TfrxComponent;
    bool AcceptsChild(const TfrxComponent* child) const override;
    void DefineProperties(TfrxPropVisitor& v) override;

    bool Stretched = false;    // grows to hold its stretching objects
    bool StartNewPage = false; // begins a new page before printing
};

class FRX_EXPORT TfrxReportTitle : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxReportTitle"); }
};

class FRX_EXPORT TfrxReportSummary : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxReportSummary"); }
};

class FRX_EXPORT TfrxPageHeader : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxPageHeader"); }
    void DefineProperties(TfrxPropVisitor& v) override;
    bool PrintOnFirstPage = true;
};

class FRX_EXPORT TfrxPageFooter : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxPageFooter"); }
    void DefineProperties(TfrxPropVisitor& v) override;
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;
};

// Column header of the data band that follows it.
class FRX_EXPORT TfrxHeader : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxHeader"); }
    void DefineProperties(TfrxPropVisitor& v) override;
    bool ReprintOnNewPage = false;
};

// Closes the data band before it.
class FRX_EXPORT TfrxFooter : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    QString ClassName() const override { return QStringLiteral("TfrxFooter"); }
};

// Printed once per record of its dataset, or RowCount times without one.
class FRX_EXPORT TfrxDataBand : public TfrxBand {
public:
    using TfrxBand::TfrxBand;
    void DefineProperties(TfrxPropVisitor& v) override;
    TfrxDataSet* DataSet() const;
    void SetDataSet(TfrxDataSet* ds);
    QString DataSetName;
    int RowCount = 1;

private:
    QPointer<TfrxDataSet> FDataSet;
};

class FRX_EXPORT TfrxMasterData : public TfrxDataBand {
public:
    using TfrxDataBand::TfrxDataBand;
    QString ClassName() const override { return QStringLiteral("TfrxMasterData"); }
};

// ---------------------------------------------------------------------------------------------------------------
// Page.

class FRX_EXPORT TfrxReportPage : public TfrxComponent {
public:
    // Added at the end of the report's pages; the report owns it.
    explicit TfrxReportPage(TfrxReport* report = nullptr);
    ~TfrxReportPage() override;
    QString ClassName() const override { return QStringLiteral("TfrxReportPage"); }
    bool AcceptsChild(const TfrxComponent* child) const override;
    void DefineProperties(TfrxPropVisitor& v) override;
    TfrxReport* Report() const override { return FReport; }

    // A paper size code (1 Letter, 5 Legal, 9 A4, 256 custom) sets the paper's width and height for the
    // current orientation.
    void SetPaperSize(int code);
    TPrinterOrientation Orientation() const { return FOrientation; }
    // Changing the orientation swaps the paper's width and height.
    void SetOrientation(TPrinterOrientation o);

    TfrxBand* FindBand(const QString& className) const;
    QList<TfrxBand*> Bands() const;

    int PaperSize = 9;
    double PaperWidth = 210, PaperHeight = 297; // mm, as oriented
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    bool TitleBeforeHeader = true;

private:
    friend class TfrxReport;
    friend class TfrxReportLoader;
    TfrxReport* FReport = nullptr;
    TPrinterOrientation FOrientation = poPortrait;
};

// ---------------------------------------------------------------------------------------------------------------
// Datasets.

// What the report reads from a source of rows. Field names compare without regard to case.
class FRX_EXPORT TfrxDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TfrxDataSet(QObject* owner = nullptr);
    ~TfrxDataSet() override;

    QString UserName; // the name the report uses
    bool Enabled = true;

    // Around one preparation of a report: open what needs opening, then leave it as the dataset's settings
    // say.
    virtual void Initialize() {}
    virtual void Finalize() {}

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual QStringList GetFieldList() const = 0;
    // Unassigned for a field the dataset does not have (check HasField).
    virtual Variant GetValue(const QString& field) const = 0;
    virtual bool HasField(const QString& field) const;
    virtual QString GetDisplayLabel(const QString& field) const { return field; }
    virtual bool IsBlobField(const QString& field) const;
    virtual QByteArray GetBlob(const QString& field) const;

    // Zero-based position counted since First.
    int RecNo() const { return FRecNo; }

    // Live datasets, for reports that name one that is not in their own list.
    static QList<TfrxDataSet*> AllDataSets();

protected:
    int FRecNo = 0;
};

enum TfrxRangeEnd { reDefault, reCount };

// A dataset answered by the program's own handlers, or, with RangeEnd reCount, by RangeEndCount rows.
class FRX_EXPORT TfrxUserDataSet : public TfrxDataSet {
    Q_OBJECT
public:
    explicit TfrxUserDataSet(QObject* owner = nullptr);
    ~TfrxUserDataSet() override;

    QStringList Fields;
    TfrxRangeEnd RangeEnd = reDefault;
    int RangeEndCount = 0;
    TNotifyEvent OnFirst, OnNext;
    std::function<void(TObject* Sender, bool& Eof)> OnCheckEOF;
    std::function<void(const QString& VarName, Variant& Value)> OnGetValue;

    void First() override;
    void Next() override;
    bool Eof() const override;
    QStringList GetFieldList() const override { return Fields; }
    Variant GetValue(const QString& field) const override;
};

// ---------------------------------------------------------------------------------------------------------------
// Variables: one ordered list in which a name that begins with a blank is a category and the variables after
// it belong to it.

struct FRX_EXPORT TfrxVariable {
    QString Name;
    Variant Value;
    bool IsCategory() const { return Name.startsWith(QLatin1Char(' ')); }
};

class FRX_EXPORT TfrxVariables {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TfrxVariable& Items(int index) const { return FItems.at(index); }
    TfrxVariable& Items(int index) { return FItems.at(index); }
    // -1 when absent; categories are found by their name with its leading blank.
    int IndexOf(const QString& name) const;
    // Adds (or sets) a variable at the end of its category, creating the category when needed.
    void AddVariable(const QString& category, const QString& name, const Variant& value);
    // The value of a variable; setting an unknown name adds it outside any category.
    Variant Get(const QString& name) const;
    void Set(const QString& name, const Variant& value);
    Variant& operator[](const QString& name);
    void DeleteVariable(const QString& name);
    void DeleteCategory(const QString& category); // with its variables
    QStringList Categories() const;
    QStringList VariablesOf(const QString& category) const;
    void Clear() { FItems.clear(); }

    std::vector<TfrxVariable> FItems;
};

// A report's list of the datasets it uses: the name always, the component while it is known.
struct FRX_EXPORT TfrxDataSetItem {
    QPointer<TfrxDataSet> DataSet;
    QString DataSetName;
};

class FRX_EXPORT TfrxReportDataSets {
public:
    void Add(TfrxDataSet* ds);
    void AddName(const QString& userName);
    void Remove(const QString& userName);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TfrxDataSetItem& Items(int index) const { return FItems.at(index); }
    // Case-insensitive; nullptr when absent.
    const TfrxDataSetItem* Find(const QString& userName) const;

    std::vector<TfrxDataSetItem> FItems;
};

// A function the program registers: the declaration as a designer shows it, and what was read from it.
struct FRX_EXPORT TfrxFunctionInfo {
    QString Declaration, Category, Description;
    QString Name;
    QStringList ParamNames, ParamTypes;
    QString ResultType;
};

// ---------------------------------------------------------------------------------------------------------------
// Report.

class TfrxPreparedPages;
class TfrxPreviewForm;
class TfrxCustomExportFilter;

struct FRX_EXPORT TfrxPrintOptions {
    QString Printer = QStringLiteral("Por defecto"); // or a printer's name
    int Copies = 1;
    bool ShowDialog = true;
};

struct FRX_EXPORT TfrxPreviewOptions {
    enum {
        pbPrint = 1,
        pbLoad = 2,
        pbSave = 4,
        pbExport = 8,
        pbZoom = 16,
        pbFind = 32,
        pbOutline = 64,
        pbPageSetup = 128,
        pbTools = 256,
        pbEdit = 512,
        pbNavigator = 1024,
        pbExportQuick = 2048,
        pbDefault = pbPrint | pbExport | pbZoom | pbPageSetup | pbNavigator | pbExportQuick
    };
    int Buttons = pbDefault;
    bool AllowEdit = false;
    bool Modal = true;
    double Zoom = 1.0;
};

struct FRX_EXPORT TfrxEngineOptions {
    bool DoublePass = false; // prepare twice, for [TOTALPAGES#]; done anyway when a text uses it
    // Prepared pages beyond this many bytes wait in a temporary file and are read back a page at a time
    // (0: every finished page goes there). Not stored with the report.
    qint64 MaxMemoryBytes = qint64(32) << 20;
};

struct FRX_EXPORT TfrxReportOptions {
    QString Name, Description, Author;
};

class FRX_EXPORT TfrxReport : public TComponent {
    Q_OBJECT
public:
    explicit TfrxReport(QObject* owner = nullptr);
    ~TfrxReport() override;

    // Pages.
    int PagesCount() const { return static_cast<int>(FPages.size()); }
    TfrxReportPage* Pages(int index) const { return FPages.at(index).get(); }
    // Any object of the report by name (case-insensitive), nullptr when absent.
    TfrxComponent* FindObject(const QString& name) const;
    // Every object of every page.
    QList<TfrxComponent*> AllObjects() const;
    // The first free name of the form prefix + number.
    QString MakeUniqueName(const QString& prefix) const;
    // Drops pages, datasets and variables; registered functions and event handlers stay.
    void Clear();

    TfrxReportDataSets& DataSets() { return FDataSets; }
    const TfrxReportDataSets& DataSets() const { return FDataSets; }
    // The dataset a report name stands for: the report's list, then the owner's components, then any live
    // dataset with that user name.
    TfrxDataSet* GetDataSet(const QString& userName) const;

    TfrxVariables& Variables() { return FVariables; }
    const TfrxVariables& Variables() const { return FVariables; }

    // Registers a function for expressions, e.g. "Function ValorEscrito(pExValor:Extended):string;".
    // EfrxError when the declaration cannot be read.
    void AddFunction(const QString& declaration, const QString& category = {},
                     const QString& description = {});
    const QList<TfrxFunctionInfo>& Functions() const { return FFunctions; }
    // The report's own functions, then the process's (frxAddGlobalFunction) of other names.
    QList<TfrxFunctionInfo> AllFunctions() const;
    // Own first, then the process's; nullptr when neither has it.
    const TfrxFunctionInfo* FindFunction(const QString& name) const;

    // Events (code, never stored).
    // Asked for every variable without a value of its own and every name the report does not know.
    std::function<void(const QString& VarName, Variant& Value)> OnGetValue;
    // Called for registered functions; Params is an array of the argument values.
    std::function<Variant(const QString& MethodName, Variant& Params)> OnUserFunction;
    // Raised once the preview window exists and before it is shown (PreviewForm is set).
    TNotifyEvent OnPreview;
    TNotifyEvent OnBeginDoc, OnEndDoc;

    // Builds the pages. With ClearLastReport the pages prepared before are dropped, otherwise the new ones
    // follow them. False when the report cannot be prepared (Errors says why); the pages are then as before.
    bool PrepareReport(bool ClearLastReport = true);
    QStringList Errors;
    TfrxPreparedPages* PreparedPages() const { return FPreparedPages.get(); }

    // Prepares and shows the preview window (modal); EfrxError when preparing fails.
    void ShowReport(bool ClearLastReport = true);
    void ShowPreparedReport();
    TfrxPreviewForm* PreviewForm() const { return FPreviewForm; }

    // Prints the prepared pages (preparing first when there are none) on the printer of PrintOptions.
    void Print();
    // Writes the prepared pages through an export filter; false when the user cancelled its file dialog.
    bool Export(TfrxCustomExportFilter* filter);
    // Opens the designer modally: the engine's own, unless another was registered with TfrxDesigner.
    void DesignReport();

    // The stored form: XML of our own, data only. Loading reads from the current position to the end; a
    // damaged or foreign stream raises EfrxError and leaves the report as it was.
    void SaveToStream(QIODevice& stream, bool SaveChildren = true, bool SaveDefaultValues = false) const;
    void LoadFromStream(QIODevice& stream);
    QByteArray SaveToBytes(bool SaveChildren = true, bool SaveDefaultValues = false) const;
    void LoadFromBytes(const QByteArray& bytes);
    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);

    // Stored report settings.
    void DefineProperties(TfrxPropVisitor& v);
    QString ScriptLanguage = QStringLiteral("PascalScript"); // kept for the designer; no script ever runs
    TfrxPrintOptions PrintOptions;
    TfrxPreviewOptions PreviewOptions;
    TfrxEngineOptions EngineOptions;
    TfrxReportOptions ReportOptions;

private:
    friend class TfrxReportPage;
    friend class TfrxReportLoader;
    std::vector<std::unique_ptr<TfrxReportPage>> FPages;
    TfrxReportDataSets FDataSets;
    TfrxVariables FVariables;
    QList<TfrxFunctionInfo> FFunctions;
    std::unique_ptr<TfrxPreparedPages> FPreparedPages;
    TfrxPreviewForm* FPreviewForm = nullptr;
};

// A function every report of the process offers, with its own answer (Params: an array of the argument
// values). The program registers it once, and every report it prepares, previews or designs has it, also the
// reports of the suite's libraries, which know nothing of it. A report's own declaration of the same name
// answered by its OnUserFunction comes first. EfrxError when the declaration cannot be read.
FRX_EXPORT void frxAddGlobalFunction(const QString& declaration, const QString& category,
                                     const QString& description,
                                     std::function<Variant(Variant& Params)> answer);
// The answer of a function of the process, nullptr when there is none of that name.
FRX_EXPORT const std::function<Variant(Variant& Params)>* frxGlobalFunctionAnswer(const QString& name);

// Creates an object of a stored class by its name, nullptr for a class the engine does not know. Only these
// classes can appear in a stored report.
FRX_EXPORT std::unique_ptr<TfrxComponent> frxCreateObject(const QString& className);
FRX_EXPORT QStringList frxObjectClasses();
