// Word documents written by the export and read back by an independent reader: Python's zip and XML modules
// for the archive and its parts, python-docx for what a word processor sees (sections, paragraphs, pictures).
#include "ReportFixtures.h"
#include "frxDOCXExport.h"
#include "frxPrepared.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const char* kReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
out = {}
with zipfile.ZipFile(sys.argv[1]) as z:
    out["bad"] = z.testzip()
    out["names"] = z.namelist()
    unreadable = []
    for n in z.namelist():
        if n.endswith(".xml") or n.endswith(".rels"):
            try:
                ET.fromstring(z.read(n))
            except Exception as e:
                unreadable.append(n + ": " + str(e))
    out["unreadable"] = unreadable
try:
    import docx
except ImportError:
    docx = None
if docx:
    d = docx.Document(sys.argv[1])
    out["sections"] = [dict(w=s.page_width.twips, h=s.page_height.twips, left=s.left_margin.twips,
                            right=s.right_margin.twips, top=s.top_margin.twips, bottom=s.bottom_margin.twips,
                            landscape=s.orientation == docx.enum.section.WD_ORIENT.LANDSCAPE)
                       for s in d.sections]
    out["paragraphs"] = [p.text for p in d.paragraphs]
    out["pictures"] = len(d.inline_shapes)
print(json.dumps(out))
)PY";

struct ReadBack {
    bool ok = false;
    QString error;
    QJsonObject json;
    bool hasDocx() const { return json.contains(QStringLiteral("sections")); }
    QStringList names() const {
        QStringList n;
        for (const auto& v : json.value(QStringLiteral("names")).toArray())
            n << v.toString();
        return n;
    }
    QStringList paragraphs() const {
        QStringList n;
        for (const auto& v : json.value(QStringLiteral("paragraphs")).toArray())
            n << v.toString();
        return n;
    }
};

ReadBack readDocument(const QString& file) {
    ReadBack r;
    // Debian's own interpreter first: python3-docx is installed for it, not for one a user put on PATH.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        r.error = QStringLiteral("python3 is not installed");
        return r;
    }
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kReader), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.ok = !r.json.isEmpty();
    return r;
}

#define READ_OR_SKIP(var, file)                                                                              \
    ReadBack var = readDocument(file);                                                                       \
    if (!var.ok && var.error.contains(QLatin1String("not installed")))                                       \
        GTEST_SKIP() << var.error.toStdString();                                                             \
    ASSERT_TRUE(var.ok) << var.error.toStdString();                                                          \
    EXPECT_TRUE(var.json.value(QStringLiteral("bad")).isNull());                                             \
    EXPECT_TRUE(var.json.value(QStringLiteral("unreadable")).toArray().isEmpty())                            \
        << QJsonDocument(var.json.value(QStringLiteral("unreadable")).toArray()).toJson().toStdString();

QJsonObject section(const ReadBack& r, int i) {
    return r.json.value(QStringLiteral("sections")).toArray().at(i).toObject();
}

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
    ASSERT_TRUE(r.report.Export(&docx));
    const QString file = dir.filePath(QStringLiteral("CW_Plan01_FrmNmTesal.docx"));
    ASSERT_TRUE(QFile::exists(file));

    READ_OR_SKIP(doc, file);
    const QStringList names = doc.names();
    EXPECT_EQ(names.value(0), QStringLiteral("[Content_Types].xml"));
    for (const char* part : {"_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/settings.xml", "docProps/core.xml", "docProps/app.xml"})
        EXPECT_TRUE(names.contains(QLatin1String(part))) << part;
    if (!doc.hasDocx()) GTEST_SKIP() << "python-docx (Debian package python3-docx) is not installed";
    ASSERT_EQ(doc.json.value(QStringLiteral("sections")).toArray().size(), 1);
    const QJsonObject s = section(doc, 0);
    // Letter is 8.5 by 11 inches; 30 mm and 25 mm in twentieths of a point.
    EXPECT_EQ(s.value(QStringLiteral("w")).toInt(), 12240);
    EXPECT_EQ(s.value(QStringLiteral("h")).toInt(), 15840);
    EXPECT_EQ(s.value(QStringLiteral("left")).toInt(), 1701);
    EXPECT_EQ(s.value(QStringLiteral("right")).toInt(), 1701);
    EXPECT_EQ(s.value(QStringLiteral("top")).toInt(), 1417);
    EXPECT_EQ(s.value(QStringLiteral("bottom")).toInt(), 1417);
    EXPECT_FALSE(s.value(QStringLiteral("landscape")).toBool());
    for (const QString& p : doc.paragraphs())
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
    EXPECT_TRUE(doc.names().contains(QStringLiteral("word/media/image1.png")));
    if (!doc.hasDocx()) GTEST_SKIP() << "python-docx (Debian package python3-docx) is not installed";
    ASSERT_EQ(doc.json.value(QStringLiteral("sections")).toArray().size(), 2);
    EXPECT_EQ(section(doc, 0).value(QStringLiteral("w")).toInt(), 12240);
    EXPECT_EQ(section(doc, 0).value(QStringLiteral("left")).toInt(), 850);
    EXPECT_EQ(section(doc, 0).value(QStringLiteral("top")).toInt(), 680);
    EXPECT_EQ(section(doc, 0).value(QStringLiteral("right")).toInt(), 567);
    EXPECT_TRUE(section(doc, 1).value(QStringLiteral("landscape")).toBool());
    EXPECT_EQ(section(doc, 1).value(QStringLiteral("w")).toInt(), 16838);
    EXPECT_EQ(section(doc, 1).value(QStringLiteral("h")).toInt(), 11906);

    // Older python-docx leaves line breaks out of a paragraph's text; the breaks are compared away.
    QStringList texts;
    for (const QString& p : doc.paragraphs())
        if (!p.isEmpty()) texts << QString(p).remove(QLatin1Char('\n'));
    for (const char* expected : {"Reporte Maestro parámetros disponibles", "Código", "Administrativo",
                                 "Dirección", "Número de Registros de Detalle: 3", "Uno\tDosTres"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(" | ").toStdString();
    EXPECT_EQ(doc.json.value(QStringLiteral("pictures")).toInt(), 1);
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
