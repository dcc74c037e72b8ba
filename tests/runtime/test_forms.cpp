// Forms and data modules: two-phase creation, binding by handler name, closing, modal showing, key preview,
// constraints, embedding, freeing, and forms built from a form definition.
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "TestForms.h"
#include "UiTestSupport.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A master form and a screen derived from it, bound the way the system's forms are: the master declares the
// bindings, the derived screen publishes a handler under the master's name.
class TMaster : public TForm {
public:
    explicit TMaster(QObject* owner) : TForm(owner) {
        Edit = new TEdit(this);
        Edit->SetName(QStringLiteral("EdtCodigo"));
        SetDefinedVisible(true);
        Publish("GnNormaFormCreate", this, &TMaster::GnNormaFormCreate);
        Publish("FormCreate", this, &TMaster::FormCreate);
        Publish("EdtCodigoChange", this, &TMaster::EdtCodigoChange);
        Bind("", &TForm::OnCreate, "GnNormaFormCreate");
        Bind("", &TForm::OnShow, "FormCreate");
        Bind("EdtCodigo", &TEdit::OnChange, "EdtCodigoChange");
    }
    static inline QStringList log;
    TEdit* Edit;
    bool failOnCreate = false;
    void GnNormaFormCreate(TObject*) {
        log << QStringLiteral("master create");
        if (failOnCreate) throw Exception(QStringLiteral("Falla en la creación"));
    }
    void FormCreate(TObject*) { log << QStringLiteral("master show"); }
    void EdtCodigoChange(TObject*) { log << QStringLiteral("master change"); }
};

class TScreenForm : public TMaster {
public:
    explicit TScreenForm(QObject* owner, bool fail = false) : TMaster(owner) {
        failOnCreate = fail;
        Publish("FormCreate", this, &TScreenForm::FormCreate);
    }
    void FormCreate(TObject* Sender) {
        log << QStringLiteral("screen show");
        TMaster::FormCreate(Sender);
    }
};

class FormsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TMaster::log.clear();
    }
};

TEST_F(FormsTest, CreationRunsOnCreateThenOnShowBeforeCreateFormReturnsAndTheDerivedHandlerWins) {
    TScreenForm* f = nullptr;
    Application->CreateForm(f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TMaster::log, (QStringList{QStringLiteral("master create"), QStringLiteral("screen show"),
                                         QStringLiteral("master show")}));
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(Application->MainForm(), f);
    // The master's own binding of a control event still reaches the master's handler.
    f->Edit->SetText(QStringLiteral("12"));
    EXPECT_EQ(TMaster::log.back(), QStringLiteral("master change"));
}

TEST_F(FormsTest, CreateFormSetsTheReferenceBeforeOnCreateRuns) {
    struct Probe : TMaster {
        explicit Probe(QObject* o, Probe** ref) : TMaster(o), ref(ref) {
            Publish("GnNormaFormCreate", this, &Probe::Created);
        }
        Probe** ref;
        void Created(TObject*) { log << QStringLiteral("ref set: %1").arg(*ref == this); }
    };
    Probe* p = nullptr;
    Application->CreateForm(p, &p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TMaster::log.first(), QStringLiteral("ref set: 1"));
}

TEST_F(FormsTest, AnExceptionInOnCreateReachesHandleExceptionAndCreationGoesOn) {
    QStringList seen;
    Application->OnException = [&](TObject*, Exception& e) { seen << e.Message; };
    TScreenForm* f = CreateComponent<TScreenForm>(Application, true);
    EXPECT_EQ(seen, QStringList{QStringLiteral("Falla en la creación")});
    EXPECT_TRUE(TMaster::log.contains(QStringLiteral("screen show")));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(FormsTest, BindingsThatCannotBeResolvedFailLoudly) {
    struct Missing : TForm {
        explicit Missing(QObject* o) : TForm(o) { Bind("", &TForm::OnShow, "NoExiste"); }
    };
    struct WrongSignature : TForm {
        explicit WrongSignature(QObject* o) : TForm(o) {
            Publish("FormKeyPress", this, &WrongSignature::FormKeyPress);
            Bind("", &TForm::OnShow, "FormKeyPress");
        }
        void FormKeyPress(TObject*, QChar&) {}
    };
    struct NoComponent : TForm {
        explicit NoComponent(QObject* o) : TForm(o) {
            Publish("Click", this, &NoComponent::Click);
            Bind("BtnNoExiste", &TControl::OnClick, "Click");
        }
        void Click(TObject*) {}
    };
    EXPECT_THROW(CreateComponent<Missing>(Application), EInvalidOperation);
    EXPECT_THROW(CreateComponent<WrongSignature>(Application), EInvalidOperation);
    EXPECT_THROW(CreateComponent<NoComponent>(Application), EInvalidOperation);
}

TEST_F(FormsTest, CloseFollowsTheActionChosenInOnClose) {
    struct Case {
        TCloseAction action;
        bool canClose;
        bool visibleAfter;
        bool freed;
    };
    const Case cases[] = {{caHide, true, false, false},
                          {caNone, true, true, false},
                          {caFree, true, false, true},
                          {caHide, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action) * 10 + c.canClose);
        auto* owner = CreateComponent<TForm>(Application);
        QPointer<TForm> f = CreateComponent<TForm>(Application);
        bool destroyed = false;
        f->OnDestroy = [&](TObject*) { destroyed = true; };
        f->OnCloseQuery = [&](TObject*, bool& can) { can = c.canClose; };
        f->OnClose = [&](TObject*, TCloseAction& a) {
            EXPECT_EQ(a, caHide);
            a = c.action;
        };
        f->Show();
        f->Close();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.isNull(), c.freed);
        EXPECT_EQ(destroyed, c.freed);
        if (f) {
            EXPECT_EQ(f->isVisible(), c.visibleAfter);
            f->OnDestroy = nullptr;
            f->Free();
        }
        owner->Free();
    }
}

TEST_F(FormsTest, ShowModalReturnsTheModalResultOfTheButtonAndAsksBeforeClosing) {
    auto* f = new TFrmPrueba(Application); // defined visible, but ShowModal runs its creation first
    f->SetDefinedVisible(false);
    int asked = 0;
    f->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; }; // refuses the first time
    int begins = 0, ends = 0;
    Application->OnModalBegin = [&](TObject*) { ++begins; };
    Application->OnModalEnd = [&](TObject*) { ++ends; };
    WhenModal([&](TForm* m) {
        EXPECT_EQ(m, f);
        EXPECT_EQ(Application->ModalLevel(), 1);
        static_cast<TFrmPrueba*>(m)->BitBtnAceptar->click(); // refused by OnCloseQuery: stays open
        WhenModal([](TForm* again) { static_cast<TFrmPrueba*>(again)->BitBtnAceptar->click(); });
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Log, (QStringList{QStringLiteral("create"), QStringLiteral("show"),
                                   QStringLiteral("aceptar"), QStringLiteral("aceptar")}));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    // Closing a modal form gives Cancel; so does Escape through the cancel button.
    f->OnCloseQuery = nullptr;
    WhenModal([](TForm* m) { m->Close(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    WhenModal([](TForm* m) { TypeKey(m, Qt::Key_Escape, QStringLiteral("\x1b")); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    WhenModal([](TForm* m) { TypeKey(m, Qt::Key_Return, QStringLiteral("\r")); });
    EXPECT_EQ(f->ShowModal(), mrOk);
}

TEST_F(FormsTest, KeyPreviewLetsTheFormSeeAndRefuseKeysBeforeTheControl) {
    TFrmPrueba* f = nullptr;
    Application->CreateForm(f);
    f->EdtNombre->setFocus();
    TypeKey(f->EdtNombre, Qt::Key_A, QStringLiteral("a"));
    TypeKey(f->EdtNombre, Qt::Key_7, QStringLiteral("7"));
    EXPECT_EQ(f->EdtNombre->Text(), QStringLiteral("A")); // upper case by its design setting; the 7 refused
    EXPECT_TRUE(f->Log.contains(QStringLiteral("key:a")));
    EXPECT_TRUE(f->Log.contains(QStringLiteral("key:7")));

    f->KeyPreview = false;
    f->Log.clear();
    TypeKey(f->EdtNombre, Qt::Key_8, QStringLiteral("8"));
    EXPECT_TRUE(f->Log.isEmpty());
    EXPECT_EQ(f->EdtNombre->Text(), QStringLiteral("A8"));

    // A control's own handler may replace the character.
    f->EdtNombre->OnKeyPress = [](TObject*, QChar& k) {
        if (k == QLatin1Char('x')) k = QLatin1Char('y');
    };
    TypeKey(f->EdtNombre, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(f->EdtNombre->Text(), QStringLiteral("A8Y"));
}

TEST_F(FormsTest, AFormDefinitionBuildsOwnedComponentsAndAppliesTheLibrarysProperties) {
    TFrmPrueba* f = nullptr;
    Application->CreateForm(f);
    EXPECT_EQ(f->Log, (QStringList{QStringLiteral("create"), QStringLiteral("show")})); // defined visible
    EXPECT_TRUE(f->KeyPreview);
    EXPECT_EQ(f->BorderStyle(), bsDialog);
    EXPECT_EQ(f->Constraints().MaxHeight(), 500);
    EXPECT_EQ(f->maximumHeight(), 500);
    EXPECT_EQ(f->FindComponent(QStringLiteral("edtnombre")), f->EdtNombre);
    EXPECT_EQ(f->EdtNombre->Owner(), f);
    EXPECT_EQ(ComponentsOfType<TBitBtn>(f).size(), 2);
    EXPECT_EQ(f->BitBtnAceptar->ModalResult, mrOk);
    EXPECT_TRUE(f->BitBtnAceptar->Default());
    EXPECT_EQ(f->BitBtnAceptar->Caption(), QStringLiteral("Aceptar"));
    EXPECT_EQ(f->BitBtn2->ModalResult, mrCancel);
    EXPECT_EQ(f->PnlArriba->Caption(), QStringLiteral("Encabezado"));
    EXPECT_EQ(f->LblNombre->Hint(), QStringLiteral("Nombre del grupo|Nombre completo del grupo de trabajo"));
    // Alignment: the top panel spans the width, the client panel fills the rest.
    f->resize(400, 300);
    EXPECT_EQ(f->PnlArriba->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(f->PnlCentro->geometry(), QRect(0, 40, 400, 260));
}

TEST_F(FormsTest, AnUnknownDesignPropertyIsAnError) {
    struct Bad : TForm {
        explicit Bad(QObject* o) : TForm(o) {
            auto* e = new TEdit(this);
            e->setProperty("Alingn", QStringLiteral("alTop"));
            LoadDesign();
        }
    };
    EXPECT_THROW(Bad b(nullptr), EInvalidOperation);
}

TEST_F(FormsTest, ConstraintsOfZeroMeanNoLimit) {
    TForm f;
    f.Constraints().SetMaxHeight(600 - 18);
    f.Constraints().SetMaxWidth(800 - 2);
    EXPECT_EQ(f.maximumSize(), QSize(798, 582));
    f.resize(1000, 1000);
    EXPECT_EQ(f.size(), QSize(798, 582));
    f.Constraints().SetMaxHeight(0);
    EXPECT_EQ(f.maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(f.Constraints().MaxWidth(), 798);
}

TEST_F(FormsTest, AFormEmbeddedInAHostWindowByHandleFillsIt) {
    QWidget host;
    host.resize(640, 480);
    const HWND h = AllocateHandle(&host);
    auto* f = CreateComponent<TForm>(Application);
    f->SetAlign(alClient);
    f->SetBorderStyle(bsNone);
    f->SetParentWindow(h);
    host.show();
    f->Show();
    EXPECT_EQ(f->parentWidget(), &host);
    EXPECT_FALSE(f->isWindow());
    EXPECT_EQ(f->geometry(), QRect(0, 0, 640, 480));
    host.resize(300, 200);
    EXPECT_EQ(f->size(), QSize(300, 200));
    ReleaseHandle(h);
}

TEST_F(FormsTest, FreeRunsOnDestroyOfTheFormAndOfTheFormsItOwns) {
    QStringList log;
    auto* owner = CreateComponent<TForm>(Application);
    auto* dialog = CreateComponent<TForm>(owner);
    QPointer<TForm> dialogRef = dialog;
    owner->OnDestroy = [&](TObject*) { log << QStringLiteral("owner"); };
    dialog->OnDestroy = [&](TObject*) { log << QStringLiteral("dialog"); };
    EXPECT_TRUE(owner->Components().contains(dialog));
    FreeAndNil(owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(log, (QStringList{QStringLiteral("owner"), QStringLiteral("dialog")}));
    EXPECT_TRUE(dialogRef.isNull());
    EXPECT_TRUE(Application->Components().isEmpty());
}

TEST_F(FormsTest, DataModulesCreateLikeFormsAndGoWithTheApplication) {
    struct TDtm : TDataModule {
        explicit TDtm(QObject* o, QStringList* log) : TDataModule(o), log(log) {
            Publish("DataModuleCreate", this, &TDtm::Created);
            Bind("", &TDataModule::OnCreate, "DataModuleCreate");
            OnDestroy = [this](TObject*) { *this->log << QStringLiteral("dm destroy"); };
        }
        QStringList* log;
        void Created(TObject*) {
            *log << QStringLiteral("dm create");
            throw EDatabaseError(QStringLiteral("sin conexión"));
        }
    };
    QStringList log;
    Application->OnException = [&](TObject*, Exception& e) { log << e.ClassName(); };
    TDtm* dm = nullptr;
    Application->CreateForm(dm, &log);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(log, (QStringList{QStringLiteral("dm create"), QStringLiteral("EDatabaseError")}));
    EXPECT_EQ(Application->FindComponent(QString()), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 1);
    Application->OnException = nullptr;
    DestroyApplication();
    EXPECT_EQ(log.back(), QStringLiteral("dm destroy"));
}

} // namespace

// A centred dialog shows in the middle of the window the user works in, whatever the screen, every time it
// shows, and never off the screen; a message box of the desktop's dialogs goes over that window too.
TEST_F(FormsTest, CentredFormsAndMessageBoxesShowOverTheWindowInUse) {
    TForm host(nullptr);
    host.SetCaption(QStringLiteral("Menú Mirelo"));
    host.setGeometry(40, 30, 700, 500);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const QPoint centre = host.frameGeometry().center();

    struct Case {
        TPosition position;
        QSize size;
    };
    for (const Case& c : {Case{poScreenCenter, {300, 200}}, Case{poDesktopCenter, {320, 180}},
                          Case{poMainFormCenter, {260, 160}}, Case{poOwnerFormCenter, {200, 120}}}) {
        SCOPED_TRACE(int(c.position));
        TForm dialog(nullptr);
        dialog.SetBorderStyle(bsDialog);
        dialog.SetPosition(c.position);
        dialog.resize(c.size);
        for (int showing = 0; showing < 2; ++showing) {
            QPoint seen;
            WhenModal([&](TForm* m) {
                seen = m->geometry().center();
                m->Close();
            });
            dialog.ShowModal();
            EXPECT_LE((seen - centre).manhattanLength(), 4) << seen.x() << "," << seen.y();
            dialog.move(0, 0); // moved away by the user: the next show centres it again
        }
    }

    // Too big to fit beside the window's centre: it stays on the screen.
    TForm big(nullptr);
    big.SetPosition(poScreenCenter);
    big.resize(900, 700);
    QRect seen;
    WhenModal([&](TForm* m) {
        seen = m->geometry();
        m->Close();
    });
    big.ShowModal();
    EXPECT_GE(seen.left(), host.screen()->availableGeometry().left());
    EXPECT_GE(seen.top(), host.screen()->availableGeometry().top());

    SetDialogService(nullptr);
    QPoint boxCentre;
    QTimer::singleShot(50, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxCentre = box->geometry().center();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    ShowMessage(QStringLiteral("Proceso terminado"));
    dialogs.Install();
    EXPECT_LE((boxCentre - centre).manhattanLength(), 80) << boxCentre.x() << "," << boxCentre.y();
}

// A cancel or default button made in code answers Escape or Enter on its form as one from a form definition
// does, also when it was placed on the form after it was made.
TEST_F(FormsTest, CodeMadeCancelAndDefaultButtonsAnswerEscapeAndEnter) {
    TForm f(nullptr);
    auto* edit = new TEdit(&f);
    auto* aceptar = new TButton(&f);
    aceptar->ModalResult = mrOk;
    aceptar->SetDefault(true);
    auto* cancelar = new TButton();
    cancelar->ModalResult = mrCancel;
    cancelar->SetCancel(true);
    cancelar->setParent(&f);
    auto* layout = new QVBoxLayout(&f);
    for (QWidget* w :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(aceptar), static_cast<QWidget*>(cancelar)})
        layout->addWidget(w);
    struct Case {
        Qt::Key key;
        TModalResult result;
    };
    for (const Case& c : {Case{Qt::Key_Escape, mrCancel}, Case{Qt::Key_Return, mrOk}}) {
        WhenModalShown([&](TForm*) {
            edit->setFocus();
            QTest::keyClick(edit, c.key);
        });
        EXPECT_EQ(f.ShowModal(), c.result);
    }
}
