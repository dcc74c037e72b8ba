// The deflate level of the Excel exporter's workbooks: every part of the archive is deflated exactly as zlib
// deflates it at the exporter's level (checked by Python's zlib, sharing none of our code), the workbook
// still reads back whole in openpyxl (and in LibreOffice where it is installed), and the level applies only
// while a workbook is being closed on that thread.
#include "DB.h"
#include "DBClient.h"
#include "ExternalReaders.h"
#include "TestSupport.h"
#include "scExcelDeflate.h"
#include "scExcelExport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// For each deflated member: its name, whether its stored bytes are zlib's raw deflate of its content at the
// given level, and whether they are at zlib's default level; then the sheet's rows as openpyxl reads them.
const char* kLeerArchivo = R"PY(
import json, struct, sys, zipfile, zlib, openpyxl
path, level = sys.argv[1], int(sys.argv[2])
def deflate(data, lvl):
    c = zlib.compressobj(lvl, zlib.DEFLATED, -15, 8)
    return c.compress(data) + c.flush()
members = []
with zipfile.ZipFile(path) as z, open(path, 'rb') as f:
    for i in z.infolist():
        if i.compress_type != zipfile.ZIP_DEFLATED:
            continue
        f.seek(i.header_offset)
        h = f.read(30)
        n, e = struct.unpack('<HH', h[26:30])
        f.seek(i.header_offset + 30 + n + e)
        stored = f.read(i.compress_size)
        data = z.read(i.filename)
        members.append({'name': i.filename, 'size': len(data), 'level': stored == deflate(data, level),
                        'default': stored == deflate(data, 6)})
ws = openpyxl.load_workbook(path, read_only=True).active
rows = [[c for c in r] for r in ws.iter_rows(values_only=True)]
print(json.dumps({'members': members, 'rows': rows}))
)PY";

class ExcelDeflate : public ::testing::Test {
protected:
    void SetUp() override {
        AddField(&ds, ftInteger, QStringLiteral("NUMERO"));
        AddField(&ds, ftString, QStringLiteral("NOMBRE"), 30);
        AddField(&ds, ftFloat, QStringLiteral("VALOR"));
        ds.CreateDataSet();
        ds.LogChanges = false;
        for (int i = 0; i < kFilas; ++i)
            ds.AppendRecord(
                {Variant(i), Variant(QStringLiteral("Grupo %1 ñandú").arg(i % 97)), Variant(i * 0.25)});
    }

    QString Exportar(const QString& nombre) {
        TscExcelExport excel;
        excel.DemoraProgreso = 1 << 30;
        excel.FileName = tmp.file(nombre);
        excel.FieldNames()->SetCommaText(QStringLiteral("NUMERO,NOMBRE,VALOR"));
        excel.SetDataSet(&ds);
        excel.ExportDataSet();
        return excel.FileName;
    }

    static constexpr int kFilas = 3000;
    TestTempDir tmp;
    TClientDataSet ds;
};

// A program of the suite maps libxlsxwriter (with the minizip and crypto libraries it brings) only once it
// writes a workbook. Each test runs in a process of its own.
TEST_F(ExcelDeflate, TheWorkbookLibraryIsLoadedWithTheFirstWorkbook) {
    auto cargada = [] {
        QFile mapas(QStringLiteral("/proc/self/maps"));
        return mapas.open(QIODevice::ReadOnly) && mapas.readAll().contains("libxlsxwriter");
    };
    EXPECT_FALSE(cargada());
    const QString path = Exportar(QStringLiteral("primero.xlsx"));
    EXPECT_TRUE(cargada());
    EXPECT_GT(QFileInfo(path).size(), 0);
}

TEST_F(ExcelDeflate, EveryPartIsDeflatedAtTheFastLevelAndTheWorkbookReadsBackWhole) {
    ASSERT_TRUE(TNivelDeflateExcel::Disponible());
    const QString path = Exportar(QStringLiteral("rapido.xlsx"));
    EXPECT_EQ(TNivelDeflateExcel::Actual(), -1) << "the level ends with the export";

    const QJsonObject leido =
        RunPythonJson(QString::fromUtf8(kLeerArchivo), {path, QStringLiteral("3")}).object();
    const QJsonArray miembros = leido.value("members").toArray();
    ASSERT_GE(miembros.size(), 8) << "content types, relations, workbook, sheet, styles, ...";
    bool hoja = false;
    for (const auto& m : miembros) {
        const QJsonObject o = m.toObject();
        const QString nombre = o.value("name").toString();
        EXPECT_TRUE(o.value("level").toBool()) << qPrintable(nombre);
        if (nombre == QLatin1String("xl/worksheets/sheet1.xml")) {
            hoja = true;
            // A sheet this large deflates differently at the default level: the check above tells them apart.
            EXPECT_GT(o.value("size").toInt(), 100000);
            EXPECT_FALSE(o.value("default").toBool());
        }
    }
    EXPECT_TRUE(hoja);

    const QJsonArray filas = leido.value("rows").toArray();
    ASSERT_EQ(filas.size(), kFilas + 1);
    EXPECT_EQ(filas[0].toArray(), (QJsonArray{"NUMERO", "NOMBRE", "VALOR"}));
    for (int i : {0, 1, 96, 97, 1500, kFilas - 1}) {
        const QJsonArray f = filas[i + 1].toArray();
        EXPECT_EQ(f[0].toInt(), i);
        EXPECT_EQ(f[1].toString(), QStringLiteral("Grupo %1 ñandú").arg(i % 97));
        EXPECT_DOUBLE_EQ(f[2].toDouble(), i * 0.25);
    }
}

TEST_F(ExcelDeflate, TheLevelHoldsOnlyInsideItsScopeAndNests) {
    EXPECT_EQ(TNivelDeflateExcel::Actual(), -1);
    {
        TNivelDeflateExcel uno(1);
        EXPECT_EQ(TNivelDeflateExcel::Actual(), 1);
        {
            TNivelDeflateExcel nueve(9);
            EXPECT_EQ(TNivelDeflateExcel::Actual(), 9);
        }
        EXPECT_EQ(TNivelDeflateExcel::Actual(), 1);
    }
    EXPECT_EQ(TNivelDeflateExcel::Actual(), -1);
}

TEST_F(ExcelDeflate, LibreOfficeReadsTheWorkbookWhereItIsInstalled) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    const QString path = Exportar(QStringLiteral("libre.xlsx"));
    QProcess p;
    p.start(soffice,
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=file://") + tmp.path() + QStringLiteral("/perfil"),
             QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), tmp.path(),
             path});
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile csv(tmp.file(QStringLiteral("libre.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lineas = csv.readAll().trimmed().split('\n');
    ASSERT_EQ(lineas.size(), kFilas + 1);
    EXPECT_EQ(lineas[0].trimmed(), QByteArray("NUMERO,NOMBRE,VALOR"));
    EXPECT_EQ(QString::fromUtf8(lineas[98].trimmed()), QStringLiteral("97,Grupo 0 ñandú,24.25"));
}

} // namespace
