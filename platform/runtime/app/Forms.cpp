#include "Forms.h"

#include "Dialogs.h"
#include "Menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// ---- event binding ----------------------------------------------------------------------------------------

void TEventBinder::throwMissing(const QString& name) {
    throw EInvalidOperation(QStringLiteral("No hay un manejador publicado con el nombre %1").arg(name));
}

void TEventBinder::throwMismatch(const QString& name) {
    throw EInvalidOperation(QStringLiteral("El manejador %1 no tiene los parámetros de su evento").arg(name));
}

void TEventBinder::throwWrongClass(const QString& component, const QString& handler) {
    throw EInvalidOperation(
        QStringLiteral("El componente %1 no tiene el evento al que se enlaza %2").arg(component, handler));
}

void TEventBinder::ResolveBindings(QObject* root) {
    // One walk of the root's components for the whole pass: a form has dozens of bindings and hundreds of
    // components, and binding assigns handlers without adding or removing any. The first by creation order
    // wins, as FindComponent's does.
    const TComponentMixin* owner = AsComponent(root);
    const QList<QObject*> components = owner ? owner->Components() : QList<QObject*>();
    auto find = [&](const QString& name) -> QObject* {
        for (QObject* o : components)
            if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
        return nullptr;
    };
    for (const Binding& b : m_bindings) {
        QObject* target = b.component.isEmpty() ? root : find(b.component);
        if (!target && root->objectName().compare(b.component, Qt::CaseInsensitive) == 0) target = root;
        if (!target)
            throw EInvalidOperation(QStringLiteral("No se encontró el componente %1 para enlazar %2")
                                        .arg(b.component, b.handler));
        b.apply(target, b.component, b.handler);
    }
}

// The match ignores case, and there is one entry per binding: a component that uses the handler
// for two events is listed twice. An empty string in the result stands for the root.
QStringList TEventBinder::BoundComponents(const QString& handler) const {
    QStringList names;
    for (const Binding& b : m_bindings)
        if (b.handler.compare(handler, Qt::CaseInsensitive) == 0) names.append(b.component);
    return names;
}

// ---- application ------------------------------------------------------------------------------------------

namespace {

// The pointer is a function-local static handed out by reference, so it is null and ready whenever
// it is first asked for, even from the initialiser of another global. The same holds for the
// screen below.
TApplication*& appInstance() {
    static TApplication* a = nullptr;
    return a;
}

TScreen*& screenInstance() {
    static TScreen* s = nullptr;
    return s;
}

} // namespace

TApplicationRef Application;
TScreenRef Screen;

TApplication* TApplicationRef::get() const {
    // The reference stays tied to the stored pointer. The TApplication constructor registers
    // itself there when it is still null, so an application the host creates directly is also the
    // one found here, and code that runs during construction does not create a second one.
    TApplication*& a = appInstance();
    if (!a) a = new TApplication();
    return a;
}

// Destructors ask this before they use Application, since get() would otherwise create a new
// application object during shutdown just to remove an entry from it.
bool TApplicationRef::Exists() const {
    return appInstance() != nullptr;
}

void DestroyApplication() {
    TApplication* a = appInstance();
    if (!a) return;
    delete a; // the destructor clears the instance
}

TApplication::TApplication(QObject* owner) : TComponent(owner) {
    // Only the first application registers itself. The two sinks below capture this, which is why
    // the destructor has to take them out again.
    if (!appInstance()) appInstance() = this;
    m_title = QCoreApplication::applicationName();
    SetExceptionSink([this](std::exception_ptr e) { HandleException(this, e); });
    SetControlHintSink([this](const QString& h) { SetHint(h); });
}

TApplication::~TApplication() {
    // Owned forms and data modules go last first, each with its OnDestroy, while the application still
    // exists.
    while (!m_owned.isEmpty()) {
        // The entry leaves the list before it is freed, so the RemoveOwned call from the
        // component's destructor finds nothing more to remove and the loop makes progress whatever
        // the handlers do. The instance pointer is cleared only after the loop, so an OnDestroy
        // that uses Application still reaches this object.
        QPointer<QObject> o = m_owned.takeLast();
        if (o) FreeComponent(o.data());
    }
    if (appInstance() == this) {
        appInstance() = nullptr;
        SetExceptionSink(nullptr);
        SetControlHintSink(nullptr);
    }
    if (m_handle) ReleaseHandle(m_handle);
}

HWND TApplication::Handle() {
    if (!m_handle) m_handle = AllocateHandle(this);
    return m_handle;
}

TForm* TApplication::MainForm() const {
    return m_mainForm.data();
}

void TApplication::SetMainForm(TForm* f) {
    m_mainForm = f;
}

void TApplication::SetHint(const QString& h) {
    if (h == m_hint) return;
    // The new value is stored before the events fire, so a handler that sets the same hint again
    // returns at the comparison above instead of recursing.
    m_hint = h;
    CallEvent(OnHint, this);
    // Iterates over a copy because a handler may create or destroy a TApplicationEvents, which
    // changes m_events. The QPointer test skips one that was destroyed by an earlier handler in
    // the same pass.
    for (const QPointer<TApplicationEvents>& e : QList(m_events))
        if (e) CallEvent(e->OnHint, e.data());
}

void TApplication::Terminate() {
    // The flag outlives the exit call: a later Run returns at once, and ShowModal neither enters
    // its loop again nor lets a form refuse to close.
    m_terminated = true;
    // Leaves every running loop, the host's main loop and any modal one; without a loop nothing happens.
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Run() {
    if (m_terminated) return;
    QCoreApplication::exec();
}

// The main form is set before RunAfterConstruction, so the OnCreate of the first form already sees
// itself as MainForm. A form or data module constructed with the application as owner has added
// itself by now; AddOwned ignores the duplicate.
void TApplication::adoptCreated(QObject* created) {
    AddOwned(created);
    if (auto* f = qobject_cast<TForm*>(created); f && !m_mainForm) m_mainForm = f;
    RunAfterConstruction(created);
}

void TApplication::AddOwned(QObject* o) {
    for (const QPointer<QObject>& p : m_owned)
        if (p == o) return;
    m_owned.append(o);
}

void TApplication::RemoveOwned(QObject* o) {
    // Entries whose object is already gone are dropped in the same pass. The order of the rest is
    // kept, as the destructor frees from the end.
    m_owned.removeIf([o](const QPointer<QObject>& p) { return !p || p == o; });
    if (m_mainForm == o) m_mainForm = nullptr;
}

void TApplication::AddEvents(TApplicationEvents* e) {
    m_events.append(e);
}

void TApplication::RemoveEvents(TApplicationEvents* e) {
    m_events.removeIf([e](const QPointer<TApplicationEvents>& p) { return !p || p == e; });
}

// Visits in order of creation and stops at the first visit that returns false, which is also the
// result; true means the whole list was seen.
bool TApplication::VisitComponents(const std::function<bool(QObject*)>& visit) const {
    for (const QPointer<QObject>& p : m_owned)
        if (p && !visit(p.data())) return false;
    return true;
}

void TApplication::HandleException(TObject* sender, std::exception_ptr e) {
    // Nesting happens because showing a message runs an event loop in which further events can
    // fail. The test comes before the increment, so nine levels may be active (the counter goes
    // from 0 to 9) and the tenth goes to stderr only.
    if (!e) return;
    // A display that keeps failing must not recurse for ever.
    if (m_handling > 8) {
        ReportExceptionToStderr(e);
        return;
    }
    ++m_handling;
    // Lowers the counter on every way out, including the early returns for EAbort and an exception
    // that leaves this function.
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{m_handling};

    // Hands the exception to OnException if there is one, else shows it. If the handler itself
    // fails, its own exception is shown in place of the original one, and EAbort from the handler
    // ends the matter silently.
    auto deliver = [&](Exception& ex) {
        if (OnException) {
            try {
                OnException(sender, ex);
                return;
            } catch (const EAbort&) {
                return;
            } catch (const Exception& inner) {
                ShowException(inner);
                return;
            } catch (...) {
                ReportExceptionToStderr(std::current_exception());
                return;
            }
        }
        ShowException(ex);
    };
    // Rethrowing is how the type is found. EAbort is caught first because it means a quiet stop
    // with nothing to show. What is not an Exception is wrapped in EExternalException, so
    // OnException handlers have a single type to deal with.
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (Exception& ex) {
        deliver(ex);
    } catch (const std::exception& ex) {
        EExternalException wrapped(QString::fromLocal8Bit(ex.what()));
        deliver(wrapped);
    } catch (...) {
        EExternalException wrapped(QStringLiteral("Excepción externa desconocida"));
        deliver(wrapped);
    }
}

void TApplication::ShowException(const Exception& e) {
    // The test below compares character codes: letters and digits lie above the full stop, so
    // "File not found" becomes "File not found.", while a message ending in "." or "!" stays as it
    // is. An empty message is left empty, which also keeps back() from being called on it.
    QString msg = e.Message;
    // As the component library does: a message that does not end in punctuation gets a full stop.
    if (!msg.isEmpty() && msg.back() > QLatin1Char('.')) msg += QLatin1Char('.');
    try {
        MessageBox(msg, m_title, MB_OK | MB_ICONSTOP);
    } catch (...) {
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    }
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags) {
    return MessageBoxWithFlags(text, caption, flags);
}

void TApplication::ModalStarted() {
    ++m_modalLevel;
    // Each handler gets its own RtDispatch, so one that fails does not keep the others from being
    // told.
    RtDispatch([this] { CallEvent(OnModalBegin, this); });
    for (const QPointer<TApplicationEvents>& e : QList(m_events))
        if (e) RtDispatch([&] { CallEvent(e->OnModalBegin, e.data()); });
}

void TApplication::ModalFinished() {
    // The level stops at zero, so an unmatched call cannot make it negative.
    if (m_modalLevel > 0) --m_modalLevel;
    RtDispatch([this] { CallEvent(OnModalEnd, this); });
    for (const QPointer<TApplicationEvents>& e : QList(m_events))
        if (e) RtDispatch([&] { CallEvent(e->OnModalEnd, e.data()); });
}

TApplicationEvents::TApplicationEvents(QObject* owner) : TComponent(owner) {
    Application->AddEvents(this);
}

TApplicationEvents::~TApplicationEvents() {
    if (Application.Exists()) Application->RemoveEvents(this);
}

// ---- screen -----------------------------------------------------------------------------------------------

TScreen* TScreenRef::get() const {
    TScreen*& s = screenInstance();
    if (!s) s = new TScreen();
    return s;
}

// The number is remembered even without a GUI application, where there is no cursor to change.
void TScreen::SetCursor(TCursor c) {
    m_cursor = c;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // The default cursor empties Qt's whole override stack, including overrides that other code
    // has pushed.
    if (c == crDefault) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    // Positive numbers are looked up in Cursors; the built-in ones are zero or negative and go to
    // CursorShape, as does a positive number that was not registered. The code below replaces the
    // top override if there is one, so repeated calls do not pile up entries.
    const QCursor cursor = c > 0 && Cursors.contains(c) ? Cursors.value(c) : QCursor(CursorShape(c));
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}

// The active window need not be a form, for instance when it is a dialog, so the search climbs its
// parents to the nearest one.
TForm* TScreen::ActiveForm() const {
    QWidget* w = QApplication::activeWindow();
    for (; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TForm*>(w)) return f;
    return nullptr;
}

TForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= m_forms.size())
        throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return m_forms[index];
}

QList<TForm*> TScreen::FormList() const {
    return m_forms;
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// The list holds plain pointers; it stays valid because the form's constructor adds it and its
// destructor removes it.
void TScreen::AddForm(TForm* f) {
    if (!m_forms.contains(f)) m_forms.append(f);
}

void TScreen::RemoveForm(TForm* f) {
    m_forms.removeAll(f);
}

// ---- size constraints -------------------------------------------------------------------------------------

void TSizeConstraints::SetMaxHeight(int v) {
    m_maxHeight = v;
    apply();
}
void TSizeConstraints::SetMaxWidth(int v) {
    m_maxWidth = v;
    apply();
}
void TSizeConstraints::SetMinHeight(int v) {
    m_minHeight = v;
    apply();
}
void TSizeConstraints::SetMinWidth(int v) {
    m_minWidth = v;
    apply();
}

// Zero or less means no limit. A minimum width of 300 with a maximum of 0 gives 300 to
// QWIDGETSIZE_MAX. Both pairs are set each time, so lowering a limit back to zero lifts it.
void TSizeConstraints::apply() {
    if (!m_w) return;
    m_w->setMinimumSize(std::max(0, m_minWidth), std::max(0, m_minHeight));
    m_w->setMaximumSize(m_maxWidth > 0 ? m_maxWidth : QWIDGETSIZE_MAX,
                        m_maxHeight > 0 ? m_maxHeight : QWIDGETSIZE_MAX);
}

// ---- forms ------------------------------------------------------------------------------------------------

namespace {

QWidget* ownerWidget(QObject* owner) {
    return qobject_cast<QWidget*>(owner);
}

} // namespace

// A widget as owner becomes the Qt parent, and Qt::Window keeps the form a window of its own
// instead of a child drawn inside the owner. Any other owner leaves the form without a Qt parent,
// so its lifetime is tied through the application's list or the destroyed signal.
TForm::TForm(QObject* owner)
    : QWidget(ownerWidget(owner), ownerWidget(owner) ? Qt::Window : Qt::WindowFlags()) {
    m_constraints = TSizeConstraints(this);
    InitControl(owner);
    SetOwner(owner);
    if (auto* app = qobject_cast<TApplication*>(owner))
        app->AddOwned(this);
    else if (owner && !ownerWidget(owner))
        // An owner that is not a window (a data module): the form goes with it.
        connect(owner, &QObject::destroyed, this, [this] { FreeComponent(this); });
    Screen->AddForm(this);
}

TForm::~TForm() {
    // OnDestroy is not fired from here, because the parts of a derived form are already gone when
    // this destructor runs. A plain delete is therefore only reported.
    if (!m_destroyRan && OnDestroy && !m_destroying)
        std::fprintf(stderr, "form %s deleted without Free(): OnDestroy not run\n", qPrintable(objectName()));
    // Lets ShowModal out of its loop when the form dies while modal; it then sees its QPointer
    // empty and returns mrCancel without touching the form.
    if (m_loop) m_loop->exit();
    Screen->RemoveForm(this);
    if (Application.Exists()) Application->RemoveOwned(this);
}

TForm* TControlMixin::ParentForm() const {
    // The unchecked cast relies on ParentFormControl returning only controls that answer true to
    // IsFormControl, and on only TForm doing so. A null result stays null.
    return static_cast<TForm*>(ParentFormControl());
}

void TForm::LoadDesign() {
    QList<QObject*> all;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        for (QObject* c : o->children()) {
            all << c;
            walk(c);
        }
    };
    walk(this);
    for (QObject* o : all) {
        TComponentMixin* c = AsComponent(o);
        if (c && !c->Owner()) c->SetOwner(this);
    }
    all.prepend(this);
    for (QObject* o : all) {
        TControlMixin* c = AsControl(o);
        if (!c) continue;
        for (const QByteArray& name : o->dynamicPropertyNames()) {
            if (name.startsWith('_')) continue;
            const QVariant v = o->property(name.constData());
            if (!c->SetDesignProperty(name, v))
                throw EInvalidOperation(QStringLiteral("Propiedad de diseño desconocida %1 de %2")
                                            .arg(QString::fromLatin1(name), o->objectName()));
            o->setProperty(name.constData(), QVariant());
        }
    }
}

void TForm::AfterConstruction() {
    // Runs once. The flag is set before anything else, so a handler that shows the form from
    // OnCreate does not come back here through SetVisible. Bindings are resolved first because
    // OnCreate may be one of them, and the form appears only after OnCreate has prepared it.
    if (m_constructed) return;
    m_constructed = true;
    ResolveBindings(this);
    RtDispatch([this] { CallEvent(OnCreate, this); });
    if (m_definedVisible) SetVisible(true);
}

void TForm::Free() {
    if (m_destroying) return;
    m_destroying = true;
    RtDispatch([this] { CallEvent(OnDestroy, this); });
    m_destroyRan = true;
    // Forms owned by this one go first, each with its own OnDestroy.
    for (QObject* c : children())
        if (auto* f = qobject_cast<TForm*>(c); f && f->Owner() == this) f->Free();
    if (m_modal) SetModalResult(mrCancel);
    TDispatchPause pause;
    delete this;
}

// Waits until control is back in the event loop, so a form can be released from one of its own
// handlers. The QPointer makes the call harmless if the form was freed in the meantime.
void TForm::Release() {
    QPointer<TForm> self(this);
    QTimer::singleShot(0, [self] {
        if (self) self->Free();
    });
}

void TForm::SetVisible(bool v) {
    if (v && !m_constructed) {
        // Showing runs the after-construction step first; a form defined visible has shown itself there.
        AfterConstruction();
        if (isVisible()) return;
    }
    if (v) {
        applyPosition();
        if (m_parentWindow == 0 && isWindow()) {
            applyWindowFlags();
        }
    }
    QWidget::setVisible(v);
}

void TForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not count as showing the form. OnHide follows the same rule.
    if (!e->spontaneous()) RtDispatch([this] { CallEvent(OnShow, this); });
    if (Align() != alNone) RealignParent();
}

void TForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) RtDispatch([this] { CallEvent(OnHide, this); });
}

void TForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RtDispatch([this] { CallEvent(OnResize, this); });
}

bool TForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        RtDispatch([this] { CallEvent(OnActivate, this); });
    else if (e->type() == QEvent::WindowDeactivate)
        RtDispatch([this] { CallEvent(OnDeactivate, this); });
    return QWidget::event(e);
}

// The window's close box asks the form, as Close does; the form hides or frees itself.
void TForm::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps Qt from hiding the window by itself, so the outcome is left to
    // CloseQuery and the close action.
    e->ignore();
    RtDispatch([this] { Close(); });
}

bool TForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

// A modal form only gets its result set here; ShowModal then asks CloseQuery and OnClose, so they
// are not asked twice. For other forms, caNone from OnClose leaves everything as it is, and any
// other action on the main form also ends the application.
void TForm::Close() {
    if (m_modal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = m_formStyle == fsMDIChild ? caMinimize : caHide;
    DoClose(action);
    switch (action) {
    case caNone:
        return;
    case caHide:
        QWidget::setVisible(false);
        break;
    case caMinimize:
        showMinimized();
        break;
    case caFree:
        // Release and not Free, because this object is still needed for the main-form test below
        // and by whoever called Close.
        Release();
        break;
    }
    if (Application.Exists() && Application->MainForm() == this) Application->Terminate();
}

void TForm::SetEnabled(bool e) {
    QWidget::setEnabled(e);
    if (e) return;
    // Qt passes the disabled state on to child widgets, including windows owned by this form.
    // Those windows are enabled again here, except the ones disabled in their own right, which
    // carry WA_ForceDisabled.
    for (QObject* o : children())
        if (auto* w = qobject_cast<TForm*>(o); w && w->isWindow() && !w->testAttribute(Qt::WA_ForceDisabled))
            w->QWidget::setEnabled(true);
}

TModalResult TForm::ShowModal() {
    if (!m_constructed) AfterConstruction();
    if (isVisible() || !Enabled())
        throw EInvalidOperation(
            QStringLiteral("No se puede mostrar como modal una ventana que ya está visible"));
    TModalScope scope;
    // A form owned by another is a window of its own, which a screen that disables itself while a dialog is
    // modal (the master form does) would otherwise disable with it: the modal form must take the input.
    setEnabled(true);
    m_modal = true;
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QPointer<TForm> self(this);
    struct Restore {
        QPointer<TForm>& f;
        ~Restore() {
            if (!f) return;
            f->m_modal = false;
            f->m_loop = nullptr;
            f->QWidget::setVisible(false);
            f->setWindowModality(Qt::NonModal);
        }
    } restore{self};
    SetVisible(true);
    QEventLoop loop;
    m_loop = &loop;
    for (;;) {
        if (self && m_modalResult == mrNone && !(Application.Exists() && Application->Terminated()))
            loop.exec(QEventLoop::DialogExec);
        if (!self) return mrCancel;
        if (m_modalResult == mrNone) m_modalResult = mrCancel; // the application was told to end
        // Closing a modal form asks it first; refusing keeps it open.
        bool ok = CloseQuery();
        if (ok) {
            TCloseAction action = caHide;
            DoClose(action);
            ok = action != caNone;
        }
        if (ok || (Application.Exists() && Application->Terminated())) break;
        m_modalResult = mrNone;
    }
    return m_modalResult;
}

void TForm::SetModalResult(TModalResult r) {
    m_modalResult = r;
    // Without a modal loop the value is just stored, and mrNone does not end a loop.
    if (m_modal && r != mrNone && m_loop) m_loop->exit();
}

void TForm::applyWindowFlags() {
    if (!isWindow()) return;
    // Only the window type is kept, and the hints are built anew from the border settings, so a
    // button that was taken away does not linger. A form that is already a dialog or tool window
    // keeps that type under the other border styles.
    Qt::WindowFlags f = windowFlags() & Qt::WindowType_Mask;
    if (m_borderStyle == bsDialog)
        f = Qt::Dialog;
    else if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin)
        f = Qt::Tool;
    else if (f != Qt::Dialog && f != Qt::Tool)
        f = Qt::Window;
    if (m_borderStyle == bsNone) {
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_borderIcons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((m_borderIcons & biMinimize) && m_borderStyle != bsDialog) f |= Qt::WindowMinimizeButtonHint;
        if ((m_borderIcons & biMaximize) && m_borderStyle != bsDialog) f |= Qt::WindowMaximizeButtonHint;
        if (m_borderIcons & biHelp) f |= Qt::WindowContextHelpButtonHint;
        if (m_borderStyle == bsSingle || m_borderStyle == bsDialog || m_borderStyle == bsToolWindow)
            f |= Qt::MSWindowsFixedSizeDialogHint;
    }
    if (m_formStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    if (f != windowFlags()) {
        // setWindowFlags hides a visible window, so it has to be shown again. The comparison above
        // spares the window this when nothing has changed.
        const bool shown = isVisible();
        setWindowFlags(f);
        if (shown) QWidget::setVisible(true);
    }
}

QWidget* WindowInUse(const QWidget* except) {
    auto usable = [except](QWidget* w) -> QWidget* {
        if (!w) return nullptr;
        w = w->window();
        return w != except && w->isVisible() && !w->isMinimized() ? w : nullptr;
    };
    if (QWidget* w = usable(QApplication::activeModalWidget())) return w;
    if (QWidget* w = usable(QApplication::activeWindow())) return w;
    if (Application.Exists())
        if (QWidget* w = usable(Application->MainForm())) return w;
    // No window has the input just now (one dialog closing as another opens): the largest window showing,
    // which is the host's.
    QWidget* largest = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if ((type != Qt::Window && type != Qt::Dialog) || !usable(w)) continue;
        if (!largest || w->width() * w->height() > largest->width() * largest->height()) largest = w;
    }
    return largest;
}

// A centred form is centred on the window it belongs to, at every show: its owner's window for
// poOwnerFormCenter, else the window the user works in (the host's, where the screens live); "the screen"
// is the last resort, for a program with no window yet. It never leaves the screen.
void TForm::applyPosition() {
    if (!isWindow()) return;
    const bool centred = m_position == poScreenCenter || m_position == poDesktopCenter ||
                         m_position == poMainFormCenter || m_position == poOwnerFormCenter;
    if (!centred) return;
    QWidget* over = nullptr;
    if (m_position == poOwnerFormCenter)
        if (auto* o = qobject_cast<QWidget*>(Owner()); o && o->window() != this && o->window()->isVisible())
            over = o->window();
    if (!over) over = WindowInUse(this);
    if (layout()) layout()->activate();
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = over ? over->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    if (!area.isValid()) return;
    QPoint at = area.center() - QPoint(width() / 2, height() / 2);
    if (screen) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
}

void TForm::SetBorderStyle(TFormBorderStyle s) {
    m_borderStyle = s;
    if (isVisible()) applyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons i) {
    m_borderIcons = i;
    if (isVisible()) applyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle s) {
    m_formStyle = s;
    if (isVisible()) applyWindowFlags();
}

TWindowState TForm::WindowState() const {
    // Qt can report minimised and maximised together, for a maximised window that was then
    // minimised, so minimised is tested first.
    if (windowState() & Qt::WindowMinimized) return wsMinimized;
    if (windowState() & Qt::WindowMaximized) return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
    setWindowState(s == wsMinimized   ? Qt::WindowMinimized
                   : s == wsMaximized ? Qt::WindowMaximized
                                      : Qt::WindowNoState);
}

void TForm::SetClientWidth(int w) {
    resize(w + contentsMargins().left() + contentsMargins().right(), height());
}

void TForm::SetClientHeight(int h) {
    resize(width(), h + contentsMargins().top() + contentsMargins().bottom());
}

void TForm::SetParentWindow(HWND h) {
    m_parentWindow = h;
    // Read before setParent, which hides the widget. A handle that finds no widget is treated like
    // 0: the form becomes a window of its own again. Before construction is complete nothing is
    // shown here, as AfterConstruction does that.
    const bool visible = isVisible() || m_definedVisible;
    if (QWidget* host = h ? FindWidget(h) : nullptr) {
        setParent(host, Qt::Widget);
        if (Align() != alNone) SetAlign(Align());
    } else {
        m_parentWindow = 0;
        setParent(ownerWidget(Owner()), Qt::Window);
    }
    if (visible && m_constructed) QWidget::setVisible(true);
}

TControlMixin* TForm::ActiveControl() const {
    // The focus may sit on an inner widget of a composite control, so the search climbs to the
    // nearest control. Reaching the form itself means none of its controls has the focus.
    for (QWidget* w = focusWidget(); w; w = w->parentWidget())
        if (TControlMixin* c = AsControl(w)) return c == this ? nullptr : c;
    return nullptr;
}

void TForm::SetActiveControl(TControlMixin* c) {
    if (c) c->Widget()->setFocus(Qt::OtherFocusReason);
}

TMainMenu* TForm::Menu() const {
    for (QObject* o : children())
        if (auto* m = qobject_cast<TMainMenu*>(o)) return m;
    return nullptr;
}

bool TForm::SetDesignProperty(const QByteArray& name, const QVariant& v) {
    if (name == "Visible") {
        // Only recorded here; AfterConstruction shows the form once its handlers are bound and
        // OnCreate has run.
        m_definedVisible = v.toBool();
    } else if (name == "KeyPreview") {
        KeyPreview = v.toBool();
    } else if (name == "BorderStyle") {
        // The position in the list becomes the enumeration value, so the names must stay in the
        // order of the enumeration. The same applies to the other lists here. An unknown name
        // returns false, which LoadDesign turns into an exception.
        const int s = DesignEnumValue(
            v, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
        if (s < 0) return false;
        SetBorderStyle(TFormBorderStyle(s));
    } else if (name == "BorderIcons") {
        // A list of names ("biSystemMenu,biMinimize") or the number.
        TBorderIcons icons = 0;
        bool isNumber = false;
        const int n = v.toInt(&isNumber);
        // Text is read as names even if it would convert to a number. Each name sets the bit of
        // its place in the list: "biSystemMenu,biMinimize" gives 1 | 2 = 3. An empty text gives no
        // icons.
        if (isNumber && v.typeId() != QMetaType::QString) {
            icons = TBorderIcons(n);
        } else {
            for (const QString& part : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int i =
                    DesignEnumValue(part.trimmed(), {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
                if (i < 0) return false;
                icons |= TBorderIcons(1 << i);
            }
        }
        SetBorderIcons(icons);
    } else if (name == "Position") {
        const int p = DesignEnumValue(v, {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                          "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                                          "poOwnerFormCenter"});
        if (p < 0) return false;
        m_position = TPosition(p);
    } else if (name == "WindowState") {
        const int s = DesignEnumValue(v, {"wsNormal", "wsMinimized", "wsMaximized"});
        if (s < 0) return false;
        SetWindowState(TWindowState(s));
    } else if (name == "FormStyle") {
        const int s = DesignEnumValue(v, {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
        if (s < 0) return false;
        SetFormStyle(TFormStyle(s));
    } else if (name == "ClientWidth") {
        SetClientWidth(v.toInt());
    } else if (name == "ClientHeight") {
        SetClientHeight(v.toInt());
    } else if (name == "Constraints.MaxHeight") {
        m_constraints.SetMaxHeight(v.toInt());
    } else if (name == "Constraints.MaxWidth") {
        m_constraints.SetMaxWidth(v.toInt());
    } else if (name == "Constraints.MinHeight") {
        m_constraints.SetMinHeight(v.toInt());
    } else if (name == "Constraints.MinWidth") {
        m_constraints.SetMinWidth(v.toInt());
    } else {
        return TControlMixin::SetDesignProperty(name, v);
    }
    return true;
}

// ---- data modules -----------------------------------------------------------------------------------------

TDataModule::TDataModule(QObject* owner) : TComponent(owner) {
    if (auto* app = qobject_cast<TApplication*>(owner)) app->AddOwned(this);
}

TDataModule::~TDataModule() {
    if (Application.Exists()) Application->RemoveOwned(this);
}

void TDataModule::AfterConstruction() {
    if (m_constructed) return;
    m_constructed = true;
    ResolveBindings(this);
    RtDispatch([this] { CallEvent(OnCreate, this); });
}

void TDataModule::Free() {
    // The flag is set before OnDestroy fires, so a handler that calls Free again returns here
    // instead of deleting the module twice.
    if (m_destroyRan) return;
    m_destroyRan = true;
    RtDispatch([this] { CallEvent(OnDestroy, this); });
    delete this;
}

void RunAfterConstruction(QObject* o) {
    if (auto* f = qobject_cast<TForm*>(o))
        f->AfterConstruction();
    else if (auto* d = qobject_cast<TDataModule*>(o))
        d->AfterConstruction();
}

// Forms and data modules go through Free so that OnDestroy runs; other objects have no such step
// and are deleted directly. Null is accepted.
void FreeComponent(QObject* o) {
    if (!o) return;
    if (auto* f = qobject_cast<TForm*>(o))
        f->Free();
    else if (auto* d = qobject_cast<TDataModule*>(o))
        d->Free();
    else
        delete o;
}
