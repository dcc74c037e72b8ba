#include "UEditarWord.h"

#include "Dialogs.h"
#include "FileUtils.h"
#include "Paths.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "UCarpetasWord.h"
#include "UCrearWord.h"
#include "XClientDataSet.h"
#include "ui_UEditarWord.h"

#include <QDir>
#include <QStyle>

TFrmEditarWord::TFrmEditarWord(QObject* AOwner, XDCOMConnection* pServidor) : TForm(AOwner) {
    Ui::TFrmEditarWord ui;
    SetupUi(ui);
    MLC = ui.MLC;
    EdtNomRepo = ui.EdtNomRepo;
    TomarFilasCarpetas(ui);
    BitBtnAceptar = ui.BitBtnAceptar;
    BitBtn2 = ui.BitBtn2;
    QStyle* st = style();
    BitBtnAceptar->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn2->setIcon(st->standardIcon(QStyle::SP_DialogCancelButton));
    CdsCWord = CrearCdsCWord(this, pServidor);

    Publish("MLCClick", this, &TFrmEditarWord::MLCClick);
    Publish("EdtNomRepoChange", this, &TFrmEditarWord::EdtNomRepoChange);
    Publish("EdtFileDatosChange", this, &TFrmEditarWord::EdtFileDatosChange);
    Publish("EdtFilePlantillaChange", this, &TFrmEditarWord::EdtFilePlantillaChange);
    PublicarFilasCarpetas(this);
    Publish("BitBtnAceptarClick", this, &TFrmEditarWord::BitBtnAceptarClick);
    Bind("MLC", &TControl::OnClick, "MLCClick");
    Bind("EdtNomRepo", &TEdit::OnChange, "EdtNomRepoChange");
    Bind("EdtFileDatos", &TEdit::OnChange, "EdtFileDatosChange");
    Bind("EdtFilePlantilla", &TEdit::OnChange, "EdtFilePlantillaChange");
    Bind("BitBtnAceptar", &TControl::OnClick, "BitBtnAceptarClick");
}

TFrmEditarWord::~TFrmEditarWord() = default;

namespace {

// The folder of a stored path as this machine uses it: the suite's "c:\Mirelo\..." is the suite folder; any
// other folder is shown as it is stored.
QString CarpetaEnUso(const QString& pStCarpeta) {
    if (!IsSuitePath(pStCarpeta)) return pStCarpeta;
    QString local;
    if (!TryMapSuitePath(pStCarpeta, local)) return pStCarpeta;
    return IncludeTrailingPathDelimiter(QDir::toNativeSeparators(local));
}

} // namespace

bool TFrmEditarWord::UbicarFila(const QString& pStCodigo) {
    bool ok = false;
    const int n = Trim(pStCodigo).toInt(&ok);
    return ok && CdsCWord->Active() && CdsCWord->Locate(QStringLiteral("RMT_CWOR"), Variant(n));
}

void TFrmEditarWord::MLCClick(TObject*) {
    const int i = MLC->ItemIndex();
    if (i < 0) return;
    gBoEnabled = false;
    EdtNomRepo->SetText(MLC->Items().Strings(i));
    if (UbicarFila(MLC->Codigo(i))) {
        const QString datos = RutaGuardada(CdsCWord, QStringLiteral("RUT_DATA"));
        const QString plantilla = RutaGuardada(CdsCWord, QStringLiteral("RUT_PLAN"));
        m_carpetaDatos = ExtractFilePath(datos);
        m_carpetaPlantilla = ExtractFilePath(plantilla);
        LblDireDatos->SetCaption(CarpetaEnUso(m_carpetaDatos));
        EdtFileDatos->SetText(ExtractFileName(datos));
        LblDirePlantilla->SetCaption(CarpetaEnUso(m_carpetaPlantilla));
        EdtFilePlantilla->SetText(ExtractFileName(plantilla));
    }
    gBoEnabled = true;
}

void TFrmEditarWord::Cambio() {
    if (gBoEnabled) BitBtnAceptar->SetEnabled(true);
}

void TFrmEditarWord::EdtNomRepoChange(TObject*) {
    Cambio();
}

void TFrmEditarWord::EdtFileDatosChange(TObject*) {
    Cambio();
}

void TFrmEditarWord::EdtFilePlantillaChange(TObject*) {
    Cambio();
}

void TFrmEditarWord::SBFileDataClick(TObject*) {
    ElegirCarpetaCombinacionWord(LblDireDatos);
    Cambio();
}

void TFrmEditarWord::SBFilePlantillaClick(TObject*) {
    ElegirCarpetaCombinacionWord(LblDirePlantilla);
    Cambio();
}

void TFrmEditarWord::BitBtnAceptarClick(TObject*) {
    const int i = MLC->ItemIndex();
    if (i < 0) return;
    if (Application->MessageBox(
            QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?"),
            Application->Title(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (Trim(EdtNomRepo->Text()).isEmpty())
            throw Exception(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
        if (Trim(EdtFileDatos->Text()).isEmpty())
            throw Exception(QStringLiteral("Nombre Archivo de Datos Inválido."));
        if (Trim(EdtFilePlantilla->Text()).isEmpty())
            throw Exception(QStringLiteral("Nombre Archivo de Plantilla de Word Inválido."));
        // A folder left as shown keeps its stored form, so the row stays the same on every machine.
        auto carpeta = [](TLabel* rotulo, const QString& guardada) {
            return rotulo->Caption() == CarpetaEnUso(guardada) ? guardada : rotulo->Caption();
        };
        const QString datos = carpeta(LblDireDatos, m_carpetaDatos) + EdtFileDatos->Text();
        const QString plantilla = carpeta(LblDirePlantilla, m_carpetaPlantilla) + EdtFilePlantilla->Text();
        // The columns are of fixed width: a longer value would be cut and the merge point elsewhere.
        if (EdtNomRepo->Text().size() > 50)
            throw Exception(QStringLiteral("El nombre de la combinación no puede pasar de 50 caracteres."));
        if (datos.size() > 150)
            throw Exception(QStringLiteral("La ruta del archivo de datos no puede pasar de 150 caracteres."));
        if (plantilla.size() > 150)
            throw Exception(
                QStringLiteral("La ruta de la plantilla de Word no puede pasar de 150 caracteres."));
        if (UbicarFila(MLC->Codigo(i))) {
            CdsCWord->Edit();
            CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(EdtNomRepo->Text());
            CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(datos);
            CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plantilla);
            CdsCWord->Post();
            MLC->Items().SetStrings(i, EdtNomRepo->Text());
        }
    }
    BitBtnAceptar->SetEnabled(false);
}
