// A list of N rows (--rows, 10,000 unless told) and 8 columns, as the module prints NM_TESAL: prepared over a
// client dataset, then exported to PDF. Beside it, as a baseline, the same texts drawn straight to a PDF file
// with QPainter, which is the floor the export cannot go below (only the drawing is timed: the pages are read
// back from the prepared report outside the clock). The peak is the process's largest resident size, the
// dataset's rows included; the prepared pages beyond the engine's memory limit wait in a temporary file. The
// same pages then go to a Word document.
#include "DBClient.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDOCXExport.h"
#include "frxExportPDF.h"
#include "frxPrepared.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The rows go straight into the dataset's store, so that only the dataset itself holds them.
void fillRows(TClientDataSet& cds, int rows) {
    AddField(&cds, ftSmallint, QStringLiteral("COD_GRUT"));
    AddField(&cds, ftString, QStringLiteral("NOM_GRUT"), 40);
    for (const char* n : {"POR_SALA", "POR_NSAL", "VAL_SEHO", "PRO_DOME", "POR_INEM", "NUM_HOME"})
        AddField(&cds, ftFloat, QLatin1String(n));
    cds.CreateDataSet();
    cds.LogChanges = false;
    for (int i = 0; i < rows; ++i)
        cds.AppendRecord({Variant(static_cast<short>(i % 30000)),
                          Variant(QStringLiteral("Grupo de trabajo %1").arg(i)), Variant(40 + (i % 17) * 0.5),
                          Variant(60 - (i % 13) * 0.25), Variant(12345.67 + i), Variant(800.5 + (i % 100)),
                          Variant((i % 7) * 1.5), Variant(240.0)});
    cds.First();
}

TfrxMemoView* memo(TfrxComponent* band, const QString& name, const QString& text, double left, double width,
                   double height) {
    auto* m = new TfrxMemoView(band);
    m->SetName(name);
    m->Text = text;
    m->SetBounds(left, 0, width, height);
    m->Font.Size = 8;
    return m;
}

void buildReport(TfrxReport& r, TfrxDBDataset& data) {
    r.DataSets().Add(&data);
    auto* page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    page->SetPaperSize(1);
    const double width = (page->PaperWidth - page->LeftMargin - page->RightMargin) * fr01cm;
    auto band = [&](TfrxBand* b, const QString& name, double top, double height) {
        b->SetName(name);
        b->SetBounds(0, top, width, height);
        return b;
    };
    auto* ph = band(new TfrxPageHeader(page), QStringLiteral("PageHeader1"), 0, 40);
    memo(ph, QStringLiteral("Titulo"), QStringLiteral("Reporte Maestro parámetros disponibles"), 0, 400, 18)
        ->Font.Style = TfrxFont::fsBold;
    memo(ph, QStringLiteral("Pagina"), QStringLiteral("Página: [PAGE#]"), width - 140, 140, 18);
    memo(ph, QStringLiteral("Fecha"), QStringLiteral("Fecha: [DATE] Hora: [TIME]"), width - 140, 140, 18)
        ->Top = 20;
    auto* header = static_cast<TfrxHeader*>(band(new TfrxHeader(page), QStringLiteral("Header1"), 50, 15.12));
    header->ReprintOnNewPage = true;
    auto* master = static_cast<TfrxMasterData*>(
        band(new TfrxMasterData(page), QStringLiteral("MasterData1"), 80, 15.12));
    master->SetDataSet(&data);
    const QStringList fields = data.GetFieldList();
    const double col = width / fields.size();
    for (int i = 0; i < fields.size(); ++i) {
        auto* h = memo(header, QStringLiteral("H%1").arg(i), fields[i], i * col, col, 15.12);
        h->Font.Style = TfrxFont::fsBold;
        h->HAlign = haCenter;
        h->Color = QColor(0xC0, 0xC0, 0xC0);
        auto* d = memo(master, QStringLiteral("D%1").arg(i), QString(), i * col, col, 15.12);
        d->SetDataSet(&data);
        d->DataField = fields[i];
        if (i >= 2) {
            d->HAlign = haRight;
            d->DisplayFormat.Kind = fkNumeric;
            d->DisplayFormat.FormatStr = QStringLiteral("#,##0.00");
        }
    }
    auto* summary = band(new TfrxReportSummary(page), QStringLiteral("ReportSummary1"), 110, 15.12);
    memo(summary, QStringLiteral("Cuenta"),
         QStringLiteral("Número de Registros de Detalle: [COUNT(MasterData1,0)]"), width - 400, 400, 15.12)
        ->HAlign = haRight;
    auto* pf = band(new TfrxPageFooter(page), QStringLiteral("PageFooter1"), 140, 15.12);
    memo(pf, QStringLiteral("Programa"), QStringLiteral("Mirelo: MNmTesal"), 0, 200, 15.12);
    memo(pf, QStringLiteral("Total"),
         QStringLiteral("Total página: [SUM(QryNmTesal.\"VAL_SEHO\", MasterData1)]"), width - 300, 300,
         15.12);
}

// The same memos drawn without the engine: positioned text straight onto PDF pages.
double rawPdf(const TfrxPreparedPages& pages, const QString& file) {
    QElapsedTimer t;
    t.start();
    qint64 reading = 0;
    QPdfWriter w(file);
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::Letter));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8 * 96.0 / 600);
    p.setFont(f);
    p.scale(600 / 96.0, 600 / 96.0);
    for (int i = 0; i < pages.Count(); ++i) {
        if (i) w.newPage();
        QElapsedTimer r;
        r.start();
        const TfrxPreparedPage& page = pages.Page(i);
        reading += r.nsecsElapsed();
        for (const TfrxPreparedObject& o : page.Objects)
            p.drawText(o.Rect.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       o.Text);
    }
    p.end();
    return (t.nsecsElapsed() - reading) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    int rows = 10000;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); i += 2)
        if (a[i] == QLatin1String("--rows")) rows = std::max(1, a[i + 1].toInt());

    TClientDataSet cds;
    fillRows(cds, rows);
    const double filledMb = peakMb();
    TfrxDBDataset data;
    data.UserName = QStringLiteral("QryNmTesal");
    data.SetDataSet(&cds);
    TfrxReport report;
    buildReport(report, data);

    QElapsedTimer t;
    t.start();
    if (!report.PrepareReport()) {
        std::fprintf(stderr, "prepare failed: %s\n", qPrintable(report.Errors.join("; ")));
        return 1;
    }
    const double prepareS = t.elapsed() / 1000.0;
    const int pages = report.PreparedPages()->Count();

    TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = dir.filePath(QStringLiteral("lista.pdf"));
    t.restart();
    report.Export(&pdf);
    const double pdfS = t.elapsed() / 1000.0;
    const qint64 pdfBytes = QFileInfo(pdf.FileName).size();

    const double rawS = rawPdf(*report.PreparedPages(), dir.filePath(QStringLiteral("raw.pdf")));
    const double total = prepareS + pdfS;
    const double pdfPeakMb = peakMb();

    // The Word export reads the same pages back one at a time too.
    TfrxDOCXExport docx;
    docx.ShowDialog = false;
    docx.FileName = dir.filePath(QStringLiteral("lista.docx"));
    t.restart();
    report.Export(&docx);
    const double docxS = t.elapsed() / 1000.0;
    const qint64 docxBytes = QFileInfo(docx.FileName).size();

    std::printf(
        "report: %d rows, %d pages (%d in the temporary file); prepare %.3f s, PDF %.3f s (%.1f MB)\n", rows,
        pages, report.PreparedPages()->SpooledCount(), prepareS, pdfS, pdfBytes / 1048576.0);
    std::printf(
        "peak resident %.1f MB after the PDF, %.1f MB after the Word document (%.3f s, %.1f MB); %.1f MB "
        "before preparing (Qt and the dataset's rows)\n",
        pdfPeakMb, peakMb(), docxS, docxBytes / 1048576.0, filledMb);
    std::printf(
        "baseline: the same texts drawn straight to PDF with QPainter: %.3f s (export is %.2fx of it)\n",
        rawS, rawS > 0 ? pdfS / rawS : 0.0);
    std::printf("RESULT report rows=%d pages=%d prepare_s=%.3f pdf_s=%.3f pdf_ratio=%.2f pages_per_s=%.1f "
                "docx_s=%.3f peak_mb=%.1f\n",
                rows, pages, prepareS, pdfS, rawS > 0 ? pdfS / rawS : 0.0, total > 0 ? pages / total : 0.0,
                docxS, peakMb());
    return 0;
}
