// The preview window as a user works it: its toolbar at the window's width, and the keys.
#include "ReportFixtures.h"
#include "UiTestSupport.h"
#include "frxPreview.h"

#include <QAction>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

using Preview = UiTest;

void WhenPreview(std::function<void(TfrxPreviewForm*)> fn) {
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        auto* f = qobject_cast<TfrxPreviewForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible()) {
            if (++*tries < 500) return;
            ADD_FAILURE() << "no preview is showing";
        } else {
            fn(f);
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

// In its 900-pixel window every command of the toolbar shows on the one row, Cerrar at the end, none hidden
// behind the toolbar's overflow; the commands shown as pictures carry their names as tips.
TEST_F(Preview, TheToolbarFitsTheWindow) {
    ListReport r;
    r.report.PreviewOptions.Buttons = ~0;
    struct Seen {
        QString action, tip;
        bool shown = false;
        QRect at;
    };
    std::vector<Seen> seen;
    int width = 0, barWidth = 0, barHint = 0;
    WhenPreview([&](TfrxPreviewForm* f) {
        QApplication::processEvents();
        auto* bar = f->findChild<QToolBar*>();
        width = f->width();
        barWidth = bar->width();
        barHint = bar->sizeHint().width();
        for (QAction* a : bar->actions()) {
            if (a->objectName().isEmpty() || !a->isVisible()) continue;
            QWidget* b = bar->widgetForAction(a);
            seen.push_back({a->objectName(), b ? b->toolTip() : QString(), b && b->isVisible(),
                            b ? QRect(b->mapTo(bar, QPoint(0, 0)), b->size()) : QRect()});
        }
        QTest::keyClick(f, Qt::Key_Escape);
    });
    r.report.ShowReport();
    EXPECT_EQ(width, 900);
    EXPECT_LE(barHint, barWidth);
    ASSERT_EQ(seen.size(), 12u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.action.toStdString());
        EXPECT_TRUE(s.shown);
        EXPECT_GE(s.at.left(), 0);
        EXPECT_LE(s.at.right(), barWidth);
        EXPECT_FALSE(s.tip.isEmpty());
    }
    EXPECT_EQ(seen.back().action, "actClose");
    EXPECT_TRUE(seen[3].tip.startsWith("Acercar (")) << seen[3].tip.toStdString();
}

// Escape closes the preview from wherever the focus is, also after the screen's preview hook changed the
// window's title-bar buttons.
TEST_F(Preview, EscapeClosesIt) {
    for (bool hook : {false, true}) {
        SCOPED_TRACE(hook);
        ListReport r;
        if (hook)
            r.report.OnPreview = [&r](TObject*) {
                TfrxPreviewForm* v = r.report.PreviewForm();
                v->setWindowFlags(
                    (v->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
                    Qt::WindowSystemMenuHint);
            };
        bool closed = false;
        WhenPreview([&](TfrxPreviewForm* f) {
            QApplication::processEvents();
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : f, Qt::Key_Escape);
            QApplication::processEvents();
            closed = !f->isVisible();
            if (!closed) f->reject();
        });
        r.report.ShowReport();
        EXPECT_TRUE(closed);
    }
}

} // namespace
