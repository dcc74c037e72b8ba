#pragma once
// The designer's page (internal to the report library): the page drawn as designed, its bands stacked in
// print order with a caption strip above each, and the mouse, keyboard and drop handling on it. Every change
// it makes goes through its designer form, which keeps the selection and the undo steps.
#include "frxDesignerForm.h"

#include <QWidget>

#include <vector>

class QPainter;

namespace frxdesign {

// The data list's drag format, which the page accepts.
inline constexpr char kMime[] = "application/x-mirelo-report-designer";
// The caption of a band class, as the page and the band menu show it.
QString bandCaption(const QString& cls);
inline bool isLine(const TfrxComponent* c) {
    return dynamic_cast<const TfrxLineView*>(c) != nullptr;
}

} // namespace frxdesign

class TfrxDesignCanvas : public QWidget {
public:
    explicit TfrxDesignCanvas(TfrxDesignerForm* form);

    struct Place {
        TfrxBand* Band;
        QRectF Caption, Body; // screen pixels
    };

    double z() const;
    std::vector<Place> layout() const;
    QRectF paper() const;
    QSize sizeHint() const override;
    const Place* placeOf(const TfrxBand* band, const std::vector<Place>& places) const;
    TfrxBand* bandOf(const TfrxComponent* c) const;

    // Screen position of a point given in units relative to a band's top left corner.
    QPointF toScreen(const TfrxBand* band, const QPointF& u) const;
    QPointF toUnits(const Place& pl, const QPointF& s) const;
    QRectF viewRect(const TfrxView* v, const std::vector<Place>& places) const;

    // Handles of the one chosen view: eight around a box, the two ends of a line.
    std::vector<QRectF> handles(const TfrxView* v, const std::vector<Place>& places) const;

    struct Hit {
        TfrxBand* Band = nullptr;
        TfrxView* View = nullptr;
        int Handle = -1;
        bool BandEdge = false; // the bottom edge of a band, which sets its height
        const Place* Pl = nullptr;
    };
    Hit hit(const QPointF& s, const std::vector<Place>& places) const;

    // Bands by the point's height, for a drop or a move that ends between two bands.
    const Place* bandAt(const QPointF& s, const std::vector<Place>& places) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void paintView(QPainter& g, TfrxView* v, const std::vector<Place>& places);
    void mousePressEvent(QMouseEvent* e) override;
    void press(QMouseEvent* e);
    void mouseMoveEvent(QMouseEvent* e) override;
    double snap(double v, Qt::KeyboardModifiers m) const;
    void drag(QMouseEvent* e);
    void mouseReleaseEvent(QMouseEvent* e) override;
    void release(QMouseEvent* e);
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void cycle(int step);
    void keyPressEvent(QKeyEvent* k) override;
    void wheelEvent(QWheelEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    enum Mode { None, Move, Resize, BandHeight, Insert, Frame };
    TfrxDesignerForm* F;
    Mode FMode = None;
    QPointF FPress;
    bool FChanged = false;
    TfrxDesignerForm::Snapshot FBefore;
    std::vector<std::pair<TfrxView*, QRectF>> FOrig;
    int FHandle = -1;
    TfrxBand* FTarget = nullptr;
    double FOrigHeight = 0;
    QRectF FInsertRect;
    friend class TfrxDesignerForm;
};
