#include "TestForms.h"

#include "ui_TestDesignForm.h"

TFrmPrueba::TFrmPrueba(QObject* owner) : TForm(owner) {
    Ui::TestDesignForm ui;
    SetupUi(ui);
    PnlArriba = ui.PnlArriba;
    PnlCentro = ui.PnlCentro;
    LblNombre = ui.LblNombre;
    EdtNombre = ui.EdtNombre;
    BitBtnAceptar = ui.BitBtnAceptar;
    BitBtn2 = ui.BitBtn2;

    Publish("FormCreate", this, &TFrmPrueba::FormCreate);
    Publish("FormShow", this, &TFrmPrueba::FormShow);
    Publish("FormKeyPress", this, &TFrmPrueba::FormKeyPress);
    Publish("BitBtnAceptarClick", this, &TFrmPrueba::BitBtnAceptarClick);

    Bind("", &TForm::OnCreate, "FormCreate");
    Bind("", &TForm::OnShow, "FormShow");
    Bind("", &TForm::OnKeyPress, "FormKeyPress");
    Bind("BitBtnAceptar", &TControl::OnClick, "BitBtnAceptarClick");
}

TFrmPrueba::~TFrmPrueba() = default;

void TFrmPrueba::FormCreate(TObject*) {
    Log << QStringLiteral("create");
}
void TFrmPrueba::FormShow(TObject*) {
    Log << QStringLiteral("show");
}

void TFrmPrueba::FormKeyPress(TObject*, QChar& Key) {
    Log << QStringLiteral("key:") + Key;
    // The form refuses digits everywhere, as a form with key preview does.
    if (Key.isDigit()) Key = QChar();
}

void TFrmPrueba::BitBtnAceptarClick(TObject*) {
    Log << QStringLiteral("aceptar");
}
