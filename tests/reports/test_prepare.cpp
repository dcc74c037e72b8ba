// A list report over three rows prepared to pages: texts at their places, page numbers, the record count in
// the summary, and what happens when the rows overflow the page.
#include "ReportFixtures.h"
#include "frxPrepared.h"

namespace {

const TfrxPreparedObject& only(const TfrxPreparedPage& page, const QString& name) {
    auto found = page.ObjectsNamed(name);
    EXPECT_EQ(found.size(), 1u) << name.toStdString();
    static TfrxPreparedObject none;
    return found.empty() ? none : *found.front();
}

std::vector<QString> textsOf(const TfrxPreparedPage& page, const QString& name) {
    std::vector<QString> out;
    for (const auto* o : page.ObjectsNamed(name))
        out.push_back(o->Text);
    return out;
}

} // namespace

// Rows from memory, or from a client dataset as the module's list has them.
class ReportPrepareSource : public testing::TestWithParam<bool> {};

TEST_P(ReportPrepareSource, ThreeRowsOnOnePageAtTheirPlaces) {
    const bool overClientDataSet = GetParam();
    ListReport r(overClientDataSet);
    ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join("; ").toStdString();
    const TfrxPreparedPages& pages = *r.report.PreparedPages();
    ASSERT_EQ(pages.Count(), 1);
    const TfrxPreparedPage& p = pages.Page(0);
    EXPECT_DOUBLE_EQ(p.PaperWidth, 215.9);
    EXPECT_DOUBLE_EQ(p.PaperHeight, 279.4);

    const double x = r.left(), y = r.top();
    const auto& pageNo = only(p, "MemoPagina");
    EXPECT_EQ(pageNo.Text, "Página: 1 de 1");
    EXPECT_NEAR(pageNo.Rect.left(), x + 600, 1e-6);
    EXPECT_NEAR(pageNo.Rect.top(), y, 1e-6);

    const double columnTop = y + ListReport::kHeaderH;
    const auto& hdr = only(p, "HdrCodigo");
    EXPECT_EQ(hdr.Text, "Código");
    EXPECT_NEAR(hdr.Rect.top(), columnTop, 1e-6);
    EXPECT_NEAR(only(p, "HdrNombre").Rect.left(), x + 80, 1e-6);

    const auto codes = p.ObjectsNamed("MemoCodigo");
    const auto names = p.ObjectsNamed("MemoNombre");
    ASSERT_EQ(codes.size(), 3u);
    ASSERT_EQ(names.size(), 3u);
    const QString expectedNames[] = {"Administrativo", "Operativo", "Dirección"};
    for (int i = 0; i < 3; ++i) {
        const double rowTop = columnTop + ListReport::kColumnH + i * ListReport::kRowH;
        EXPECT_EQ(codes[i]->Text, QString::number(i + 1));
        EXPECT_EQ(names[i]->Text, expectedNames[i]);
        EXPECT_NEAR(codes[i]->Rect.top(), rowTop, 1e-6);
        EXPECT_NEAR(names[i]->Rect.top(), rowTop, 1e-6);
        EXPECT_NEAR(names[i]->Rect.left(), x + 80, 1e-6);
        EXPECT_EQ(names[i]->BandName, "MasterData1");
    }

    const auto& count = only(p, "MemoCuenta");
    EXPECT_EQ(count.Text, "Número de Registros de Detalle: 3");
    EXPECT_EQ(count.HAlign, haRight);
    EXPECT_NEAR(count.Rect.top(), columnTop + ListReport::kColumnH + 3 * ListReport::kRowH, 1e-6);

    const auto& footer = only(p, "MemoPrograma");
    EXPECT_EQ(footer.Text, "Mirelo: MNmTesal");
    EXPECT_NEAR(footer.Rect.top(), r.footerTop(), 1e-6);
    EXPECT_EQ(only(p, "MemoTotal").Text, "Total página: 82,75");

    // The rows were read to the end, and a client dataset is left open for the screen that shows it.
    EXPECT_EQ(r.source->RecNo(), 3);
    if (overClientDataSet) {
        EXPECT_TRUE(r.cds.Active());
        EXPECT_TRUE(r.cds.Eof());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportPrepareSource, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "ClientDataSet" : "Memory";
                         });

TEST(ReportPrepare, TheClientDataSetIsClosedAfterwardsOnlyWhenAsked) {
    for (bool closeAfter : {false, true}) {
        ListReport r(true);
        r.dbData.CloseDataSource = closeAfter;
        ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join("; ").toStdString();
        EXPECT_EQ(r.report.PreparedPages()->Page(0).ObjectsNamed("MemoNombre").size(), 3u);
        EXPECT_EQ(r.cds.Active(), !closeAfter);
    }
    // A closed one is opened for the report.
    ListReport r(true);
    r.cds.Close();
    ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join("; ").toStdString();
    EXPECT_TRUE(r.cds.Active());
}

// The page is cut so that two rows fit; the third goes to a second page, with or without the column header.
class ReportOverflow : public testing::TestWithParam<bool> {};

TEST_P(ReportOverflow, SecondPageRepeatsTheColumnHeaderWhenAsked) {
    const bool reprint = GetParam();
    ListReport r;
    r.header->ReprintOnNewPage = reprint;
    r.page->PaperSize = 256;
    const double usable =
        ListReport::kHeaderH + ListReport::kColumnH + 2 * ListReport::kRowH + 5 + ListReport::kFooterH;
    r.page->PaperHeight = r.page->TopMargin + r.page->BottomMargin + usable / fr01cm;
    ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join("; ").toStdString();
    const TfrxPreparedPages& pages = *r.report.PreparedPages();
    ASSERT_EQ(pages.Count(), 2);
    const TfrxPreparedPage& p1 = pages.Page(0);
    const TfrxPreparedPage& p2 = pages.Page(1);

    EXPECT_EQ(textsOf(p1, "MemoPagina"), std::vector<QString>{"Página: 1 de 2"});
    EXPECT_EQ(textsOf(p2, "MemoPagina"), std::vector<QString>{"Página: 2 de 2"});
    EXPECT_EQ(textsOf(p1, "MemoNombre"), (std::vector<QString>{"Administrativo", "Operativo"}));
    EXPECT_EQ(textsOf(p2, "MemoNombre"), std::vector<QString>{"Dirección"});
    EXPECT_TRUE(textsOf(p1, "MemoCuenta").empty());
    EXPECT_EQ(textsOf(p2, "MemoCuenta"), std::vector<QString>{"Número de Registros de Detalle: 3"});

    // The page footer closes both pages, each with the total of its own rows.
    EXPECT_EQ(textsOf(p1, "MemoPrograma"), std::vector<QString>{"Mirelo: MNmTesal"});
    EXPECT_EQ(textsOf(p2, "MemoPrograma"), std::vector<QString>{"Mirelo: MNmTesal"});
    EXPECT_EQ(textsOf(p1, "MemoTotal"), std::vector<QString>{"Total página: 70,5"});
    EXPECT_EQ(textsOf(p2, "MemoTotal"), std::vector<QString>{"Total página: 12,25"});

    const double columnTop = r.top() + ListReport::kHeaderH;
    const auto row3 = p2.ObjectsNamed("MemoNombre");
    ASSERT_EQ(row3.size(), 1u);
    if (reprint) {
        ASSERT_EQ(p2.ObjectsNamed("HdrCodigo").size(), 1u);
        EXPECT_NEAR(p2.ObjectsNamed("HdrCodigo").front()->Rect.top(), columnTop, 1e-6);
        EXPECT_NEAR(row3.front()->Rect.top(), columnTop + ListReport::kColumnH, 1e-6);
    } else {
        EXPECT_TRUE(p2.ObjectsNamed("HdrCodigo").empty());
        EXPECT_NEAR(row3.front()->Rect.top(), columnTop, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Header, ReportOverflow, testing::Bool(), [](const testing::TestParamInfo<bool>& i) {
    return i.param ? "Reprinted" : "NotReprinted";
});

TEST(ReportPrepare, PreparingAgainClearsOrAppendsTheLastPages) {
    ListReport r;
    ASSERT_TRUE(r.report.PrepareReport());
    ASSERT_TRUE(r.report.PrepareReport(true));
    EXPECT_EQ(r.report.PreparedPages()->Count(), 1);
    ASSERT_TRUE(r.report.PrepareReport(false));
    ASSERT_EQ(r.report.PreparedPages()->Count(), 2);
    // Appended pages go on counting.
    EXPECT_EQ(textsOf(r.report.PreparedPages()->Page(1), "MemoPagina"),
              std::vector<QString>{"Página: 2 de 2"});
}

TEST(ReportPrepare, ABandOnAMissingDatasetFailsAndKeepsThePagesBefore) {
    ListReport r;
    ASSERT_TRUE(r.report.PrepareReport());
    r.master->SetDataSet(nullptr);
    r.master->DataSetName = QStringLiteral("QryOtra");
    EXPECT_FALSE(r.report.PrepareReport());
    ASSERT_EQ(r.report.Errors.size(), 1);
    EXPECT_TRUE(r.report.Errors[0].contains("QryOtra")) << r.report.Errors[0].toStdString();
    EXPECT_EQ(r.report.PreparedPages()->Count(), 1);
    EXPECT_THROW(r.report.ShowReport(), EfrxError);
}

namespace {

// An aggregate is reset once the band that prints it is printed, unless its flags ask for a running total:
// in the data band itself, SUM(..., 2) runs over the rows, plain SUM is the row's own value; the summary has
// the whole sum, and preparing again starts from zero.
TEST(ReportPrepare, RunningTotalFlagKeepsTheSumAcrossTheRows) {
    ListReport r;
    AddMemo(r.master, QStringLiteral("MemoAcumulado"),
            QStringLiteral("[SUM(QryDatos.\"POR_SALA\", MasterData1, 2)]"), 400, 0, 150, ListReport::kRowH);
    AddMemo(r.master, QStringLiteral("MemoFila"), QStringLiteral("[SUM(QryDatos.\"POR_SALA\", MasterData1)]"),
            560, 0, 150, ListReport::kRowH);
    auto* summary = dynamic_cast<TfrxComponent*>(r.report.FindObject(QStringLiteral("ReportSummary1")));
    ASSERT_NE(summary, nullptr);
    AddMemo(summary, QStringLiteral("MemoSuma"), QStringLiteral("[SUM(QryDatos.\"POR_SALA\", MasterData1)]"),
            0, 0, 200, ListReport::kSummaryH);
    for (int vez = 0; vez < 2; ++vez) {
        ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join("; ").toStdString();
        const TfrxPreparedPage& p = r.report.PreparedPages()->Page(0);
        QStringList acumulados, filas;
        for (const auto* o : p.ObjectsNamed("MemoAcumulado"))
            acumulados << o->Text;
        for (const auto* o : p.ObjectsNamed("MemoFila"))
            filas << o->Text;
        EXPECT_EQ(acumulados, QStringList({"40,5", "70,5", "82,75"})) << "pass " << vez;
        EXPECT_EQ(filas, QStringList({"40,5", "30", "12,25"})) << "pass " << vez;
        EXPECT_EQ(only(p, "MemoSuma").Text, QStringLiteral("82,75")) << "pass " << vez;
    }
}

} // namespace
