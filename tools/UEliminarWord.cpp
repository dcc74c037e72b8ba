#include "UEliminarWord.h"

#include "Dialogs.h"
#include "UCrearWord.h"
#include "XClientDataSet.h"
#include "ui_UEliminarWord.h"

#include <QStyle>

TFrmEliminarWord::TFrmEliminarWord(QObject* AOwner, XDCOMConnection* pServidor) : TForm(AOwner) {
    Ui::TFrmEliminarWord ui;
    SetupUi(ui);
    MLC = ui.MLC;
    BitBtn1 = ui.BitBtn1;
    BitBtn2 = ui.BitBtn2;
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    CdsCWord = CrearCdsCWord(this, pServidor);

    Publish("BitBtn1Click", this, &TFrmEliminarWord::BitBtn1Click);
    Publish("BitBtn2Click", this, &TFrmEliminarWord::BitBtn2Click);
    Publish("MLCDblClick", this, &TFrmEliminarWord::MLCDblClick);
    Bind("BitBtn1", &TControl::OnClick, "BitBtn1Click");
    Bind("BitBtn2", &TControl::OnClick, "BitBtn2Click");
    Bind("MLC", &TControl::OnDblClick, "MLCDblClick");
}

TFrmEliminarWord::~TFrmEliminarWord() = default;

void TFrmEliminarWord::BitBtn1Click(TObject*) {
    gBoEliminoPlantilla = false;
    if (Application->MessageBox(
            QStringLiteral("Esta Seguro Desea Eliminar las Combinaciones con Word Seleccionadas?"),
            Application->Title(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        gBoEliminoPlantilla = true;
    SetModalResult(mrOk);
}

void TFrmEliminarWord::MLCDblClick(TObject* Sender) {
    BitBtn1Click(Sender);
}

void TFrmEliminarWord::BitBtn2Click(TObject*) {
    gBoEliminoPlantilla = false;
    SetModalResult(mrCancel);
}
