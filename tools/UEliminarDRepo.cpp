#include "UEliminarDRepo.h"

#include "Buttons.h"
#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "ListasCampos.h"
#include "ObjetosReporteDinamico.h"
#include "UDReport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include "ui_UEliminarDRepo.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>

TFrmEliminarDRepo::TFrmEliminarDRepo(QObject* owner) : TForm(owner) {
    Ui::UEliminarDRepo ui;
    SetupUi(ui);
    DBGrdDRepo = ui.DBGrdDRepo;
    BitBtn1 = ui.BitBtn1;
    BitBtn2 = ui.BitBtn2;
    ImgLogo = ui.ImgLogo;
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    MostrarLogoMirelo(ImgLogo);

    QrDRepo = CrearConsultaReportes(this);
    DtsDRepo = new XDataSource(this);
    DtsDRepo->SetName(QStringLiteral("DtsDRepo"));
    DtsDRepo->SetDataSet(QrDRepo);
    DBGrdDRepo->SetOptions(dgRowSelect | dgMultiSelect | dgColLines | dgRowLines | dgAlwaysShowSelection);
    DBGrdDRepo->Columns().Add()->SetFieldName(QStringLiteral("NOM_DREP"));
    DBGrdDRepo->Columns().Items(0)->SetWidth(320);
    DBGrdDRepo->SetDataSource(DtsDRepo);
    // Only the marked rows look marked: the current row has no highlight of its own, a plain click marks the
    // clicked row alone and Ctrl+click adds or takes away one, so what shows is what Aceptar deletes.
    DBGrdDRepo->setSelectionMode(QAbstractItemView::NoSelection);
    QItemSelectionModel* vista = DBGrdDRepo->selectionModel();
    connect(vista, &QItemSelectionModel::selectionChanged, this, [vista] {
        if (vista->hasSelection()) vista->clearSelection();
    });
    DBGrdDRepo->viewport()->installEventFilter(this);
    DBGrdDRepo->OnCellClick = [this](TColumn*) {
        if (!m_ctrlAlPulsar) DBGrdDRepo->SelectedRows().SetCurrentRowSelected(true);
    };

    Publish("BitBtn1Click", this, &TFrmEliminarDRepo::BitBtn1Click);
    Bind("BitBtn1", &TControlMixin::OnClick, "BitBtn1Click");
}

TFrmEliminarDRepo::~TFrmEliminarDRepo() = default;

bool TFrmEliminarDRepo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        m_ctrlAlPulsar = static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier;
    return TForm::eventFilter(watched, event);
}

void TFrmEliminarDRepo::EliminarReporteDinamico(XDCOMConnection* pDCServidor, const QString& pStNombProg,
                                                const QString& pStTituloForma, bool& pBoEliminoReporte) {
    pBoEliminoReporte = false;
    gStTituloForma = pStTituloForma;
    gStNombProg = pStNombProg;
    gBoEliminoReporte = false;
    QrDRepo->SetRemoteServer(pDCServidor);
    QrDRepo->ProviderName = QStringLiteral("DtsPTemporal");
    AbrirReportesPrograma(*QrDRepo, gStNombProg);
    struct Cerrar {
        XClientDataSet* Q;
        ~Cerrar() { Q->Close(); }
    } cerrar{QrDRepo};
    ShowModal();
    pBoEliminoReporte = gBoEliminoReporte;
}

void TFrmEliminarDRepo::BitBtn1Click(TObject*) {
    if (DBGrdDRepo->SelectedRows().Count() == 0) return;
    if (Application->MessageBox(
            QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
            gStTituloForma, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    DBGrdDRepo->SelectedRows().Delete();
    gBoEliminoReporte = true;
}
