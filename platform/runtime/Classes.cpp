#include "Classes.h"

#include <cstdio>

TComponentMixin::~TComponentMixin() = default;

namespace {

void collectOwned(const QObject* root, const QObject* owner, QList<QObject*>& out) {
    for (QObject* child : root->children()) {
        if (auto* c = dynamic_cast<TComponentMixin*>(child); c && c->Owner() == owner) out << child;
        collectOwned(child, owner, out);
    }
}

std::function<void(std::exception_ptr)>& sink() {
    static std::function<void(std::exception_ptr)> s;
    return s;
}

} // namespace

QList<QObject*> TComponentMixin::Components() const {
    QList<QObject*> out;
    collectOwned(Self(), Self(), out);
    return out;
}

QObject* TComponentMixin::Component(int index) const {
    QList<QObject*> all = Components();
    if (index < 0 || index >= all.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return all[index];
}

QObject* TComponentMixin::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (QObject* o : Components())
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

TComponent::TComponent(QObject* owner) : QObject(owner) { InitComponent(owner); }
TComponent::~TComponent() = default;

TComponentMixin* AsComponent(QObject* o) { return dynamic_cast<TComponentMixin*>(o); }

QObject* FindComponentIn(const QObject* owner, const QString& name) {
    if (auto* c = AsComponent(const_cast<QObject*>(owner))) return c->FindComponent(name);
    return nullptr;
}

void SetExceptionSink(std::function<void(std::exception_ptr)> s) { sink() = std::move(s); }

void DeliverException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;   // silent by design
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
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown exception\n");
    }
}

void RtDispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        DeliverException(std::current_exception());
    }
}
