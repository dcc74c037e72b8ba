#pragma once
// The string grid: a table of texts addressed as Cells(column, row), whose first FixedCols columns and
// FixedRows rows are titles that cannot be edited or selected. Titles are cells, as the code fills them; one
// fixed row is shown as Qt's column header, so that it stays in place while the rows scroll.
#include "Controls.h"

#include <QTableWidget>

enum TGridOption : uint32_t {
    goFixedVertLine = 1,
    goFixedHorzLine = 2,
    goVertLine = 4,
    goHorzLine = 8,
    goRangeSelect = 16,
    goDrawFocusSelected = 32,
    goRowSizing = 64,
    goColSizing = 128,
    goRowMoving = 256,
    goColMoving = 512,
    goEditing = 1024,
    goTabs = 2048,
    goRowSelect = 4096,
    goAlwaysShowEditor = 8192,
    goThumbTracking = 16384
};
using TGridOptions = uint32_t;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

class RT_EXPORT TStringGrid : public QTableWidget, public TControlMixin {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    int ColCount() const { return columnCount(); }
    void SetColCount(int n);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int n);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int n);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int n);
    // EInvalidOperation "Índice de la cuadrícula fuera de rango" outside the grid.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int ColWidths(int col) const { return columnWidth(col); }
    void SetColWidths(int col, int width) { setColumnWidth(col, width); }
    int RowHeights(int row) const { return rowHeight(row); }
    void SetRowHeights(int row, int height) { setRowHeight(row, height); }
    void SetDefaultRowHeight(int h);
    int Col() const { return currentColumn(); }
    void SetCol(int c);
    int Row() const { return currentRow(); }
    void SetRow(int r);
    // The first scrollable row shown at the top.
    int TopRow() const;
    void SetTopRow(int r);
    // Whether a cell is being edited; turning it off keeps what was typed, as leaving the cell does.
    bool EditorMode() const { return state() == QAbstractItemView::EditingState; }
    void SetEditorMode(bool on);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions o);
    TSelectCellEvent OnSelectCell;
    bool ClickFromMouse() const override { return false; }
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    void check(int col, int row) const;
    QTableWidgetItem* cell(int col, int row);
    void refreshFlags();
    void updateTitleRow();
    bool fixedCell(int col, int row) const { return col < m_fixedCols || row < m_fixedRows; }
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    TGridOptions m_options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    bool m_reverting = false;
};
