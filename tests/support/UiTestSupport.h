#pragma once
// Helpers for tests of forms, controls and dialogs: the QApplication (made by the tests' one main, on the
// offscreen platform), scripted dialogs that turn any unexpected dialog into a test failure, a fresh
// application object per test, and a way to act on a modal form while its loop runs.
#include "Dialogs.h"
#include "Forms.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

// The process's QApplication (offscreen unless the environment says otherwise). The tests' main makes it
// before the first test; this is the only place that does.
QApplication& TestApp();

// The scripted dialogs of one test, installed for the life of the object: every dialog of the test goes
// here, and one nobody answered fails the test. The one dialog set-up of every test folder.
class TTestDialogs : public TScriptedDialogService {
public:
    TTestDialogs();
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TTestDialogs dialogs;
};

// Runs fn on the modal form as soon as its loop starts (from a zero timer); fails the test when no modal form
// is showing by then.
void WhenModal(std::function<void(TForm*)> fn);
// The same once a modal form is really showing, polled every 10 ms for up to 5 s: a screen that processes
// pending events as a modal dialog begins could otherwise run fn before the dialog is up.
void WhenModalShown(std::function<void(TForm*)> fn);
// Runs fn on the visible modal form of that class once its loop runs; for forms that are windows of their own
// below a screen, found among the widgets. Looked for again from a zero timer while other loops (server
// calls) run first; fails the test when none shows.
void WhenModalOfClass(const QMetaObject& cls, std::function<void(TForm*)> fn);
template <class T> void WhenModalOfClass(std::function<void(T*)> fn) {
    WhenModalOfClass(T::staticMetaObject, [fn](TForm* f) { fn(static_cast<T*>(f)); });
}

// Sends the key press and release of one character or key to a widget, as a user's typing would.
void TypeKey(QWidget* w, Qt::Key key, const QString& text = QString(),
             Qt::KeyboardModifiers mods = Qt::NoModifier);
