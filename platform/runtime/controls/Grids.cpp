#include "Grids.h"

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(5, 5, parent) {
    InitControl();
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(24);
    SetOptions(m_options);
    refreshFlags();
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int prevRow, int prevCol) {
                if (m_reverting || row < 0 || col < 0) return;
                RtDispatch([&] {
                    bool can = !fixedCell(col, row);
                    if (can && OnSelectCell) OnSelectCell(this, col, row, can);
                    if (!can) {
                        m_reverting = true;
                        setCurrentCell(prevRow, prevCol);
                        m_reverting = false;
                    }
                });
            });
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
        if (i && i->row() == 0) updateTitleRow();
    });
}

// One fixed row is the grid's title row: shown as the header, it stays in place while the rows scroll.
void TStringGrid::updateTitleRow() {
    const bool titulos = m_fixedRows == 1;
    horizontalHeader()->setVisible(titulos);
    for (int r = 0; r < rowCount(); ++r)
        setRowHidden(r, titulos && r == 0);
    if (!titulos) return;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem* i = item(0, c);
        QTableWidgetItem* h = horizontalHeaderItem(c);
        if (!h) {
            h = new QTableWidgetItem;
            setHorizontalHeaderItem(c, h);
        }
        h->setText(i ? i->text() : QString());
    }
}

void TStringGrid::check(int col, int row) const {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        throw EInvalidOperation(QStringLiteral("Índice de la cuadrícula fuera de rango"));
}

QTableWidgetItem* TStringGrid::cell(int col, int row) {
    QTableWidgetItem* i = item(row, col);
    if (!i) {
        i = new QTableWidgetItem;
        setItem(row, col, i);
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (!fixedCell(col, row)) {
            f |= Qt::ItemIsSelectable;
            if (m_options & goEditing) f |= Qt::ItemIsEditable;
        } else {
            i->setBackground(palette().button());
        }
        i->setFlags(f);
    }
    return i;
}

void TStringGrid::refreshFlags() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* i = item(r, c);
            if (!i) continue;
            Qt::ItemFlags f = Qt::ItemIsEnabled;
            if (!fixedCell(c, r)) {
                f |= Qt::ItemIsSelectable;
                if (m_options & goEditing) f |= Qt::ItemIsEditable;
                i->setBackground(QBrush());
            } else {
                i->setBackground(palette().button());
            }
            i->setFlags(f);
        }
    // Empty cells get their flags when first filled; make every cell exist so the titles paint as titles.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            cell(c, r);
    updateTitleRow();
}

void TStringGrid::SetColCount(int n) {
    setColumnCount(std::max(1, n));
    refreshFlags();
}

void TStringGrid::SetRowCount(int n) {
    setRowCount(std::max(1, n));
    refreshFlags();
}

void TStringGrid::SetFixedCols(int n) {
    m_fixedCols = std::clamp(n, 0, columnCount());
    refreshFlags();
}

void TStringGrid::SetFixedRows(int n) {
    m_fixedRows = std::clamp(n, 0, rowCount());
    refreshFlags();
}

QString TStringGrid::Cells(int col, int row) const {
    check(col, row);
    const QTableWidgetItem* i = item(row, col);
    return i ? i->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    check(col, row);
    cell(col, row)->setText(text);
}

void TStringGrid::SetDefaultRowHeight(int h) {
    verticalHeader()->setDefaultSectionSize(h);
}

void TStringGrid::SetCol(int c) {
    check(c, std::max(0, Row()));
    m_reverting = true;
    setCurrentCell(std::max(m_fixedRows, Row()), c);
    m_reverting = false;
}

void TStringGrid::SetRow(int r) {
    check(std::max(0, Col()), r);
    m_reverting = true;
    setCurrentCell(r, std::max(m_fixedCols, Col()));
    m_reverting = false;
}

int TStringGrid::TopRow() const {
    return std::max(m_fixedRows, rowAt(0));
}

void TStringGrid::SetTopRow(int r) {
    check(0, r);
    scrollTo(model()->index(r, 0), QAbstractItemView::PositionAtTop);
}

void TStringGrid::SetEditorMode(bool on) {
    const QModelIndex current = currentIndex();
    if (on) {
        if (current.isValid()) edit(current);
        return;
    }
    if (!EditorMode()) return;
    if (QWidget* editor = indexWidget(current)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TStringGrid::SetOptions(TGridOptions o) {
    m_options = o;
    setShowGrid(o & (goVertLine | goHorzLine));
    setSelectionMode(o & goRangeSelect ? QAbstractItemView::ContiguousSelection
                                       : QAbstractItemView::SingleSelection);
    setSelectionBehavior(o & goRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(o & goEditing ? (o & goAlwaysShowEditor ? QAbstractItemView::AllEditTriggers
                                                            : QAbstractItemView::DoubleClicked |
                                                                  QAbstractItemView::EditKeyPressed |
                                                                  QAbstractItemView::AnyKeyPressed)
                                  : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(o & goTabs);
    horizontalHeader()->setSectionResizeMode(o & goColSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    refreshFlags();
}

bool TStringGrid::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "ColCount")
        SetColCount(v.toInt());
    else if (name == "RowCount")
        SetRowCount(v.toInt());
    else if (name == "FixedCols")
        SetFixedCols(v.toInt());
    else if (name == "FixedRows")
        SetFixedRows(v.toInt());
    else if (name == "DefaultRowHeight")
        SetDefaultRowHeight(v.toInt());
    else if (name == "ColWidths") {
        const QStringList widths = v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < widths.size() && i < columnCount(); ++i)
            SetColWidths(i, widths[i].trimmed().toInt());
    } else if (name == "Options") {
        static const char* names[] = {
            "goFixedVertLine",     "goFixedHorzLine", "goVertLine",  "goHorzLine",         "goRangeSelect",
            "goDrawFocusSelected", "goRowSizing",     "goColSizing", "goRowMoving",        "goColMoving",
            "goEditing",           "goTabs",          "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"};
        TGridOptions o = 0;
        for (const QString& part : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int bit = -1;
            for (int i = 0; i < int(std::size(names)); ++i)
                if (part.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) bit = i;
            if (bit < 0) return false;
            o |= 1u << bit;
        }
        SetOptions(o);
    } else
        return TControlMixin::SetDesignProperty(name, v);
    return true;
}
