#pragma once
// A small form built from a form definition (TestDesignForm.ui) the way the system's forms are, for the tests
// of the form machinery.
#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <memory>

class TFrmPrueba : public TForm {
    Q_OBJECT
public:
    explicit TFrmPrueba(QObject* owner);
    ~TFrmPrueba() override;
    TPanel* PnlArriba;
    TPanel* PnlCentro;
    TLabel* LblNombre;
    TEdit* EdtNombre;
    TBitBtn* BitBtnAceptar;
    TBitBtn* BitBtn2;

    QStringList Log;
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyPress(TObject* Sender, QChar& Key);
    void BitBtnAceptarClick(TObject* Sender);
};
