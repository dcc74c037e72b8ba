// Group delete and group update on a screen signed on at a demo database: both paths of both commands, the
// log rows of the statement paths, and the refusals of the client and of the server.
#include "GrupoTestSupport.h"

#include "Buttons.h"
#include "DB.h"
#include "Grids.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "UGnUpdate.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

// Readable failures: texts as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The menu commands run modal dialogs inside Click, so each test must set up the typed values and
// the answers before it clicks. Results are then read from the database itself, not from the
// screen's dataset.
class GrupoTest : public PantallaDatosTest {
protected:
    void SetUp() override {
        PantallaDatosTest::SetUp();
        // Tests that expect a question queue its answer with AnswerButton. Only the permission
        // test turns this on again, for messages whose answer does not matter.
        dialogos.AutoAcknowledge = false;
    }
    void IniciarAdmin() {
        Iniciar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    }
    // Types the values into the group-update dialog once it shows and presses "Si".
    void Escribir(const QList<QPair<QString, QString>>& valores) {
        // The command creates the dialog itself, so it is awaited by class. A field name that is
        // not in the grid is skipped without a failure here; the checks on the stored rows have to
        // reveal it.
        WhenModalOfClass<TFrmGnUpdate>([valores](TFrmGnUpdate* d) {
            for (const auto& v : valores)
                for (int r = 1; r < d->StrngGrdUpdate->RowCount(); ++r)
                    if (d->StrngGrdUpdate->Cells(1, r) == v.first)
                        d->StrngGrdUpdate->SetCells(3, r, v.second);
            d->SpeedButton1->click();
        });
    }
    // Gives one text per row, the columns joined by a bar, ordered by company and group so that
    // lists can be compared directly. Both arguments are inserted as SQL text in a single arg
    // call, so a percent sign in one is not taken as a place for the other.
    QStringList Columna(const QString& columna, const QString& condicion) {
        QStringList out;
        for (const QStringList& f :
             Leer(QStringLiteral("SELECT %1 FROM NM_TESAL WHERE %2 ORDER BY COD_EMPR, COD_GRUT")
                      .arg(columna, condicion)))
            out << f.join(QLatin1Char('|'));
        return out;
    }
    // Gives an empty text when no dialog has come up, so a comparison fails cleanly instead of
    // reading the last of nothing.
    QString Ultimo() const { return dialogos.Count() ? dialogos.Last().Text : QString(); }
};

TEST_F(GrupoTest, FieldListIsBuiltAtSignOn) {
    IniciarAdmin();
    QStringList campos;
    for (const TArregloCampos* r : forma->Lista)
        campos << r->lStNombCampo + QLatin1Char(':') + r->lStTipoCampo;
    EXPECT_EQ(campos, QStringList({"COD_GRUT:N", "POR_SALA:N", "NUM_HOME:N"}));
}

TEST_F(GrupoTest, UpdateByStatementChangesTheSelectionAndLogsIt) {
    IniciarAdmin();
    Consultar(QStringLiteral(" AND COD_GRUT > 8"));
    ASSERT_EQ(Qry()->RecordCount(), 3);
    Escribir({{"POR_SALA", "55.5"}});
    dialogos.AnswerButton(mrOk);
    dialogos.AnswerButton(mrOk);
    forma->LogGeneral2->Click();
    ASSERT_EQ(dialogos.Count(), 2) << Textos();
    EXPECT_EQ(dialogos.Dialogs()[0].Text, QStringLiteral("Realmente Desea Actualizar Toda La Selección?"));
    EXPECT_EQ(dialogos.Dialogs()[0].Title, QStringLiteral("Maestro Parametros Disponibilidad"));
    // Once done, the user is told how many rows the statement changed.
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Se actualizaron 3 registros."));
    EXPECT_EQ(dialogos.Last().Title, QStringLiteral("Maestro Parametros Disponibilidad"));
    EXPECT_FALSE(Qry()->Active());
    EXPECT_EQ(Columna("COD_GRUT, POR_SALA, ACT_USUA, ACT_ESTA", "POR_SALA = 55.5"),
              QStringList({"9|55,5|ADMIN|M", "10|55,5|ADMIN|M", "11|55,5|ADMIN|M"}));
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("E|ADMIN|NM_TESAL|Update NM_TESAL set  POR_SALA = 55.5, ACT_USUA = "
                                  ":PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE "))
        << log[0].toStdString();
}

TEST_F(GrupoTest, UpdateRowByRowPassesTheValidationsAndStampsEachRow) {
    IniciarAdmin();
    Consultar(QStringLiteral(" AND COD_GRUT > 9"));
    ASSERT_EQ(Qry()->RecordCount(), 2);
    // Every row is edited and posted as one edit of the user's would be, with its audit stamps.
    Qry()->XAuditFields = true;
    // Differs from the signed-on ADMIN, so the stamps below prove that they came from the
    // dataset's own posting and not from an update statement.
    Qry()->AuditUser = QStringLiteral("PRUEBA");
    // The decimal comma is the process-wide separator of the session.
    Escribir({{"POR_SALA", "12,5"}, {"NUM_HOME", "200"}});
    dialogos.AnswerButton(mrOk);
    forma->LogRegistro2->Click();
    EXPECT_EQ(Ultimo(), QStringLiteral("Realmente Desea Actualizar Toda La Selección?"));
    EXPECT_FALSE(Qry()->Active());
    // Group 9 is read too, as a row just outside the selection: it must keep its old values and
    // its old stamps.
    EXPECT_EQ(Columna("COD_GRUT, POR_SALA, NUM_HOME, ACT_USUA, ACT_ESTA", "COD_EMPR = 1 AND COD_GRUT > 8"),
              QStringList({"9|95|240|DIGITA|A", "10|12,5|200|PRUEBA|M", "11|12,5|200|PRUEBA|M"}));
    // Only the statement commands write to this log; the row-by-row path leaves it empty.
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(GrupoTest, DeleteByStatementRemovesTheSelectionAndLogsIt) {
    IniciarAdmin();
    Consultar(QStringLiteral(" AND COD_GRUT > 9"));
    // This command is confirmed with mrYes, whereas the updates and the row-by-row delete are
    // confirmed with mrOk.
    dialogos.AnswerButton(mrYes);
    forma->LogGeneral1->Click();
    EXPECT_EQ(Ultimo(), QStringLiteral("Realmente Desea Borrar Toda La Selección?"));
    EXPECT_FALSE(Qry()->Active());
    // Group 9 fails the condition by one and must survive. The count for company 2 below shows
    // that the company condition was part of the statement.
    EXPECT_EQ(Columna("COD_GRUT", "COD_EMPR = 1 AND COD_GRUT > 8"), QStringList({"9"}));
    EXPECT_EQ(Columna("COUNT(*)", "COD_EMPR = 2"), QStringList({"11"}));
    EXPECT_EQ(Log(),
              QStringList({"D|ADMIN|NM_TESAL| DELETE \r\nNM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT > 9\r\n"}));
}

TEST_F(GrupoTest, DeleteRowByRowAsksForEachRow) {
    IniciarAdmin();
    Consultar(QStringLiteral(" AND COD_GRUT > 8"));
    // Moves to group 10, the second of groups 9, 10 and 11. The command starts at the current row,
    // not at the first one.
    Qry()->MoveBy(1);
    dialogos.AnswerButton(mrOk);     // the whole selection
    dialogos.AnswerButton(mrOk);     // the first row
    dialogos.AnswerButton(mrCancel); // the second: the command ends there, silently
    // Cancelling raises the silent abort, which reaches the test because Click is called directly.
    // Group 10 is already deleted by then and stays deleted, which leaves 9 and 11.
    EXPECT_THROW(forma->LogRegistro1->Click(), EAbort);
    ASSERT_EQ(dialogos.Count(), 3) << Textos();
    EXPECT_EQ(dialogos.Dialogs()[0].Text, QStringLiteral("Realmente Desea Borrar Toda La Selección ?"));
    EXPECT_EQ(dialogos.Dialogs()[1].Text, QStringLiteral("Eliminar Registro ?"));
    EXPECT_EQ(Qry()->RecordCount(), 2);
    EXPECT_EQ(Columna("COD_GRUT", "COD_EMPR = 1 AND COD_GRUT > 8"), QStringList({"9", "11"}));

    dialogos.ClearDialogs();
    // One answer for the whole selection and one for each of the two rows left.
    for (int i = 0; i < 3; ++i)
        dialogos.AnswerButton(mrOk);
    forma->LogRegistro1->Click();
    EXPECT_EQ(Qry()->RecordCount(), 0);
    EXPECT_TRUE(Columna("COD_GRUT", "COD_EMPR = 1 AND COD_GRUT > 8").isEmpty());
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(GrupoTest, StatementsCarryTheAuditDateFiltersValues) {
    IniciarAdmin();
    Consultar();
    // Groups 2 and 3 of company 1 were stamped on the 9th and the 13th of April 2025.
    forma->SpFiltroFecha->Click();
    forma->EdtFecIfil->SetText(QStringLiteral("09/04/2025"));
    forma->EdtFecFfil->SetText(QStringLiteral("13/04/2025"));
    forma->SpFecFiltr->Click();
    ASSERT_EQ(Qry()->RecordCount(), 2) << Qry()->CommandText().toStdString();
    Escribir({{"NUM_HOME", "100"}});
    dialogos.AnswerButton(mrOk);
    dialogos.AnswerButton(mrOk);
    forma->LogGeneral2->Click();
    EXPECT_EQ(Columna("COD_EMPR, COD_GRUT", "NUM_HOME = 100"), QStringList({"1|2", "1|3"})) << Textos();
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Se actualizaron 2 registros."));
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].contains("ACT_HORA >= :PDT_ACT_HORA_INIC")) << Log()[0].toStdString();

    Consultar();
    forma->SpFiltroFecha->Click();
    forma->EdtFecIfil->SetText(QStringLiteral("05/04/2025"));
    forma->EdtFecFfil->SetText(QStringLiteral("05/04/2025"));
    forma->SpFecFiltr->Click();
    ASSERT_EQ(Qry()->RecordCount(), 1);
    dialogos.AnswerButton(mrYes);
    forma->LogGeneral1->Click();
    EXPECT_EQ(Columna("COD_GRUT", "COD_EMPR = 1 AND COD_GRUT < 4"), QStringList({"2", "3"})) << Textos();
}

TEST_F(GrupoTest, RefusedWithoutPermissionOrConditions) {
    Iniciar(QStringLiteral("CONSULTA"), QStringLiteral("Consulta.2025"), QStringLiteral("1CNNNSSNNNN"));
    Consultar();
    // The refusals are plain messages, so they are acknowledged automatically and only their text
    // is checked.
    dialogos.AutoAcknowledge = true;
    for (TMenuItem* m : {forma->LogRegistro1, forma->LogGeneral1}) {
        dialogos.ClearDialogs();
        m->Click();
        EXPECT_EQ(Ultimo(), QStringLiteral("Usuario No Tiene Permiso De Borrado"));
    }
    for (TMenuItem* m : {forma->LogRegistro2, forma->LogGeneral2}) {
        dialogos.ClearDialogs();
        m->Click();
        EXPECT_EQ(Ultimo(), QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"));
    }
    EXPECT_EQ(Qry()->RecordCount(), 11);

    // The server refuses the same user's statements whatever the client does.
    Variant datos = VarArrayOf({Variant(QStringLiteral(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 1"))});
    Variant salida;
    QString error;
    const Variant r =
        forma->DCOMCnction->AppServer().Call(QStringLiteral("EjecutarSQL"), {&datos, &salida, &error});
    EXPECT_EQ(r.AsInteger(), 1);
    EXPECT_FALSE(error.isEmpty());
    // Queries again so that the count comes from the server and not from rows the client already
    // held.
    Consultar();
    EXPECT_EQ(Qry()->RecordCount(), 11);
}

TEST_F(GrupoTest, MainQueryWithoutConditionsIsRefusedBeforeAnyQuestion) {
    IniciarAdmin();
    Qry()->Close();
    Qry()->SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL"));
    for (TMenuItem* m : {forma->LogGeneral1, forma->LogGeneral2}) {
        try {
            m->Click();
            ADD_FAILURE() << "no refusal";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.contains("no tiene condiciones")) << e.Message.toStdString();
        }
    }
    // No answers were queued and no dialog came up: the query is checked before the user is asked
    // or can type anything.
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
    // This query does have a WHERE, so it passes the check for conditions and is stopped by the
    // one for a single table.
    Qry()->SetCommandText(
        QStringLiteral("SELECT * FROM NM_TESAL T, NM_GRUTR G WHERE T.COD_GRUT = G.COD_GRUT"));
    for (TMenuItem* m : {forma->LogGeneral1, forma->LogGeneral2}) {
        try {
            m->Click();
            ADD_FAILURE() << "no refusal";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, QStringLiteral("La consulta principal debe ser de una única tabla."));
        }
    }
    EXPECT_EQ(dialogos.Count(), 0) << Textos();
}

TEST_F(GrupoTest, ServerFailuresAreFailuresAndAFailedLogIsSaidAsSuch) {
    TServidorDoble doble(propia.Path());
    bool refusarSentencia = true;
    // Returning true means the call has been answered here; returning false leaves it to the
    // double's normal handling, which sign-on and queries depend on. The flag is captured by
    // reference, so changing it later in the test switches which of the two failures occurs.
    doble.Responder = [&](const QString& metodo, TVariantArray& args, Variant& resultado) {
        if (metodo == QLatin1String("EjecutarSQL") && refusarSentencia) {
            // The third argument is the error text, in the same place as in the direct call to
            // EjecutarSQL, and a result of 1 marks the failure.
            args[2] = Variant(QStringLiteral("rechazada por el servidor"));
            resultado = Variant(1);
            return true;
        }
        if (metodo == QLatin1String("AS_ApplyUpdates") && !refusarSentencia)
            throw EDatabaseError(QStringLiteral("sin espacio para el log"));
        return false;
    };
    PrepararSesion(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    gStServidor = propia.Path();
    forma = new TFrmPrueba(Application.get());
    // The double has to be in place before the form signs on, so it is set through this hook, and
    // the hook itself is assigned before RunAfterConstruction starts the form.
    forma->AntesDeIniciar = [&doble](TFrmPrueba* f) { f->DCOMCnction->SetAppServerOverride(&doble); };
    Application->AddOwned(forma);
    RunAfterConstruction(forma);
    Consultar(QStringLiteral(" AND COD_GRUT = 1"));

    // Gives group 1 the number it already has, so the later run that does execute the statement
    // leaves the key unchanged.
    Escribir({{"COD_GRUT", "1"}});
    dialogos.AnswerButton(mrOk);
    try {
        forma->LogGeneral2->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message.startsWith("No fue posible actualizar la selección: \rrechazada por el servidor\r"
                                 "Error al actualizar los Registros seleccionados: \rrechazada"))
            << e.Message.toStdString();
    }
    // Nothing was changed, so the selection stays open, unlike after a successful command.
    EXPECT_TRUE(Qry()->Active());

    dialogos.AnswerButton(mrYes);
    try {
        forma->LogGeneral1->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral("Error al borrar los Registros seleccionados: \rrechazada por el servidor"));
    }
    EXPECT_TRUE(Qry()->Active());

    // The statement runs; the log cannot be written: the user hears that the rows were updated.
    refusarSentencia = false;
    Escribir({{"COD_GRUT", "1"}});
    dialogos.AnswerButton(mrOk);
    try {
        forma->LogGeneral2->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message has to say first that the rows were updated, since a user who took it for a
        // plain failure might repeat the update.
        EXPECT_TRUE(e.Message.startsWith("Los registros seleccionados se actualizaron, pero no fue posible "
                                         "registrar la operación en el log GN_LOGBO: "))
            << e.Message.toStdString();
    }
    // The rows did change, so the dataset is closed as after a success, even though an error was
    // raised.
    EXPECT_FALSE(Qry()->Active());
}

} // namespace
