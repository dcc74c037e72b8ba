#include "frxDesgn.h"

namespace {
TfrxDesigner::TDesignerHook& hook() {
    static TfrxDesigner::TDesignerHook h;
    return h;
}
} // namespace

TfrxDesigner::TfrxDesigner(QObject* owner) : TComponent(owner) {}
TfrxDesigner::~TfrxDesigner() = default;

void TfrxDesigner::SetDesignerHook(TDesignerHook h) {
    hook() = std::move(h);
}
const TfrxDesigner::TDesignerHook& TfrxDesigner::DesignerHook() {
    return hook();
}

TfrxDesigner* TfrxDesigner::SettingsFor(const TfrxReport* report) {
    if (!report || !report->Owner()) return nullptr;
    const auto all = ComponentsOfType<TfrxDesigner>(report->Owner());
    return all.isEmpty() ? nullptr : all.first();
}
