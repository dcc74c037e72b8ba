// A million rows of NM_TESAL in a client dataset (13 stored fields, 4 calculated ones without storage),
// filled through CreateDataSet/Append/Post and scanned First..Eof reading every stored field. Beside it: the
// raw payload of the same rows and a loop over a std::vector of structs holding them.
#include "BenchSupport.h"
#include "DB.h"
#include "DBClient.h"
#include "DBRows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Row {
    short codEmpr, codGrut, proSala, proNsal;
    double porSala, porNsal, valSeho, proDome, porInem, numHome;
    char actUsua[8];
    double actHora;
    char actEsta[1];
};

// The values of row i, the same for the dataset and the vector.
void makeRow(int i, Row& r) {
    r.codEmpr = static_cast<short>(1 + i % 7);
    r.codGrut = static_cast<short>(i % 30000);
    r.proSala = static_cast<short>(i % 97);
    r.proNsal = static_cast<short>(i % 89);
    r.porSala = (i % 1000) / 10.0;
    r.porNsal = (i % 500) / 10.0;
    r.valSeho = 1000.0 + i % 3000;
    r.proDome = 250.5 + i % 17;
    r.porInem = (i % 66) / 100.0;
    r.numHome = 240.0;
    std::memset(r.actUsua, 0, 8);
    std::snprintf(r.actUsua, 8, "U%06d", i % 1000000);
    std::memcpy(r.actUsua, i % 3 ? "ADMIN   " : "PEDRO01 ", 8);
    r.actHora = 45000.0 + i / 86400.0;
    r.actEsta[0] = i % 2 ? 'A' : 'M';
}

} // namespace

int main(int argc, char** argv) {
    int n = 1000000;
    if (argc > 1) n = std::atoi(argv[1]);
    const int rawPerRow = 4 * 2 + 6 * 8 + 8 + 8 + 1; // small integers, floats, date-time, texts of 8 and 1

    size_t heap0 = HeapInUse();
    auto* ds = new TClientDataSet();
    ds->SetName(QStringLiteral("QryNmTesal"));
    TField* fActUsua = AddField(ds, ftFixedChar, QStringLiteral("ACT_USUA"), 8);
    TField* fActHora = AddField(ds, ftDateTime, QStringLiteral("ACT_HORA"));
    TField* fActEsta = AddField(ds, ftFixedChar, QStringLiteral("ACT_ESTA"), 1);
    TField* fCodEmpr = AddField(ds, ftSmallint, QStringLiteral("COD_EMPR"));
    TField* fCodGrut = AddField(ds, ftSmallint, QStringLiteral("COD_GRUT"));
    TField* fPorSala = AddField(ds, ftFloat, QStringLiteral("POR_SALA"));
    TField* fPorNsal = AddField(ds, ftFloat, QStringLiteral("POR_NSAL"));
    TField* fProSala = AddField(ds, ftSmallint, QStringLiteral("PRO_SALA"));
    TField* fProNsal = AddField(ds, ftSmallint, QStringLiteral("PRO_NSAL"));
    TField* fValSeho = AddField(ds, ftFloat, QStringLiteral("VAL_SEHO"));
    TField* fProDome = AddField(ds, ftFloat, QStringLiteral("PRO_DOME"));
    TField* fPorInem = AddField(ds, ftFloat, QStringLiteral("POR_INEM"));
    TField* fNumHome = AddField(ds, ftFloat, QStringLiteral("NUM_HOME"));
    AddField(ds, ftString, QStringLiteral("DtfNmbEmpresa"), 80, fkCalculated);
    AddField(ds, ftString, QStringLiteral("DtfNmbGrupoTipo"), 50, fkCalculated);
    AddField(ds, ftString, QStringLiteral("DtfNmbProSalarial"), 40, fkCalculated);
    AddField(ds, ftString, QStringLiteral("DtfProNoSalarial"), 40, fkCalculated);
    ds->CreateDataSet();
    ds->LogChanges = false; // a fill, not changes to send
    size_t heap1 = HeapInUse();

    auto t0 = Clock::now();
    Row r;
    for (int i = 0; i < n; ++i) {
        makeRow(i, r);
        ds->Append();
        fCodEmpr->SetAsInteger(r.codEmpr);
        fCodGrut->SetAsInteger(r.codGrut);
        fProSala->SetAsInteger(r.proSala);
        fProNsal->SetAsInteger(r.proNsal);
        fPorSala->SetAsFloat(r.porSala);
        fPorNsal->SetAsFloat(r.porNsal);
        fValSeho->SetAsFloat(r.valSeho);
        fProDome->SetAsFloat(r.proDome);
        fPorInem->SetAsFloat(r.porInem);
        fNumHome->SetAsFloat(r.numHome);
        fActUsua->SetAsString(QString::fromLatin1(r.actUsua, 8).trimmed());
        fActHora->SetAsDateTime(TDateTime(r.actHora));
        fActEsta->SetAsString(QString::fromLatin1(r.actEsta, 1));
        ds->Post();
    }
    double fillS = secondsSince(t0);
    size_t heap2 = HeapInUse();
    const double bytesPerRow = double(heap2 - heap1) / n;

    // Scan: every stored field of every row, read into its natural type.
    // Both scans are the best of three runs, so that the machine's load weighs on neither.
    double sum = 0;
    qint64 chars = 0;
    const double scanS = BestOfMs(3,
                                  [&] {
                                      sum = 0;
                                      chars = 0;
                                      for (ds->First(); !ds->Eof(); ds->Next()) {
                                          sum += fCodEmpr->AsInteger() + fCodGrut->AsInteger() +
                                                 fProSala->AsInteger() + fProNsal->AsInteger();
                                          sum += fPorSala->AsFloat() + fPorNsal->AsFloat() +
                                                 fValSeho->AsFloat() + fProDome->AsFloat() +
                                                 fPorInem->AsFloat() + fNumHome->AsFloat();
                                          sum += fActHora->AsDateTime().Val;
                                          chars += fActUsua->AsString().size() + fActEsta->AsString().size();
                                      }
                                  }) /
                         1000.0;

    // The same rows in a plain vector, read into the same types (texts as QString, as a field gives them).
    std::vector<Row> rows(n);
    for (int i = 0; i < n; ++i)
        makeRow(i, rows[i]);
    double vsum = 0;
    qint64 vchars = 0;
    const double vecS =
        BestOfMs(3,
                 [&] {
                     vsum = 0;
                     vchars = 0;
                     for (const Row& x : rows) {
                         vsum += x.codEmpr + x.codGrut + x.proSala + x.proNsal;
                         vsum += x.porSala + x.porNsal + x.valSeho + x.proDome + x.porInem + x.numHome;
                         vsum += x.actHora;
                         const void* z = std::memchr(x.actUsua, ' ', 8);
                         vchars +=
                             QString::fromLatin1(x.actUsua, z ? static_cast<const char*>(z) - x.actUsua : 8)
                                 .size() +
                             QString::fromLatin1(x.actEsta, 1).size();
                     }
                 }) /
        1000.0;
    // And the bare loop without making texts, for reference.
    double bsum = 0;
    t0 = Clock::now();
    for (const Row& x : rows) {
        bsum += x.codEmpr + x.codGrut + x.proSala + x.proNsal + x.porSala + x.porNsal + x.valSeho +
                x.proDome + x.porInem + x.numHome + x.actHora + x.actUsua[0] + x.actEsta[0];
    }
    double bareS = secondsSince(t0);

    std::printf("rows                 %d\n", n);
    std::printf("dataset row size     %u bytes (row store slot layout)\n", ds->Store().RowSize());
    std::printf("heap per row         %.1f bytes (dataset empty: %zu bytes)\n", bytesPerRow, heap1 - heap0);
    std::printf("raw payload per row  %d bytes\n", rawPerRow);
    std::printf("fill                 %.3f s (Append, 13 assignments, Post per row)\n", fillS);
    std::printf("scan dataset         %.3f s (First..Eof, 13 fields read; best of 3)\n", scanS);
    std::printf(
        "scan vector          %.3f s (same reads from std::vector<Row>, texts made as QString; best of 3)\n",
        vecS);
    std::printf("scan vector bare     %.4f s (no texts made)\n", bareS);
    std::printf("checks               %.6g %.6g %lld %lld %.3g\n", sum, vsum, (long long)chars,
                (long long)vchars, bsum);
    if (chars != vchars || std::abs(sum - vsum) > 1e-6 * std::abs(vsum)) {
        std::printf("MISMATCH between dataset and vector\n");
        return 1;
    }
    std::printf(
        "RESULT dataset_memory bytes_per_row=%.1f raw_bytes_per_row=%d memory_ratio=%.3f scan_ratio=%.2f "
        "fill_s=%.3f scan_s=%.3f\n",
        bytesPerRow, rawPerRow, bytesPerRow / rawPerRow, scanS / vecS, fillS, scanS);
    delete ds;
    return 0;
}
