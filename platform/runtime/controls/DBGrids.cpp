#include "DBGrids.h"

#include "Dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTimer>

namespace {

Qt::Alignment qtAlign(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// When the cache holds this many rows it is emptied as a whole before the next row is read. Rows
// still on screen are then simply read again when the view asks for them.
constexpr int kMaxCachedRows = 4096;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The link and the delegate

class TDBGrid::Link : public TDataLink {
public:
    explicit Link(TDBGrid* g) : m_grid(g) {}
    void ActiveChanged() override { m_grid->LinkActiveChanged(); }
    void DataSetChanged() override { m_grid->LinkDataSetChanged(); }
    // The distance scrolled is not used: a scroll takes the same path as a data change, which
    // drops the cached rows and reads the current row's position afresh.
    void DataSetScrolled(int) override { m_grid->LinkDataSetChanged(); }
    void LayoutChanged() override { m_grid->ColumnsChanged(); }
    void RecordChanged(TField* f) override { m_grid->LinkRecordChanged(f); }
    void EditingChanged() override { m_grid->LinkEditingChanged(); }
    void UpdateData() override { m_grid->LinkUpdateData(); }

private:
    TDBGrid* m_grid;
};

class TDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDBGrid* g) : QStyledItemDelegate(g), m_grid(g) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            // Limits typing to the size of a string field. The model's column numbers count
            // visible columns, so the lookup goes through VisibleColumns and not through the
            // grid's full column list.
            const auto& cols = m_grid->Model()->VisibleColumns();
            if (i.column() < static_cast<int>(cols.size()))
                if (TField* f = cols[i.column()]->Field();
                    f && f->Size() > 0 && (f->DataType() == ftString || f->DataType() == ftFixedChar))
                    le->setMaxLength(f->Size());
        }
        // Kept so that LinkUpdateData can commit a half-typed value. The QPointer turns null when
        // the view destroys the editor, so a closed editor is not committed.
        m_editor = w;
        return w;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        // The standard painting is left out only when DefaultDrawing is false and a handler is
        // there to paint instead; without a handler the cell is still drawn.
        if (m_grid->DefaultDrawing || !m_grid->OnDrawColumnCell) QStyledItemDelegate::paint(p, o, i);
        if (!m_grid->OnDrawColumnCell) return;
        const auto& cols = m_grid->Model()->VisibleColumns();
        TColumn* col = i.column() < static_cast<int>(cols.size()) ? cols[i.column()] : nullptr;
        TGridDrawState st = 0;
        if (o.state & QStyle::State_Selected) st |= gdSelected;
        if (o.state & QStyle::State_HasFocus) st |= gdFocused;
        // Saved and restored around the handler so that a pen, font or clip it sets does not carry
        // over into the next cell.
        p->save();
        RtDispatch([&] {
            // The handler reads the fields of the row being painted.
            TDataSet* ds = m_grid->DataSet();
            auto call = [&] { m_grid->OnDrawColumnCell(m_grid, p, o.rect, i.column(), col, st); };
            if (ds && ds->Active())
                ds->WithDisplayRow(i.row(), call);
            else
                call();
        });
        p->restore();
    }
    QWidget* Editor() const { return m_editor; }

private:
    TDBGrid* m_grid;
    mutable QPointer<QWidget> m_editor;
};

// ---------------------------------------------------------------------------------------------------------------
// Columns

QString TColumnTitle::Caption() const {
    // An assigned caption wins even when it is empty; otherwise the title follows the field's
    // label, and falls back to the field name while the field cannot be found.
    if (m_assigned) return m_caption;
    if (TField* f = m_column->Field()) return f->DisplayLabel();
    return m_column->FieldName();
}

void TColumnTitle::SetCaption(const QString& c) {
    m_caption = c;
    m_assigned = true;
    m_column->Changed();
}

void TColumn::SetFieldName(const QString& n) {
    m_fieldName = n;
    Changed();
}

// The field is looked up by name on each call and not stored, so a column keeps working when the
// dataset is closed, reopened or replaced. Callers have to expect nullptr.
TField* TColumn::Field() const {
    TDataSet* ds = m_grid ? m_grid->DataSet() : nullptr;
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

// A width that was set (0 or more) is returned as it is. Otherwise the wider of the field's
// display width and the caption is taken, plus 8 pixels, up to 400: 10 characters of 7 pixels and
// a caption of 50 give max(70, 50) + 8 = 78. Setting a negative width brings this automatic width
// back.
int TColumn::Width() const {
    if (m_width >= 0) return m_width;
    TField* f = Field();
    const int chars = f ? f->DisplayWidth() : 10;
    QFontMetrics fm(m_grid ? m_grid->font() : QApplication::font());
    int w = std::max(chars * fm.averageCharWidth(), fm.horizontalAdvance(Title.Caption())) + 8;
    return std::min(w, 400);
}

void TColumn::SetWidth(int w) {
    m_width = w;
    Changed();
}

void TColumn::SetVisible(bool v) {
    m_visible = v;
    Changed();
}

TAlignment TColumn::Alignment() const {
    if (m_alignmentSet) return m_alignment;
    if (TField* f = Field()) return f->Alignment();
    return taLeftJustify;
}

// The position among all the grid's columns, hidden ones included, so it can differ from the
// section number in the view. With the first of three columns hidden, the second has Index 1 but
// is section 0.
int TColumn::Index() const {
    return m_grid ? m_grid->Columns().IndexOf(this) : -1;
}

void TColumn::Changed() {
    if (m_grid) m_grid->ColumnsChanged();
}

TColumn* TDBGridColumns::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return m_items[i].get();
}

// The returned pointer stays good when more columns are added, because the vector holds
// unique_ptrs and growing it does not move the columns themselves. It ends with Clear, a deletion
// of this column or a rebuild of the default columns.
TColumn* TDBGridColumns::Add() {
    if (m_state == csDefault) m_items.clear(); // the first declared column replaces the default ones
    m_state = csCustomized;
    m_items.push_back(std::make_unique<TColumn>(m_grid));
    m_grid->ColumnsChanged();
    return m_items.back().get();
}

// Goes back to the default columns rather than to none; the list stays empty only while there is
// no active dataset or it has no visible field.
void TDBGridColumns::Clear() {
    m_items.clear();
    m_state = csDefault;
    buildDefault();
    m_grid->ColumnsChanged();
}

void TDBGridColumns::Delete(int i) {
    // Called for its bounds check: a bad index throws here, before the state or the list is
    // touched.
    Items(i);
    // Removing a default column also makes the set customized, otherwise the next opening of the
    // dataset would build the column again.
    m_state = csCustomized;
    m_items.erase(m_items.begin() + i);
    m_grid->ColumnsChanged();
}

// Switching to csCustomized keeps the present columns as they are, so default columns become
// persistent ones. Switching to csDefault discards them and builds the defaults from the dataset.
void TDBGridColumns::SetState(TDBGridColumnsState s) {
    if (s == m_state) return;
    m_state = s;
    if (s == csDefault) RebuildColumns();
}

void TDBGridColumns::RebuildColumns() {
    if (m_state == csDefault) buildDefault();
    m_grid->ColumnsChanged();
}

int TDBGridColumns::IndexOf(const TColumn* c) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].get() == c) return i;
    return -1;
}

// Deletes the old columns first, even when the dataset is closed and nothing replaces them. The
// callers therefore follow it with ColumnsChanged, which takes the deleted columns out of the
// model.
void TDBGridColumns::buildDefault() {
    if (m_state != csDefault) return;
    m_items.clear();
    TDataSet* ds = m_grid->DataSet();
    if (!ds || !ds->Active()) return;
    for (TField* f : *ds->Fields()) {
        if (!f->Visible()) continue;
        m_items.push_back(std::make_unique<TColumn>(m_grid));
        m_items.back()->SetFieldName(f->FieldName());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Selected rows

const TBookmark& TBookmarkList::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return m_list[i];
}

// Bookmarks are compared by the row they lead to, not by their contents, so two bookmarks of the
// same row count as one entry.
int TBookmarkList::IndexOf(const TBookmark& b) const {
    TDataSet* ds = m_grid->DataSet();
    if (!ds) return -1;
    const quint32 row = ds->RowOfBookmark(b);
    for (int i = 0; i < m_list.size(); ++i)
        if (ds->RowOfBookmark(m_list[i]) == row) return i;
    return -1;
}

bool TBookmarkList::Find(const TBookmark& b, int& index) const {
    index = IndexOf(b);
    return index >= 0;
}

bool TBookmarkList::CurrentRowSelected() const {
    TDataSet* ds = m_grid->DataSet();
    return ds && ds->Active() && IndexOf(ds->GetBookmark()) >= 0;
}

// Setting the state a row already has leaves the list unchanged, so a row is not entered twice.
// Just the current row is redrawn, which keeps the cached texts of the others.
void TBookmarkList::SetCurrentRowSelected(bool v) {
    TDataSet* ds = m_grid->DataSet();
    if (!ds || !ds->Active()) return;
    TBookmark b = ds->GetBookmark();
    if (b.isEmpty()) return;
    int i = IndexOf(b);
    if (v && i < 0)
        m_list << b;
    else if (!v && i >= 0)
        m_list.removeAt(i);
    m_grid->Model()->RecordChanged(ds->DisplayCurrentIndex());
}

// Takes a row id so that the model can ask about a row being painted without moving the dataset to
// it.
bool TBookmarkList::IsRowSelected(quint32 rowId) const {
    TDataSet* ds = m_grid->DataSet();
    if (!ds || m_list.isEmpty()) return false;
    for (const TBookmark& b : m_list)
        if (ds->RowOfBookmark(b) == rowId) return true;
    return false;
}

void TBookmarkList::Clear() {
    // The grid calls this on plain clicks, so an empty list returns early; going on would drop the
    // model's cache for nothing.
    if (m_list.isEmpty()) return;
    m_list.clear();
    m_grid->Model()->DataSetChanged();
}

// Without a dataset no bookmark can be checked, and the whole list is dropped.
bool TBookmarkList::Refresh() {
    TDataSet* ds = m_grid->DataSet();
    const qsizetype before = m_list.size();
    m_list.removeIf([&](const TBookmark& b) { return !ds || !ds->BookmarkValid(b); });
    return m_list.size() != before;
}

// A bookmark leaves the list before its row is deleted, so the loop ends even when bookmarks are
// no longer valid. If the second of three deletions throws, the first row is gone, the second is
// no longer selected and the third still is. Controls are enabled again on both ways out, as each
// DisableControls needs its counterpart.
void TBookmarkList::Delete() {
    TDataSet* ds = m_grid->DataSet();
    if (!ds) return;
    ds->DisableControls();
    try {
        while (!m_list.isEmpty()) {
            TBookmark b = m_list.takeFirst();
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ---------------------------------------------------------------------------------------------------------------
// The model

TDBGridModel::TDBGridModel(TDBGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

// The table is flat, and Qt expects a table model to report no children under a valid parent.
int TDBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Leaves hidden columns out, so model column n is the nth visible column. Since this changes
// columnCount, the view must learn of a difference through a model reset.
void TDBGridModel::rebuildColumns() {
    m_columns.clear();
    TDBGridColumns& cols = m_grid->Columns();
    for (int i = 0; i < cols.Count(); ++i)
        if (cols[i]->Visible()) m_columns.push_back(cols[i]);
}

// Reads both the display and the edit texts of a row in one visit, so painting its cells costs one
// read of the dataset. The returned reference points into the cache and is good only until the
// cache next changes; callers take their value from it at once. Without an active dataset the row
// is blank and keeps the RowId UINT32_MAX.
const TDBGridModel::CachedRow& TDBGridModel::row(int r) const {
    auto it = m_cache.find(r);
    if (it != m_cache.end()) return it.value();
    if (m_cache.size() >= kMaxCachedRows) m_cache.clear();
    CachedRow cr;
    TDataSet* ds = m_grid->DataSet();
    if (ds && ds->Active()) {
        ++m_rowsRead;
        m_readRows.insert(r);
        cr.RowId = ds->RowIdAt(r);
        try {
            ds->WithDisplayRow(r, [&] {
                for (TColumn* c : m_columns) {
                    TField* f = c->Field();
                    cr.Texts << (f ? f->DisplayText() : QString());
                    cr.EditTexts << (f ? f->Text() : QString());
                }
            });
        } catch (...) {
            // A row that cannot be read (a calculated field failing) shows empty and reports once.
            DeliverException(std::current_exception());
        }
    }
    // Fills up a row whose reading broke off. If DisplayText fails on the third of five columns,
    // the first two texts stay and three blanks follow. The row is cached like any other, so
    // repainting does not repeat the failure until the row is dropped from the cache.
    while (cr.Texts.size() < static_cast<qsizetype>(m_columns.size())) {
        cr.Texts << QString();
        cr.EditTexts << QString();
    }
    return m_cache.insert(r, cr).value();
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows || index.column() >= static_cast<int>(m_columns.size()))
        return {};
    TColumn* col = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return row(index.row()).Texts.value(index.column());
    case Qt::EditRole:
        return row(index.row()).EditTexts.value(index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(qtAlign(col->Alignment()));
    case Qt::BackgroundRole:
        // The view itself is in single-selection mode, so rows selected by bookmark get their
        // highlight here and in the foreground role. The count is tested first, so that no row id
        // is needed while nothing is selected.
        if (m_grid->Options() & dgMultiSelect && m_grid->SelectedRows().Count() > 0 &&
            m_grid->SelectedRows().IsRowSelected(row(index.row()).RowId))
            return m_grid->palette().brush(QPalette::Highlight);
        // clWindow counts as no colour of its own and leaves the background to the view.
        if (col->Color != clWindow) return ColorToQColor(col->Color);
        return {};
    case Qt::ForegroundRole:
        if (m_grid->Options() & dgMultiSelect && m_grid->SelectedRows().Count() > 0 &&
            m_grid->SelectedRows().IsRowSelected(row(index.row()).RowId))
            return m_grid->palette().brush(QPalette::HighlightedText);
        return {};
    default:
        return {};
    }
}

// Writes a committed cell in a fixed order: move the dataset to the cell's row, bring it into edit
// or insert state, then set the field. Written before the move, the text would land in another
// row.
bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() >= static_cast<int>(m_columns.size()))
        return false;
    TDataSet* ds = m_grid->DataSet();
    TField* f = m_columns[index.column()]->Field();
    if (!ds || !f) return false;
    bool ok = false;
    RtDispatch([&] {
        if (index.row() != ds->DisplayCurrentIndex()) m_grid->moveDataSetTo(index.row());
        if (ds->State() != dsEdit && ds->State() != dsInsert) {
            if (TDataSource* src = m_grid->DataSource()) src->Edit();
        }
        // The data source may not have started an edit; ok then stays false and the field is left
        // alone.
        if (ds->State() != dsEdit && ds->State() != dsInsert) return;
        const QString text = value.toString();
        // Unchanged text is not written, so opening and closing an editor does not set the field.
        if (text != f->Text()) f->SetText(text);
        ok = true;
    });
    // Done on failure too, so that the cell shows what the field really holds and not what was
    // typed.
    m_cache.remove(index.row());
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return ok;
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(m_columns.size())) return {};
        return m_columns[section]->Title.Caption();
    }
    TDataSet* ds = m_grid->DataSet();
    // Only the dataset's current row carries a marker; an empty string, not an invalid value,
    // keeps the other row headers blank.
    if (!ds || !ds->Active() || section != ds->DisplayCurrentIndex()) return QString();
    switch (ds->State()) {
    case dsInsert:
        return QStringLiteral("*");
    case dsEdit:
        return QStringLiteral("I");
    default:
        return QStringLiteral("\u25B8");
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() < static_cast<int>(m_columns.size())) {
        TColumn* c = m_columns[index.column()];
        TField* f = c->Field();
        TDataSource* src = m_grid->DataSource();
        // With AutoEdit off, a cell can be edited only once the dataset is already in edit or
        // insert state, so typing alone does not start a change.
        if (m_grid->Options() & dgEditing && !m_grid->ReadOnly() && !c->ReadOnly && f && f->CanModify() &&
            src && (src->AutoEdit || src->State() == dsEdit || src->State() == dsInsert))
            fl |= Qt::ItemIsEditable;
    }
    return fl;
}

// Resets the model only when the row count or the visible columns differ, since a reset loses the
// view's current cell and open editor. Starting an insert in 20 rows gives 21 and a reset;
// changing a value in them keeps 20 and sends dataChanged, after which the view asks again just
// for the rows it shows.
void TDBGridModel::DataSetChanged() {
    TDataSet* ds = m_grid->DataSet();
    const int n = ds && ds->Active() ? ds->DisplayRowCount() : 0;
    std::vector<TColumn*> before = m_columns;
    m_cache.clear();
    rebuildColumns();
    std::vector<TColumn*> after = m_columns;
    if (n != m_rows || before != after) {
        m_columns = before; // what the view knew until the reset begins
        beginResetModel();
        m_columns = after;
        m_rows = n;
        endResetModel();
        return;
    }
    if (m_rows > 0 && !m_columns.empty()) emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

void TDBGridModel::RecordChanged(int r) {
    // A dataset without a current row may report an index outside the table; that is ignored here,
    // so callers need not test for it.
    if (r < 0 || r >= m_rows) return;
    m_cache.remove(r);
    if (!m_columns.empty()) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, r, r);
}

// Resets without comparing, because a column's field, title or width may have changed while the
// row count and the column pointers stayed the same.
void TDBGridModel::LayoutChanged() {
    beginResetModel();
    m_cache.clear();
    rebuildColumns(); // inside the reset, so the view never sees the new columns early
    TDataSet* ds = m_grid->DataSet();
    m_rows = ds && ds->Active() ? ds->DisplayRowCount() : 0;
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------------------
// The grid

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), m_link(std::make_unique<Link>(this)),
      m_columns(std::make_unique<TDBGridColumns>(this)), m_selected(std::make_unique<TBookmarkList>(this)),
      m_model(new TDBGridModel(this)),
      m_options(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                dgConfirmDelete | dgCancelOnExit) {
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Several selected rows are kept in the bookmark list, not in Qt's selection, so they survive
    // the current cell moving.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumWidth(14);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& cols = m_model->VisibleColumns();
        if (section >= 0 && section < static_cast<int>(cols.size()) && OnTitleClick)
            RtDispatch([&] { OnTitleClick(cols[section]); });
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Widths set by ColumnsChanged also arrive here. Without this test an automatic width
        // would be stored as one chosen by the user and would no longer follow the field or
        // caption.
        if (m_syncing) return;
        const auto& cols = m_model->VisibleColumns();
        if (section >= 0 && section < static_cast<int>(cols.size())) {
            // SetWidth reports back through ColumnsChanged; the flag makes that return at once, so
            // the model is not reset in the middle of a drag.
            m_syncing = true;
            cols[section]->SetWidth(size);
            m_syncing = false;
        }
    });
    InitControl();
}

TDBGrid::~TDBGrid() {
    // Detaches while the columns, the selection and the model still exist, so that no notification
    // reaches a partly destroyed grid.
    m_link->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const {
    return m_link->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* ds) {
    m_link->SetDataSource(ds);
    // Called directly so that columns, selection and model are set up for the new source whatever
    // the link has reported on its own.
    LinkActiveChanged();
}

TDataSet* TDBGrid::DataSet() const {
    return m_link->DataSet();
}

void TDBGrid::SetOptions(TDBGridOptions o) {
    m_options = o;
    horizontalHeader()->setVisible(o & dgTitles);
    verticalHeader()->setVisible(o & dgIndicator);
    // Qt shows the lines of a table in both directions or not at all, so either of the two flags
    // turns them all on.
    setShowGrid(o & (dgColLines | dgRowLines));
    setTabKeyNavigation(o & dgTabs);
    setSelectionBehavior(o & dgRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(o & dgColumnResize ? QHeaderView::Interactive
                                                                : QHeaderView::Fixed);
    // The list is emptied when multi-select goes off, as its rows would no longer be highlighted.
    if (!(o & dgMultiSelect)) m_selected->Clear();
    viewport()->update();
}

int TDBGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}
void TDBGrid::SetDefaultRowHeight(int h) {
    verticalHeader()->setDefaultSectionSize(h);
}

// Without a current cell the first visible column counts as selected; -1 means there are no
// visible columns.
int TDBGrid::SelectedIndex() const {
    QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : (m_model->VisibleColumns().empty() ? -1 : 0);
}

void TDBGrid::SetSelectedIndex(int col) {
    if (col < 0 || col >= FieldCount()) return;
    TDataSet* ds = DataSet();
    int r = ds && ds->Active() ? std::max(ds->DisplayCurrentIndex(), 0) : 0;
    // Keeps currentChanged from moving the dataset or calling OnColExit and OnColEnter for a
    // change made by code.
    m_syncing = true;
    if (m_model->rowCount() > 0) setCurrentIndex(m_model->index(r, col));
    m_syncing = false;
    // Remembered even when there are no rows yet; syncCurrentFromDataSet uses it when a row
    // appears.
    m_lastCol = col;
    if (m_model->rowCount() > 0) scrollTo(m_model->index(r, col));
}

TField* TDBGrid::SelectedField() const {
    int c = SelectedIndex();
    if (c < 0 || c >= FieldCount()) return nullptr;
    return m_model->VisibleColumns()[c]->Field();
}

void TDBGrid::SetSelectedField(TField* f) {
    const auto& cols = m_model->VisibleColumns();
    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
        if (cols[i]->Field() == f) return SetSelectedIndex(i);
}

TField* TDBGrid::Fields(int i) const {
    const auto& cols = m_model->VisibleColumns();
    if (i < 0 || i >= static_cast<int>(cols.size()))
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(i));
    return cols[i]->Field();
}

// The order matters: the reset creates the header sections, which can then be given their widths,
// and it also loses the current cell, which is set again last.
void TDBGrid::ColumnsChanged() {
    if (m_syncing) return;
    m_model->LayoutChanged();
    const auto& cols = m_model->VisibleColumns();
    m_syncing = true;
    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
        horizontalHeader()->resizeSection(i, cols[i]->Width());
    m_syncing = false;
    syncCurrentFromDataSet();
}

void TDBGrid::LinkActiveChanged() {
    if (m_columns->State() == csDefault) m_columns->buildDefault();
    // The selected bookmarks belong to the rows of the earlier opening and are not carried over.
    m_selected->Clear();
    ColumnsChanged();
}

void TDBGrid::LinkDataSetChanged() {
    m_model->DataSetChanged();
    syncCurrentFromDataSet();
}

// The field is ignored and the whole row is read again, since calculated fields in other columns
// may depend on the changed one.
void TDBGrid::LinkRecordChanged(TField*) {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) m_model->RecordChanged(ds->DisplayCurrentIndex());
}

void TDBGrid::LinkEditingChanged() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Starting or cancelling an insert changes the number of shown rows: with 10 stored rows the
    // dataset shows 11 while the model still has 10, so everything is refreshed. An edit keeps the
    // number, and refreshing one row is enough to change its marker.
    if (ds->DisplayRowCount() != m_model->rowCount())
        LinkDataSetChanged();
    else
        m_model->RecordChanged(ds->DisplayCurrentIndex());
}

void TDBGrid::LinkUpdateData() {
    // A value being typed in a cell is written to its field before the row is posted.
    auto* d = static_cast<Delegate*>(itemDelegate());
    if (state() == QAbstractItemView::EditingState && d && d->Editor()) commitData(d->Editor());
}

void TDBGrid::syncCurrentFromDataSet() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || m_model->rowCount() == 0 || m_model->columnCount() == 0) return;
    int r = ds->DisplayCurrentIndex();
    if (r < 0) return;
    // The column is the user's choice and stays while the row follows the dataset. After a reset
    // there is no current cell, so the last column is used, limited to the columns that exist now:
    // 5 remembered with 4 columns left gives 3.
    int c =
        currentIndex().isValid() ? currentIndex().column() : std::min(m_lastCol, m_model->columnCount() - 1);
    if (currentIndex().row() == r && currentIndex().column() == c) return;
    // Without the flag currentChanged would take this for a user's move and send the dataset after
    // it.
    m_syncing = true;
    QModelIndex ix = m_model->index(r, c);
    selectionModel()->setCurrentIndex(ix, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    scrollTo(ix);
}

void TDBGrid::moveDataSetTo(int row) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    if (ds->State() == dsInsert || ds->State() == dsEdit) {
        // Leaving the row posts it when changed, else cancels it; a cancelled insert takes its row away.
        const bool cancelsInsert = ds->State() == dsInsert && !ds->Modified();
        // The position and cancelsInsert are taken before CheckBrowseMode, which ends the insert.
        // With an untouched new row at 3 and a click on row 5, cancelling removes row 3 and the
        // wanted row is then at 4; a click on row 2 needs no correction.
        const int insertPos = ds->DisplayCurrentIndex();
        ds->CheckBrowseMode();
        if (cancelsInsert && row > insertPos) --row;
    }
    const int cur = ds->CurrentIndex();
    if (row != cur && row >= 0) ds->MoveBy(row - cur);
}

// Reached for user moves and for changes made by code alike; m_syncing filters out the latter. The
// current index is already the new one when the events run, so SelectedIndex gives the entered
// column in OnColExit as well.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid()) return;
    TDataSet* ds = DataSet();
    if (current.column() != previous.column()) {
        m_lastCol = current.column();
        RtDispatch([&] {
            CallEvent(OnColExit, this);
            CallEvent(OnColEnter, this);
        });
    }
    if (!ds || !ds->Active() || current.row() == ds->DisplayCurrentIndex()) return;
    // The check of the outcome is put off to the event loop, so the current cell is not changed
    // again inside its own change notification. Having the grid as its context, the timer call is
    // dropped if the grid is destroyed first.
    RtDispatch([&] { moveDataSetTo(current.row()); });
    // When the dataset could not move (a row that does not post), the view goes back to the dataset's row.
    QTimer::singleShot(0, this, [this] { syncCurrentFromDataSet(); });
}

bool TDBGrid::canAppend() const {
    TDataSet* ds = DataSet();
    TDataSource* src = DataSource();
    if (!(m_options & dgEditing) || m_readOnly || !ds || !ds->Active() || !ds->CanModify() || !src)
        return false;
    if (ds->State() == dsInsert && !ds->Modified()) return false; // an untouched new row is not repeated
    return true;
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
    TDataSet* ds = DataSet();
    const bool editing = state() == QAbstractItemView::EditingState;
    if (ds && ds->Active() && !editing) {
        const int r = currentIndex().isValid() ? currentIndex().row() : ds->DisplayCurrentIndex();
        const bool lastRow = r >= m_model->rowCount() - 1;
        const bool lastCol = currentIndex().column() >= m_model->columnCount() - 1;
        const bool down = e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier;
        const bool tab = e->key() == Qt::Key_Tab && (m_options & dgTabs);
        if ((down && lastRow) || (tab && lastRow && lastCol)) {
            if (canAppend()) {
                RtDispatch([&] {
                    ds->Append();
                    if (tab) SetSelectedIndex(0);
                });
            }
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Escape && (ds->State() == dsEdit || ds->State() == dsInsert)) {
            RtDispatch([&] { ds->Cancel(); });
            e->accept();
            return;
        }
        // Enter posts the row being edited or inserted.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (ds->State() == dsEdit || ds->State() == dsInsert)) {
            RtDispatch([&] { ds->Post(); });
            e->accept();
            return;
        }
        // Ctrl+Delete deletes the current row, after the grid's own question when it asks one.
        if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) {
            e->accept();
            if (m_readOnly || !ds->CanModify() || ds->IsEmpty()) return;
            RtDispatch([&] {
                if (ds->State() == dsInsert) {
                    ds->Cancel();
                    return;
                }
                if (m_options & dgConfirmDelete && MessageDlg(QStringLiteral("¿Eliminar el registro?"),
                                                              mtConfirmation, {mbOK, mbCancel}, 0) != mrOk)
                    return;
                ds->Delete();
            });
            return;
        }
        if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier && canAppend()) {
            RtDispatch([&] { ds->Insert(); });
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier) &&
            (m_options & dgMultiSelect)) {
            m_selected->SetCurrentRowSelected(!m_selected->CurrentRowSelected());
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == QAbstractItemView::CurrentChanged || trigger == QAbstractItemView::SelectedClicked ||
        !index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable) ||
        state() == QAbstractItemView::EditingState)
        return QTableView::edit(index, trigger, event);
    // The row goes into edit with the first key typed in a cell, as the form view's edits do; a refused edit
    // (a permission guard) opens no cell editor.
    TDataSet* ds = DataSet();
    TDataSource* src = DataSource();
    if (ds && ds->Active() && src && ds->State() != dsEdit && ds->State() != dsInsert) {
        bool abierto = false;
        RtDispatch([&] {
            if (index.row() != ds->DisplayCurrentIndex()) moveDataSetTo(index.row());
            src->Edit();
            abierto = ds->State() == dsEdit || ds->State() == dsInsert;
        });
        if (!abierto) return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    // Enter in a cell posts the row; Esc cancels the whole row, not only the cell.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        RtDispatch([&] { ds->Post(); });
    else if (hint == QAbstractItemDelegate::RevertModelCache)
        RtDispatch([&] { ds->Cancel(); });
}

void TDBGrid::mousePressEvent(QMouseEvent* e) {
    QModelIndex before = currentIndex();
    // The view's handling comes first, as it changes the current cell and, through currentChanged,
    // moves the dataset to the clicked row.
    QTableView::mousePressEvent(e);
    QModelIndex ix = indexAt(e->position().toPoint());
    // A click beside the cells ends here and leaves the selected rows as they are.
    if (!ix.isValid()) return;
    if (m_options & dgMultiSelect && e->button() == Qt::LeftButton) {
        if (e->modifiers() & Qt::ControlModifier) {
            // The dataset follows the click at once so that the toggled row is the clicked one.
            TDataSet* ds = DataSet();
            // If the row being left could not be posted, the dataset is still on it; comparing the
            // rows keeps that row from being toggled in place of the clicked one.
            if (ds && ds->Active() && ds->DisplayCurrentIndex() == ix.row())
                m_selected->SetCurrentRowSelected(!m_selected->CurrentRowSelected());
        } else {
            m_selected->Clear();
        }
    }
    (void)before;
    const auto& cols = m_model->VisibleColumns();
    if (OnCellClick && ix.column() < static_cast<int>(cols.size()))
        RtDispatch([&] { OnCellClick(cols[ix.column()]); });
}

// Draws the field's present value, so it depends on the dataset standing on the painted row, as
// the delegate arranges while OnDrawColumnCell runs.
void TDBGrid::DefaultDrawColumnCell(QPainter* p, const QRect& rect, int, TColumn* column, TGridDrawState) {
    TField* f = column ? column->Field() : nullptr;
    if (!f) return;
    p->drawText(rect.adjusted(2, 0, -2, 0), static_cast<int>(qtAlign(column->Alignment())), f->DisplayText());
}

bool TDBGrid::SetDesignProperty(const QByteArray& name, const QVariant& value) {
    if (name == "ReadOnly") {
        SetReadOnly(value.toBool());
        return true;
    }
    return TControlMixin::SetDesignProperty(name, value);
}
