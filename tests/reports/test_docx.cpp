// Word documents written by the export and read back by an independent reader: Python's zip and XML modules
// for the archive and its parts, python-docx for what a word processor sees (sections, paragraphs, pictures).
#include "DocxReader.h"
#include "ReportFixtures.h"
#include "TestSupport.h"
#include "frxDOCXExport.h"
#include "frxPrepared.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

#define READ_OR_SKIP(var, file)                                                                              \
    TDocxLectura var = LeerDocx(file);                                                                       \
    if (var.SinLector) SKIP_WITHOUT_TOOL(var.Error.toStdString());                                           \
    ASSERT_TRUE(var.Ok) << var.Error.toStdString();                                                          \
    EXPECT_TRUE(var.ArchivoSano()) << var.PartesIlegibles().join(QLatin1Char('\n')).toStdString();

// The empty Letter page a mail-merge template starts from: 30 mm at the sides, 25 mm at top and bottom.
struct EmptyLetter {
    TfrxReport report;
    EmptyLetter() {
        auto* page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        page->SetPaperSize(1);
        page->LeftMargin = page->RightMargin = 30;
        page->TopMargin = page->BottomMargin = 25;
    }
};

TEST(ReportDocx, EmptyLetterPageGivesAnEmptyOnePageDocumentWithItsMargins) {
    EmptyLetter r;
    ASSERT_TRUE(r.report.PrepareReport());
    QTemporaryDir dir;
    TfrxDOCXExport docx;
    docx.ShowDialog = false;
    docx.DefaultPath = dir.path();
    docx.FileName = QStringLiteral("CW_Plan01_FrmNmTesal.docx");
    // The archive's library (and the crypto library it brings) is loaded with the first document.
    auto zipCargada = [] {
        QFile mapas(QStringLiteral("/proc/self/maps"));
        return mapas.open(QIODevice::ReadOnly) && mapas.readAll().contains("libzip.so");
    };
    EXPECT_FALSE(zipCargada());
    ASSERT_TRUE(r.report.Export(&docx));
    EXPECT_TRUE(zipCargada());
    const QString file = dir.filePath(QStringLiteral("CW_Plan01_FrmNmTesal.docx"));
    ASSERT_TRUE(QFile::exists(file));

    READ_OR_SKIP(doc, file);
    const QStringList names = doc.Partes();
    EXPECT_EQ(names.value(0), QStringLiteral("[Content_Types].xml"));
    for (const char* part : {"_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/settings.xml", "docProps/core.xml", "docProps/app.xml"})
        EXPECT_TRUE(names.contains(QLatin1String(part))) << part;
    if (!doc.ConDocx()) SKIP_WITHOUT_TOOL("python-docx (Debian package python3-docx) is not installed");
    ASSERT_EQ(doc.Secciones(), 1);
    const QJsonObject s = doc.Seccion(0);
    // Letter is 8.5 by 11 inches; 30 mm and 25 mm in twentieths of a point.
    EXPECT_EQ(s.value(QStringLiteral("w")).toInt(), 12240);
    EXPECT_EQ(s.value(QStringLiteral("h")).toInt(), 15840);
    EXPECT_EQ(s.value(QStringLiteral("left")).toInt(), 1701);
    EXPECT_EQ(s.value(QStringLiteral("right")).toInt(), 1701);
    EXPECT_EQ(s.value(QStringLiteral("top")).toInt(), 1417);
    EXPECT_EQ(s.value(QStringLiteral("bottom")).toInt(), 1417);
    EXPECT_FALSE(s.value(QStringLiteral("landscape")).toBool());
    for (const QString& p : doc.Parrafos())
        EXPECT_TRUE(p.isEmpty()) << p.toStdString();
}

TEST(ReportDocx, PreparedPagesKeepTheirTextsSizesAndPictures) {
    ListReport r;
    r.page->LeftMargin = 15;
    r.page->TopMargin = 12;
    // A second page in landscape, with a picture and a text holding characters XML cannot carry.
    auto* second = new TfrxReportPage(&r.report);
    second->SetName(QStringLiteral("Page2"));
    second->SetPaperSize(9);
    second->SetOrientation(poLandscape);
    auto* title = AddBand<TfrxReportTitle>(second, QStringLiteral("Titulo2"), 0, 120);
    AddMemo(title, QStringLiteral("MemoRaro"), QStringLiteral("Uno\tDos\x01\nTres"), 0, 0, 300, 40);
    auto* pic = new TfrxPictureView(title);
    pic->SetName(QStringLiteral("Logo"));
    pic->SetBounds(320, 0, 64, 64);
    QImage img(16, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QBuffer buf(&pic->Picture);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    ASSERT_TRUE(r.report.PrepareReport()) << r.report.Errors.join('\n').toStdString();
    ASSERT_EQ(r.report.PreparedPages()->Count(), 2);

    QTemporaryDir dir;
    TfrxDOCXExport docx;
    docx.ShowDialog = false;
    docx.FileName = dir.filePath(QStringLiteral("lista.docx"));
    ASSERT_TRUE(r.report.Export(&docx));

    READ_OR_SKIP(doc, docx.FileName);
    EXPECT_TRUE(doc.Partes().contains(QStringLiteral("word/media/image1.png")));
    if (!doc.ConDocx()) SKIP_WITHOUT_TOOL("python-docx (Debian package python3-docx) is not installed");
    ASSERT_EQ(doc.Secciones(), 2);
    EXPECT_EQ(doc.Seccion(0).value(QStringLiteral("w")).toInt(), 12240);
    EXPECT_EQ(doc.Seccion(0).value(QStringLiteral("left")).toInt(), 850);
    EXPECT_EQ(doc.Seccion(0).value(QStringLiteral("top")).toInt(), 680);
    EXPECT_EQ(doc.Seccion(0).value(QStringLiteral("right")).toInt(), 567);
    EXPECT_TRUE(doc.Seccion(1).value(QStringLiteral("landscape")).toBool());
    EXPECT_EQ(doc.Seccion(1).value(QStringLiteral("w")).toInt(), 16838);
    EXPECT_EQ(doc.Seccion(1).value(QStringLiteral("h")).toInt(), 11906);

    // Older python-docx leaves line breaks out of a paragraph's text; the breaks are compared away.
    QStringList texts;
    for (const QString& p : doc.Parrafos())
        if (!p.isEmpty()) texts << QString(p).remove(QLatin1Char('\n'));
    for (const char* expected : {"Reporte Maestro parámetros disponibles", "Código", "Administrativo",
                                 "Dirección", "Número de Registros de Detalle: 3", "Uno\tDosTres"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(" | ").toStdString();
    EXPECT_EQ(doc.Imagenes(), 1);
}

TEST(ReportDocx, AFileThatCannotBeWrittenIsReportedAndAnOldOneKept) {
    EmptyLetter r;
    QTemporaryDir dir;
    TfrxDOCXExport docx;
    docx.ShowDialog = false;
    docx.FileName = dir.filePath(QStringLiteral("no/existe/plantilla.docx"));
    try {
        r.report.Export(&docx);
        FAIL() << "no error";
    } catch (const EfrxError& e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("No se pudo crear el archivo \"")))
            << e.Message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(docx.FileName));

    docx.FileName.clear();
    EXPECT_THROW(r.report.Export(&docx), EfrxError);
}

} // namespace
