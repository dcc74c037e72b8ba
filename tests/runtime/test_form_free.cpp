// Freeing a form: its OnDestroy runs while the form is whole; what its widgets do as they go (the focused
// edit losing the focus) reaches no handler, since the form's derived part is gone by then.
#include "Forms.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TFormaConSalida : public TForm {
public:
    explicit TFormaConSalida(QStringList& log) : TForm(nullptr), m_log(log) {
        Edt = new TEdit(this);
        Edt->SetBounds(8, 8, 120, 22);
        Edt->OnExit = [this](TObject*) { Salida(); };
        Otro = new TEdit(this);
        Otro->SetBounds(8, 40, 120, 22);
        OnDestroy = [this](TObject*) { m_log << QStringLiteral("destroy"); };
    }
    // A member of the derived form, as a screen's handlers are.
    void Salida() { m_log << QStringLiteral("exit ") + m_nombre; }
    TEdit* Edt = nullptr;
    TEdit* Otro = nullptr;

private:
    QStringList& m_log;
    QString m_nombre = QStringLiteral("EdtFecha");
};

TEST(FormFree, NoHandlerRunsWhileTheFormIsDeleted) {
    QStringList log;
    auto* f = new TFormaConSalida(log);
    f->AfterConstruction();
    f->SetVisible(true);
    QApplication::setActiveWindow(f);
    f->Edt->SetFocus();
    QTest::qWait(10);
    ASSERT_TRUE(f->Edt->hasFocus() || QApplication::focusWidget() == f->Edt);

    // Moving the focus while the form lives runs the handler ...
    f->Otro->SetFocus();
    QTest::qWait(10);
    EXPECT_EQ(log, QStringList{QStringLiteral("exit EdtFecha")});
    f->Edt->SetFocus();
    QTest::qWait(10);
    log.clear();

    // ... freeing it runs OnDestroy only.
    QPointer<TForm> p(f);
    f->Free();
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(log, QStringList{QStringLiteral("destroy")});
}

} // namespace
