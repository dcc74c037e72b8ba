#pragma once
// The data grid: a QTableView over a model that reads the dataset lazily (only the rows the view asks for,
// each read once per change of the dataset, calculated fields computed for that row), with persistent
// columns, the current row following the dataset and the dataset following the view, in-cell editing that
// writes the field, and multi-select by bookmarks.
#include "Controls.h"
#include "DB.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>
#include <vector>

class TDBGrid;
class TColumn;

enum TDBGridOption {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

class RT_EXPORT TColumnTitle {
public:
    explicit TColumnTitle(TColumn* c) : m_column(c) {}
    // The field's display label until a caption of its own is given.
    QString Caption() const;
    void SetCaption(const QString& c);
    bool IsDefaultCaption() const { return !m_assigned; }
    TAlignment Alignment = taLeftJustify;

private:
    TColumn* m_column;
    QString m_caption;
    bool m_assigned = false;
};

class RT_EXPORT TColumn {
public:
    explicit TColumn(TDBGrid* grid) : Title(this), m_grid(grid) {}
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& n);
    // The dataset's field of that name (matched without regard to case), or nullptr.
    TField* Field() const;
    TColumnTitle Title;
    int Width() const;
    void SetWidth(int w);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool ReadOnly = false;
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a) {
        m_alignment = a;
        m_alignmentSet = true;
    }
    TColor Color = clWindow;
    int Index() const;
    TDBGrid* Grid() const { return m_grid; }
    void Changed();

private:
    TDBGrid* m_grid;
    QString m_fieldName;
    int m_width = -1;
    bool m_visible = true;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentSet = false;
};

enum TDBGridColumnsState { csDefault, csCustomized };

// Persistent columns, or, while none are declared, one default column per visible field.
class RT_EXPORT TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid* grid) : m_grid(grid) {}
    int Count() const { return static_cast<int>(m_items.size()); }
    TColumn* Items(int i) const; // EListError outside the bounds
    TColumn* operator[](int i) const { return Items(i); }
    TColumn* Add(); // a persistent column: the grid's columns become customized
    void Clear();
    void Delete(int i);
    TDBGridColumnsState State() const { return m_state; }
    void SetState(TDBGridColumnsState s);
    void RebuildColumns();
    int IndexOf(const TColumn* c) const;

private:
    friend class TDBGrid;
    void buildDefault();
    TDBGrid* m_grid;
    std::vector<std::unique_ptr<TColumn>> m_items;
    TDBGridColumnsState m_state = csDefault;
};

// The grid's selected rows by bookmark (dgMultiSelect).
class RT_EXPORT TBookmarkList {
public:
    explicit TBookmarkList(TDBGrid* grid) : m_grid(grid) {}
    int Count() const { return static_cast<int>(m_list.size()); }
    const TBookmark& Items(int i) const;
    const TBookmark& operator[](int i) const { return Items(i); }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool v);
    bool Find(const TBookmark& b, int& index) const;
    int IndexOf(const TBookmark& b) const;
    void Clear();
    // Drops bookmarks of rows that no longer exist; true when any went.
    bool Refresh();
    // Deletes the selected rows from the dataset.
    void Delete();
    bool IsRowSelected(quint32 rowId) const;

private:
    TDBGrid* m_grid;
    QList<TBookmark> m_list;
};

// The model the view reads. Rows are the dataset's shown rows (the stored ones plus a row being inserted).
class RT_EXPORT TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid* grid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Called by the grid when the dataset changed: resets the model when the number of rows changed, else
    // marks the shown rows changed; the cache of read rows is dropped either way.
    void DataSetChanged();
    void RecordChanged(int row);
    void LayoutChanged();
    // The visible columns in order.
    const std::vector<TColumn*>& VisibleColumns() const { return m_columns; }
    // How many rows were read from the dataset (each read computes the row's calculated fields once).
    qint64 RowsRead() const { return m_rowsRead; }
    QSet<int> RowsReadSet() const { return m_readRows; }
    void ResetReadCount() {
        m_rowsRead = 0;
        m_readRows.clear();
    }

private:
    struct CachedRow {
        QStringList Texts;
        QStringList EditTexts;
        quint32 RowId = UINT32_MAX;
    };
    const CachedRow& row(int r) const;
    void rebuildColumns();
    TDBGrid* m_grid;
    std::vector<TColumn*> m_columns;
    int m_rows = 0;
    mutable QHash<int, CachedRow> m_cache;
    mutable qint64 m_rowsRead = 0;
    mutable QSet<int> m_readRows;
};

class RT_EXPORT TDBGrid : public QTableView, public TControlMixin {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;
    QObject* Self() override { return this; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* ds);
    TDataSet* DataSet() const;
    TDBGridColumns& Columns() { return *m_columns; }
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions o);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool r) { m_readOnly = r; }
    TBookmarkList& SelectedRows() { return *m_selected; }
    // The column and field that have the focus; nullptr before the dataset opens.
    int SelectedIndex() const;
    void SetSelectedIndex(int i);
    TField* SelectedField() const;
    void SetSelectedField(TField* f);
    int FieldCount() const { return static_cast<int>(m_model->VisibleColumns().size()); }
    TField* Fields(int i) const;
    TDBGridModel* Model() const { return m_model; }
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int h);
    TColor FixedColor = clBtnFace;
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

    // Events (through the dispatcher).
    std::function<void(TColumn* Column)> OnCellClick;
    std::function<void(TColumn* Column)> OnTitleClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    // Custom painting of a cell: the painter, the cell, its data column (0-based), the column and the state.
    // DefaultDrawing false leaves the whole cell to the handler.
    std::function<void(TObject* Sender, QPainter* Canvas, const QRect& Rect, int DataCol, TColumn* Column,
                       TGridDrawState State)>
        OnDrawColumnCell;
    bool DefaultDrawing = true;
    // Paints the cell's text as the grid would (for OnDrawColumnCell handlers).
    void DefaultDrawColumnCell(QPainter* p, const QRect& rect, int dataCol, TColumn* column,
                               TGridDrawState state);

    // For the columns and the link.
    void ColumnsChanged();
    void LinkActiveChanged();
    void LinkDataSetChanged();
    void LinkRecordChanged(TField* f);
    void LinkEditingChanged();
    void LinkUpdateData();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    class Link;
    class Delegate;
    void syncCurrentFromDataSet();
    void moveDataSetTo(int row);
    bool canAppend() const;
    std::unique_ptr<Link> m_link;
    std::unique_ptr<TDBGridColumns> m_columns;
    std::unique_ptr<TBookmarkList> m_selected;
    TDBGridModel* m_model;
    TDBGridOptions m_options;
    bool m_readOnly = false;
    bool m_syncing = false;
    int m_lastCol = 0;
    friend class TDBGridModel;
};
