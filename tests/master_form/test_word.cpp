// The Word-merge commands of a screen signed on at a copy of the demo database: a new merge through its
// dialog, the demo's stored merge run on the current rows, renamed and pointed at other files, merges deleted
// with their files, and stored paths outside the merge folders refused.
#include "MasterFormTestSupport.h"

#include "DemoData.h"
#include "DemoDatabase.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MsCodigo.h"
#include "ServerCore.h"
#include "Shell.h"
#include "UCrearWord.h"
#include "UEditarWord.h"
#include "UEliminarWord.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WordComandosTest : public PantallaTest {
protected:
    void SetUp() override {
        PantallaTest::SetUp();
        PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
        // A database of the test's own: the commands write and delete rows.
        base = CopyOfSharedDemo(datos.path());
        ASSERT_FALSE(base.isEmpty());
        gStServidor = base;
        home = qgetenv("HOME");
        qputenv("HOME", escritorio.path().toLocal8Bit());
        QDir().mkpath(escritorio.file(QStringLiteral("Desktop")));
        TProgramLauncher l;
        l.FindProgram = [](const QString& name) {
            return name == QLatin1String("lowriter") ? QStringLiteral("/usr/bin/lowriter") : QString();
        };
        l.Start = [this](const QString& program, const QStringList& args, const QString&) {
            arranques << (QStringList{program} + args);
            return true;
        };
        l.OpenUrl = [](const QUrl&) { return false; };
        SetProgramLauncher(l);
        Crear();
        ASSERT_EQ(Textos(), "");
        forma->DBQbe1->Mquery(QString());
        ASSERT_EQ(forma->QryPrueba->RecordCount(), 11);
        dialogos.ClearDialogs();
        dialogos.AutoAcknowledge = false;
    }
    void TearDown() override {
        SetProgramLauncher({});
        PantallaTest::TearDown();
        qputenv("HOME", home);
    }
    // The demo's merge 1 names c:\Mirelo\Word\MNmTesal01.*; the files as the demo lays them down.
    void ArchivosDemo() {
        FillDemoWordFiles(entorno.home());
        datosDemo = entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.txt"));
        plantillaDemo = entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.docx"));
        ASSERT_EQ(datosDemo, QByteArray("COD_GRUT\tPOR_SALA\tPOR_NSAL\tVAL_SEHO\t\r\n"));
        ASSERT_TRUE(plantillaDemo.startsWith("PK"));
    }
    QByteArray datosDemo, plantillaDemo;
    void Modificar(int numero, const std::map<QString, QString>& valores) {
        XClientDataSet cds;
        Abrir(cds);
        ASSERT_TRUE(cds.Locate(QStringLiteral("RMT_CWOR"), Variant(numero)));
        cds.Edit();
        for (const auto& [campo, valor] : valores)
            cds.FieldByName(campo)->SetAsString(valor);
        cds.Post();
    }
    void Agregar(int numero, const QString& datos, const QString& plantilla) {
        XClientDataSet cds;
        Abrir(cds);
        cds.Append();
        cds.FieldByName("FOR_CWOR")->SetAsString("MNmTesal");
        cds.FieldByName("RMT_CWOR")->SetAsInteger(numero);
        cds.FieldByName("NOM_CWOR")->SetAsString(QStringLiteral("Combinación %1").arg(numero));
        cds.FieldByName("RUT_DATA")->SetAsString(datos);
        cds.FieldByName("RUT_PLAN")->SetAsString(plantilla);
        cds.FieldByName("CAM_GENE")->SetAsString("COD_GRUT");
        cds.Post();
    }
    void Abrir(XClientDataSet& cds) {
        cds.ProviderName = QStringLiteral("DtsPCWord");
        cds.SetRemoteServer(forma->DCOMCnction);
        cds.SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
        cds.Params().ParamByName(QStringLiteral("FORCWOR")).SetAsString(QStringLiteral("MNmTesal"));
        cds.Open();
    }
    std::map<int, QString> Nombres() {
        XClientDataSet cds;
        Abrir(cds);
        std::map<int, QString> out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out[cds.FieldByName("RMT_CWOR")->AsInteger()] = cds.FieldByName("NOM_CWOR")->AsString().trimmed();
        return out;
    }
    // Runs a command and gives the message it raised ("" when none).
    template <class F> QString Mensaje(F comando) {
        try {
            comando();
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    }
    void Ejecutar(int numero) {
        TMenuItem item(forma);
        item.SetCaption(QStringLiteral("%1 Combinación").arg(numero));
        forma->ClickCombinacionWord(&item);
    }
    QString Carpeta() const { return escritorio.file(QStringLiteral("Desktop/Mirelo Combinacion Word")); }

    TestTempDir datos, escritorio;
    QString base;
    QByteArray home;
    QList<QStringList> arranques;
};

const char kApertura[] = "Se produjo un error durante la apertura de la combinación de correspondencia: ";

TEST_F(WordComandosTest, NewMergeThroughTheToolbarButton) {
    EXPECT_TRUE(forma->SpBAyuda->Enabled());
    QString titulo;
    WhenModalOfClass<TFrmCrearWord>([&](TFrmCrearWord* d) {
        titulo = d->Caption();
        d->MLCDisp->SetSelected(d->MLCDisp->IndiceDeCodigo(QStringLiteral("COD_GRUT")), true);
        d->SpeedButton1->Click();
        d->BitBtn5->Click();
        d->BitBtnCrearP->Click();
        dialogos.AnswerButton(mrYes);
        d->BitBtnGuardar->Click();
        d->BitBtn2->Click();
    });
    forma->SpBAyuda->Click();
    EXPECT_EQ(titulo, QStringLiteral("Mirelo - ") + Application->Title());
    EXPECT_EQ(Nombres().at(2), QStringLiteral("Combinación Word 2"));
    EXPECT_TRUE(QFile::exists(Carpeta() + QStringLiteral("/CW_Data02_FrmPrueba.txt")));
    ASSERT_EQ(arranques.size(), 1);
    EXPECT_EQ(arranques[0], (QStringList{"/usr/bin/lowriter", Carpeta() + "/CW_Plan02_FrmPrueba.docx"}));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(forma->findChildren<TFrmCrearWord*>().isEmpty()) << "the dialog is freed";
    // The navigator is back as the rows are (the first one current): nothing greyed that may be used.
    EXPECT_TRUE(forma->MNvgdrFrm->Buttons(nbNext)->isEnabled());
    EXPECT_TRUE(forma->MNvgdrFrm->Buttons(nbLast)->isEnabled());
}

TEST_F(WordComandosTest, StoredMergeRunsOnTheCurrentRows) {
    ArchivosDemo();
    dialogos.AnswerButton(mrYes); // overwrite the data file
    Ejecutar(1);
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?"));
    const QStringList lineas = QString::fromUtf8(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.txt")))
                                   .split(QStringLiteral("\r\n"));
    // The screen's main dataset has COD_EMPR and COD_GRUT only: the stored list's other names are left out.
    ASSERT_EQ(lineas.size(), 13);
    EXPECT_EQ(lineas[0], QStringLiteral("COD_GRUT\t"));
    EXPECT_EQ(lineas[1], forma->QryPrueba->FieldByName("COD_GRUT")->AsString() + QLatin1Char('\t'));
    ASSERT_EQ(arranques.size(), 1);
    EXPECT_EQ(arranques[0], (QStringList{"/usr/bin/lowriter", entorno.suiteFile("Word/MNmTesal01.docx")}));
    EXPECT_EQ(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.docx")), plantillaDemo);
    // A number no row has ends the command without a word.
    Ejecutar(9);
    EXPECT_EQ(arranques.size(), 1);
}

TEST_F(WordComandosTest, MissingFilesAndForeignPathsStopTheRunBeforeAnythingIsWritten) {
    ArchivosDemo();
    QFile::remove(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.docx")));
    EXPECT_EQ(Mensaje([&] { Ejecutar(1); }),
              QString::fromUtf8(kApertura) +
                  QStringLiteral("Archivo de Plantilla de Word %1 no Encontrato.")
                      .arg(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.docx"))));
    EXPECT_EQ(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.txt")), datosDemo);

    entorno.writeSuiteFile(QStringLiteral("Word/MNmTesal01.docx"), plantillaDemo);
    QFile::remove(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.txt")));
    EXPECT_EQ(Mensaje([&] { Ejecutar(1); }),
              QString::fromUtf8(kApertura) +
                  QStringLiteral("Archivo de Datos para Combinación %1 no Encontrato.")
                      .arg(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.txt"))));
    EXPECT_FALSE(QFile::exists(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.txt"))));

    // A row pointing at a file elsewhere is refused, whether it exists or not.
    const QString ajeno = entorno.outside() + QStringLiteral("/perfil.txt");
    QFile f(ajeno);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no tocar");
    f.close();
    Modificar(1, {{"RUT_DATA", ajeno}});
    const QString m = Mensaje([&] { Ejecutar(1); });
    EXPECT_TRUE(m.startsWith(QString::fromUtf8(kApertura) + QStringLiteral("La ruta \"") + ajeno))
        << m.toStdString();
    EXPECT_EQ(entorno.readSuiteFile(QStringLiteral("Word/MNmTesal01.docx")), plantillaDemo);
    QFile g(ajeno);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("no tocar"));
    EXPECT_TRUE(arranques.isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(WordComandosTest, EditRenamesAndRepointsThroughTheDialog) {
    ArchivosDemo();
    WhenModalOfClass<TFrmEditarWord>([&](TFrmEditarWord* d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Mirelo - ") + Application->Title());
        ASSERT_EQ(d->MLC->Count(), 1);
        d->MLC->SetItemIndex(0);
        d->MLC->Click();
        EXPECT_EQ(d->EdtFileDatos->Text(), QStringLiteral("MNmTesal01.txt"));
        d->EdtNomRepo->SetText(QStringLiteral("Carta renombrada"));
        d->EdtFileDatos->SetText(QStringLiteral("Renombrado.txt"));
        dialogos.AnswerButton(mrYes);
        d->BitBtnAceptar->Click();
        d->BitBtn2->Click();
    });
    forma->EditarCombinacionWord1Click(nullptr);
    EXPECT_EQ(Nombres().at(1), QStringLiteral("Carta renombrada"));
    EXPECT_TRUE(QFile::exists(entorno.suiteFile(QStringLiteral("Word/MNmTesal01.txt"))))
        << "files keep their names";

    // The run now needs the renamed data file.
    EXPECT_TRUE(Mensaje([&] { Ejecutar(1); }).endsWith(QStringLiteral("Renombrado.txt no Encontrato.")));
    entorno.writeSuiteFile(QStringLiteral("Word/Renombrado.txt"), "");
    dialogos.AnswerButton(mrYes);
    Ejecutar(1);
    EXPECT_TRUE(entorno.readSuiteFile(QStringLiteral("Word/Renombrado.txt")).startsWith("COD_GRUT\t"));
}

TEST_F(WordComandosTest, DeleteRemovesConfirmedRowsWithTheirFilesOnly) {
    ArchivosDemo();
    const QString fuera = entorno.outside();
    Agregar(2, QStringLiteral("c:\\Mirelo\\Word\\dos.txt"), QStringLiteral("c:\\Mirelo\\Word\\dos.docx"));
    Agregar(3, fuera + QStringLiteral("/tres.txt"), QStringLiteral("c:\\Mirelo\\Word\\tres.docx"));
    entorno.writeSuiteFile(QStringLiteral("Word/dos.txt"), "2");
    entorno.writeSuiteFile(QStringLiteral("Word/tres.docx"), "3");
    QFile t(fuera + QStringLiteral("/tres.txt"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();

    auto eliminar = [&](const QList<int>& posiciones, TModalResult respuesta) {
        WhenModalOfClass<TFrmEliminarWord>([=, this](TFrmEliminarWord* d) {
            for (int p : posiciones)
                d->MLC->SetSelected(p, true);
            dialogos.AnswerButton(respuesta);
            d->BitBtn1->Click();
        });
        return Mensaje([&] { forma->EliminarCombinacionWord1Click(nullptr); });
    };
    // No: nothing goes.
    EXPECT_EQ(eliminar({0, 1}, mrNo), QString());
    EXPECT_EQ(Nombres().size(), 3u);
    // Yes on 1 and 2: both rows and their existing files go.
    EXPECT_EQ(eliminar({0, 1}, mrYes), QString());
    EXPECT_EQ(Nombres().size(), 1u);
    EXPECT_EQ(Nombres().count(3), 1u);
    for (const char* ido : {"Word/MNmTesal01.txt", "Word/MNmTesal01.docx", "Word/dos.txt"})
        EXPECT_FALSE(QFile::exists(entorno.suiteFile(QString::fromLatin1(ido)))) << ido;
    // Merge 3 keeps a data file outside the merge folders: refused, the row and both files stay.
    const QString m = eliminar({0}, mrYes);
    EXPECT_TRUE(m.startsWith(QStringLiteral("Se produjo un error durante la eliminación de la combinación de "
                                            "correspondencia: La ruta \"")))
        << m.toStdString();
    EXPECT_EQ(Nombres().size(), 1u);
    EXPECT_TRUE(QFile::exists(fuera + QStringLiteral("/tres.txt")));
    EXPECT_TRUE(QFile::exists(entorno.suiteFile(QStringLiteral("Word/tres.docx"))));
}

} // namespace
