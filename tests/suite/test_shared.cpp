// The suite's shared pieces that keep files or reach the server for the master form: notes, attachments and
// their grants, the dataset log, the help keys, the language texts, the flags dialog and the About box.
#include "AdjButton.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "FrmCliAncestro.h"
#include "MDatasetLog.h"
#include "MInfoAyuda.h"
#include "MNotas.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets its own suite folder.
class SuiteShared : public ::testing::Test {
protected:
    TestSuiteEnvironment entorno;
};

// A local dataset with a key column, for the components that read the current row.
void FillRows(XClientDataSet& ds) {
    ds.FieldDefs()->Add("COD_GRUT", ftInteger, 0, true);
    ds.FieldDefs()->Add("NOM_GRUT", ftString, 40, false);
    ds.CreateDataSet();
    // The fields exist only after CreateDataSet, so the flags are set here. pfInKey marks COD_GRUT
    // as the key of the row.
    ds.FieldByName("COD_GRUT")->SetProviderFlags(TProviderFlags(pfInKey | pfInWhere | pfInUpdate));
    ds.AppendRecord({Variant(5), Variant("Ventas")});
    ds.AppendRecord({Variant(7), Variant("Bodega")});
    // Appending leaves the cursor on the last row. The tests count on starting at COD_GRUT 5.
    ds.First();
}

// The screen's notes button over those rows, for ADMIN.
void NotesOfTheRows(TMNotas& notas, XClientDataSet& ds) {
    FillRows(ds);
    notas.Forma = "FrmNmTesal";
    notas.Campo = "COD_GRUT";
    notas.SetDataSet(&ds);
    notas.Usuario = "ADMIN";
}

} // namespace

TEST_F(SuiteShared, NotesArePerRecordAndCompanyOnTheServerForEveryUser) {
    TDemoDatabase demo;
    XDCOMConnection admin, otro, consulta;
    ConnectLocal(admin, demo.Path());
    SignOnAndChoose(admin, "ADMIN", "Admin.2025", 'C', 1);
    XClientDataSet ds;
    TMNotas notas;
    NotesOfTheRows(notas, ds);
    EXPECT_FALSE(notas.ExistenNotas()) << "no connection, no notes";
    EXPECT_THROW(notas.LeerNota(), EInOutError);
    notas.SetServidor(&admin);
    EXPECT_FALSE(notas.ExistenNotas());

    TTestDialogs dialogs;
    dialogs.AnswerText("Revisar el\nporcentaje");
    notas.Click();
    EXPECT_TRUE(notas.ExistenNotas());
    EXPECT_EQ(notas.LeerNota(), "Revisar el\nporcentaje");
    EXPECT_FALSE(QDir(entorno.suiteFile("Notas")).exists()) << "nothing on this machine";

    ds.Next(); // another record has none
    EXPECT_FALSE(notas.ExistenNotas());
    ds.First();

    // Another user of the same database sees it; in another company it is not there.
    ConnectLocal(otro, demo.Path());
    SignOnAndChoose(otro, "DIGITA", "Digita.2025", 'D', 1);
    notas.SetServidor(&otro);
    EXPECT_EQ(notas.LeerNota(), "Revisar el\nporcentaje");
    SignOnAndChoose(otro, "DIGITA", "Digita.2025", 'D', 3);
    EXPECT_FALSE(notas.ExistenNotas());

    // A consult-only user reads notes and cannot change them.
    ConnectLocal(consulta, demo.Path());
    SignOnAndChoose(consulta, "CONSULTA", "Consulta.2025", 'C', 1);
    notas.SetServidor(&consulta);
    EXPECT_EQ(notas.LeerNota(), "Revisar el\nporcentaje");
    EXPECT_THROW(notas.GuardarNota("otra"), Exception);
    EXPECT_THROW(notas.GuardarNota(""), Exception);

    notas.SetServidor(&admin);
    notas.GuardarNota("");
    EXPECT_FALSE(notas.ExistenNotas());

    notas.Forma = "../fuera";
    EXPECT_THROW(notas.ExistenNotas(), EInOutError);
}

// A note is text of several lines: the desktop's dialog edits it in a box of several lines, Enter starts a
// new one, and the dialog's buttons are Spanish.
TEST_F(SuiteShared, TheNoteIsEditedInABoxOfSeveralLines) {
    TDemoDatabase demo;
    XDCOMConnection admin;
    ConnectLocal(admin, demo.Path());
    SignOnAndChoose(admin, "ADMIN", "Admin.2025", 'C', 1);
    XClientDataSet ds;
    TMNotas notas;
    NotesOfTheRows(notas, ds);
    notas.SetServidor(&admin);
    notas.GuardarNota("Primera línea");

    // The scripted service is told the dialog is one of several lines.
    {
        TTestDialogs dialogs;
        dialogs.AnswerCancel();
        notas.Click();
        ASSERT_EQ(dialogs.Count(), 1);
        EXPECT_EQ(dialogs.Last().Kind, TDialogKind::InputQuery);
        EXPECT_TRUE(dialogs.Last().MultiLine);
        EXPECT_EQ(dialogs.Last().Value, "Primera línea");
    }

    SetDialogService(nullptr);
    QSize caja;
    QStringList botones;
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        timer->stop();
        auto* edit = d->findChild<QPlainTextEdit*>();
        if (!edit) {
            d->reject();
            return;
        }
        caja = edit->size();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            botones << b->text().remove('&');
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "Segunda linea");
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text().remove('&') == "Aceptar") QTest::mouseClick(b, Qt::LeftButton);
    });
    timer->start(10);
    notas.Click();
    delete timer;
    EXPECT_GE(caja.width(), 400);
    EXPECT_GE(caja.height(), 200);
    EXPECT_TRUE(botones.contains("Cancelar")) << botones.join('|').toStdString();
    EXPECT_EQ(notas.LeerNota(), "Primera línea\nSegunda linea");
}

TEST_F(SuiteShared, AttachmentsFollowTheGrantsOnTheServer) {
    QTemporaryDir src;
    QFile f(src.filePath("contrato.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hola");
    f.close();

    TDemoDatabase demo;
    XDCOMConnection admin, consulta;
    // The grants start switched off, and the test turns them on one at a time to show that each
    // operation needs its own.
    TAdjButton adj;
    adj.CodigoPrograma = "MNmTesal";
    EXPECT_THROW(adj.Adjuntos(), EInOutError) << "no connection";
    ConnectLocal(admin, demo.Path());
    SignOnAndChoose(admin, "ADMIN", "Admin.2025", 'C', 3);
    adj.SetRemoteServer(&admin);
    EXPECT_THROW(adj.Agregar(f.fileName()), EInOutError); // no insert grant
    adj.PermiteInsertar = true;
    adj.Agregar(f.fileName());
    EXPECT_EQ(adj.Adjuntos(), QStringList({"contrato.txt"}));
    EXPECT_FALSE(QDir(entorno.suiteFile("Adjuntos")).exists()) << "nothing on this machine";
    // The name is already stored, so adding it again counts as a change and the insert grant is
    // not enough.
    EXPECT_THROW(adj.Agregar(f.fileName()), EInOutError); // replacing needs the change grant
    adj.PermiteCambiar = true;
    adj.Agregar(f.fileName());
    // Descargar returns the path of a local copy, which is opened here to compare its contents.
    QFile abierto(adj.Descargar("contrato.txt"));
    ASSERT_TRUE(abierto.open(QIODevice::ReadOnly));
    EXPECT_EQ(abierto.readAll(), QByteArray("hola"));

    // Another user of the database sees it in the same company; the server refuses its changes on its own.
    ConnectLocal(consulta, demo.Path());
    SignOnAndChoose(consulta, "CONSULTA", "Consulta.2025", 'C', 1);
    TAdjButton otro;
    otro.SetRemoteServer(&consulta);
    // The client-side flags are all on, so the error below can only come from beyond them. Its
    // type is left open for that reason. The list is empty because the file was added under
    // company 3 and this user is in company 1.
    otro.PermiteInsertar = otro.PermiteCambiar = otro.PermiteBorrar =
        true; // a client that claims every grant
    EXPECT_TRUE(otro.Adjuntos().isEmpty()) << "company 1 has none";
    EXPECT_ANY_THROW(otro.Agregar(f.fileName()));
    SignOnAndChoose(admin, "ADMIN", "Admin.2025", 'C', 3);

    EXPECT_THROW(adj.Eliminar("contrato.txt"), EInOutError);
    adj.PermiteBorrar = true;
    // The delete grant is on by now, so this refusal is about the name and not about the grant.
    EXPECT_THROW(adj.Eliminar("../contrato.txt"), EInOutError);
    adj.Eliminar("contrato.txt");
    EXPECT_TRUE(adj.Adjuntos().isEmpty());
}

TEST_F(SuiteShared, DatasetLogNotesEditsAndPostsUnderTheUser) {
    XClientDataSet ds;
    FillRows(ds);
    TMDatasetLog log;
    log.SetDataSet(&ds);
    ds.Edit(); // switched off: nothing noted
    ds.Cancel();
    EXPECT_TRUE(log.Entradas().isEmpty());

    log.SetActivo(true);
    log.Usuario = "ADMIN";
    ds.Edit();
    ds.FieldByName("NOM_GRUT")->SetAsString("Ventas norte");
    ds.Post();
    ds.Append();
    ds.FieldByName("COD_GRUT")->SetAsInteger(9);
    ds.Post();
    // Only the first three entries are pinned down: the edit, its post and the append. The number
    // after them is left open.
    ASSERT_GE(log.Entradas().size(), 3);
    EXPECT_EQ(log.Entradas()[0].Accion, "Edición");
    EXPECT_EQ(log.Entradas()[0].Usuario, "ADMIN");
    // The entry names the row by its key field and the value it had during the edit.
    EXPECT_EQ(log.Entradas()[0].Registro, "COD_GRUT=5");
    EXPECT_EQ(log.Entradas()[1].Accion, "Grabado");
    EXPECT_EQ(log.Entradas()[2].Accion, "Inserción");

    // The fixed path is redirected into the test's suite folder, where the file is read back.
    // Saving also empties the list, so a second save would not repeat these entries.
    log.Guardar("c:\\Mirelo\\Log\\cambios.log");
    EXPECT_TRUE(log.Entradas().isEmpty());
    QFile out(entorno.suiteFile("Log/cambios.log"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The search text stops before the accented letter, so the check does not depend on how the
    // file encodes it.
    EXPECT_TRUE(out.readAll().contains("ADMIN\tEdici"));
}

TEST_F(SuiteShared, HelpLabelsOpenTheirProgramWithTheKey) {
    XClientDataSet ds;
    FillRows(ds);
    TLabel grupo, proto, extra;
    TMInfoAyuda ayuda;
    ayuda.DataSet = &ds;
    // Three labels but two paths: they are paired by position, and the third label ends up with no
    // program and no mouse handler.
    ayuda.AsignarEventosMouseDown(
        {&grupo, &proto, &extra},
        VarArrayOf({Variant("c:\\Mirelo\\Prog\\MNmGrutr"), Variant("c:\\Mirelo\\Prog\\MNmTprot")}));
    // Only grupo is given a key, whose value is read from the current row, hence COD_GRUT=5. The
    // label proto has a program but no key, so its parameters are empty.
    ayuda.CrearLlavesInformacion("COD_GRUT", "COD_GRUT", &grupo);
    EXPECT_EQ(ayuda.Ruta(&grupo), "c:\\Mirelo\\Prog\\MNmGrutr");
    EXPECT_EQ(ayuda.Parametros(&grupo), "COD_GRUT=5");
    EXPECT_EQ(ayuda.Parametros(&proto), "");
    EXPECT_EQ(ayuda.Ruta(&extra), ""); // a shorter path list leaves the label without a program
    EXPECT_EQ(ayuda.Abrir(&extra), 0);
    EXPECT_TRUE(grupo.OnMouseDown != nullptr);
    EXPECT_FALSE(extra.OnMouseDown != nullptr);
}

TEST_F(SuiteShared, LanguageTextsApplyToTheFormsComponents) {
    QDir().mkpath(entorno.suiteFile("Version"));
    QFile ini(entorno.suiteFile("Version/idiomas.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The section is the program code. A key is either a component's name, for its caption, or a
    // dataset's name and a field, for the display label.
    ini.write("[MNmTesal]\nLblGrupo=Work group\nQryX.NOM_GRUT=Group name\n");
    ini.close();

    TFrmCliAncestro form;
    auto* label = new TLabel(&form);
    label->SetName("LblGrupo");
    label->SetCaption("Grupo de Trabajo");
    auto* ds = new XClientDataSet(&form);
    ds->SetName("QryX");
    // The fields must exist before Traducir, which sets the label on the field itself.
    FillRows(*ds);
    form.InicLanguage(nullptr, "ADMIN", "MNmTesal");
    // The result counts the texts applied: one caption and one field label.
    EXPECT_EQ(form.Traducir(&form), 2);
    EXPECT_EQ(label->Caption(), "Work group");
    EXPECT_EQ(ds->FieldByName("NOM_GRUT")->DisplayLabel(), "Group name");

    TFrmCliAncestro other;
    other.InicLanguage(nullptr, "ADMIN", "OtroPrograma");
    EXPECT_EQ(other.Traducir(&other), 0);
}

TEST_F(SuiteShared, FlagsDialogReadsTheValuesAndAboutBoxShowsSixTexts) {
    XDCOMConnection c;
    ConnectLocal(c, SharedDemo().Path());
    SignOnAndChoose(c, "ADMIN", "Admin.2025", 'C', 1);
    // One name that has a value in the demo data and one that has none, so both forms of line
    // appear.
    TStringList vars{"REDONDEO_NOMINA", "SIN_VALOR"};
    TDlgBrenflags dlg(nullptr, &c, vars);
    dlg.CodigoPrograma = "MNmTesal";
    QStringList lines = dlg.Cargar();
    ASSERT_EQ(lines.size(), 2);
    // Only the beginning is compared, so whatever follows the value is left open. A name without a
    // value is listed on its own.
    EXPECT_TRUE(lines[0].startsWith("REDONDEO_NOMINA = S")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "SIN_VALOR");
    EXPECT_EQ(dlg.Lista()->Items().Count(), 2);

    TFrmGnAcerc about;
    about.PGn_Acercade("Maestro Parametros Disponibilidad", "MNmTesal", "01/06/2025", "2.1", "02/06/2025",
                       "1.0.0");
    const QStringList shown = about.Lineas();
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0], "Maestro Parametros Disponibilidad");
    // The other five texts may stand in any line and order; only the title's place is fixed.
    for (const char* t : {"MNmTesal", "01/06/2025", "2.1", "02/06/2025", "1.0.0"})
        EXPECT_TRUE(shown.join('|').contains(t)) << t;
}
