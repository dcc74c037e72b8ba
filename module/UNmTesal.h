#pragma once
// The available-parameters screen: the master maintenance form over NM_TESAL.
#include "Ugnnorma.h"

class TFrmNmTesal : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TFrmNmTesal(QObject* owner = nullptr);
    ~TFrmNmTesal() override;

    void FormCreate(TObject* Sender);
    void cmbEmpresaChange(TObject* Sender);
    void BtnReporteClick(TObject* Sender);
    void PrepararPgina1Click(TObject* Sender);
    // The user code of the sign-on, for the data module's stamps and report variables.
    QString CodiUsua() const { return gStUsuarioActual; }
};

extern QPointer<TFrmNmTesal> FrmNmTesal;
