#pragma once
// "Eliminar Reportes Dinámicos": the program's stored dynamic reports in a grid; the ones the user marks are
// deleted from GN_DREPO once confirmed, each deletion reaching the server at once.
#include "Forms.h"

class TLabel;
class TImage;
class TBitBtn;
class TDBGrid;
class XClientDataSet;
class XDataSource;
class XDCOMConnection;

class TFrmEliminarDRepo : public TForm {
    Q_OBJECT
public:
    explicit TFrmEliminarDRepo(QObject* owner = nullptr);
    ~TFrmEliminarDRepo() override;

    TDBGrid* DBGrdDRepo = nullptr;
    TBitBtn *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    TImage* ImgLogo = nullptr;
    XDataSource* DtsDRepo = nullptr;
    XClientDataSet* QrDRepo = nullptr;

    // Shows the dialog modally; pBoEliminoReporte comes back true when reports were deleted.
    void EliminarReporteDinamico(XDCOMConnection* pDCServidor, const QString& pStNombProg,
                                 const QString& pStTituloForma, bool& pBoEliminoReporte);
    void BitBtn1Click(TObject* Sender);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString gStNombProg, gStTituloForma;
    bool gBoEliminoReporte = false;
    bool m_ctrlAlPulsar = false;
};
