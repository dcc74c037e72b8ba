#include "UiTestSupport.h"

#include <QKeyEvent>
#include <QTimer>

QApplication& TestApp() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "mirelo-tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

TTestDialogs::TTestDialogs() {
    OnUnscripted = [](const QString& what) {
        ADD_FAILURE() << "dialog not scripted: " << what.toStdString();
    };
    Install();
}

void UiTest::SetUp() {
    DestroyApplication();
    Application->SetTitle(QStringLiteral("Mirelo"));
}

void UiTest::TearDown() {
    DestroyApplication();
    Screen->SetCursor(crDefault);
    EXPECT_EQ(dialogs.PendingAnswers(), 0) << "scripted answers left unused";
}

void WhenModal(std::function<void(TForm*)> fn) {
    QTimer::singleShot(0, [fn] {
        auto* f = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (!f) {
            ADD_FAILURE() << "no modal form is showing";
            return;
        }
        fn(f);
    });
}

void WhenModalShown(std::function<void(TForm*)> fn) {
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        auto* f = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (!f || !f->Modal() || !f->isVisible()) {
            if (++*tries < 500) return;
            ADD_FAILURE() << "no modal form is showing";
        } else {
            fn(f);
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

void WhenModalOfClass(const QMetaObject& cls, std::function<void(TForm*)> fn) {
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn, &cls] {
        TForm* found = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<TForm*>(w);
                f && f->metaObject()->inherits(&cls) && f->Modal() && f->isVisible())
                found = f;
        if (!found && ++*tries < 2000) return;
        timer->stop();
        timer->deleteLater();
        if (found)
            fn(found);
        else
            ADD_FAILURE() << "no modal " << cls.className() << " is showing";
    });
    timer->start(0);
}

void TypeKey(QWidget* w, Qt::Key key, const QString& text, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}
