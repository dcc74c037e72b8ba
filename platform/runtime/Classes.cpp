#include "Classes.h"

#include <cstdio>

TComponentMixin::~TComponentMixin() = default;

namespace {

bool visitOwned(const QObject* root, const QObject* owner, const std::function<bool(QObject*)>& visit) {
    for (QObject* child : root->children()) {
        if (auto* c = dynamic_cast<TComponentMixin*>(child); c && c->Owner() == owner && !visit(child))
            return false;
        if (!visitOwned(child, owner, visit)) return false;
    }
    return true;
}

std::function<void(std::exception_ptr)>& sink() {
    static std::function<void(std::exception_ptr)> s;
    return s;
}

} // namespace

bool TComponentMixin::VisitComponents(const std::function<bool(QObject*)>& visit) const {
    return visitOwned(Self(), Self(), visit);
}

QList<QObject*> TComponentMixin::Components() const {
    QList<QObject*> out;
    VisitComponents([&](QObject* o) {
        out << o;
        return true;
    });
    return out;
}

int TComponentMixin::ComponentCount() const {
    int n = 0;
    VisitComponents([&](QObject*) {
        ++n;
        return true;
    });
    return n;
}

QObject* TComponentMixin::Component(int index) const {
    QObject* found = nullptr;
    if (index >= 0) {
        int i = 0;
        VisitComponents([&](QObject* o) {
            if (i++ < index) return true;
            found = o;
            return false;
        });
    }
    if (!found) throw EListError(QStringLiteral("Índice de lista fuera de rango (%1)").arg(index));
    return found;
}

QObject* TComponentMixin::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    QObject* found = nullptr;
    VisitComponents([&](QObject* o) {
        if (o->objectName().compare(name, Qt::CaseInsensitive) != 0) return true;
        found = o;
        return false;
    });
    return found;
}

TComponent::TComponent(QObject* owner) : QObject(owner) {
    InitComponent(owner);
}
TComponent::~TComponent() = default;

TComponentMixin* AsComponent(QObject* o) {
    return dynamic_cast<TComponentMixin*>(o);
}

QObject* FindComponentIn(const QObject* owner, const QString& name) {
    if (auto* c = AsComponent(const_cast<QObject*>(owner))) return c->FindComponent(name);
    return nullptr;
}

void SetExceptionSink(std::function<void(std::exception_ptr)> s) {
    sink() = std::move(s);
}

void DeliverException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return; // silent by design
    } catch (...) {
    }
    if (sink()) {
        try {
            sink()(e);
            return;
        } catch (...) {
            // An exception handler that fails itself falls back to the plain report below.
        }
    }
    ReportExceptionToStderr(e);
}

void ReportExceptionToStderr(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown exception\n");
    }
}

namespace {
int g_dispatchPauses = 0; // the user-interface thread's only
} // namespace

TDispatchPause::TDispatchPause() {
    ++g_dispatchPauses;
}
TDispatchPause::~TDispatchPause() {
    --g_dispatchPauses;
}
bool TDispatchPause::Active() {
    return g_dispatchPauses > 0;
}

void RtDispatch(const std::function<void()>& handler) {
    if (TDispatchPause::Active()) return;
    try {
        handler();
    } catch (...) {
        DeliverException(std::current_exception());
    }
}
