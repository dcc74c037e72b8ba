// The group-update dialog: the field list it is built from, the grid, the search, the pairs for the
// row-by-row update and the statement for the update by statement.
#include "UGnUpdate.h"

#include "Buttons.h"
#include "DB.h"
#include "DBClient.h"
#include "Grids.h"
#include "StdCtrls.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <gtest/gtest.h>

namespace {

// A main dataset with a field of every kind the list has to tell apart.
struct DatasetPrueba {
    TClientDataSet cds;
    DatasetPrueba() {
        AddField(&cds, ftFixedChar, QStringLiteral("ACT_USUA"), 8);
        AddField(&cds, ftDateTime, QStringLiteral("ACT_HORA"));
        AddField(&cds, ftFixedChar, QStringLiteral("act_esta"), 1);
        AddField(&cds, ftSmallint, QStringLiteral("cod_empr"));
        etiqueta(AddField(&cds, ftSmallint, QStringLiteral("COD_GRUT")), "Grupo de Trabajo");
        etiqueta(AddField(&cds, ftFloat, QStringLiteral("POR_SALA")), "Porc. Salarial");
        etiqueta(AddField(&cds, ftString, QStringLiteral("Nom_Grut"), 40), "Nombre del Grupo");
        AddField(&cds, ftString, QStringLiteral("DtfNmbGrupo"), 40, fkCalculated);
        AddField(&cds, ftString, QStringLiteral("DtfBuscado"), 40, fkLookup);
        AddField(&cds, ftInteger, QStringLiteral("NUM_ENTE"));
        AddField(&cds, ftDateTime, QStringLiteral("FEC_INGR"));
        AddField(&cds, ftDate, QStringLiteral("FEC_SOLO"));
        AddField(&cds, ftWideString, QStringLiteral("NOM_ANCH"), 20);
        AddField(&cds, ftLargeint, QStringLiteral("NUM_GRAN"));
        AddField(&cds, ftBCD, QStringLiteral("VAL_FIJO"), 2);
        AddField(&cds, ftFMTBcd, QStringLiteral("VAL_FMTB"), 4);
        AddField(&cds, ftCurrency, QStringLiteral("VAL_MONE"));
        AddField(&cds, ftString, QStringLiteral("ADJ_GUID"), 38);
        AddField(&cds, ftInteger, QStringLiteral("CAS_CONT"));
    }
    static void etiqueta(TField* f, const char* texto) { f->SetDisplayLabel(QString::fromUtf8(texto)); }
};

// Each test starts with a new dialog and a list already filled from the prepared dataset. The list
// holds pointers, which the dialog's own release method must free before the dialog goes.
class GnUpdateTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The format settings are shared by the whole process, so they are saved here and put back
        // in TearDown. The fixed day-first format makes 01/03/2026 the first of March on any
        // machine.
        formato = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
        FormatSettings().DateSeparator = QLatin1Char('/');
        dialogo = CreateComponent<TFrmGnUpdate>(nullptr);
        dialogo->PLsGn_GenerarEstructura(&datos.cds, lista);
    }
    void TearDown() override {
        // Releasing the list is a method of the dialog, so it has to come before FreeAndNil. The
        // check covers a SetUp that stopped before the dialog existed.
        if (dialogo) dialogo->PLsGn_LiberarEstructura(lista);
        FreeAndNil(dialogo);
        FormatSettings() = formato;
        UiTest::TearDown();
    }
    // Finds the grid row by field name, compared with exact case, starting at 1 because row 0
    // holds the headings. A missing field is recorded as a failure, yet a valid row is returned so
    // that the caller can finish and close the dialog.
    int Fila(const QString& campo) const {
        for (int r = 1; r < dialogo->StrngGrdUpdate->RowCount(); ++r)
            if (dialogo->StrngGrdUpdate->Cells(1, r) == campo) return r;
        ADD_FAILURE() << "no row for " << campo.toStdString();
        return 1;
    }
    // Types the values into the VALOR column once the dialog shows, then presses "Si".
    void EscribirYConfirmar(const QList<QPair<QString, QString>>& valores) {
        // Only registers the action; the dialog shows later, inside the FboGn_ call of the test,
        // so this must be called first. The values are captured by copy because this function has
        // returned by the time the lambda runs.
        WhenModal([this, valores](TForm*) {
            for (const auto& v : valores)
                dialogo->StrngGrdUpdate->SetCells(3, Fila(v.first), v.second);
            dialogo->SpeedButton1->click();
        });
    }

    TFormatSettings formato;
    DatasetPrueba datos;
    TList<TArregloCampos> lista;
    TFrmGnUpdate* dialogo = nullptr;
};

TEST_F(GnUpdateTest, FieldListLeavesOutCompanyAuditTechnicalAndComputedFields) {
    QStringList filas;
    for (const TArregloCampos* r : lista)
        filas << r->lStNombCampo + QLatin1Char('|') + r->lStDescCampo + QLatin1Char('|') + r->lStTipoCampo +
                     QLatin1Char('|') + r->lStValoCampo;
    EXPECT_EQ(filas,
              QStringList({"COD_GRUT|Grupo de Trabajo|N|", "POR_SALA|Porc. Salarial|N|",
                           "Nom_Grut|Nombre del Grupo|S|", "NUM_ENTE|NUM_ENTE|N|", "FEC_INGR|FEC_INGR|D|",
                           "FEC_SOLO|FEC_SOLO||", "NOM_ANCH|NOM_ANCH||", "NUM_GRAN|NUM_GRAN||",
                           "VAL_FIJO|VAL_FIJO||", "VAL_FMTB|VAL_FMTB||", "VAL_MONE|VAL_MONE||"}));

    // The list is appended to, never emptied first; releasing empties it, also when it is empty already.
    dialogo->PLsGn_GenerarEstructura(&datos.cds, lista);
    EXPECT_EQ(lista.size(), 22);
    dialogo->PLsGn_LiberarEstructura(lista);
    EXPECT_TRUE(lista.isEmpty());
    dialogo->PLsGn_LiberarEstructura(lista);
    EXPECT_TRUE(lista.isEmpty());
    TClientDataSet sinCampos;
    dialogo->PLsGn_GenerarEstructura(&sinCampos, lista);
    EXPECT_TRUE(lista.isEmpty());
}

TEST_F(GnUpdateTest, GridShowsTheListAndOnlyValuesCanBeSelected) {
    WhenModal([this](TForm* m) {
        EXPECT_EQ(m, dialogo);
        TStringGrid* g = dialogo->StrngGrdUpdate;
        EXPECT_EQ(g->RowCount(), 12);
        EXPECT_EQ(g->ColCount(), 4);
        EXPECT_EQ(QStringList({g->Cells(0, 0), g->Cells(1, 0), g->Cells(2, 0), g->Cells(3, 0)}),
                  QStringList({"DESCRIPCION", "CAMPO", "TIPO", "VALOR"}));
        EXPECT_EQ(QStringList({g->Cells(0, 2), g->Cells(1, 2), g->Cells(2, 2), g->Cells(3, 2)}),
                  QStringList({"Porc. Salarial", "POR_SALA", "N", ""}));
        EXPECT_EQ(dialogo->Caption(), QStringLiteral("Mirelo %1 - Actualización en Grupo.")
                                          .arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0')));
        g->SetCol(3);
        g->SetRow(2);
        // A click on CAMPO or TIPO leaves the VALOR cell current.
        g->setCurrentCell(3, 1);
        EXPECT_EQ(g->Col(), 3);
        EXPECT_EQ(g->Row(), 2);
        g->setCurrentCell(4, 2);
        EXPECT_EQ(g->Col(), 3);
        g->setCurrentCell(4, 3);
        EXPECT_EQ(g->Col(), 3);
        EXPECT_EQ(g->Row(), 4);

        // Search by description, any letter case: the row found becomes current, on its VALOR cell.
        dialogo->EdtCampos->SetText(QStringLiteral("nombre del"));
        EXPECT_EQ(g->Row(), 3);
        EXPECT_EQ(g->Col(), 3);
        dialogo->EdtCampos->SetText(QStringLiteral("porc"));
        EXPECT_EQ(g->Row(), 2);
        dialogo->EdtCampos->SetText(QStringLiteral("no existe"));
        EXPECT_EQ(g->Row(), 2);
        dialogo->SpeedButton2->click();
    });
    QString pares = QStringLiteral("sin tocar");
    EXPECT_FALSE(dialogo->FboGn_EstructurarCambios(lista, pares));
    EXPECT_EQ(pares, QString());
}

TEST_F(GnUpdateTest, TitleRowStaysInPlaceWhileTheRowsScroll) {
    WhenModal([this](TForm*) {
        TStringGrid* g = dialogo->StrngGrdUpdate;
        g->resize(g->width(), 3 * g->RowHeights(1) + 4);
        QApplication::processEvents();
        g->SetTopRow(g->RowCount() - 1);
        QApplication::processEvents();
        ASSERT_GT(g->TopRow(), 2) << "the rows scrolled";
        // What shows above the first visible row is the title row, not a row of the list.
        QStringList arriba;
        QHeaderView* h = g->horizontalHeader();
        for (int c = 0; c < g->ColCount(); ++c)
            arriba << (h->isVisible() ? g->model()->headerData(c, Qt::Horizontal).toString()
                                      : g->Cells(c, g->rowAt(0)));
        EXPECT_EQ(arriba, QStringList({"DESCRIPCION", "CAMPO", "TIPO", "VALOR"}));
        dialogo->SpeedButton2->click();
    });
    QString pares;
    EXPECT_FALSE(dialogo->FboGn_EstructurarCambios(lista, pares));
}

TEST_F(GnUpdateTest, SiWithoutValuesKeepsTheDialogOpen) {
    // The answer is queued beforehand because the message comes up inside the click below, which
    // returns only after it has been answered.
    dialogs.AnswerButton(mrOk);
    WhenModal([this](TForm*) {
        // With no value typed the click reports this and leaves the dialog open, so the same
        // dialog can take a value and be confirmed by the second click.
        dialogo->SpeedButton1->click();
        EXPECT_TRUE(dialogo->isVisible());
        ASSERT_EQ(dialogs.Count(), 1);
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("No Existen Modificaciones Para Actualizar!!!"));
        dialogo->StrngGrdUpdate->SetCells(3, Fila("POR_SALA"), QStringLiteral("7"));
        dialogo->SpeedButton1->click();
    });
    QString pares;
    EXPECT_TRUE(dialogo->FboGn_EstructurarCambios(lista, pares));
    EXPECT_EQ(pares, QStringLiteral("POR_SALA=7"));
}

TEST_F(GnUpdateTest, ValueBeingTypedCountsWhenSiIsPressed) {
    WhenModal([this](TForm*) {
        TStringGrid* g = dialogo->StrngGrdUpdate;
        g->SetCol(3);
        g->SetRow(Fila("COD_GRUT"));
        // Opens the editor inside the cell. The text set in it below is never committed with Enter
        // or by leaving the cell, so the button itself has to bring it into the grid before the
        // values are read.
        g->SetEditorMode(true);
        ASSERT_TRUE(g->EditorMode());
        auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("4"));
        dialogo->SpeedButton1->click();
    });
    QString pares;
    EXPECT_TRUE(dialogo->FboGn_EstructurarCambios(lista, pares));
    EXPECT_EQ(pares, QStringLiteral("COD_GRUT=4"));
}

TEST_F(GnUpdateTest, PairsKeepEachValueWholeInGridOrder) {
    // Typed in a different order from the grid's, to show that the result follows the grid. The
    // value of only blanks still counts as a change, to an empty value, whereas an untouched cell
    // gives no pair.
    EscribirYConfirmar({{"Nom_Grut", " a,b=c "}, {"POR_SALA", "12,5"}, {"COD_GRUT", "   "}});
    QString pares;
    ASSERT_TRUE(dialogo->FboGn_EstructurarCambios(lista, pares));
    // The joined text does not escape the commas or equal signs inside values: 12,5 holds the very
    // character that separates the pairs.
    EXPECT_EQ(pares, QStringLiteral("COD_GRUT=,POR_SALA=12,5,Nom_Grut=a,b=c"));
    const QList<TParCampoValor> esperado{{"COD_GRUT", ""}, {"POR_SALA", "12,5"}, {"Nom_Grut", "a,b=c"}};
    // The pair list keeps name and value apart, so a caller gets "12,5" and "a,b=c" whole without
    // having to split the text.
    EXPECT_EQ(dialogo->ParesCambio(), esperado);
}

// One row of the statement table: the values typed, the main query, and either the expected
// statement, with %1 where the audit columns go, or a part of the expected error.
struct CasoSentencia {
    const char* nombre;
    QList<QPair<QString, QString>> valores;
    const char* consulta;
    const char* sentencia; // nullptr: refused with an error that contains `error`
    const char* error = nullptr;
};

// GoogleTest finds this by the type's namespace and prints the case name; otherwise a failure
// would show the raw bytes of the struct.
void PrintTo(const CasoSentencia& c, std::ostream* os) {
    *os << c.nombre;
}

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class SentenciaTest : public GnUpdateTest, public ::testing::WithParamInterface<CasoSentencia> {};

// The audit values stay as named parameters and never appear in the statement text. The leading
// comma joins them to the last typed field.
const char* kAuditoria = ", ACT_USUA = :PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA";

TEST_P(SentenciaTest, StatementFromTypedValues) {
    const CasoSentencia& c = GetParam();
    TClientDataSet consulta;
    // The query only lends its text, from which the table and the conditions are taken; it is
    // never opened here.
    consulta.SetCommandText(QString::fromUtf8(c.consulta));
    EscribirYConfirmar(c.valores);
    QString sql = QStringLiteral("sin tocar");
    if (c.sentencia) {
        ASSERT_TRUE(dialogo->FboGn_EstructurarUpdate(lista, &consulta, sql));
        EXPECT_EQ(sql, QString::fromUtf8(c.sentencia).arg(QString::fromLatin1(kAuditoria)));
    } else {
        try {
            dialogo->FboGn_EstructurarUpdate(lista, &consulta, sql);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.error))) << e.Message.toStdString();
        }
        // The output must be emptied before the error is raised, so that a caller who catches it
        // is not left with an old statement.
        EXPECT_EQ(sql, QString());
    }
}

const char* kConsulta = "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND 1=1";

INSTANTIATE_TEST_SUITE_P(
    Casos, SentenciaTest,
    ::testing::Values(
        CasoSentencia{
            "NumberAndString",
            {{"POR_SALA", " 12.5 "}, {"Nom_Grut", "CASA D'ORO"}},
            kConsulta,
            "Update NM_TESAL set  POR_SALA = 12.5,  Nom_Grut = 'CASA D''ORO'%1 WHERE COD_EMPR = 1 AND 1=1"},
        CasoSentencia{"SignedIntegerAndBlankString",
                      {{"COD_GRUT", "-3"}, {"Nom_Grut", "   "}},
                      kConsulta,
                      "Update NM_TESAL set  COD_GRUT = -3,  Nom_Grut = ''%1 WHERE COD_EMPR = 1 AND 1=1"},
        CasoSentencia{
            "DateInTheServersForm",
            {{"FEC_INGR", "01/03/2026"}},
            kConsulta,
            "Update NM_TESAL set  FEC_INGR = '2026-03-01 00:00:00.000'%1 WHERE COD_EMPR = 1 AND 1=1"},
        CasoSentencia{"AliasRemovedOutsideLiteralsOrderDropped",
                      {{"NUM_ENTE", "8"}},
                      "select *\r\n  from nm_tesal t\r\n where t.COD_EMPR = 1 AND T.ACT_USUA = 't.x'\r\n"
                      "ORDER BY T.COD_GRUT",
                      "Update NM_TESAL set  NUM_ENTE = 8%1 where COD_EMPR = 1 AND ACT_USUA = 't.x'"},
        CasoSentencia{
            "SubqueryKeepsAliases",
            {{"NUM_ENTE", "8"}},
            "SELECT * FROM NM_TESAL T WHERE T.COD_EMPR = 1 AND T.COD_GRUT IN (SELECT G.COD_GRUT FROM "
            "NM_GRUTR G WHERE G.COD_EMPR = T.COD_EMPR)",
            "Update NM_TESAL set  NUM_ENTE = 8%1 WHERE T.COD_EMPR = 1 AND T.COD_GRUT IN (SELECT "
            "G.COD_GRUT FROM NM_GRUTR G WHERE G.COD_EMPR = T.COD_EMPR)"},
        // The value is trimmed by the system's rule: a control character goes, a no-break space stays.
        CasoSentencia{"ControlCharacterGoesNoBreakSpaceStays",
                      {{"Nom_Grut", "\x01\t CASA\u00A0"}},
                      kConsulta,
                      "Update NM_TESAL set  Nom_Grut = 'CASA\u00A0'%1 WHERE COD_EMPR = 1 AND 1=1"},
        CasoSentencia{"NumberEndingInNoBreakSpaceRefused",
                      {{"POR_SALA", "12.5\u00A0"}},
                      kConsulta,
                      nullptr,
                      "POR_SALA"},
        CasoSentencia{"DecimalCommaRefused", {{"POR_SALA", "12,5"}}, kConsulta, nullptr, "POR_SALA"},
        CasoSentencia{"ExpressionRefused", {{"POR_SALA", "1 OR 1=1"}}, kConsulta, nullptr, "POR_SALA"},
        CasoSentencia{"ExponentRefused", {{"NUM_ENTE", "1e5"}}, kConsulta, nullptr, "NUM_ENTE"},
        CasoSentencia{"BlankNumberRefused", {{"NUM_ENTE", "  "}}, kConsulta, nullptr, "NUM_ENTE"},
        CasoSentencia{"BadDateRefused", {{"FEC_INGR", "31/02/2026"}}, kConsulta, nullptr, "FEC_INGR"},
        CasoSentencia{"UntypedFieldRefused", {{"NOM_ANCH", "x"}}, kConsulta, nullptr, "NOM_ANCH"},
        // Fixed-point and currency fields have no type letter: never written bare into the statement.
        CasoSentencia{"BcdFieldRefused", {{"VAL_FIJO", "12.5"}}, kConsulta, nullptr, "VAL_FIJO"},
        CasoSentencia{"FmtBcdFieldRefused", {{"VAL_FMTB", "12.5"}}, kConsulta, nullptr, "VAL_FMTB"},
        CasoSentencia{"CurrencyFieldRefused", {{"VAL_MONE", "12.5"}}, kConsulta, nullptr, "VAL_MONE"},
        CasoSentencia{"QueryWithoutConditionsRefused",
                      {{"POR_SALA", "1"}},
                      "SELECT * FROM NM_TESAL ORDER BY COD_GRUT",
                      nullptr,
                      "no tiene condiciones"}));

TEST_F(GnUpdateTest, NoGivesNoStatement) {
    TClientDataSet consulta;
    consulta.SetCommandText(QString::fromLatin1(kConsulta));
    WhenModal([this](TForm*) {
        dialogo->StrngGrdUpdate->SetCells(3, Fila("POR_SALA"), QStringLiteral("3"));
        dialogo->SpeedButton2->click();
    });
    // A value was typed before the refusal, so both the emptied text and the empty pair list show
    // that No discards what is in the grid.
    QString sql = QStringLiteral("sin tocar");
    EXPECT_FALSE(dialogo->FboGn_EstructurarUpdate(lista, &consulta, sql));
    EXPECT_EQ(sql, QString());
    EXPECT_TRUE(dialogo->ParesCambio().isEmpty());
}

} // namespace
