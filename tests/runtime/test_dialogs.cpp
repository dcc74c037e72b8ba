// The dialog service: what each routine asks, how the scripted service records and answers it, and how it
// refuses to let a test pass over a dialog nobody expected.
#include "Dialogs.h"
#include "UiTestSupport.h"

namespace {

using DialogsTest = UiTest;

TEST_F(DialogsTest, MessageBoxFlagsGiveButtonsIconsAndResults) {
    struct Case {
        int flags;
        TMsgDlgButtons buttons;
        TDialogIcon icon;
        TModalResult answer;
        int expected;
    };
    const Case cases[] = {
        {MB_OKCANCEL | MB_ICONQUESTION, {mbOK, mbCancel}, TDialogIcon::Question, mrCancel, IDCANCEL},
        {MB_OKCANCEL | MB_ICONQUESTION, {mbOK, mbCancel}, TDialogIcon::Question, mrOk, IDOK},
        {MB_YESNO | MB_ICONQUESTION, {mbYes, mbNo}, TDialogIcon::Question, mrNo, IDNO},
        {MB_YESNO | MB_ICONQUESTION, {mbYes, mbNo}, TDialogIcon::Question, mrYes, IDYES},
        {MB_OK | MB_ICONSTOP, {mbOK}, TDialogIcon::Error, mrOk, IDOK},
        {MB_OK | MB_ICONWARNING, {mbOK}, TDialogIcon::Warning, mrOk, IDOK},
        {MB_OK | MB_ICONINFORMATION, {mbOK}, TDialogIcon::Information, mrOk, IDOK},
        {MB_OK, {mbOK}, TDialogIcon::None, mrOk, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        dialogs.AnswerButton(c.answer);
        EXPECT_EQ(Application->MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección ?"),
                                          QStringLiteral("Parámetros Disponibles"), c.flags),
                  c.expected);
        const TDialogRequest& d = dialogs.Last();
        EXPECT_EQ(d.Kind, TDialogKind::MessageBox);
        EXPECT_EQ(d.Title, QStringLiteral("Parámetros Disponibles"));
        EXPECT_EQ(d.Text, QStringLiteral("Realmente Desea Borrar Toda La Selección ?"));
        EXPECT_EQ(d.Buttons, c.buttons);
        EXPECT_EQ(d.Icon, c.icon);
    }
    EXPECT_EQ(dialogs.Count(), int(std::size(cases)));
}

TEST_F(DialogsTest, StandardDialogsCarryTheirKindsTitleAndTheButtonsInTheLibrarysOrder) {
    dialogs.AnswerButton(mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"),
                         mtConfirmation, {mbNo, mbYes}, 0),
              mrYes);
    const TDialogRequest confirm = dialogs.Last();
    EXPECT_EQ(confirm.Kind, TDialogKind::MessageDlg);
    EXPECT_EQ(confirm.Title, QStringLiteral("Confirmación"));
    EXPECT_EQ(confirm.Icon, TDialogIcon::Question);
    EXPECT_EQ(confirm.Buttons, (TMsgDlgButtons{mbYes, mbNo}));

    dialogs.AnswerButton(mrOk);
    MessageDlg(QStringLiteral("Mirelo\rNo Existe Usuario de Conexión a Mirelo!!"), mtError, {mbOK}, 0);
    EXPECT_EQ(dialogs.Last().Title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.Last().Icon, TDialogIcon::Error);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Mirelo\rNo Existe Usuario de Conexión a Mirelo!!"));

    dialogs.AnswerButton(mrOk);
    ShowMessage(QStringLiteral("No Hay Definido Archivo de Datos."));
    EXPECT_EQ(dialogs.Last().Kind, TDialogKind::ShowMessage);
    EXPECT_EQ(dialogs.Last().Title, QStringLiteral("Mirelo"));
}

TEST_F(DialogsTest, AnUnexpectedOrMismatchedDialogIsAFailureNotAWait) {
    QStringList reported;
    dialogs.OnUnscripted = [&](const QString& what) { reported << what; };
    EXPECT_THROW(Application->MessageBox(QStringLiteral("¿Seguro?"), QStringLiteral("Mirelo"), MB_YESNO),
                 EDialogNotScripted);
    dialogs.AnswerButton(mrOk); // not offered by a yes/no box
    EXPECT_THROW(Application->MessageBox(QStringLiteral("¿Seguro?"), QStringLiteral("Mirelo"), MB_YESNO),
                 EDialogNotScripted);
    // A refused answer stays queued for the dialog it fits.
    EXPECT_EQ(Application->MessageBox(QStringLiteral("Listo"), QStringLiteral("Mirelo"), MB_OK), IDOK);
    dialogs.AnswerText(QStringLiteral("/tmp/a.txt")); // a path cannot answer a message box
    EXPECT_THROW(ShowMessage(QStringLiteral("x")), EDialogNotScripted);
    QString v;
    EXPECT_TRUE(InputQuery(QStringLiteral("Archivo"), QStringLiteral("Nombre:"), v));
    EXPECT_EQ(v, QStringLiteral("/tmp/a.txt"));
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("¿Seguro?")));
    EXPECT_TRUE(reported[1].contains(QStringLiteral("no ofrece")));
    EXPECT_TRUE(reported[2].contains(QStringLiteral("ShowMessage")));
}

TEST_F(DialogsTest, AutoAcknowledgeAnswersOnlyBoxesWithASingleOkButton) {
    dialogs.AutoAcknowledge = true;
    ShowMessage(QStringLiteral("Proceso terminado"));
    EXPECT_EQ(dialogs.Count(), 1);
    dialogs.OnUnscripted = [](const QString&) {};
    EXPECT_THROW(MessageDlg(QStringLiteral("?"), mtConfirmation, mbYesNo, 0), EDialogNotScripted);
}

TEST_F(DialogsTest, OptionChoiceInputFolderAndColourAnswers) {
    const QStringList options{QStringLiteral("Exportación estándar"), QStringLiteral("Detalle")};
    dialogs.AnswerOption(1);
    EXPECT_EQ(ChooseOption(QStringLiteral("Exportar a Excel"), options, 0), 1);
    EXPECT_EQ(dialogs.Last().Options, options);
    EXPECT_EQ(dialogs.Last().Kind, TDialogKind::OptionChoice);
    dialogs.OnUnscripted = [](const QString&) {};
    dialogs.AnswerOption(2); // there is no third option
    EXPECT_THROW(ChooseOption(QStringLiteral("Exportar a Excel"), options, 0), EDialogNotScripted);
    dialogs.ClearAnswers();
    dialogs.AnswerCancel();
    EXPECT_EQ(ChooseOption(QStringLiteral("Exportar a Excel"), options, 0), -1);

    QString value = QStringLiteral("inicial");
    dialogs.AnswerCancel();
    EXPECT_FALSE(InputQuery(QStringLiteral("Nombre"), QStringLiteral("Nombre:"), value));
    EXPECT_EQ(value, QStringLiteral("inicial"));
    dialogs.AnswerText(QStringLiteral("nuevo"));
    EXPECT_TRUE(InputQuery(QStringLiteral("Nombre"), QStringLiteral("Nombre:"), value));
    EXPECT_EQ(value, QStringLiteral("nuevo"));
    EXPECT_EQ(dialogs.Last().Value, QStringLiteral("inicial"));

    QString folder = QStringLiteral("/home/u/Plantillas/");
    dialogs.AnswerCancel();
    EXPECT_FALSE(SelectDirectory(QStringLiteral("Carpeta"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/home/u/Plantillas/"));
    EXPECT_EQ(dialogs.Last().InitialDir, QStringLiteral("/home/u/Plantillas/"));
    dialogs.AnswerText(QStringLiteral("/home/u/Datos"));
    EXPECT_TRUE(SelectDirectory(QStringLiteral("Carpeta"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/home/u/Datos"));

    TColorDialog colour;
    dialogs.AnswerColor(clRed);
    EXPECT_TRUE(colour.Execute());
    EXPECT_EQ(colour.Color, clRed);
    dialogs.AnswerCancel();
    EXPECT_FALSE(colour.Execute());
    EXPECT_EQ(colour.Color, clRed);
}

TEST_F(DialogsTest, FileDialogsPassTheirSettingsAndAddTheDefaultExtension) {
    TSaveDialog save;
    save.Title = QStringLiteral("Mirelo - Exportar ");
    save.DefaultExt = QStringLiteral("xml");
    save.Filter = QStringLiteral("Archivos XML|*.xml");
    save.InitialDir = QStringLiteral("/tmp");
    dialogs.AnswerText(QStringLiteral("/tmp/salida"));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/salida.xml"));
    const TDialogRequest d = dialogs.Last();
    EXPECT_EQ(d.Kind, TDialogKind::SaveFile);
    EXPECT_EQ(d.Title, QStringLiteral("Mirelo - Exportar "));
    EXPECT_EQ(d.Filter, QStringLiteral("Archivos XML|*.xml"));
    EXPECT_EQ(d.InitialDir, QStringLiteral("/tmp"));
    EXPECT_FALSE(d.OverwritePrompt); // default options ask nothing before replacing a file
    dialogs.AnswerText(QStringLiteral("/tmp/otra.txt"));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/otra.txt"));
    dialogs.AnswerCancel();
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/otra.txt"));

    TOpenDialog open;
    dialogs.AnswerText(QStringLiteral("/tmp/consulta.mqb"));
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(dialogs.Last().Kind, TDialogKind::OpenFile);
    EXPECT_EQ(open.FileName, QStringLiteral("/tmp/consulta.mqb"));
}

TEST_F(DialogsTest, EveryDialogRaisesTheModalNotifications) {
    int begins = 0, ends = 0, levelInside = -1;
    Application->OnModalBegin = [&](TObject*) { ++begins; };
    Application->OnModalEnd = [&](TObject*) { ++ends; };
    struct Probe : IDialogService {
        int* level;
        TModalResult Message(const TDialogRequest&) override {
            *level = Application->ModalLevel();
            return mrOk;
        }
        int ChooseOption(const TDialogRequest&) override { return 0; }
        TDialogAnswer Query(const TDialogRequest&) override {
            return {mrOk, -1, QStringLiteral("/x"), clBlack};
        }
    } probe;
    probe.level = &levelInside;
    SetDialogService(&probe);
    ShowMessage(QStringLiteral("a"));
    MessageDlg(QStringLiteral("b"), mtInformation, {mbOK}, 0);
    ChooseOption(QStringLiteral("c"), {QStringLiteral("x")});
    TOpenDialog().Execute();
    QString dir;
    SelectDirectory(QStringLiteral("d"), QString(), dir);
    SetDialogService(&dialogs);
    EXPECT_EQ(levelInside, 1);
    EXPECT_EQ(begins, 5);
    EXPECT_EQ(ends, 5);
    EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST_F(DialogsTest, ServiceInstallationRestoresThePreviousService) {
    IDialogService* before = &DialogService();
    {
        TScriptedDialogService inner;
        inner.Install();
        EXPECT_EQ(&DialogService(), &inner);
    }
    EXPECT_EQ(&DialogService(), before);
}

TEST_F(DialogsTest, FiltersAreTranslatedToQtsForm) {
    EXPECT_EQ(FilterToQt(QStringLiteral("Archivos XML|*.xml")), QStringLiteral("Archivos XML (*.xml)"));
    EXPECT_EQ(FilterToQt(QStringLiteral("Texto|*.txt;*.csv|Todos|*.*")),
              QStringLiteral("Texto (*.txt *.csv);;Todos (*.*)"));
    EXPECT_EQ(FilterToQt(QString()), QString());
}

} // namespace
