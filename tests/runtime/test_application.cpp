// The application object: the dispatcher's road from a Qt event to OnException or the default display, hints,
// modal notifications, the screen cursor and termination.
#include "Forms.h"
#include "StdCtrls.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QTest>
#include <QTimer>

namespace {

using ApplicationTest = UiTest;

TEST_F(ApplicationTest, AnExceptionInAClickHandlerReachesOnExceptionOrTheDefaultDisplay) {
    enum Thrown { Plain, Silent, Database, Std };
    struct Case {
        Thrown thrown;
        bool handler;
        QStringList handled; // "class:message" seen by OnException
        int dialogs;
        QString shown; // text of the default display
    };
    const Case cases[] = {
        {Plain, true, {QStringLiteral("Exception:El Grupo de Trabajo NO Existe  !!!")}, 0, {}},
        {Database, true, {QStringLiteral("EDatabaseError:sin servidor")}, 0, {}},
        {Std, true, {QStringLiteral("EExternalException:fallo interno")}, 0, {}},
        {Silent, true, {}, 0, {}},
        {Silent, false, {}, 0, {}},
        {Plain, false, {}, 1, QStringLiteral("El Grupo de Trabajo NO Existe  !!!")},
        {Database, false, {}, 1, QStringLiteral("sin servidor.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.thrown) * 10 + c.handler);
        dialogs.ClearDialogs();
        QStringList handled;
        Application->OnException = nullptr;
        if (c.handler)
            Application->OnException = [&](TObject* sender, Exception& e) {
                EXPECT_EQ(sender, static_cast<TObject*>(Application.get()));
                handled << QString::fromLatin1(e.ClassName()) + QLatin1Char(':') + e.Message;
            };
        TButton button;
        button.OnClick = [&](TObject*) {
            switch (c.thrown) {
            case Plain:
                throw Exception(QStringLiteral("El Grupo de Trabajo NO Existe  !!!"));
            case Silent:
                Abort();
            case Database:
                throw EDatabaseError(QStringLiteral("sin servidor"));
            case Std:
                throw std::runtime_error("fallo interno");
            }
        };
        if (c.dialogs) dialogs.AnswerButton(mrOk);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(handled, c.handled);
        ASSERT_EQ(dialogs.Count(), c.dialogs);
        if (c.dialogs) {
            const TDialogRequest& d = dialogs.Last();
            EXPECT_EQ(d.Title, QStringLiteral("Mirelo"));
            EXPECT_EQ(d.Text, c.shown);
            EXPECT_EQ(d.Icon, TDialogIcon::Error);
            EXPECT_EQ(d.Buttons, (TMsgDlgButtons{mbOK}));
        }
    }
}

TEST_F(ApplicationTest, AnExceptionRaisedByOnExceptionIsShownByTheDefaultDisplay) {
    Application->OnException = [](TObject*, Exception&) {
        throw Exception(QStringLiteral("No se ha sido posible cargar la librería de Errores: MOpError.dll."));
    };
    dialogs.AnswerButton(mrOk);
    RtDispatch([] { throw EConvertError(QStringLiteral("'x' no es un número entero válido")); });
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("No se ha sido posible cargar la librería de Errores: MOpError.dll."));
}

TEST_F(ApplicationTest, HintsFollowTheMouseAndRunOnHintOnlyOnChange) {
    TEdit edit;
    edit.SetHint(QStringLiteral("Corto|Texto largo de ayuda"));
    QStringList seen;
    Application->OnHint = [&](TObject*) { seen << Application->Hint(); };
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(&edit, &enter);
    QCoreApplication::sendEvent(&edit, &enter);
    QCoreApplication::sendEvent(&edit, &leave);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Texto largo de ayuda"), QString()}));
    edit.SetShowHint(true);
    EXPECT_EQ(edit.toolTip(), QStringLiteral("Corto"));
}

TEST_F(ApplicationTest, ModalNotificationsSurroundEveryMessageBoxAndModalForm) {
    QStringList log;
    TApplicationEvents events;
    events.OnModalBegin = [&](TObject*) { log << QStringLiteral("events begin"); };
    events.OnModalEnd = [&](TObject*) { log << QStringLiteral("events end"); };
    Application->OnModalBegin = [&](TObject*) {
        log << QStringLiteral("begin %1").arg(Application->ModalLevel());
    };
    Application->OnModalEnd = [&](TObject*) {
        log << QStringLiteral("end %1").arg(Application->ModalLevel());
    };
    dialogs.AnswerButton(mrOk);
    Application->MessageBox(QStringLiteral("Eliminar Registro ?"), Application->Title(),
                            MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(log, (QStringList{QStringLiteral("begin 1"), QStringLiteral("events begin"),
                                QStringLiteral("end 0"), QStringLiteral("events end")}));
    log.clear();
    auto* f = CreateComponent<TForm>(Application);
    WhenModal([&](TForm* m) {
        log << QStringLiteral("shown");
        m->SetModalResult(mrOk);
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("begin 1"), QStringLiteral("events begin"), QStringLiteral("shown"),
                           QStringLiteral("end 0"), QStringLiteral("events end")}));
}

TEST_F(ApplicationTest, ScreenCursorSetsAndClearsTheApplicationsOverrideCursor) {
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crHandPoint); // replaces, does not stack
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A registered cursor number without an image shows the arrow.
    Screen->SetCursor(5);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ApplicationTest, TerminateLeavesTheRunningLoopAndMarksTheApplication) {
    QTimer::singleShot(0, [] { Application->Terminate(); });
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    Application->Run(); // returns at once once terminated
}

TEST_F(ApplicationTest, TheApplicationOwnsWhatItCreatesAndFreesItLastFirst) {
    QStringList log;
    TDataModule* dm = nullptr;
    TForm* form = nullptr;
    Application->CreateForm(dm);
    Application->CreateForm(form);
    dm->SetName(QStringLiteral("DtmNmTesal"));
    form->SetName(QStringLiteral("FrmNmTesal"));
    dm->OnDestroy = [&](TObject*) { log << QStringLiteral("dm"); };
    form->OnDestroy = [&](TObject*) { log << QStringLiteral("form"); };
    EXPECT_EQ(Application->Components(), (QList<QObject*>{dm, form}));
    EXPECT_EQ(Application->FindComponent(QStringLiteral("frmnmtesal")), form);
    EXPECT_EQ(Application->MainForm(), form);
    const HWND h = Application->Handle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(HandleObject(h), Application.get());
    Application->Tag = 7;
    DestroyApplication();
    EXPECT_EQ(log, (QStringList{QStringLiteral("form"), QStringLiteral("dm")}));
    EXPECT_EQ(HandleObject(h), nullptr);
    EXPECT_EQ(Application->Tag, 0); // a fresh application object
}

} // namespace
