// Prepared pages kept in a temporary file: a report whose every finished page goes to the file gives exactly
// the pages the report held whole gave (paper, every object with every property, texts, pictures), also when
// preparations are appended, and renders and exports the same; a temporary file that cannot be written is a
// clear failure of the preparation, which can be run again.
#include "ExternalReaders.h"
#include "ReportFixtures.h"
#include "frxDOCXExport.h"
#include "frxPrepared.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace {

// A list of 150 rows over two design pages: the list (page numbers of a total, so prepared twice) and a
// landscape page with a picture, a line, frames, fills and a text with tabs and line breaks.
struct SpoolReport : ListReport {
    explicit SpoolReport(qint64 memoryLimit) {
        data.Rows.clear();
        for (int i = 0; i < 150; ++i)
            data.Rows.push_back(
                {Variant(i), Variant(QStringLiteral("Grupo «%1»\tñ").arg(i)), Variant(i * 0.75)});
        data.RangeEndCount = static_cast<int>(data.Rows.size());
        auto* second = new TfrxReportPage(&report);
        second->SetName(QStringLiteral("Page2"));
        second->SetPaperSize(9);
        second->SetOrientation(poLandscape);
        auto* title = AddBand<TfrxReportTitle>(second, QStringLiteral("Titulo2"), 0, 160);
        auto* raro =
            AddMemo(title, QStringLiteral("MemoRaro"), QStringLiteral("Uno\tDos\nTres"), 0, 0, 300, 40);
        raro->Frame.Typ = TfrxFrame::ftAll;
        raro->Frame.Width = 2.5;
        raro->Frame.Color = QColor(10, 20, 30);
        raro->Color = QColor(200, 210, 220);
        raro->HAlign = haCenter;
        raro->VAlign = vaBottom;
        raro->WordWrap = false;
        auto* pic = new TfrxPictureView(title);
        pic->SetName(QStringLiteral("Logo"));
        pic->SetBounds(320, 0, 64, 64);
        pic->Center = true;
        pic->KeepAspectRatio = false;
        QImage img(16, 8, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QBuffer buf(&pic->Picture);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        auto* line = new TfrxLineView(title);
        line->SetName(QStringLiteral("Raya"));
        line->SetBounds(0, 100, 500, 0);
        report.EngineOptions.MaxMemoryBytes = memoryLimit;
    }
};

void ExpectSamePage(const TfrxPreparedPage& a, const TfrxPreparedPage& b, int page) {
    EXPECT_EQ(a.PaperWidth, b.PaperWidth) << page;
    EXPECT_EQ(a.PaperHeight, b.PaperHeight) << page;
    EXPECT_EQ(a.Orientation, b.Orientation) << page;
    EXPECT_EQ(a.LeftMargin, b.LeftMargin) << page;
    EXPECT_EQ(a.TopMargin, b.TopMargin) << page;
    EXPECT_EQ(a.RightMargin, b.RightMargin) << page;
    EXPECT_EQ(a.BottomMargin, b.BottomMargin) << page;
    ASSERT_EQ(a.Objects.size(), b.Objects.size()) << page;
    for (size_t i = 0; i < a.Objects.size(); ++i) {
        const TfrxPreparedObject &x = a.Objects[i], &y = b.Objects[i];
        const std::string at = "page " + std::to_string(page) + " object " + x.Name.toStdString();
        EXPECT_EQ(x.Kind, y.Kind) << at;
        EXPECT_EQ(x.Rect, y.Rect) << at;
        EXPECT_EQ(x.Name, y.Name) << at;
        EXPECT_EQ(x.BandName, y.BandName) << at;
        EXPECT_EQ(x.Text, y.Text) << at;
        EXPECT_EQ(x.Font, y.Font) << at;
        EXPECT_EQ(x.HAlign, y.HAlign) << at;
        EXPECT_EQ(x.VAlign, y.VAlign) << at;
        EXPECT_EQ(x.WordWrap, y.WordWrap) << at;
        EXPECT_EQ(x.Diagonal, y.Diagonal) << at;
        EXPECT_EQ(x.Center, y.Center) << at;
        EXPECT_EQ(x.Stretched, y.Stretched) << at;
        EXPECT_EQ(x.KeepAspectRatio, y.KeepAspectRatio) << at;
        EXPECT_EQ(x.FrameTyp, y.FrameTyp) << at;
        EXPECT_EQ(x.FrameWidth, y.FrameWidth) << at;
        EXPECT_EQ(x.FrameColor, y.FrameColor) << at;
        EXPECT_EQ(x.FillColor, y.FillColor) << at;
        EXPECT_EQ(x.GapX, y.GapX) << at;
        EXPECT_EQ(x.GapY, y.GapY) << at;
        EXPECT_EQ(x.Picture, y.Picture) << at;
    }
}

void ExpectSamePages(const TfrxPreparedPages& whole, const TfrxPreparedPages& spooled) {
    ASSERT_EQ(whole.Count(), spooled.Count());
    // Every page, read in an order that keeps sending the recent pages out, then back again.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < whole.Count(); ++i) {
            const int p = pass == 0 ? i : whole.Count() - 1 - i;
            ExpectSamePage(whole.Page(p), spooled.Page(p), p);
        }
}

TEST(ReportSpool, EveryPageFromTheTemporaryFileIsThePageHeldWhole) {
    SpoolReport whole(qint64(1) << 40), spooled(0);
    ASSERT_TRUE(whole.report.PrepareReport()) << whole.report.Errors.join("; ").toStdString();
    ASSERT_TRUE(spooled.report.PrepareReport()) << spooled.report.Errors.join("; ").toStdString();
    const TfrxPreparedPages& a = *whole.report.PreparedPages();
    const TfrxPreparedPages& b = *spooled.report.PreparedPages();
    ASSERT_GE(a.Count(), 4);
    EXPECT_EQ(a.SpooledCount(), 0);
    EXPECT_EQ(b.SpooledCount(), b.Count() - 1) << "all but the page being filled last";
    ExpectSamePages(a, b);
    // The texts the list needs both passes for, and the picture, came back.
    EXPECT_EQ(b.Page(1).FindText(QStringLiteral("Página: 2 de %1").arg(b.Count())).size(), 1u);
    EXPECT_EQ(b.Page(0).FindText(QStringLiteral("Grupo «3»\tñ")).size(), 1u);
    ASSERT_EQ(b.Page(b.Count() - 1).ObjectsNamed(QStringLiteral("Logo")).size(), 1u);
    for (int p : {0, 1, b.Count() - 1})
        EXPECT_EQ(a.RenderToImage(p, 48), b.RenderToImage(p, 48)) << "page " << p;
}

TEST(ReportSpool, AppendedPreparationsAndALimitBetweenKeepTheSamePages) {
    // Whole, spooled page by page, and spooled once a few pages are in memory; each prepared twice in a row.
    SpoolReport whole(qint64(1) << 40), spooled(0), between(20000);
    for (SpoolReport* r : {&whole, &spooled, &between}) {
        ASSERT_TRUE(r->report.PrepareReport()) << r->report.Errors.join("; ").toStdString();
        ASSERT_TRUE(r->report.PrepareReport(false)) << r->report.Errors.join("; ").toStdString();
    }
    EXPECT_GT(between.report.PreparedPages()->SpooledCount(), 0);
    EXPECT_LT(between.report.PreparedPages()->SpooledCount(), between.report.PreparedPages()->Count() - 1);
    ExpectSamePages(*whole.report.PreparedPages(), *spooled.report.PreparedPages());
    ExpectSamePages(*whole.report.PreparedPages(), *between.report.PreparedPages());
}

TEST(ReportSpool, TheWordDocumentOfASpooledReportIsTheSame) {
    SpoolReport whole(qint64(1) << 40), spooled(0);
    QTemporaryDir dir;
    QStringList files;
    for (SpoolReport* r : {&whole, &spooled}) {
        ASSERT_TRUE(r->report.PrepareReport()) << r->report.Errors.join("; ").toStdString();
        TfrxDOCXExport docx;
        docx.ShowDialog = false;
        docx.FileName = dir.filePath(QStringLiteral("lista%1.docx").arg(files.size()));
        ASSERT_TRUE(r->report.Export(&docx));
        files << docx.FileName;
    }
    const QJsonObject partes =
        RunPythonJson(QStringLiteral("import json, sys, zipfile\n"
                                     "def parts(p):\n"
                                     "    z = zipfile.ZipFile(p)\n"
                                     "    return {n: z.read(n).hex() for n in z.namelist()"
                                     " if n != 'docProps/core.xml'}\n"
                                     "print(json.dumps({'a': parts(sys.argv[1]),"
                                     " 'b': parts(sys.argv[2])}))\n"),
                      files)
            .object();
    EXPECT_FALSE(partes.value("a").toObject().isEmpty());
    EXPECT_EQ(partes.value("a"), partes.value("b")) << "every part but the creation time";
}

TEST(ReportSpool, ATemporaryFileThatCannotBeWrittenFailsThePreparationClearly) {
    // Files of this process may grow to one byte only: the first page written to the temporary file fails.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto sigxfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    SpoolReport spooled(0);
    const bool ok = spooled.report.PrepareReport();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_FALSE(ok);
    ASSERT_EQ(spooled.report.Errors.size(), 1);
    EXPECT_TRUE(spooled.report.Errors[0].startsWith(
        QStringLiteral("No se pudieron guardar las páginas preparadas en el archivo temporal: ")))
        << spooled.report.Errors[0].toStdString();
    // With room again the same report prepares.
    EXPECT_TRUE(spooled.report.PrepareReport()) << spooled.report.Errors.join("; ").toStdString();
}

} // namespace
