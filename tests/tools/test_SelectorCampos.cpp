// The field picker alone, on lists and buttons of its own: which chosen fields go back to the offered list,
// and the order in which the buttons and double clicks move the marked fields.
#include "SelectorCampos.h"

#include "Buttons.h"
#include "MsCodigo.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

struct UiSelector {
    UiSelector() {
        // As the dialogs' form definitions make them.
        MLCDisp->SetMultiSelect(true);
        MLCSele->SetMultiSelect(true);
    }
    QWidget Ventana;
    TMsListCodigo* MLCDisp = new TMsListCodigo(&Ventana);
    TMsListCodigo* MLCSele = new TMsListCodigo(&Ventana);
    TSpeedButton* SpeedButton1 = new TSpeedButton(&Ventana);
    TSpeedButton* SpeedButton2 = new TSpeedButton(&Ventana);
    TSpeedButton* SpeedButton3 = new TSpeedButton(&Ventana);
    TSpeedButton* SpeedButton4 = new TSpeedButton(&Ventana);
};

class Selector : public TSelectorCampos {
public:
    Selector(const UiSelector& ui, std::function<bool(const QString&)> quedaFuera) {
        TomarSelectorCampos(ui, std::move(quedaFuera));
    }
};

QStringList codigos(TMsListCodigo* l) {
    QStringList out;
    for (int i = 0; i < l->Count(); ++i)
        out << l->Codigo(i);
    return out;
}

TEST(SelectorCampos, WhichChosenFieldsGoBackToTheOfferedList) {
    const auto sinRegla = std::function<bool(const QString&)>();
    const auto ampersand =
        std::function<bool(const QString&)>([](const QString& c) { return c.startsWith(QLatin1Char('&')); });
    struct Caso {
        const char* codigo;
        bool conAmpersand; // the Word merge's rule on top of the picker's own
        bool vuelve;
    } const casos[] = {
        {"COD_GRUT", false, true},       {"COD_GRUT", true, true},         {"&CALC", false, true},
        {"&CALC", true, false},          {"DtfNmbEmpleado", false, false}, {"DtfApeEmpleado", false, false},
        {"DtfApeEmpleado", true, false}, {"dtfnmbempleado", false, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.codigo) + (c.conAmpersand ? " (Word)" : ""));
        UiSelector ui;
        Selector s(ui, c.conAmpersand ? ampersand : sinRegla);
        ui.MLCSele->Agregar(QStringLiteral("Campo"), QString::fromLatin1(c.codigo));
        ui.MLCSele->SetSelected(0, true);
        s.SpeedButton3Click(nullptr);
        EXPECT_EQ(ui.MLCSele->Count(), 0);
        EXPECT_EQ(codigos(ui.MLCDisp), c.vuelve ? QStringList{QString::fromLatin1(c.codigo)} : QStringList{});
        EXPECT_FALSE(ui.SpeedButton3->icon().isNull());
    }
}

TEST(SelectorCampos, MarkedFieldsMoveInListOrderAndAllMoveInOrder) {
    UiSelector ui;
    Selector s(ui, {});
    for (const char* c : {"A", "B", "C", "D", "E"})
        ui.MLCDisp->Agregar(QString::fromLatin1(c), QString::fromLatin1(c));
    ui.MLCDisp->SetSelected(3, true);
    ui.MLCDisp->SetSelected(1, true);
    s.MLCDispDblClick(nullptr); // as SpeedButton1
    EXPECT_EQ(codigos(ui.MLCSele), (QStringList{"B", "D"}));
    EXPECT_EQ(codigos(ui.MLCDisp), (QStringList{"A", "C", "E"}));
    s.SpeedButton2Click(nullptr);
    EXPECT_EQ(codigos(ui.MLCSele), (QStringList{"B", "D", "A", "C", "E"}));
    EXPECT_EQ(ui.MLCDisp->Count(), 0);
    ui.MLCSele->SetSelected(4, true);
    ui.MLCSele->SetSelected(0, true);
    s.MLCSeleDblClick(nullptr); // as SpeedButton3
    EXPECT_EQ(codigos(ui.MLCDisp), (QStringList{"B", "E"}));
    s.SpeedButton4Click(nullptr);
    EXPECT_EQ(codigos(ui.MLCDisp), (QStringList{"B", "E", "D", "A", "C"}));
    EXPECT_EQ(ui.MLCSele->Count(), 0);
}

} // namespace
