// The edit and delete dialogs over the demo's stored merges: the entry loaded into the edits, the checks of
// "&Actualizar", the change written to the row and nothing else, and the delete dialog's confirmation.
#include "UCrearWord.h"
#include "UEditarWord.h"
#include "UEliminarWord.h"
#include "WordTestSupport.h"

namespace {

class EditarWord : public WordTest {
protected:
    TFrmEditarWord* Abrir() {
        auto* d = CreateComponent<TFrmEditarWord>(Application.get(), conexion);
        d->gBoEnabled = false;
        AbrirCWord(d->CdsCWord, QStringLiteral("MNmTesal"));
        LlenarListaCWord(d->MLC, d->CdsCWord);
        d->gBoEnabled = true;
        return d;
    }
    void AgregarFila(int n, const QString& nombre, const QString& datos, const QString& plantilla) {
        XClientDataSet cds;
        AbrirDefiniciones(cds);
        cds.Append();
        cds.FieldByName("FOR_CWOR")->SetAsString("MNmTesal");
        cds.FieldByName("RMT_CWOR")->SetAsInteger(n);
        cds.FieldByName("NOM_CWOR")->SetAsString(nombre);
        cds.FieldByName("RUT_DATA")->SetAsString(datos);
        cds.FieldByName("RUT_PLAN")->SetAsString(plantilla);
        cds.FieldByName("CAM_GENE")->SetAsString("COD_GRUT");
        cds.FieldByName("ACT_USUA")->SetAsString("DIGITA");
        cds.Post();
    }
    static void Elegir(TFrmEditarWord* d, int i) {
        d->MLC->SetItemIndex(i);
        d->MLC->Click();
    }
};

TEST_F(EditarWord, ChoosingAnEntryFillsTheEditsWithoutEnablingTheUpdate) {
    AgregarFila(3, QStringLiteral("Carta Windows"), QStringLiteral("C:\\Datos\\CW_Data01_FrmNmTesal.txt"),
                QStringLiteral("C:\\Plantillas\\CW_Plan01_FrmNmTesal.docx"));
    TFrmEditarWord* d = Abrir();
    ASSERT_EQ(d->MLC->Count(), 2);
    EXPECT_EQ(d->MLC->Items().Strings(0), QStringLiteral("Carta de parámetros"));
    EXPECT_EQ(d->MLC->Codigo(1), QStringLiteral("3"));
    // Pressed before any choice it does nothing, and keeps its state.
    EXPECT_TRUE(d->BitBtnAceptar->Enabled());
    d->BitBtnAceptar->Click();
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_TRUE(d->BitBtnAceptar->Enabled());
    d->BitBtnAceptar->SetEnabled(false);

    Elegir(d, 1);
    EXPECT_EQ(d->EdtNomRepo->Text(), QStringLiteral("Carta Windows"));
    EXPECT_EQ(d->LblDireDatos->Caption(), QStringLiteral("C:\\Datos\\"));
    EXPECT_EQ(d->EdtFileDatos->Text(), QStringLiteral("CW_Data01_FrmNmTesal.txt"));
    EXPECT_EQ(d->LblDirePlantilla->Caption(), QStringLiteral("C:\\Plantillas\\"));
    EXPECT_EQ(d->EdtFilePlantilla->Text(), QStringLiteral("CW_Plan01_FrmNmTesal.docx"));
    EXPECT_FALSE(d->BitBtnAceptar->Enabled());
    Elegir(d, 0);
    // The suite's folder is shown as this machine has it, the folder the merge actually uses.
    EXPECT_EQ(d->LblDireDatos->Caption(), entorno.suiteFile(QStringLiteral("Word")) + QLatin1Char('/'));
    EXPECT_EQ(d->EdtFileDatos->Text(), QStringLiteral("MNmTesal01.txt"));
    EXPECT_FALSE(d->BitBtnAceptar->Enabled());
    // Typing enables it; a cancelled folder choice too.
    d->EdtFileDatos->SetText(QStringLiteral("otro.txt"));
    EXPECT_TRUE(d->BitBtnAceptar->Enabled());
    d->BitBtnAceptar->SetEnabled(false);
    dialogs.AnswerCancel();
    d->SBFilePlantilla->Click();
    EXPECT_TRUE(d->BitBtnAceptar->Enabled());
    EXPECT_EQ(d->LblDirePlantilla->Caption(), entorno.suiteFile(QStringLiteral("Word")) + QLatin1Char('/'));
    d->Free();
}

TEST_F(EditarWord, UpdateChecksThenWritesNameAndPathsOnly) {
    TFrmEditarWord* d = Abrir();
    Elegir(d, 0);
    const auto antes = Filas().at(1);
    struct Caso {
        const char* nombre;
        const char* datos;
        const char* plantilla;
        const char* error;
    };
    const Caso casos[] = {{"   ", "a.txt", "a.docx", "Nuevo Nombre del Reporte Inválido."},
                          {"Nuevo", " ", "a.docx", "Nombre Archivo de Datos Inválido."},
                          {"Nuevo", "a.txt", "", "Nombre Archivo de Plantilla de Word Inválido."}};
    for (const Caso& c : casos) {
        d->EdtNomRepo->SetText(QString::fromUtf8(c.nombre));
        d->EdtFileDatos->SetText(QString::fromUtf8(c.datos));
        d->EdtFilePlantilla->SetText(QString::fromUtf8(c.plantilla));
        dialogs.AnswerButton(mrYes);
        try {
            d->BitBtnAceptar->Click();
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, QString::fromUtf8(c.error));
        }
        EXPECT_TRUE(d->BitBtnAceptar->Enabled());
    }
    EXPECT_EQ(Filas().at(1), antes);

    // No: nothing written, the button goes off.
    dialogs.AnswerButton(mrNo);
    d->EdtFileDatos->SetText(QStringLiteral("nuevo.txt"));
    d->BitBtnAceptar->Click();
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?"));
    EXPECT_FALSE(d->BitBtnAceptar->Enabled());
    EXPECT_EQ(Filas().at(1), antes);

    // Yes: a name with its leading blank, the folder chosen with the button, the files' new names.
    const QString carpeta = entorno.outside();
    d->EdtNomRepo->SetText(QStringLiteral(" Carta nueva"));
    dialogs.AnswerText(carpeta);
    d->SBFileData->Click();
    d->EdtFileDatos->SetText(QStringLiteral("nuevo.txt"));
    d->EdtFilePlantilla->SetText(QStringLiteral("nueva.docx"));
    dialogs.AnswerButton(mrYes);
    d->BitBtnAceptar->Click();
    EXPECT_FALSE(d->BitBtnAceptar->Enabled());
    EXPECT_EQ(d->MLC->Items().Strings(0), QStringLiteral(" Carta nueva"));
    auto despues = Filas().at(1);
    EXPECT_EQ(despues["RUT_DATA"], carpeta + QStringLiteral("/nuevo.txt"));
    EXPECT_EQ(despues["RUT_PLAN"], QStringLiteral("c:\\Mirelo\\Word\\nueva.docx"));
    EXPECT_EQ(despues["NOM_CWOR"],
              QStringLiteral("Carta nueva")); // Filas trims; the stored value is checked below
    for (const char* igual : {"CAM_GENE", "ACT_ESTA"})
        EXPECT_EQ(despues[igual], antes.at(igual)) << igual;
    // Who changed it and when are the server's stamp: the session's user and the server's time.
    EXPECT_EQ(despues["ACT_USUA"], QStringLiteral("ADMIN"));
    EXPECT_NE(despues["ACT_HORA"], antes.at("ACT_HORA"));
    XClientDataSet cds;
    AbrirDefiniciones(cds);
    ASSERT_TRUE(cds.Locate("RMT_CWOR", Variant(1)));
    EXPECT_TRUE(cds.FieldByName("NOM_CWOR")->AsString().startsWith(QStringLiteral(" Carta nueva")));
    // Listed again, the name keeps its leading blank.
    auto* otra = Abrir();
    EXPECT_EQ(otra->MLC->Items().Strings(0), QStringLiteral(" Carta nueva"));
    otra->Free();
    // A second change in the same showing.
    d->EdtNomRepo->SetText(QStringLiteral("Otra vez"));
    dialogs.AnswerButton(mrYes);
    d->BitBtnAceptar->Click();
    EXPECT_EQ(Filas().at(1).at("NOM_CWOR"), QStringLiteral("Otra vez"));
    d->Free();
}

TEST_F(EditarWord, DeleteDialogClosesWithOkAndTellsWhetherTheUserConfirmed) {
    struct Caso {
        TModalResult respuesta;
        bool doble; // a double click on the list instead of "&Aceptar"
        bool confirmado;
    };
    for (const Caso& c : {Caso{mrYes, false, true}, Caso{mrNo, false, false}, Caso{mrYes, true, true}}) {
        auto* d = CreateComponent<TFrmEliminarWord>(Application.get(), conexion);
        AbrirCWord(d->CdsCWord, QStringLiteral("MNmTesal"));
        LlenarListaCWord(d->MLC, d->CdsCWord);
        EXPECT_EQ(d->MLC->Count(), 1);
        EXPECT_TRUE(d->MLC->MultiSelect());
        TModalResult r = mrNone;
        dialogs.AnswerButton(c.respuesta);
        WhenModal([&](TForm*) { c.doble ? d->MLC->OnDblClick(d->MLC) : d->BitBtn1->Click(); });
        r = d->ShowModal();
        EXPECT_EQ(r, mrOk);
        EXPECT_EQ(d->EliminoPlantilla(), c.confirmado);
        // The question names what is deleted: Word merges, not dynamic reports.
        EXPECT_EQ(dialogs.Last().Text,
                  QStringLiteral("Esta Seguro Desea Eliminar las Combinaciones con Word Seleccionadas?"));
        d->Free();
    }
    auto* d = CreateComponent<TFrmEliminarWord>(Application.get(), conexion);
    d->SetEliminoPlantilla(true);
    WhenModal([&](TForm*) { d->BitBtn2->Click(); });
    EXPECT_EQ(d->ShowModal(), mrCancel);
    EXPECT_FALSE(d->EliminoPlantilla());
    d->Free();
    EXPECT_EQ(Filas().size(), 1u) << "the dialog itself deletes nothing";
}

} // namespace
