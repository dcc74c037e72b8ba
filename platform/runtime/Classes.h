#pragma once
// The component model shared by every component: name, owner, tag and the owner's component list, as a mix-in
// over the Qt object tree (a class cannot derive from QObject twice, so visual controls take QWidget and the
// mix-in, non-visual components TComponent). Also the one dispatcher through which Qt calls reach our
// handlers.
#include "RtExport.h"
#include "SysUtils.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

using TObject = QObject;
using NativeInt = qintptr;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The component library's list of pointers. It never owns what it points to: whoever fills it frees the
// items.
template <class T> using TList = QList<T*>;

// Text alignment, shared by fields and controls (the component library keeps it beside the component model).
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class RT_EXPORT TComponentMixin {
public:
    virtual ~TComponentMixin();
    virtual QObject* Self() = 0;
    const QObject* Self() const { return const_cast<TComponentMixin*>(this)->Self(); }

    QString Name() const { return Self()->objectName(); }
    void SetName(const QString& name) { Self()->setObjectName(name); }

    // The owner is the component responsible for freeing this one; by default the Qt parent at creation.
    QObject* Owner() const { return m_owner; }
    void SetOwner(QObject* owner) { m_owner = owner; }

    // Components owned by this one, in creation order of the Qt tree (depth first), and lookup by name
    // (case-insensitive, as component names are). An owner that keeps its components outside its Qt children
    // (the application object, whose forms are top-level widgets) overrides VisitComponents alone: the list,
    // the count, the index and the lookup below, and ComponentsOfType, all go through it.
    QList<QObject*> Components() const;
    int ComponentCount() const;
    QObject* Component(int index) const;
    // Stops at the first match: a form's lookups are many and its tree is large.
    QObject* FindComponent(const QString& name) const;
    // Calls visit with each owned component in order until it returns false; false when it was stopped. The
    // walk builds no list, so a lookup or an index costs no more than the components it passes.
    virtual bool VisitComponents(const std::function<bool(QObject*)>& visit) const;

    NativeInt Tag = 0;

protected:
    void InitComponent(QObject* owner) { m_owner = owner; }

private:
    QPointer<QObject> m_owner;
};

// Non-visual component.
class RT_EXPORT TComponent : public QObject, public TComponentMixin {
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);
    ~TComponent() override;
    QObject* Self() override { return this; }
};

// The mix-in of any object, or nullptr when it is not a component.
RT_EXPORT TComponentMixin* AsComponent(QObject* o);
// Finds a component by name among those owned by owner.
RT_EXPORT QObject* FindComponentIn(const QObject* owner, const QString& name);

// Every component of type T owned by owner ("each TMPField of the form").
template <class T> QList<T*> ComponentsOfType(const QObject* owner) {
    QList<T*> out;
    if (auto* c = AsComponent(const_cast<QObject*>(owner)))
        for (QObject* o : c->Components())
            if (auto* t = dynamic_cast<T*>(o)) out << t;
    return out;
}

// Runs a handler reached from Qt (a signal, an event override). Nothing escapes into Qt: EAbort is dropped,
// any other exception goes to the application's exception handling (Application->HandleException).
// While a form is being deleted (TForm::Free), nothing from Qt reaches a handler: its widgets lose the focus,
// its grids commit their editors and its data sources change as the widgets go, and the handlers bound to the
// form would run on an object whose derived part is already gone.
RT_EXPORT void RtDispatch(const std::function<void()>& handler);
// Held around the deletion of a form; nested holders add up.
class RT_EXPORT TDispatchPause {
public:
    TDispatchPause();
    ~TDispatchPause();
    TDispatchPause(const TDispatchPause&) = delete;
    TDispatchPause& operator=(const TDispatchPause&) = delete;
    static bool Active();
};
// Installed by the application object; before that the dispatcher writes the message to stderr.
RT_EXPORT void SetExceptionSink(std::function<void(std::exception_ptr)> sink);
RT_EXPORT void DeliverException(std::exception_ptr e);
// The last resort when no handler can show an exception: its message on standard error.
RT_EXPORT void ReportExceptionToStderr(std::exception_ptr e);

// Invokes an event property if it is assigned. What it raises reaches the caller: a call that comes from Qt
// is wrapped in RtDispatch by whoever receives it from Qt, not here.
template <class F, class... A> void CallEvent(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}
