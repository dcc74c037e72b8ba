// datamodule_bench: NM_TESAL rows in the data module's main dataset, every row read as the grid reads it (its
// fields and its four calculated names, whose lookups go to an in-process server on a demo SQLite file),
// beside the same rows in a plain client dataset read without lookups. Consecutive rows repeat their work
// group and prototypes, in runs of --run rows, as a company's rows sorted by those codes do.
//
//   datamodule_bench [--rows N] [--run N] [--repeat N]
#include "AppServerIntf.h"
#include "DB.h"
#include "DBClient.h"
#include "DNmTesal.h"
#include "DemoData.h"
#include "Forms.h"
#include "ServerCore.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Counts the calls that reach the server.
class TContador : public IAppServer {
public:
    explicit TContador(IAppServer& s) : m_s(s) {}
    Variant Invoke(const QString& method, TVariantArray& args) override {
        ++Llamadas;
        return m_s.Invoke(method, args);
    }
    qint64 Llamadas = 0;

private:
    IAppServer& m_s;
};

TDataPacket Filas(qint64 rows, int run) {
    TDataPacket p;
    p.Fields = {
        {"ACT_USUA", ftFixedChar, 8, false, false, false}, {"ACT_HORA", ftDateTime, 0, false, false, false},
        {"ACT_ESTA", ftFixedChar, 1, false, false, false}, {"COD_EMPR", ftSmallint, 0, true, true, false},
        {"COD_GRUT", ftSmallint, 0, true, true, false},    {"POR_SALA", ftFloat, 0, false, false, false},
        {"POR_NSAL", ftFloat, 0, false, false, false},     {"PRO_SALA", ftSmallint, 0, false, false, false},
        {"PRO_NSAL", ftSmallint, 0, false, false, false},  {"VAL_SEHO", ftFloat, 0, false, false, false},
        {"PRO_DOME", ftFloat, 0, false, false, false},     {"POR_INEM", ftFloat, 0, false, false, false},
        {"NUM_HOME", ftFloat, 0, false, false, false}};
    p.Rows.reserve(rows);
    for (qint64 i = 0; i < rows; ++i) {
        const int bloque = int(i / run);
        const short grupo = short(bloque % 12 + 1);
        const short prototipo = short(10 + bloque % 3);
        p.Rows.push_back({Variant(QStringLiteral("ADMIN"), varString), Variant(TDateTime(45000.5)),
                          Variant(QStringLiteral("A"), varString), Variant(short(1)), Variant(grupo),
                          Variant(80.0 + i % 20), Variant(20.0 - i % 20), Variant(prototipo),
                          Variant(prototipo), Variant(5200.0 + i % 1000), Variant(180000.0), Variant(66.67),
                          Variant(240.0)});
    }
    return p;
}

// Reads every field of every row, first to last; returns the milliseconds taken.
double Recorrer(TDataSet* ds, qint64& suma) {
    QElapsedTimer t;
    t.start();
    const int n = ds->FieldCount();
    for (ds->First(); !ds->Eof(); ds->Next())
        for (int i = 0; i < n; ++i)
            suma += ds->Fields()->Fields(i)->AsString().size();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 100000;
    int run = 5000, repeat = 3;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == "--rows") rows = a[i + 1].toLongLong();
        if (a[i] == "--run") run = std::max(1, a[i + 1].toInt());
        if (a[i] == "--repeat") repeat = std::max(1, a[i + 1].toInt());
    }

    QTemporaryDir dir;
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db"));
    auto core = TServerCore::Create(o);
    FillDemo(*core);
    auto sesion = core->NewSession(QStringLiteral("bench"));
    TVariantArray login{
        VarArrayOf({"", "ADMIN", "Admin.2025", "C", Variant(1), "MNmTesal", "127.0.0.1", "SQLITE"}),
        Variant(), Variant(QString())};
    if (sesion->Invoke(QStringLiteral("ProgramLogin"), login).AsInteger() == 1) {
        std::fprintf(stderr, "sign-on refused: %s\n", qPrintable(login[2].AsString()));
        return 1;
    }
    TVariantArray empresa{VarArrayOf({Variant(1)})};
    sesion->Invoke(QStringLiteral("AsignaEmpresa"), empresa);
    TContador contador(*sesion);
    XDCOMConnection conexion;
    conexion.SetAppServerOverride(&contador);
    conexion.SetConnected(true);
    Application->Tag = 1;

    auto* dtm = CreateComponent<TDtmNmTesal>(nullptr);
    dtm->AsignarConexion(&conexion);
    const TDataPacket paquete = Filas(rows, run);
    dtm->QryNmTesal->LoadFromPacket(paquete);
    TClientDataSet plano;
    plano.LoadFromPacket(paquete);

    double mejorCon = 1e300, mejorSin = 1e300;
    qint64 llamadas = 0, suma = 0;
    for (int r = 0; r < repeat; ++r) {
        mejorSin = std::min(mejorSin, Recorrer(&plano, suma));
        // Every scan starts with its lookups closed, as a freshly opened screen has them.
        for (XClientDataSet* ds : {dtm->QryNmGrutr, dtm->QryNmTprot})
            ds->Close();
        const qint64 antes = contador.Llamadas;
        mejorCon = std::min(mejorCon, Recorrer(dtm->QryNmTesal, suma));
        llamadas = contador.Llamadas - antes;
    }
    const double ratio = mejorCon / std::max(mejorSin, 1e-9);
    const double porFila = double(llamadas) / double(std::max<qint64>(rows, 1));
    std::printf("rows %lld, runs of %d rows, best of %d\n", (long long)rows, run, repeat);
    std::printf("scan without lookups (plain client dataset): %.1f ms\n", mejorSin);
    std::printf("scan with calculated names (data module):    %.1f ms, %lld server calls\n", mejorCon,
                (long long)llamadas);
    std::printf("checksum %lld\n", (long long)suma);
    std::printf("RESULT datamodule rows=%lld ratio=%.2f server_calls_per_row=%.4f\n", (long long)rows, ratio,
                porFila);
    FreeComponent(dtm);
    return 0;
}
