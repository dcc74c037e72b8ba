// The exports of a large selection: 100,000 rows of NM_TESAL (generated beside the demo data) fetched once
// through a server session into a client dataset, then written as tab-separated text, as the XML data packet,
// as an .xlsx workbook and as a desktop database, each timed as the best of a few runs. The baseline is the
// sqlite3 client writing the same rows as tab-separated text to a file in the same run. The workbook's heap
// growth while it is written shows that its rows are streamed, not held.
#include "BenchSupport.h"
#include "DBClient.h"
#include "DataPacket.h"
#include "DemoData.h"
#include "MAccessExport.h"
#include "MExportacion.h"
#include "ServerCore.h"
#include "scExcelExport.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const char* kColumns =
    "ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_GRUT, POR_SALA, POR_NSAL, PRO_SALA, PRO_NSAL, "
    "VAL_SEHO, PRO_DOME, POR_INEM, NUM_HOME";

qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 100000;
    int repeat = 3;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == QLatin1String("--rows")) rows = a[i + 1].toLongLong();
        if (a[i] == QLatin1String("--repeat")) repeat = qMax(1, a[i + 1].toInt());
    }
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        std::fprintf(stderr, "exports_bench: needs the sqlite3 client\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    const QString select =
        QStringLiteral("SELECT %1 FROM NM_TESAL WHERE COD_EMPR > 100 ORDER BY COD_EMPR, COD_GRUT")
            .arg(QLatin1String(kColumns));
    TClientDataSet cds;
    cds.SetName(QStringLiteral("QryNmTesal"));
    try {
        TServerOptions o;
        o.DbSpec = QStringLiteral("sqlite:") + db;
        auto core = TServerCore::Create(o);
        FillDemo(*core);
        GenerateLargeData(*core, rows);
        auto s = core->NewSession(QStringLiteral("bench"));
        TVariantArray login{
            VarArrayOf({"", "ADMIN", "Admin.2025", "C", Variant(101), "MNmTesal", "127.0.0.1", "SQLITE"}),
            Variant(), Variant(QString())};
        if (s->Invoke(QStringLiteral("ProgramLogin"), login).AsInteger() == 1)
            throw Exception(QStringLiteral("ProgramLogin: ") + login[2].AsString());
        TVariantArray get{Variant(QStringLiteral("DtsPNmTesal")), Variant(select), ParamsToVariant({})};
        const TDataPacket p = PacketFromVariant(s->Invoke(QStringLiteral("AS_GetRecords"), get));
        cds.FieldDefs()->FromPacketFields(p.Fields);
        cds.LoadFromPacket(p);
    } catch (const Exception& e) {
        std::fprintf(stderr, "exports_bench: %s\n", qPrintable(e.Message));
        return 1;
    }
    if (cds.RecordCount() != rows) {
        std::fprintf(stderr, "exports_bench: %d rows instead of %lld\n", cds.RecordCount(), rows);
        return 1;
    }
    QList<TField*> campos;
    QStringList nombres;
    for (TField* f : *cds.Fields()) {
        campos << f;
        nombres << f->FieldName();
    }

    const QString cliFile = dir.filePath(QStringLiteral("cli.txt"));
    const double cliMs = BestOfMs(repeat, [&] {
        QProcess p;
        p.setStandardOutputFile(cliFile);
        p.start(cli, {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-separator"),
                      QStringLiteral("\t"), QStringLiteral("-newline"), QStringLiteral("\r\n"), db, select});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) std::fprintf(stderr, "exports_bench: sqlite3 failed\n");
    });

    const QString tsvFile = dir.filePath(QStringLiteral("datos.txt"));
    const double tsvMs = BestOfMs(repeat, [&] { EscribirTextoTabulado(&cds, campos, tsvFile); });

    const QString xmlFile = dir.filePath(QStringLiteral("datos.xml"));
    const double xmlMs = BestOfMs(repeat, [&] { cds.SaveToFile(xmlFile, dfXML); });

    const QString xlsxFile = dir.filePath(QStringLiteral("datos.xlsx"));
    size_t base = 0, peak = 0;
    const double xlsxMs = BestOfMs(repeat, [&] {
        TscExcelExport excel;
        excel.DemoraProgreso = 1 << 30; // no window in the bench
        excel.FileName = xlsxFile;
        excel.FieldNames()->AddStrings(nombres);
        excel.SetDataSet(&cds);
        base = HeapInUse();
        peak = base;
        excel.OnProgress = [&](TObject*, int, int, bool&) { peak = std::max(peak, HeapInUse()); };
        excel.ExportDataSet();
    });

    const QString accessFile = dir.filePath(QStringLiteral("datos.sqlite"));
    const double accessMs = BestOfMs(repeat, [&] {
        QFile::remove(accessFile);
        TMAccessExport access;
        access.DemoraProgreso = 1 << 30;
        access.FileName = accessFile;
        access.FieldNames()->AddStrings(nombres);
        access.SetDataSet(&cds);
        access.ExportarDataSet();
    });

    std::printf("rows: %lld, %d columns, best of %d\n", rows, int(campos.size()), repeat);
    std::printf("sqlite3 client, tab-separated text: %.1f ms (%lld bytes)\n", cliMs, fileSize(cliFile));
    std::printf("text export: %.1f ms (%lld bytes)\n", tsvMs, fileSize(tsvFile));
    std::printf("XML data packet: %.1f ms (%lld bytes)\n", xmlMs, fileSize(xmlFile));
    std::printf(
        "xlsx workbook: %.1f ms (%lld bytes), heap growth while writing %.1f KB for the whole export\n",
        xlsxMs, fileSize(xlsxFile), (peak - base) / 1024.0);
    std::printf("desktop database: %.1f ms (%lld bytes)\n", accessMs, fileSize(accessFile));
    std::printf("RESULT exports rows=%lld tsv_ratio=%.2f xml_ratio=%.2f xlsx_ratio=%.2f access_ratio=%.2f\n",
                rows, tsvMs / cliMs, xmlMs / cliMs, xlsxMs / cliMs, accessMs / cliMs);
    return 0;
}
