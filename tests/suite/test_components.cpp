// The components the master form places: the query-by-example button (its statements, its dialog's
// conditions, a query against the server), the coded lists, the striped grid's colours, the navigator's
// hints, the run-time component list and the base form's calls.
#include "CamposAuditoria.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "FrmCliAncestro.h"
#include "MListComponents.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

class SuiteQbeServer : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectLocal(conn, SharedDemo().Path());
        SignOnAndChoose(conn, "ADMIN", "Admin.2025", 'C', 1);
        ds.SetRemoteServer(&conn);
        ds.ProviderName = "DtsPNmTesal";
        ds.XMainTable = "NM_TESAL";
        ds.SQL()->Add("SELECT * FROM NM_TESAL");
        qbe.SetDataset(&ds);
    }
    XDCOMConnection conn;
    XClientDataSet ds;
    TMSDBQbe qbe;
};

} // namespace

TEST(SuiteQbeStatement, ConditionsJoinTheBaseWithTheRightConnector) {
    const struct {
        const char* what;
        QString base;
        int tag;
        QString company;
        QString condition;
        QString expect;
    } cases[] = {
        {"no where of its own", "SELECT * FROM NM_TESAL", 0, "", " WHERE 1=0",
         "SELECT * FROM NM_TESAL WHERE 1=0"},
        {"AND turned into WHERE", "SELECT * FROM NM_TESAL", 0, "", " AND 1=0",
         "SELECT * FROM NM_TESAL WHERE 1=0"},
        {"company first", "SELECT * FROM NM_TESAL", 0, "5", " AND 1=0",
         "SELECT * FROM NM_TESAL WHERE COD_EMPR = 5 AND 1=0"},
        {"company 0 adds nothing", "SELECT * FROM NM_TESAL", 0, "0", " WHERE 1=0",
         "SELECT * FROM NM_TESAL WHERE 1=0"},
        {"own where by text", "SELECT COD_GRUT FROM NM_GRUTR WHERE COD_EMPR = 7", 0, "", " AND 1=0",
         "SELECT COD_GRUT FROM NM_GRUTR WHERE COD_EMPR = 7 AND 1=0"},
        {"own where by tag", "SELECT * FROM V", 1, "", " AND 1=0", "SELECT * FROM V AND 1=0"},
        {"empty condition keeps the base", "SELECT * FROM NM_TESAL", 0, "", "", "SELECT * FROM NM_TESAL"},
        {"before the base's order", "SELECT * FROM NM_TESAL ORDER BY COD_GRUT", 0, "2", "POR_SALA > 3",
         "SELECT * FROM NM_TESAL WHERE COD_EMPR = 2 AND POR_SALA > 3 ORDER BY COD_GRUT"},
        {"alias of the main table", "SELECT * FROM NM_TESAL T", 0, "1", "",
         "SELECT * FROM NM_TESAL T WHERE T.COD_EMPR = 1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        XClientDataSet ds;
        ds.XMainTable = "NM_TESAL";
        ds.SetCommandText(k.base);
        TMSDBQbe qbe;
        qbe.SetDataset(&ds);
        qbe.Tag = k.tag;
        qbe.Empresa = k.company;
        EXPECT_EQ(qbe.ComposeSQL(k.condition), k.expect);
    }
    // A company code is a number: anything else never reaches the statement.
    XClientDataSet ds;
    ds.SetCommandText("SELECT * FROM NM_TESAL");
    TMSDBQbe qbe;
    qbe.SetDataset(&ds);
    qbe.Empresa = "1 OR 1=1";
    EXPECT_THROW(qbe.ComposeSQL(""), EConvertError);
}

TEST(SuiteQbeStatement, ValuesBecomeCheckedLiterals) {
    const TQbeField text{"NOM_GRUT", "Nombre", ftFixedChar};
    const TQbeField num{"POR_SALA", "Porc. Salarial", ftFloat};
    const TQbeField whole{"COD_GRUT", "Grupo", ftSmallint};
    const TQbeField when{"ACT_HORA", "Hora", ftDateTime};
    TQbeOptions o;
    o.DateFormat = "dd/MM/yyyy";
    TQbeOptions upper = o;
    upper.UpperCase = true;
    const struct {
        const char* what;
        TQbeField field;
        TQbeOp op;
        QString value;
        TQbeOptions options;
        QString expect;
    } ok[] = {
        {"quote doubled", text, TQbeOp::Equal, "O'Brien", o, "NOM_GRUT = 'O''Brien'"},
        {"upper-cased both sides", text, TQbeOp::Equal, "ventas", upper, "UPPER(NOM_GRUT) = 'VENTAS'"},
        {"wildcards are letters", text, TQbeOp::Contains, "50%_x", o,
         "NOM_GRUT LIKE '%50\\%\\_x%' ESCAPE '\\'"},
        {"starts with", text, TQbeOp::StartsWith, "Ve", o, "NOM_GRUT LIKE 'Ve%' ESCAPE '\\'"},
        {"integer", whole, TQbeOp::GreaterEq, " 12 ", o, "COD_GRUT >= 12"},
        {"decimal comma", num, TQbeOp::Less, "10,5", o, "POR_SALA < 10.5"},
        {"decimal point", num, TQbeOp::Equal, "7.25", o, "POR_SALA = 7.25"},
        {"a day is the whole day", when, TQbeOp::Equal, "03/02/2025", o,
         "(ACT_HORA >= '2025-02-03 00:00:00' AND ACT_HORA < '2025-02-04 00:00:00')"},
        {"after a day", when, TQbeOp::Greater, "03/02/2025", o, "ACT_HORA >= '2025-02-04 00:00:00'"},
        {"with a time", when, TQbeOp::Less, "03/02/2025 14:30", o, "ACT_HORA < '2025-02-03 14:30:00'"},
        {"empty test", num, TQbeOp::IsNull, "", o, "POR_SALA IS NULL"},
    };
    for (const auto& k : ok) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(QbeConditionSql(k.field, {k.field.Name, k.op, k.value}, k.options), k.expect);
    }
    const struct {
        const char* what;
        TQbeField field;
        TQbeOp op;
        QString value;
    } bad[] = {
        {"text for a number", num, TQbeOp::Equal, "1; DELETE FROM NM_TESAL"},
        {"fraction for an integer", whole, TQbeOp::Equal, "1.5"},
        {"not a date", when, TQbeOp::Equal, "31/02/2025"},
        {"like on a number", num, TQbeOp::Contains, "1"},
        {"not a plain field name", {"A;B", "x", ftString}, TQbeOp::Equal, "1"},
    };
    for (const auto& k : bad) {
        SCOPED_TRACE(k.what);
        try {
            QbeConditionSql(k.field, {k.field.Name, k.op, k.value}, o);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            EXPECT_FALSE(e.Message.isEmpty());
        }
    }
}

TEST_F(SuiteQbeServer, MqueryWithAndOneEqualsZeroOpensEmptyWithItsColumns) {
    qbe.Empresa = "1";
    qbe.Mquery(" AND 1=0");
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_NE(ds.FindField("COD_GRUT"), nullptr);
    EXPECT_EQ(ds.CommandText(), "SELECT * FROM NM_TESAL\r\n WHERE COD_EMPR = 1 AND 1=0");

    // The next query starts again from the base, not from the empty one.
    qbe.Mquery("");
    EXPECT_GT(ds.RecordCount(), 0);
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName("COD_EMPR")->AsInteger(), 1);
}

TEST_F(SuiteQbeServer, TheDialogsConditionsQueryTheServer) {
    qbe.Empresa = "1";
    qbe.SQLUpperCase = true;
    qbe.Inicializar(false);
    qbe.Mquery(" AND 1=0");
    int clicks = 0;
    qbe.OnClick = [&](TObject*) { ++clicks; };

    // The audit columns are offered to auditors only.
    auto names = [&] {
        QStringList out;
        for (const TQbeField& f : qbe.CamposConsulta())
            out << f.Name.toUpper();
        return out;
    };
    EXPECT_FALSE(names().contains("ACT_USUA"));
    qbe.Inicializar(true);
    EXPECT_TRUE(names().contains("ACT_USUA"));

    TMSDBQbe::DialogRunner() = [](TQbeDialog& d) {
        d.SetRow(0, "COD_GRUT", TQbeOp::LessEq, "3");
        d.AddRow();
        d.SetRow(1, "POR_SALA", TQbeOp::NotNull, "");
        return mrOk;
    };
    qbe.Click();
    TMSDBQbe::DialogRunner() = nullptr;
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ds.CommandText().endsWith("WHERE COD_EMPR = 1 AND COD_GRUT <= 3 AND POR_SALA IS NOT NULL"))
        << ds.CommandText().toStdString();
    ASSERT_FALSE(ds.IsEmpty());
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_LE(ds.FieldByName("COD_GRUT")->AsInteger(), 3);

    // A value that does not fit its field leaves the dataset as it was.
    const QString before = ds.CommandText();
    TMSDBQbe::DialogRunner() = [](TQbeDialog& d) {
        d.SetRow(0, "COD_GRUT", TQbeOp::Equal, "tres");
        return mrOk;
    };
    EXPECT_THROW(qbe.Click(), EConvertError);
    TMSDBQbe::DialogRunner() = [](TQbeDialog&) { return mrCancel; };
    qbe.Click();
    TMSDBQbe::DialogRunner() = nullptr;
    EXPECT_EQ(ds.CommandText(), before);
}

TEST(SuiteQbeFields, AnAuditorReadsTheAuditColumnsUnderTheGridsTitles) {
    TClientDataSet ds;
    const struct {
        const char* name;
        TFieldType type;
        const char* label; // the field's own display label; nullptr: none
        const char* shown; // the label the dialog lists the field under
    } cases[] = {
        {"COD_GRUT", ftSmallint, "Grupo de Trabajo", "Grupo de Trabajo"},
        {"act_usua", ftFixedChar, nullptr, "Usuario"},
        {"ACT_HORA", ftDateTime, nullptr, "Fecha y Hora"},
        {"Act_Esta", ftFixedChar, "Estado del registro", "Estado"},
        {"POR_SALA", ftFloat, nullptr, "POR_SALA"},
    };
    for (const auto& c : cases)
        ds.FieldDefs()->Add(QLatin1String(c.name), c.type, c.type == ftFixedChar ? 8 : 0);
    ds.CreateDataSet();
    for (const auto& c : cases)
        if (c.label) ds.FieldByName(QLatin1String(c.name))->SetDisplayLabel(QString::fromUtf8(c.label));
    TMSDBQbe qbe;
    qbe.SetDataset(&ds);
    for (const bool auditor : {true, false}) {
        SCOPED_TRACE(auditor ? "auditor" : "not an auditor");
        qbe.Inicializar(auditor);
        QStringList listed, expected;
        for (const TQbeField& f : qbe.CamposConsulta())
            listed << f.Name + QLatin1Char('=') + f.Label;
        for (const auto& c : cases)
            if (auditor || !EsCampoAuditoria(QLatin1String(c.name)))
                expected << QLatin1String(c.name) + QLatin1Char('=') + QString::fromUtf8(c.shown);
        EXPECT_EQ(listed, expected);
    }
}

TEST(SuiteCodedLists, CodesStayAtTheIndexOfTheirItems) {
    TMsCmbCodigo cmb;
    cmb.Agregar("Industrias Mirelo", "1");
    cmb.Agregar("Comercializadora Andina", "2");
    cmb.Agregar("Servicios Brenholt", "3");
    EXPECT_EQ(cmb.CodigoActual(), "");
    EXPECT_TRUE(cmb.SeleccionarCodigo("2"));
    EXPECT_EQ(cmb.Text(), "Comercializadora Andina");
    EXPECT_FALSE(cmb.SeleccionarCodigo("9"));
    EXPECT_EQ(cmb.CodigoActual(), "2");
    cmb.Eliminar(0);
    EXPECT_EQ(cmb.IndiceDeCodigo("3"), 1);
    EXPECT_EQ(cmb.Items().Strings(1), "Servicios Brenholt");
    cmb.Limpiar();
    EXPECT_EQ(cmb.Items().Count(), 0);
    EXPECT_EQ(cmb.Codigos.Count(), 0);

    TMsListCodigo from, to;
    from.SetMultiSelect(true);
    for (const char* f : {"COD_GRUT", "POR_SALA", "POR_NSAL", "VAL_SEHO"})
        from.Agregar(QStringLiteral("L_") + f, f);
    from.SetSelected(1, true);
    from.SetSelected(3, true);
    EXPECT_EQ(from.CodigosSeleccionados(), QStringList({"POR_SALA", "VAL_SEHO"}));
    from.MoverSeleccionados(to);
    EXPECT_EQ(to.Codigos.ToQStringList(), QStringList({"POR_SALA", "VAL_SEHO"}));
    EXPECT_EQ(to.Items().Strings(1), "L_VAL_SEHO");
    EXPECT_EQ(from.Codigos.ToQStringList(), QStringList({"COD_GRUT", "POR_NSAL"}));
    EXPECT_EQ(from.Items().Strings(1), "L_POR_NSAL");
}

TEST(SuiteStripedGrid, ColourCommands) {
    TMireloDBgrid g;
    EXPECT_EQ(g.ColorFilaA(), 16514043);
    EXPECT_EQ(g.ColorFilaB(), clInfoBk);
    EXPECT_EQ(g.ColorFoco(), 16744448);

    g.EstablecerColores(false, 'A', Variant(int(clRed)));
    g.EstablecerColores(false, 'F', Variant(int(clBlue)));
    EXPECT_EQ(g.ColorFilaA(), clRed);
    EXPECT_EQ(g.palette().color(QPalette::Base), ColorToQColor(clRed));
    EXPECT_EQ(g.palette().color(QPalette::Highlight), ColorToQColor(clBlue));
    EXPECT_TRUE(g.alternatingRowColors());

    // Switched off, the grid paints plainly but keeps its colours (they are what gets saved).
    g.EstablecerColores(true, 'G', Null());
    EXPECT_FALSE(g.ColoresActivos());
    EXPECT_FALSE(g.alternatingRowColors());
    EXPECT_EQ(g.ColorFilaA(), clRed);

    g.EstablecerColores(false, 'G', Null());
    EXPECT_TRUE(g.ColoresActivos());
    EXPECT_EQ(g.ColorFilaA(), 16514043);
    EXPECT_EQ(g.ColorFoco(), 16744448);

    EXPECT_THROW(g.EstablecerColores(false, 'X', Variant(1)), EConvertError);
    EXPECT_THROW(g.EstablecerColores(false, 'B', Null()), EConvertError);
}

TEST(SuiteNavigator, TwelveDefaultHintsAndItsOwnClass) {
    ASSERT_EQ(BtnHintOpcion.size(), 12);
    TMNavegador nav;
    EXPECT_TRUE(nav.Hints().isEmpty());
    nav.SetHints(BtnHintOpcion);
    EXPECT_EQ(nav.Hints(), BtnHintOpcion);
    EXPECT_STREQ(nav.metaObject()->className(), "TMNavegador");
    EXPECT_NE(qobject_cast<TDBNavigator*>(&nav), nullptr);
}

TEST(SuiteRuntimeLists, ComponentsByNameAndExportTitles) {
    TMListComponents list;
    auto* item = new TMenuItem();
    item->SetName("MnuIGnBrenf");
    list.Add(item);
    EXPECT_EQ(list.ItemByName("mnuignbrenf"), item);
    EXPECT_TRUE(list.ItemIs("MnuIGnBrenf", "TMenuItem"));
    EXPECT_FALSE(list.ItemIs("MnuIGnBrenf", "TDataSet"));
    EXPECT_FALSE(list.ItemIs("Otro"));
    delete item;
    EXPECT_EQ(list.ItemByName("MnuIGnBrenf"), nullptr); // a freed component is never handed out

    TMDatasetToExportList details;
    details.Add("Detalle 1", nullptr, "SELECT 1");
    details.Add("Detalle 2", nullptr, "SELECT 2");
    EXPECT_EQ(details.Titulos({"Exportación estándar"}),
              QStringList({"Exportación estándar", "Detalle 1", "Detalle 2"}));
    EXPECT_THROW(details.Items(2), EListError);
}

TEST(SuiteBaseForm, RemoteFunctionsAndOptionChoice) {
    class Fake : public IAppServer {
    public:
        Variant Invoke(const QString& method, TVariantArray& args) override {
            if (method == "Falla") throw EDatabaseError("sin servicio");
            args[1] = VarArrayOf({args[0], Variant(method)});
            return Variant(0);
        }
    } fake;
    XDCOMConnection c;
    c.SetAppServerOverride(&fake);
    TFrmCliAncestro form;
    Variant out = Variant(99);
    QString error = "previo";
    EXPECT_EQ(form.ExecRemoteFunction(&c, "Sumar", Variant(5), out, error), 0);
    EXPECT_EQ(out[0].AsInteger(), 5);
    EXPECT_EQ(out[1].AsString(), "Sumar");
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(form.ExecRemoteFunction(&c, "Falla", Variant(5), out, error), 1);
    EXPECT_EQ(error, "sin servicio");
    EXPECT_TRUE(out.IsEmpty());

    TTestDialogs dialogs;
    dialogs.AnswerOption(2);
    EXPECT_EQ(form.InputOptionSelect("Exportar a Excel", {"Exportación estándar", "A", "B"}, 0, 0), 2);
    EXPECT_EQ(dialogs.Last().Title, "Exportar a Excel");
    dialogs.AnswerOption(-1);
    EXPECT_LT(form.InputOptionSelect("Exportar a Excel", {"Exportación estándar", "A"}, 0, 0), 0);
}
