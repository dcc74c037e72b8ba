// The suite's client dataset through the connection: opening a provider, changes applied at once or kept
// until ApplyUpdates, rows the server refuses, and the statement kept in step in its two forms.
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

class SuiteClientDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test changes rows: its own copy of the demo database.
        ConnectLocal(conn, demo.Path());
        SignOnAndChoose(conn, "ADMIN", "Admin.2025", 'C', 1);
    }

    void Bind(XClientDataSet& ds, XDCOMConnection& c, const QString& sql) {
        ds.SetRemoteServer(&c);
        ds.ProviderName = "DtsPNmTesal";
        ds.XMainTable = "NM_TESAL";
        ds.SQL()->Clear();
        ds.SQL()->Add(sql);
    }

    // The value of a column of a row as the server has it now.
    QString ServerValue(int group, const QString& field) {
        XClientDataSet check;
        Bind(check, conn,
             QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(group));
        check.Open();
        return check.IsEmpty() ? QStringLiteral("<none>") : check.FieldByName(field)->AsString();
    }

    // A work group of company 1 that has no row in NM_TESAL yet.
    int FreeGroup() {
        XClientDataSet q;
        q.SetRemoteServer(&conn);
        q.ProviderName = "DtsPTemporal";
        q.SQL()->Add("SELECT COD_GRUT FROM NM_GRUTR WHERE COD_EMPR = 1 AND COD_GRUT NOT IN "
                     "(SELECT COD_GRUT FROM NM_TESAL WHERE COD_EMPR = 1) ORDER BY COD_GRUT");
        q.Open();
        if (q.IsEmpty()) return -1;
        return q.FieldByName("COD_GRUT")->AsInteger();
    }

    TDemoDatabase demo;
    XDCOMConnection conn;
};

} // namespace

TEST_F(SuiteClientDataSet, OpensThroughTheProviderAndAppliesEachPostAtOnce) {
    XClientDataSet ds;
    Bind(ds, conn, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    ASSERT_TRUE(ds.AutoApply);
    ds.Open();
    ASSERT_GT(ds.RecordCount(), 0);
    const int group = ds.FieldByName("COD_GRUT")->AsInteger();

    ds.Edit();
    ds.FieldByName("POR_SALA")->SetAsFloat(12.5);
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(group, "POR_SALA"), FloatToStr(12.5));

    ds.Delete();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(group, "POR_SALA"), "<none>");
}

TEST_F(SuiteClientDataSet, WithoutAutoApplyChangesWaitForApplyUpdates) {
    XClientDataSet ds;
    Bind(ds, conn, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    ds.AutoApply = false;
    ds.Open();
    const int group = ds.FieldByName("COD_GRUT")->AsInteger();
    const QString before = ServerValue(group, "NUM_HOME");

    ds.Edit();
    ds.FieldByName("NUM_HOME")->SetAsFloat(199);
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ServerValue(group, "NUM_HOME"), before);

    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(group, "NUM_HOME"), FloatToStr(199));
}

TEST_F(SuiteClientDataSet, RefusedRowIsShownAndKeptForTheUserToCorrect) {
    TTestDialogs dialogs;
    XClientDataSet ds;
    Bind(ds, conn, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    ds.Open();
    const int taken = ds.FieldByName("COD_GRUT")->AsInteger();
    const int count = ds.RecordCount();

    ds.Append();
    ds.FieldByName("COD_EMPR")->SetAsInteger(1);
    ds.FieldByName("COD_GRUT")->SetAsInteger(taken); // the key of an existing row
    ds.FieldByName("POR_SALA")->SetAsFloat(7);
    ds.FieldByName("ACT_USUA")->SetAsString("ADMIN");
    ds.FieldByName("ACT_ESTA")->SetAsString("A");
    ds.FieldByName("ACT_HORA")->SetAsDateTime(Now());
    dialogs.AnswerButton(mrOk);
    EXPECT_THROW(ds.Post(), EAbort); // the refusal was shown; the post did not take effect

    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().Icon, TDialogIcon::Error);
    EXPECT_TRUE(dialogs.Last().Text.startsWith("No se pudo guardar el registro nuevo"))
        << dialogs.Last().Text.toStdString();
    ASSERT_EQ(ds.LastApplyErrors().size(), 1);
    EXPECT_TRUE(dialogs.Last().Text.contains(ds.LastApplyErrors().first()));

    // Still there with what the user typed, being inserted again, and nothing pending that a refresh or a
    // later post would trip over.
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.RecordCount(), count);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("COD_GRUT")->AsInteger(), taken);
    EXPECT_EQ(ds.FieldByName("POR_SALA")->AsFloat(), 7);

    // Corrected and posted again, it goes through.
    const int free = FreeGroup();
    ASSERT_GT(free, 0);
    ds.FieldByName("COD_GRUT")->SetAsInteger(free);
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(free, "POR_SALA"), FloatToStr(7));
    EXPECT_EQ(dialogs.Count(), 1);
}

TEST_F(SuiteClientDataSet, ConsultOnlyUsersChangesAreRefusedByTheServer) {
    XDCOMConnection consult;
    ConnectLocal(consult, demo.Path());
    SignOnAndChoose(consult, "CONSULTA", "Consulta.2025", 'C', 1);
    TTestDialogs dialogs;
    XClientDataSet ds;
    Bind(ds, consult, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    ds.Open();
    ASSERT_FALSE(ds.IsEmpty());
    const int group = ds.FieldByName("COD_GRUT")->AsInteger();
    const QString before = ServerValue(group, "VAL_SEHO");

    ds.Edit();
    ds.FieldByName("VAL_SEHO")->SetAsFloat(98765);
    dialogs.AnswerButton(mrOk);
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName("VAL_SEHO")->AsFloat(), 98765);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerValue(group, "VAL_SEHO"), before);

    // A refused delete brings the row back instead of hiding it.
    ds.Cancel();
    EXPECT_NE(ds.FieldByName("VAL_SEHO")->AsString(), QStringLiteral("98765"));
    const int count = ds.RecordCount();
    dialogs.AnswerButton(mrOk);
    EXPECT_THROW(ds.Delete(), EAbort);
    EXPECT_TRUE(dialogs.Last().Text.startsWith("No se pudo eliminar el registro"));
    EXPECT_EQ(ds.RecordCount(), count);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_NE(ServerValue(group, "VAL_SEHO"), "<none>");
}

TEST_F(SuiteClientDataSet, AFormsOwnReconcileHandlerDecidesAndThePostStillFails) {
    XDCOMConnection consult;
    ConnectLocal(consult, demo.Path());
    SignOnAndChoose(consult, "CONSULTA", "Consulta.2025", 'C', 1);
    XClientDataSet ds;
    Bind(ds, consult, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    int calls = 0;
    ds.OnReconcileError = [&](TClientDataSet*, EReconcileError&, TUpdateKind kind, TReconcileAction& action) {
        ++calls;
        EXPECT_EQ(kind, ukModify);
        action = raCancel;
    };
    ds.Open();
    const double old = ds.FieldByName("VAL_SEHO")->AsFloat();
    ds.Edit();
    ds.FieldByName("VAL_SEHO")->SetAsFloat(old + 1);
    // Nothing was shown, so the refusal is the exception's to report.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("VAL_SEHO")->AsFloat(), old);
}

TEST_F(SuiteClientDataSet, ADeleteRefusedUnderAFormsOwnReconcileHandlerBringsTheRowBackAndFails) {
    XDCOMConnection consult;
    ConnectLocal(consult, demo.Path());
    SignOnAndChoose(consult, "CONSULTA", "Consulta.2025", 'C', 1);
    struct Case {
        const char* name;
        TReconcileAction action;
        bool handlerRaises; // the handler says it itself and ends the apply with a silent abort
    };
    for (const Case& c : {Case{"skip", raSkip, false}, Case{"cancel", raCancel, false},
                          Case{"abort", raAbort, false}, Case{"handler raises", raSkip, true}}) {
        SCOPED_TRACE(c.name);
        TTestDialogs dialogs;
        XClientDataSet ds;
        Bind(ds, consult, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT");
        QString reason;
        int calls = 0;
        ds.OnReconcileError = [&](TClientDataSet*, EReconcileError& e, TUpdateKind kind,
                                  TReconcileAction& action) {
            ++calls;
            EXPECT_EQ(kind, ukDelete);
            reason = e.Message;
            action = c.action;
            if (c.handlerRaises) Abort();
        };
        ASSERT_TRUE(ds.AutoApply);
        ds.Open();
        ASSERT_FALSE(ds.IsEmpty());
        ds.Next();
        const int group = ds.FieldByName("COD_GRUT")->AsInteger();
        const int count = ds.RecordCount();
        if (c.handlerRaises) {
            EXPECT_THROW(ds.Delete(), EAbort);
        } else {
            try {
                ds.Delete();
                ADD_FAILURE() << "the refused delete was reported as done";
            } catch (const EAbort&) {
                ADD_FAILURE() << "the refused delete was dropped silently";
            } catch (const EDatabaseError& e) {
                EXPECT_FALSE(reason.isEmpty());
                EXPECT_EQ(e.Message, reason);
            }
        }
        EXPECT_EQ(calls, 1);
        // The row is back, nothing is pending for a later apply to send again, and the server still has it.
        EXPECT_EQ(ds.RecordCount(), count);
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_TRUE(ds.Locate("COD_GRUT", Variant(group), {}));
        EXPECT_NE(ServerValue(group, "COD_GRUT"), "<none>");
        // The handler decided; the dataset itself showed nothing.
        EXPECT_EQ(dialogs.Count(), 0);
    }
}

TEST(SuiteClientDataSetStatement, SqlAndCommandTextStayInStep) {
    XClientDataSet ds;

    ds.SQL()->Add("SELECT * FROM NM_TESAL");
    ds.SQL()->Add("WHERE COD_EMPR = :EMPR");
    EXPECT_EQ(ds.CommandText(), "SELECT * FROM NM_TESAL\r\nWHERE COD_EMPR = :EMPR\r\n");
    EXPECT_EQ(ds.Params().Count(), 1); // the base dataset saw the statement too

    ds.SetCommandText("SELECT COD_GRUT FROM NM_GRUTR\nWHERE COD_EMPR = 3");
    ASSERT_EQ(ds.SQL()->Count(), 2);
    EXPECT_EQ(ds.SQL()->Strings(1), "WHERE COD_EMPR = 3");
    EXPECT_EQ(ds.Params().Count(), 0);

    ds.SQL()->SetStrings(1, "WHERE COD_EMPR = :E AND COD_GRUT = :G");
    EXPECT_EQ(ds.CommandText(), "SELECT COD_GRUT FROM NM_GRUTR\r\nWHERE COD_EMPR = :E AND COD_GRUT = :G\r\n");
    EXPECT_EQ(ds.Params().Count(), 2);

    ds.SQL()->Clear();
    EXPECT_EQ(ds.CommandText(), "");
}

TEST_F(SuiteClientDataSet, AStatementGivenWhileOpenIsUsedAtTheNextOpening) {
    XClientDataSet ds;
    Bind(ds, conn, "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    ds.Open();
    const int all = ds.RecordCount();
    const int group = ds.FieldByName("COD_GRUT")->AsInteger();

    ds.SQL()->Clear();
    ds.SQL()->Add(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(group));
    EXPECT_TRUE(ds.CommandText().contains("COD_GRUT ="));
    EXPECT_EQ(ds.RecordCount(), all); // the open rows stay what they were
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);
}

namespace {

// A design stored through the ad-hoc provider is read back whole by the next statement on the same session,
// with no other query in between.
TEST_F(SuiteClientDataSet, StoredBlobIsReadBackWholeByTheNextStatement) {
    QByteArray diseno;
    for (int i = 0; i < 5286; ++i)
        diseno.append(char('a' + i % 26));
    auto leer = [this] {
        XClientDataSet r;
        r.SetRemoteServer(&conn);
        r.ProviderName = "DtsPTemporal";
        r.SetCommandText("SELECT REP_PLAN FROM GN_DREPO WHERE FOR_DREP = :F AND RMT_DREP = :R");
        r.Params().ParamByName("F").SetAsString("MNmTesal");
        r.Params().ParamByName("R").SetAsInteger(7);
        r.Open();
        return r.IsEmpty() ? QByteArray("<none>") : r.FieldByName("REP_PLAN")->GetAsBytes();
    };
    EXPECT_EQ(leer(), QByteArray("<none>")) << "the same statement read before the row exists";
    {
        XClientDataSet q;
        q.SetRemoteServer(&conn);
        q.ProviderName = "DtsPTemporal";
        q.SetCommandText("SELECT * FROM GN_DREPO WHERE FOR_DREP = 'MNmTesal'");
        q.XAuditFields = true;
        q.AuditUser = "ADMIN";
        q.Open();
        q.Append();
        q.FieldByName("FOR_DREP")->SetAsString("MNmTesal");
        q.FieldByName("RMT_DREP")->SetAsInteger(7);
        q.FieldByName("NOM_DREP")->SetAsString("Prueba");
        q.FieldByName("RUT_DREP")->SetAsString("PLANTILLA DINAMICA FASTREPORTS");
        q.FieldByName("REP_PLAN")->SetAsBytes(diseno);
        q.Post();
    }
    const QByteArray leido = leer();
    EXPECT_EQ(leido.size(), diseno.size());
    EXPECT_EQ(leido, diseno);
}

} // namespace
