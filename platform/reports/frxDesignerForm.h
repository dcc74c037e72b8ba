#pragma once
// The report designer window. The page is drawn as designed, its bands one under the other, and the objects
// on them are chosen, moved and resized with the mouse or the keyboard (snapped to a grid, the selection's
// position and size in the status line). Beside the page: the report's objects as a tree, the datasets with
// their fields (a field dragged onto a band becomes a text bound to it), the variables and the registered
// functions, the chosen object's properties and an editor for a text's contents and font. Every change is one
// step of undo and redo. The designer edits the report in place; closing with changes that were not saved
// asks whether to keep them, and "No" puts back the report as it was last saved.
#include "frxClass.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrxDesignCanvas;

// A page's paper, orientation and margins, as the page set-up dialog edits them.
struct FRX_EXPORT TfrxPageSettings {
    int PaperSize = 9;                          // 1 Letter, 5 Legal, 9 A4, 256 custom
    double PaperWidth = 210, PaperHeight = 297; // mm, as oriented
    TPrinterOrientation Orientation = poPortrait;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
};

class FRX_EXPORT TfrxPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    TfrxPageSetupDialog(const TfrxPageSettings& settings, QWidget* parent = nullptr);
    ~TfrxPageSetupDialog() override;
    TfrxPageSettings Settings() const;
    void SetSettings(const TfrxPageSettings& settings);

private:
    void paperChosen();
    void orientationChosen();
    QComboBox* FPaper = nullptr;
    QComboBox* FOrientation = nullptr;
    QDoubleSpinBox *FWidth = nullptr, *FHeight = nullptr;
    QDoubleSpinBox *FLeft = nullptr, *FTop = nullptr, *FRight = nullptr, *FBottom = nullptr;
    bool FFilling = false;
};

class FRX_EXPORT TfrxDesignerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxDesignerForm(TfrxReport* report, QWidget* parent = nullptr);
    ~TfrxDesignerForm() override;

    TfrxReport* Report() const { return FReport; }

    // Selection. Selected() is the object whose properties are shown (nullptr: the report itself);
    // Selection() every chosen object, the shown one first.
    TfrxComponent* Selected() const { return FSelection.isEmpty() ? nullptr : FSelection.first(); }
    QList<TfrxComponent*> Selection() const { return FSelection; }
    void Select(TfrxComponent* object);
    // Adds an object to the selection or, when it is chosen already, takes it out.
    void ToggleSelection(TfrxComponent* object);
    // The page drawn; choosing an object of another page shows that page.
    TfrxReportPage* CurrentPage() const;
    void SetCurrentPage(int index);

    // Commands; each is one undo step and leaves what it made selected. EfrxError when it does not fit there.
    TfrxReportPage* AddPage();
    TfrxBand* AddBand(const QString& className);
    // An object in the chosen band, at its top left corner; InsertObject places it where given (report units,
    // relative to the band).
    TfrxView* AddObject(const QString& className);
    TfrxView* InsertObject(const QString& className, TfrxBand* band, const QRectF& bounds);
    // A text bound to a dataset's field, at a point of the band (snapped to the grid).
    TfrxMemoView* AddDataField(TfrxBand* band, const QString& dataSetName, const QString& fieldName,
                               const QPointF& at);
    // A text holding one expression ("[gStTitulo]", "[ValorEscrito(1234567.89)]").
    TfrxMemoView* AddExpression(TfrxBand* band, const QString& expression, const QPointF& at);
    void DeleteSelected();
    // Moves or resizes every chosen object or band by a step in report units.
    void MoveSelection(double dx, double dy);
    void ResizeSelection(double dw, double dh);
    void SetBounds(TfrxComponent* object, const QRectF& bounds);
    // Sets one property of the selected object from its stored text; false (with the reason in the status
    // line) when the text does not fit the property.
    bool SetProperty(const QString& name, const QString& text);
    // The text and font of every chosen memo.
    void SetMemoText(const QString& text);
    void SetMemoFont(const TfrxFont& font);
    void SetMemoAlignment(TfrxHAlign align);
    // Paper, orientation and margins of the page drawn; the bands follow the printable width.
    void SetPageSettings(const TfrxPageSettings& settings);
    TfrxPageSettings PageSettings() const;
    void PageSetup(); // the dialog

    // Undo and redo of every change made here.
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    void Undo();
    void Redo();
    // Keeps the report as it is now: closing afterwards asks nothing until the next change.
    void Save();
    bool Modified() const;
    // Puts the report back as it was last saved.
    void Revert();

    // The grid positions snap to, in report units; snapping is off with Alt held during a drag.
    double GridSize() const { return FGrid; }
    void SetGridSize(double units);
    bool SnapToGrid() const { return FSnap; }
    void SetSnapToGrid(bool on);
    double Snap(double v) const;
    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);

    // The status line's two parts: the last message and the selection's position and size.
    QString Status() const;
    QString PositionText() const;

    // For tests and for the drop handling: the page widget, and where a point of an object (report units
    // relative to it; a band or a view) lies on it.
    QWidget* Canvas() const;
    QPoint CanvasPoint(TfrxComponent* object, const QPointF& local) const;
    // A field or expression in the form the data list drags it ("field\nQryDatos\nCOD_EMPR", "expr\n[x]").
    static QString DragText(const QString& kind, const QString& a, const QString& b = {});
    bool DropText(const QString& text, const QPoint& canvasPoint);
    QAction* Action(const QString& name) const;

protected:
    void reject() override;
    void accept() override;

private:
    friend class TfrxDesignCanvas;
    struct Snapshot {
        QByteArray Bytes;
        QStringList Selected;
        int Page = 0;
    };
    Snapshot current() const;
    void restore(const Snapshot& s);
    // Called before every change: the state before it becomes the undo step.
    void beginChange();
    void pushUndo(Snapshot s);
    void changed(bool structure = true);
    bool confirmClose();
    void refresh(bool structure);
    void rebuildTree();
    void rebuildData();
    void fillProperties();
    void fillMemoEditor();
    void updateStatus();
    void updateActions();
    TfrxBand* currentBand() const;
    QList<TfrxMemoView*> selectedMemos() const;
    QAction* act(const QString& name, const QString& text, const QString& shortcut, const QIcon& icon,
                 std::function<void()> fn);
    // The window's parts, built once by the constructor in this order.
    QToolBar* buildToolBar();
    void addObjectTools(QToolBar* bar);
    void buildDataTabs(QSplitter* split);
    void buildPropertyPanel(QSplitter* split);
    void buildMemoEditor(QSplitter* right);
    QHBoxLayout* buildStatusLine();
    void connectPanels();
    void connectMemoEditor();

    TfrxReport* FReport;
    QList<TfrxComponent*> FSelection;
    int FPage = 0;
    std::vector<Snapshot> FUndo, FRedo;
    QByteArray FSaved;
    double FGrid = fr01cm * 2; // 2 mm
    bool FSnap = true;
    double FZoom = 1.0;
    bool FFilling = false;
    bool FTextSession = false; // typing in the text editor is one undo step until it loses focus
    bool FClosing = false;
    QString FMessage;

    QTreeWidget* FTree = nullptr;
    QTreeWidget* FData = nullptr;
    QTableWidget* FProps = nullptr;
    QScrollArea* FScroll = nullptr;
    TfrxDesignCanvas* FCanvas = nullptr;
    QPlainTextEdit* FMemoText = nullptr;
    QFontComboBox* FFontName = nullptr;
    QDoubleSpinBox* FFontSize = nullptr;
    QToolButton *FBold = nullptr, *FItalic = nullptr, *FUnderline = nullptr, *FFontColor = nullptr;
    QComboBox* FAlign = nullptr;
    QString FFontShown; // the family the font combo shows for the chosen text's font
    QWidget* FMemoBox = nullptr;
    QLabel* FStatus = nullptr;
    QLabel* FPosition = nullptr;
    QString FTool; // class placed by the next click on a band, empty for selecting
};
