// The mail-merge definition dialog on the demo data: the default names, the field lists, the data file read
// back, the template read by an independent reader, the word processor's start, the stored GN_CWORD row, and
// the paths it refuses.
#include "DocxReader.h"
#include "UCarpetasWord.h"
#include "UCrearWord.h"
#include "UINFOP50.h"
#include "WordTestSupport.h"

#include "ExtCtrls.h"
#include "Graphics.h"
#include "StdCtrls.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

class CrearWord : public WordTest {
protected:
    TFrmCrearWord* Abrir(TDataSet* principal = nullptr, bool auditor = false) {
        auto* d = CreateComponent<TFrmCrearWord>(Application.get(), conexion);
        d->gStForma = QStringLiteral("FrmNmTesal");
        d->gQrPrinc = principal ? principal : qry;
        d->gStCodiUsua = QStringLiteral("ADMIN");
        d->gStNombProg = QStringLiteral("MNmTesal");
        d->gBoUsuaAudi = auditor;
        d->gBoCreoReporte = false;
        AbrirCWord(d->CdsCWord, QStringLiteral("MNmTesal"));
        d->CargarCampos();
        d->Show();
        return d;
    }
    static void Elegir(TFrmCrearWord* d, const QStringList& codigos) {
        for (const QString& c : codigos)
            d->MLCDisp->SetSelected(d->MLCDisp->IndiceDeCodigo(c), true);
        d->SpeedButton1->Click();
    }
    static QStringList Codigos(TMsListCodigo* l) {
        QStringList out;
        for (int i = 0; i < l->Codigos.Count(); ++i)
            out << l->Codigos.Strings(i);
        return out;
    }
    // A dataset of our own rows, for values the demo data does not hold.
    static TClientDataSet* Local(QObject* owner, const std::vector<TVariantArray>& filas) {
        auto* cds = new TClientDataSet(owner);
        TDataPacket packet;
        packet.Fields = {
            {QStringLiteral("COD_EMPR"), ftInteger},    {QStringLiteral("CAS_CONT"), ftString, 10},
            {QStringLiteral("NOM_GRUT"), ftString, 40}, {QStringLiteral("POR_SALA"), ftFloat},
            {QStringLiteral("ACT_USUA"), ftString, 8},  {QStringLiteral("OBS_GRUT"), ftString, 40}};
        packet.Rows = filas;
        cds->LoadFromPacket(packet);
        cds->FieldByName(QStringLiteral("NOM_GRUT"))->SetDisplayLabel(QStringLiteral("Nombre del Grupo"));
        return cds;
    }
};

TEST_F(CrearWord, DefinesAMergeOnTheDemoDataWithItsFilesAndRow) {
    TFrmCrearWord* d = Abrir();
    const QString carpeta = CarpetaWord() + QLatin1Char('/');
    EXPECT_EQ(d->LblDireDatos->Caption(), carpeta);
    EXPECT_EQ(d->LblDirePlantilla->Caption(), carpeta);
    // The demo holds merge 1 of the program.
    EXPECT_EQ(d->EdtNomRepo->Text(), QStringLiteral("Combinación Word 2"));
    EXPECT_EQ(d->EdtFileDatos->Text(), QStringLiteral("CW_Data02_FrmNmTesal.txt"));
    EXPECT_EQ(d->EdtFilePlantilla->Text(), QStringLiteral("CW_Plan02_FrmNmTesal.docx"));
    EXPECT_FALSE(d->BitBtnCrearP->Enabled());
    EXPECT_FALSE(d->BitBtnGuardar->Enabled());
    const QStringList disponibles = Codigos(d->MLCDisp);
    EXPECT_FALSE(disponibles.contains(QStringLiteral("COD_EMPR")));
    EXPECT_FALSE(disponibles.contains(QStringLiteral("ACT_USUA")));
    EXPECT_TRUE(disponibles.contains(QStringLiteral("POR_NSAL")));

    // Chosen out of order, they arrive in the list's order; "&Generar" writes the file.
    Elegir(d, {QStringLiteral("VAL_SEHO"), QStringLiteral("COD_GRUT"), QStringLiteral("POR_SALA")});
    EXPECT_EQ(Codigos(d->MLCSele), (QStringList{"COD_GRUT", "POR_SALA", "VAL_SEHO"}));
    d->BitBtn5->Click();
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_TRUE(d->BitBtnCrearP->Enabled());
    EXPECT_TRUE(d->BitBtnGuardar->Enabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    const QString datos = carpeta + QStringLiteral("CW_Data02_FrmNmTesal.txt");
    const QStringList lineas = QString::fromUtf8(Leer(datos)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lineas.size(), 1 + 11 + 1); // titles, the company's eleven rows, nothing after the last CR LF
    EXPECT_EQ(lineas[0], QStringLiteral("COD_GRUT\tPorcentaje Salarial\tVAL_SEHO\t"));
    EXPECT_TRUE(lineas.last().isEmpty());
    EXPECT_EQ(qry->RecNo(), 1) << "the dataset goes back to its first record";
    for (int i = 1; i <= 11; ++i, qry->Next())
        EXPECT_EQ(lineas[i], qry->FieldByName("COD_GRUT")->AsString() + '\t' +
                                 qry->FieldByName("POR_SALA")->AsString() + '\t' +
                                 qry->FieldByName("VAL_SEHO")->AsString() + '\t');

    // "&Plantilla": the empty template is made and the word processor started on it.
    d->BitBtnCrearP->Click();
    const QString plantilla = carpeta + QStringLiteral("CW_Plan02_FrmNmTesal.docx");
    ASSERT_TRUE(QFile::exists(plantilla));
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0].Programa, QStringLiteral("/usr/bin/lowriter"));
    EXPECT_EQ(arranques[0].Argumentos, QStringList{plantilla});
    const TDocxLectura doc = LeerDocx(plantilla);
    if (!doc.SinLector) {
        ASSERT_TRUE(doc.Ok) << doc.Error.toStdString();
        EXPECT_TRUE(doc.ArchivoSano());
        EXPECT_TRUE(doc.Partes().contains(QStringLiteral("word/document.xml")));
        if (doc.ConDocx()) {
            ASSERT_EQ(doc.Secciones(), 1);
            EXPECT_EQ(doc.Seccion(0).value("w").toInt(), 12240);
            EXPECT_EQ(doc.Seccion(0).value("h").toInt(), 15840);
            EXPECT_EQ(doc.Seccion(0).value("left").toInt(), 1701);
            EXPECT_EQ(doc.Seccion(0).value("top").toInt(), 1417);
        }
    }
    // A second "&Plantilla" opens the file as it is.
    const QByteArray antes = Leer(plantilla);
    d->BitBtnCrearP->Click();
    EXPECT_EQ(Leer(plantilla), antes);
    EXPECT_EQ(arranques.size(), 2u);

    // "&Guardar" stores the row after the question.
    dialogs.AnswerButton(mrYes);
    d->BitBtnGuardar->Click();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?"));
    EXPECT_TRUE(d->gBoCreoReporte);
    EXPECT_EQ(d->MLCSele->Count(), 0);
    EXPECT_FALSE(d->BitBtnGuardar->Enabled());
    const auto filas = Filas();
    ASSERT_EQ(filas.size(), 2u);
    const auto& fila = filas.at(2);
    EXPECT_EQ(fila.at("NOM_CWOR"), QStringLiteral("Combinación Word 2"));
    EXPECT_EQ(fila.at("CAM_GENE"), QStringLiteral("COD_GRUT,POR_SALA,VAL_SEHO"));
    EXPECT_EQ(fila.at("RUT_DATA"), datos);
    EXPECT_EQ(fila.at("RUT_PLAN"), plantilla);
    EXPECT_EQ(fila.at("ACT_ESTA"), QStringLiteral("A"));
    EXPECT_EQ(fila.at("ACT_USUA"), QStringLiteral("ADMIN"));
    EXPECT_FALSE(fila.at("ACT_HORA").isEmpty());
    d->Free();
}

TEST_F(CrearWord, TheHeaderCarriesTheLogoBesideItsTitles) {
    TFrmCrearWord* d = Abrir();
    ASSERT_NE(d->ImgLogo, nullptr);
    const QRect logo = d->ImgLogo->geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), d->size()).contains(logo));
    for (const char* titulo : {"LblTitulo1", "LblTitulo2"}) {
        auto* l = d->findChild<TLabel*>(QLatin1String(titulo));
        ASSERT_NE(l, nullptr) << titulo;
        EXPECT_FALSE(l->geometry().intersects(logo)) << titulo;
    }
    EXPECT_EQ(d->ImgLogo->Picture().isNull(), FindResourceBitmap(QStringLiteral("LOGOMIRELO")).isNull());
    d->Free();
}

TEST_F(CrearWord, NumbersFollowTheStoredDefinitions) {
    // Definitions 1 (demo), 2 and 5: the first free number is 4, the next stored one is 6.
    XClientDataSet cds;
    AbrirDefiniciones(cds);
    for (int n : {2, 5}) {
        cds.Append();
        cds.FieldByName("FOR_CWOR")->SetAsString("MNmTesal");
        cds.FieldByName("RMT_CWOR")->SetAsInteger(n);
        cds.FieldByName("NOM_CWOR")->SetAsString(QStringLiteral("Otra %1").arg(n));
        cds.Post();
    }
    TFrmCrearWord* d = Abrir();
    EXPECT_EQ(d->EdtNomRepo->Text(), QStringLiteral("Combinación Word 4"));
    EXPECT_EQ(d->EdtFileDatos->Text(), QStringLiteral("CW_Data04_FrmNmTesal.txt"));
    EXPECT_EQ(d->MaximoForma(QStringLiteral("MNmTesal")), 6);
    EXPECT_EQ(d->MaximoForma(QStringLiteral("MOtroProg")), 1);
    d->Free();
}

TEST_F(CrearWord, FieldListsFollowTheUserAndTheStoredList) {
    TClientDataSet* local = Local(Application, {});
    struct Caso {
        bool auditor;
        QStringList esperados;
    };
    for (const Caso& c : {Caso{false, {"NOM_GRUT", "POR_SALA", "OBS_GRUT"}},
                          Caso{true, {"COD_EMPR", "NOM_GRUT", "POR_SALA", "ACT_USUA", "OBS_GRUT"}}}) {
        TFrmCrearWord* d = Abrir(local, c.auditor);
        EXPECT_EQ(Codigos(d->MLCDisp), c.esperados);
        EXPECT_EQ(d->MLCDisp->Items().Strings(0), c.auditor ? "COD_EMPR" : "Nombre del Grupo");
        // Taken back, a field goes to the end; a code beginning with "&" is dropped.
        d->SpeedButton2->Click();
        EXPECT_EQ(d->MLCDisp->Count(), 0);
        d->MLCSele->Agregar(QStringLiteral("Calculado"), QStringLiteral("&CALC"));
        d->MLCSele->SetSelected(0, true);
        d->MLCSele->SetSelected(d->MLCSele->Count() - 1, true);
        d->SpeedButton3->Click();
        EXPECT_EQ(Codigos(d->MLCDisp), QStringList{c.esperados.first()});
        d->SpeedButton4->Click();
        EXPECT_EQ(Codigos(d->MLCDisp).size(), c.esperados.size());
        EXPECT_EQ(Codigos(d->MLCDisp).last(), c.esperados.last());
        d->Free();
    }

    // A stored list: a name after a blank and a name of no field are left out of both lists.
    TFrmCrearWord* d = Abrir(local);
    TStringList codigos, titulos;
    d->GenerarListas(codigos, titulos, QStringLiteral("NOM_GRUT, POR_SALA,NO_EXISTE,OBS_GRUT"));
    EXPECT_EQ(codigos.CommaText(), QStringLiteral("NOM_GRUT,OBS_GRUT"));
    EXPECT_EQ(titulos.CommaText(), QStringLiteral("\"Nombre del Grupo\",OBS_GRUT"));
    Elegir(d, {QStringLiteral("POR_SALA"), QStringLiteral("NOM_GRUT")});
    EXPECT_EQ(d->ListaCamposGenerados(), QStringLiteral("NOM_GRUT,POR_SALA"));
    d->Free();

    // A stored list with an audit column writes it into the data file for an auditor only.
    for (bool auditor : {false, true}) {
        TFrmCrearWord* a = Abrir(local, auditor);
        TStringList c, t;
        a->GenerarListas(c, t, QStringLiteral("NOM_GRUT,ACT_USUA"));
        EXPECT_EQ(c.CommaText(), auditor ? QStringLiteral("NOM_GRUT,ACT_USUA") : QStringLiteral("NOM_GRUT"))
            << auditor;
        a->Free();
    }
}

TEST_F(CrearWord, DataFileIsOneLinePerRecordAndReplacedOnlyWhenAsked) {
    TClientDataSet* local = Local(
        Application,
        {{Variant(1), Variant("x"), Variant("Uno\tcon\r\nsaltos"), Null(), Variant("A"), Variant("fin")},
         {Variant(2), Variant("y"), Variant("Dos"), Variant(12.5), Variant("B"), Null()}});
    TFrmCrearWord* d = Abrir(local);
    const QString archivo = CarpetaWord() + QStringLiteral("/datos.txt");
    TStringList codigos, titulos;
    d->GenerarListas(codigos, titulos, QStringLiteral("NOM_GRUT,POR_SALA,OBS_GRUT"));
    d->GenerarArchivoPlano(archivo, codigos, titulos);
    const QByteArray esperado = QByteArray("Nombre del Grupo\tPOR_SALA\tOBS_GRUT\t\r\n") +
                                "Uno con  saltos\t\tfin\t\r\n" + "Dos\t12,5\t\t\r\n";
    EXPECT_EQ(Leer(archivo), esperado);

    // An existing file: No leaves it byte for byte and shows no progress; Yes replaces it.
    Escribir(archivo, "viejo\r\n");
    dialogs.AnswerButton(mrNo);
    d->GenerarArchivoPlano(archivo, codigos, titulos);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?"));
    EXPECT_EQ(Leer(archivo), QByteArray("viejo\r\n"));
    EXPECT_EQ(d->findChildren<TFrmInfoP50*>().size(), 0);
    dialogs.AnswerButton(mrYes);
    d->GenerarArchivoPlano(archivo, codigos, titulos);
    EXPECT_EQ(Leer(archivo), esperado);
    EXPECT_EQ(d->findChildren<TFrmInfoP50*>().size(), 0) << "the progress window lives only while writing";

    // An empty dataset gives the title line only.
    local->EmptyDataSet();
    dialogs.AnswerButton(mrYes);
    d->GenerarArchivoPlano(archivo, codigos, titulos);
    EXPECT_EQ(Leer(archivo), QByteArray("Nombre del Grupo\tPOR_SALA\tOBS_GRUT\t\r\n"));
    d->Free();
}

TEST_F(CrearWord, AnExistingDataFileThatCannotBeReadIsReportedAndKept) {
    TFrmCrearWord* d =
        Abrir(Local(Application, {{Variant(1), Variant("x"), Variant("Uno"), Null(), Null(), Null()}}));
    // A folder where the data file should be: it exists, and it cannot be read as a file.
    const QString archivo = CarpetaWord() + QStringLiteral("/datos.txt");
    ASSERT_TRUE(QDir().mkpath(archivo));
    TStringList codigos, titulos;
    d->GenerarListas(codigos, titulos, QStringLiteral("NOM_GRUT"));
    dialogs.AnswerButton(mrYes);
    const QString inicio =
        QStringLiteral("Error Creando el Archivo de Datos. Verifique que el Directorio Exista y "
                       "que el Nombre del Archivo este Correcto.\r\r");
    try {
        d->GenerarArchivoPlano(archivo, codigos, titulos);
        ADD_FAILURE() << "an unreadable data file was replaced";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message.startsWith(inicio)) << e.Message.toStdString();
        EXPECT_GT(e.Message.size(), inicio.size()) << "the reason follows the two carriage returns";
        EXPECT_FALSE(e.Message.contains(QLatin1Char('\n')));
    }
    EXPECT_TRUE(QFileInfo(archivo).isDir());
    d->Free();
}

TEST_F(CrearWord, StopAfterFourOfTenRecordsKeepsWhatWasWritten) {
    std::vector<TVariantArray> filas;
    for (int i = 1; i <= 10; ++i)
        filas.push_back(
            {Variant(i), Null(), Variant(QStringLiteral("G%1").arg(i)), Variant(i), Null(), Null()});
    TClientDataSet* local = Local(Application, filas);
    TFrmCrearWord* d = Abrir(local);
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        for (TFrmInfoP50* p : d->findChildren<TFrmInfoP50*>())
            if (p->ItemActual() >= 4 && p->ContinuarProceso()) p->BDetenerProceso->Click();
    });
    vigia.start();
    TStringList codigos, titulos;
    d->GenerarListas(codigos, titulos, QStringLiteral("NOM_GRUT"));
    const QString archivo = CarpetaWord() + QStringLiteral("/parcial.txt");
    dialogs.AnswerButton(mrOk);
    // Stopped, the run says so and goes no further: whatever was to follow it does not start.
    EXPECT_THROW(d->GenerarArchivoPlano(archivo, codigos, titulos), EAbort);
    vigia.stop();
    EXPECT_EQ(
        dialogs.Last().Text,
        QStringLiteral("Proceso detenido por el usuario: el archivo de datos %1 quedó incompleto (4 de 10 "
                       "registros). La combinación no se inicia.")
            .arg(archivo));
    EXPECT_EQ(Leer(archivo), QByteArray("Nombre del Grupo\t\r\nG1\t\r\nG2\t\r\nG3\t\r\nG4\t\r\n"));
    d->Free();
}

TEST_F(CrearWord, PathsOutsideTheMergeFoldersAreRefusedUntilChosen) {
    TFrmCrearWord* d = Abrir();
    const QString fuera = entorno.outside();
    TStringList codigos, titulos;
    d->GenerarListas(codigos, titulos, QStringLiteral("COD_GRUT"));
    const QString rutas[] = {fuera + QStringLiteral("/datos.txt"),
                             CarpetaWord() + QStringLiteral("/../../datos.txt"),
                             QStringLiteral("relativo.txt")};
    for (const QString& ruta : rutas) {
        SCOPED_TRACE(ruta.toStdString());
        try {
            d->GenerarArchivoPlano(ruta, codigos, titulos);
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("no está en una carpeta de combinación con Word")))
                << e.Message.toStdString();
        }
        EXPECT_THROW(d->AbrirAplicacionWord(ruta), Exception);
    }
    EXPECT_FALSE(QFile::exists(fuera + QStringLiteral("/datos.txt")));
    EXPECT_TRUE(arranques.empty());
    // Files of the suite folder are allowed.
    QDir().mkpath(entorno.suiteFile(QStringLiteral("Word")));
    d->GenerarArchivoPlano(QStringLiteral("c:\\Mirelo\\Word\\datos.txt"), codigos, titulos);
    EXPECT_TRUE(QFile::exists(entorno.suiteFile(QStringLiteral("Word/datos.txt"))));

    // A folder chosen with the folder button is one of the user's merge folders from then on.
    dialogs.AnswerText(fuera);
    d->SBFileData->Click();
    EXPECT_EQ(d->LblDireDatos->Caption(), fuera + QLatin1Char('/'));
    dialogs.AnswerCancel();
    d->SBFilePlantilla->Click();
    EXPECT_EQ(d->LblDirePlantilla->Caption(), CarpetaWord() + QLatin1Char('/'));
    d->GenerarArchivoPlano(fuera + QStringLiteral("/datos.txt"), codigos, titulos);
    EXPECT_TRUE(QFile::exists(fuera + QStringLiteral("/datos.txt")));
    EXPECT_TRUE(CarpetasCombinacionWord().contains(fuera));
    d->Free();
}

TEST_F(CrearWord, EveryFailureToStartTheWordProcessorIsReported) {
    TFrmCrearWord* d = Abrir();
    const QString plantilla = CarpetaWord() + QStringLiteral("/p.docx");
    struct Caso {
        QStringList programas;
        bool arranca, abre;
        const char* mensaje; // "" = no message
        int arranques, abiertos;
    };
    const Caso casos[] = {
        {{"lowriter"}, true, true, "", 1, 0},
        // No word processor: the document's own application opens it.
        {{}, true, true, "", 0, 1},
        {{},
         true,
         false,
         "No Fue Posible Abrir la Aplicación Word\rNo hay una aplicación que abra la plantilla.",
         0,
         1},
        {{"soffice"},
         false,
         true,
         "No Fue Posible Abrir la Aplicación Word\rEl procesador de textos no se pudo iniciar (código 11).",
         1,
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        programas = c.programas;
        arrancaBien = c.arranca;
        abreBien = c.abre;
        arranques.clear();
        abiertos.clear();
        dialogs.ClearDialogs();
        if (*c.mensaje) dialogs.AnswerButton(mrOk);
        d->AbrirAplicacionWord(plantilla);
        EXPECT_EQ(static_cast<int>(arranques.size()), c.arranques);
        EXPECT_EQ(abiertos.size(), c.abiertos);
        if (c.arranques && c.arranca) {
            EXPECT_EQ(arranques[0].Argumentos, QStringList{plantilla});
        }
        if (c.abiertos) {
            EXPECT_EQ(abiertos, QStringList{plantilla});
        }
        if (*c.mensaje) {
            ASSERT_EQ(dialogs.Count(), 1);
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.mensaje));
            EXPECT_EQ(dialogs.Last().Icon, TDialogIcon::Error);
            EXPECT_EQ(dialogs.Last().Title, QStringLiteral("Mirelo"));
        } else {
            EXPECT_EQ(dialogs.Count(), 0);
        }
    }
    d->Free();
}

TEST_F(CrearWord, ChecksOfGenerateAndSaveInTheirOrder) {
    TClientDataSet* vacio = Local(Application, {});
    TFrmCrearWord* d = Abrir(vacio);
    auto mensaje = [&](TControl* boton) {
        try {
            boton->Click();
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    };
    EXPECT_EQ(mensaje(d->BitBtn5), QStringLiteral("No Ha Seleccionado ningun Campo."));
    Elegir(d, {QStringLiteral("NOM_GRUT")});
    vacio->Close();
    EXPECT_EQ(mensaje(d->BitBtn5),
              QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
    vacio->Open();
    EXPECT_EQ(mensaje(d->BitBtn5),
              QStringLiteral(
                  "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación."));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    d->gQrPrinc = qry;
    d->CargarCampos();
    Elegir(d, {QStringLiteral("COD_GRUT")});
    d->LblDireDatos->SetCaption(QString());
    d->EdtFileDatos->SetText(QStringLiteral("  "));
    EXPECT_EQ(mensaje(d->BitBtn5), QStringLiteral("No Hay Definido Archivo de Datos."));

    dialogs.AnswerButton(mrNo);
    EXPECT_EQ(mensaje(d->BitBtnGuardar), QString());
    dialogs.AnswerButton(mrYes);
    EXPECT_EQ(mensaje(d->BitBtnGuardar), QStringLiteral("Archivo de Datos no Existe o no ha sido Generado."));
    d->LblDireDatos->SetCaption(CarpetaWord() + QLatin1Char('/'));
    d->EdtFileDatos->SetText(QStringLiteral("CW_Data02_FrmNmTesal.txt"));
    d->BitBtn5->Click();
    dialogs.AnswerButton(mrYes);
    EXPECT_EQ(mensaje(d->BitBtnGuardar),
              QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado."));
    d->BitBtnCrearP->Click();
    d->EdtNomRepo->SetText(QString(51, QLatin1Char('N')));
    dialogs.AnswerButton(mrYes);
    EXPECT_EQ(mensaje(d->BitBtnGuardar),
              QStringLiteral("El nombre de la combinación no puede pasar de 50 caracteres."));
    EXPECT_FALSE(d->gBoCreoReporte);
    EXPECT_EQ(Filas().size(), 1u);
    d->Free();
}

} // namespace

namespace {

TEST_F(CrearWord, DemoMergeFilesAreASoundDataFileAndTemplateAndAreNeverReplaced) {
    FillDemoWordFiles(entorno.home());
    const QString plantilla = entorno.suiteFile(QStringLiteral("Word/MNmTesal01.docx"));
    EXPECT_EQ(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.txt")),
              QByteArray("COD_GRUT\tPOR_SALA\tPOR_NSAL\tVAL_SEHO\t\r\n"));
    const TDocxLectura doc = LeerDocx(plantilla);
    if (!doc.SinLector) {
        ASSERT_TRUE(doc.Ok) << doc.Error.toStdString();
        EXPECT_TRUE(doc.ArchivoSano());
        if (doc.ConDocx()) {
            ASSERT_EQ(doc.Secciones(), 1);
            EXPECT_EQ(doc.Seccion(0).value("w").toInt(), 12240);
            EXPECT_EQ(doc.Seccion(0).value("left").toInt(), 1701);
        }
    }
    entorno.writeSuiteFile(QStringLiteral("Word/MNmTesal01.txt"), "mio");
    FillDemoWordFiles(entorno.home());
    EXPECT_EQ(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.txt")), QByteArray("mio"));
}

} // namespace
