#pragma once
// The preview window of a report: the prepared pages one at a time, with zoom, page navigation, printing, PDF
// export and page set-up. The report raises OnPreview once the window exists, before it is shown, so the
// program can give it its own caption and border icons.
#include "frxClass.h"

#include <QDialog>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

class FRX_EXPORT TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport* report, QWidget* parent = nullptr);
    ~TfrxPreviewForm() override;

    TfrxReport* Report() const { return FReport; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // The window's title-bar buttons, with the forms' border-icon values: 1 system menu, 2 minimise, 4
    // maximise, 8 help. Without the system menu the window still keeps its close button.
    int BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(int icons);

    int PageCount() const;
    int PageNo() const { return FPageNo + 1; } // one-based
    void SetPageNo(int pageNo);
    void First() { SetPageNo(1); }
    void Prior() { SetPageNo(PageNo() - 1); }
    void Next() { SetPageNo(PageNo() + 1); }
    void Last() { SetPageNo(PageCount()); }

    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);
    void ZoomIn() { SetZoom(FZoom * 1.25); }
    void ZoomOut() { SetZoom(FZoom / 1.25); }
    void ZoomPageWidth();
    void ZoomWholePage();

    // The toolbar's commands; failures reach the application's exception handling.
    void Print();
    void ExportPdf();
    void PageSetup();

    // The action of a toolbar command by object name ("actPrint", "actExportPdf", "actPageSetup",
    // "actZoomIn", "actZoomOut", "actPageWidth", "actWholePage", "actFirst", "actPrior", "actNext",
    // "actLast", "actClose").
    QAction* Action(const QString& name) const;

private:
    void updateView();
    QAction* addAction(const QString& name, const QString& text, const QString& shortcut, int buttonFlag,
                       std::function<void()> handler);

    TfrxReport* FReport;
    int FPageNo = 0;
    double FZoom = 1.0;
    int FBorderIcons = 1 | 2 | 4;
    QToolBar* FToolBar = nullptr;
    QScrollArea* FScroll = nullptr;
    QWidget* FPageView = nullptr;
    QLabel* FPageLabel = nullptr;
};
