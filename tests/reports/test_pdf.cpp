// The list exported to PDF and read back with poppler's text extractor.
#include "ReportFixtures.h"
#include "TestSupport.h"
#include "frxExportPDF.h"
#include "frxPrepared.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportPdf, ExportedTextHoldsTheReportLines) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) SKIP_WITHOUT_TOOL("pdftotext (Debian package poppler-utils) is not installed");
    ListReport r;
    ASSERT_TRUE(r.report.PrepareReport());
    QTemporaryDir dir;
    TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = dir.filePath(QStringLiteral("lista.pdf"));
    pdf.Title = QStringLiteral("Parámetros disponibles");
    ASSERT_TRUE(r.report.Export(&pdf));

    const QString text = run(pdftotext, {QStringLiteral("-layout"), pdf.FileName, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    QStringList lines;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l.simplified();
    const QStringList expected = {
        "Reporte Maestro parámetros disponibles Página: 1 de 1",
        "Código Nombre Grupo de Trabajo",
        "1 Administrativo",
        "2 Operativo",
        "3 Dirección",
        "Número de Registros de Detalle: 3",
        "Mirelo: MNmTesal Total página: 82,75",
    };
    EXPECT_EQ(lines, expected) << text.toStdString();

    // One page of Letter size, and every font travels inside the file.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf.FileName});
    if (!info.isEmpty()) {
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612(\\.\\d+)? x 792"))))
            << info.toStdString();
    }
    const QString fonts = run(QStringLiteral("pdffonts"), {pdf.FileName});
    if (!fonts.isEmpty()) {
        const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
        for (const QString& row : rows) {
            const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 5) << row.toStdString();
            EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << row.toStdString();
        }
    }
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsAnError) {
    ListReport r;
    ASSERT_TRUE(r.report.PrepareReport());
    TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = QStringLiteral("/nonexistent-folder/lista.pdf");
    try {
        r.report.Export(&pdf);
        ADD_FAILURE() << "export reported success";
    } catch (const EfrxError& e) {
        EXPECT_TRUE(e.Message.contains("/nonexistent-folder/lista.pdf")) << e.what();
    }
}

} // namespace
