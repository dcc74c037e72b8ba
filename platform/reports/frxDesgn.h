#pragma once
// The designer's settings component, and the place where another designer window can register itself instead
// of the engine's own (TfrxDesignerForm).
#include "frxClass.h"

#include <QFont>

class FRX_EXPORT TfrxDesigner : public TComponent {
    Q_OBJECT
public:
    explicit TfrxDesigner(QObject* owner = nullptr);
    ~TfrxDesigner() override;

    // Settings for objects and pages the designer creates.
    TfrxFont DefaultFont;
    double DefaultLeftMargin = 10, DefaultRightMargin = 10, DefaultTopMargin = 10, DefaultBottomMargin = 10;
    int DefaultPaperSize = 9;
    TPrinterOrientation DefaultOrientation = poPortrait;
    QString DefaultScriptLanguage = QStringLiteral("PascalScript");
    QString TemplateExt = QStringLiteral("fr3");
    int Restrictions = 0;

    // A designer that replaces the engine's own: runs modally on a report and returns when the user closes
    // it.
    using TDesignerHook = std::function<void(TfrxReport* report, TfrxDesigner* settings)>;
    static void SetDesignerHook(TDesignerHook hook);
    static const TDesignerHook& DesignerHook();
    // The settings component a report's designer uses: the first TfrxDesigner beside the report, if any.
    static TfrxDesigner* SettingsFor(const TfrxReport* report);
};
