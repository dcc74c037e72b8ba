#pragma once
// The application object, the screen object, forms and data modules.
//
// Creation has two phases. The constructor of a form (or data module) builds its components and declares its
// event bindings; no handler runs there, because the derived screen is not complete while a base constructor
// runs. The after-construction step (run by Application->CreateForm, CreateComponent<T>, or at the latest by
// the first Show or ShowModal) binds the events, runs OnCreate and, for a form defined visible, shows it,
// which runs OnShow, all before CreateForm returns. A failure in OnCreate or OnShow goes to
// Application->HandleException and creation goes on.
//
// Form definitions. A form's layout lives in forms/Name.ui and is compiled by uic. Its widgets are the
// runtime's classes, promoted in the .ui (<customwidget> with class TEdit, extends QLineEdit, header
// StdCtrls.h, and so on), and named as the system names them (objectName = component name). The component
// library's own properties that Qt does not have are dynamic properties in the .ui (stdset="0"), written with
// the library's names and values: Align "alClient", ModalResult 1, BevelOuter "bvNone", Hint, ShowHint, Tag,
// and on the form itself Visible, KeyPreview, BorderStyle, BorderIcons, Position, Constraints.MaxHeight ...
// The form's constructor calls SetupUi(ui), which runs ui.setupUi(this), makes the form the owner of every
// component placed on it and applies those properties (an unknown one raises, so a typo in a .ui is caught by
// the first test that creates the form). Component pointers are the Ui class's members or FindComponent.
//
// Event binding. A form publishes its handlers by the names the form definition uses
// (Publish("FormCreate", this, &TFrmX::FormCreate)) and declares its bindings in one table next to the
// definition (Bind("SpeedButton1", &TControl::OnClick, "SpeedButton1Click"); an empty component name is the
// form itself). Bindings are resolved by handler name in the after-construction step, so where a derived
// screen publishes a handler under the same name as its master form, the derived one is bound. There are no
// <connections> in .ui files, no on_x_y names and no SIGNAL()/SLOT() strings.
//
// Freeing. Free() (or FreeAndNil) runs OnDestroy while the whole form still exists, frees the forms it owns,
// then deletes it; a plain delete skips OnDestroy. The application object frees what it owns, last first.
#include "Classes.h"
#include "Controls.h"

#include <QCursor>
#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <any>
#include <exception>
#include <functional>

class TForm;
class TDataModule;
class TMainMenu;
class TApplicationEvents;

using TExceptionEvent = std::function<void(TObject* Sender, Exception& E)>;

// ---- event binding ----------------------------------------------------------------------------------------
class RT_EXPORT TEventBinder {
public:
    // Makes a member function available to bindings under a name; a later Publish of the same name replaces
    // it (the derived class's constructor runs after its base's).
    template <class T, class... A> void Publish(const QString& name, T* self, void (T::*method)(A...)) {
        m_handlers.insert(name.toLower(), std::function<void(A...)>([self, method](A... a) {
                              (self->*method)(std::forward<A>(a)...);
                          }));
    }
    template <class Sig> void PublishFunction(const QString& name, std::function<Sig> f) {
        m_handlers.insert(name.toLower(), std::move(f));
    }
    bool HasHandler(const QString& name) const { return m_handlers.contains(name.toLower()); }
    // The handler published under a name, typed as the event it is bound to; EInvalidOperation when there is
    // no such handler or its parameters differ from the event's.
    template <class Sig> std::function<Sig> Handler(const QString& name) const {
        auto it = m_handlers.constFind(name.toLower());
        if (it == m_handlers.constEnd()) throwMissing(name);
        if (const auto* f = std::any_cast<std::function<Sig>>(&*it)) return *f;
        throwMismatch(name);
    }

    // Binds an event property of a component (found by name among the root's components; "" is the root) to
    // the handler published under a name.
    template <class C, class Sig>
    void Bind(const QString& component, std::function<Sig> C::*event, const QString& handler) {
        m_bindings.append({component, handler,
                           [this, event](QObject* target, const QString& component, const QString& handler) {
                               C* c = dynamic_cast<C*>(target);
                               if (!c) throwWrongClass(component, handler);
                               c->*event = Handler<Sig>(handler);
                           }});
    }
    // Resolves every binding declared so far against the root's components.
    void ResolveBindings(QObject* root);
    int BindingCount() const { return static_cast<int>(m_bindings.size()); }
    // The names of the components bound to a handler, in binding order ("" is the root).
    QStringList BoundComponents(const QString& handler) const;

private:
    [[noreturn]] static void throwMissing(const QString& name);
    [[noreturn]] static void throwMismatch(const QString& name);
    [[noreturn]] static void throwWrongClass(const QString& component, const QString& handler);
    struct Binding {
        QString component;
        QString handler;
        std::function<void(QObject*, const QString&, const QString&)> apply;
    };
    QMap<QString, std::any> m_handlers;
    QList<Binding> m_bindings;
};

// ---- application ------------------------------------------------------------------------------------------
class RT_EXPORT TApplication : public TComponent {
    Q_OBJECT
public:
    explicit TApplication(QObject* owner = nullptr);
    ~TApplication() override;

    QString Title() const { return m_title; }
    void SetTitle(const QString& t) { m_title = t; }
    // The application window's handle; the host may set it to its own window's.
    HWND Handle();
    void SetHandle(HWND h) { m_handle = h; }
    TForm* MainForm() const;
    void SetMainForm(TForm* f);
    bool ShowHint = true;

    // The long hint of the control under the mouse; a change runs OnHint.
    QString Hint() const { return m_hint; }
    void SetHint(const QString& h);
    TNotifyEvent OnHint;
    TExceptionEvent OnException;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;

    // Ends the message loop (the host's too, the application object being shared).
    void Terminate();
    bool Terminated() const { return m_terminated; }
    void ProcessMessages();
    // Runs the main message loop until Terminate (nothing when already terminated).
    void Run();

    // Creates a form or data module owned by the application, stores it in ref and runs the
    // after-construction step (ref is set before OnCreate runs, as the code relies on). The first form
    // becomes the main form.
    template <class T, class... A> void CreateForm(T*& ref, A&&... args) {
        ref = new T(this, std::forward<A>(args)...);
        adoptCreated(ref);
    }

    // Unhandled exceptions: EAbort is dropped; the rest goes to OnException or, without one, ShowException.
    // An exception raised by OnException itself is shown by ShowException.
    void HandleException(TObject* sender, std::exception_ptr e = std::current_exception());
    // The default display: a message box titled with the application title, with the error icon.
    void ShowException(const Exception& e);
    int MessageBox(const QString& text, const QString& caption, int flags = 0);

    // Raised around every modal form, message box and dialog.
    void ModalStarted();
    void ModalFinished();
    int ModalLevel() const { return m_modalLevel; }

    // The data modules and forms the application owns, in creation order.
    bool VisitComponents(const std::function<bool(QObject*)>& visit) const override;

    // For TForm and TDataModule: ownership by the application object.
    void AddOwned(QObject* o);
    void RemoveOwned(QObject* o);
    // For TApplicationEvents.
    void AddEvents(TApplicationEvents* e);
    void RemoveEvents(TApplicationEvents* e);

private:
    void adoptCreated(QObject* created);
    QString m_title;
    HWND m_handle = 0;
    QPointer<TForm> m_mainForm;
    QString m_hint;
    bool m_terminated = false;
    int m_modalLevel = 0;
    int m_handling = 0;
    QList<QPointer<QObject>> m_owned;
    QList<QPointer<TApplicationEvents>> m_events;
};

// The process's application object: created on first use (or by the host, which then calls nothing special),
// shared by the host and every module since all link the one runtime library.
class RT_EXPORT TApplicationRef {
public:
    constexpr TApplicationRef() = default;
    TApplication* get() const;
    TApplication* operator->() const { return get(); }
    operator TApplication*() const { return get(); }
    bool Exists() const;
};
RT_EXPORT extern TApplicationRef Application;
// Frees the application object and everything it owns (the host at exit; tests between cases). The next use
// creates a fresh one.
RT_EXPORT void DestroyApplication();

// Component-library style notifications for several listeners: forms place one to hear about every modal
// dialog of the process and every hint change.
class RT_EXPORT TApplicationEvents : public TComponent {
    Q_OBJECT
public:
    explicit TApplicationEvents(QObject* owner = nullptr);
    ~TApplicationEvents() override;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;
    TNotifyEvent OnHint;
};

// ---- screen -----------------------------------------------------------------------------------------------
// The window the user works in, which dialogs and centred forms go over: the modal dialog showing, else the
// active window, else the main form, else the largest window showing (the host's); never `except`. Null
// before any window shows.
RT_EXPORT QWidget* WindowInUse(const QWidget* except = nullptr);

class RT_EXPORT TScreen : public QObject {
    Q_OBJECT
public:
    // The cursor of the whole application (the Qt override cursor); crDefault removes the override.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor c);
    // Cursor images registered by number; a number with no image shows the arrow.
    QMap<int, QCursor> Cursors;

    TForm* ActiveForm() const;
    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TForm* Forms(int index) const;
    QList<TForm*> FormList() const;
    int Width() const;
    int Height() const;

    void AddForm(TForm* f);
    void RemoveForm(TForm* f);

private:
    TCursor m_cursor = crDefault;
    QList<TForm*> m_forms;
};

class RT_EXPORT TScreenRef {
public:
    constexpr TScreenRef() = default;
    TScreen* get() const;
    TScreen* operator->() const { return get(); }
    operator TScreen*() const { return get(); }
};
RT_EXPORT extern TScreenRef Screen;

// ---- forms ------------------------------------------------------------------------------------------------
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// Size limits of a form or control; 0 means no limit. Each change applies to the widget at once.
class RT_EXPORT TSizeConstraints {
public:
    explicit TSizeConstraints(QWidget* w = nullptr) : m_w(w) {}
    int MaxHeight() const { return m_maxHeight; }
    int MaxWidth() const { return m_maxWidth; }
    int MinHeight() const { return m_minHeight; }
    int MinWidth() const { return m_minWidth; }
    void SetMaxHeight(int v);
    void SetMaxWidth(int v);
    void SetMinHeight(int v);
    void SetMinWidth(int v);

private:
    void apply();
    QPointer<QWidget> m_w;
    int m_maxHeight = 0, m_maxWidth = 0, m_minHeight = 0, m_minWidth = 0;
};

class RT_EXPORT TForm : public QWidget, public TControlMixin, public TEventBinder {
    Q_OBJECT
public:
    // The owner is the application object, another form (the new form is then a window of its own that goes
    // with its owner), or nothing.
    explicit TForm(QObject* owner = nullptr);
    ~TForm() override;
    QObject* Self() override { return this; }
    bool IsFormControl() const override { return true; }
    bool KeyPreviewEnabled() const override { return KeyPreview; }

    // Builds the widgets of a uic-generated Ui class on this form, then adopts and configures them.
    template <class Ui> void SetupUi(Ui& ui) {
        ui.setupUi(this);
        LoadDesign();
    }
    void LoadDesign();

    // The after-construction step; runs once.
    void AfterConstruction();
    bool Constructed() const { return m_constructed; }
    // Whether the form shows itself in its creation.
    bool DefinedVisible() const { return m_definedVisible; }
    void SetDefinedVisible(bool v) { m_definedVisible = v; }

    void Free();
    // Frees the form once control returns to the message loop (what caFree does).
    void Release();

    void SetVisible(bool v) override;
    // Disabling a form leaves the forms it owns as they are: a modal dialog of a form that is disabled while
    // the dialog shows must stay usable.
    void SetEnabled(bool e) override;
    void Close();
    bool CloseQuery();
    TModalResult ShowModal();
    bool Modal() const { return m_modal; }
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult r);

    bool KeyPreview = false;
    TSizeConstraints& Constraints() { return m_constraints; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons i);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition p) { m_position = p; }
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle s);
    void SetClientWidth(int w);
    void SetClientHeight(int h);

    // Embeds the form in another window found by handle (the host's); 0 makes it a window of its own again.
    HWND ParentWindow() const { return m_parentWindow; }
    void SetParentWindow(HWND h);

    TControlMixin* ActiveControl() const;
    void SetActiveControl(TControlMixin* c);
    TMainMenu* Menu() const;

    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnResize;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    // Runs OnClose; what the form does with the action is up to the caller.
    void DoClose(TCloseAction& action);

private:
    void applyWindowFlags();
    void applyPosition();
    bool m_constructed = false;
    bool m_definedVisible = false;
    bool m_destroying = false;
    bool m_destroyRan = false;
    bool m_modal = false;
    TModalResult m_modalResult = mrNone;
    QEventLoop* m_loop = nullptr;
    TSizeConstraints m_constraints;
    TFormBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition m_position = poDesigned;
    TFormStyle m_formStyle = fsNormal;
    HWND m_parentWindow = 0;
};

// ---- data modules -----------------------------------------------------------------------------------------
class RT_EXPORT TDataModule : public TComponent, public TEventBinder {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner = nullptr);
    ~TDataModule() override;
    void AfterConstruction();
    bool Constructed() const { return m_constructed; }
    void Free();
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

private:
    bool m_constructed = false;
    bool m_destroyRan = false;
};

// Runs the after-construction step of a form or data module made with new (nothing for other objects).
RT_EXPORT void RunAfterConstruction(QObject* o);
// Creates a form or data module with any constructor arguments and runs its after-construction step.
template <class T, class... A> T* CreateComponent(QObject* owner, A&&... args) {
    T* c = new T(owner, std::forward<A>(args)...);
    RunAfterConstruction(c);
    return c;
}
// Frees a component: forms and data modules with their OnDestroy, anything else with delete.
RT_EXPORT void FreeComponent(QObject* o);
template <class T> void FreeAndNil(T*& p) {
    T* q = p;
    p = nullptr;
    if (q) FreeComponent(q);
}
