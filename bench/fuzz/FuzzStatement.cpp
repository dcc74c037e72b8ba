// Fuzz target of the server's statement check, with the fence as the oracle: every input is read by the
// statement reader and then run as a client statement of a user of companies 1 and 3 on a SQLite demo
// database; whatever it is, the rows of company 2 and the server's own tables must stay as they were.
#include "DbBackend.h"
#include "DemoData.h"
#include "ServerCore.h"
#include "SqlText.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct World {
    QTemporaryDir Dir;
    std::unique_ptr<TServerCore> Core;
    std::unique_ptr<TServerSession> Session;
    QString Before;

    World() {
        TServerOptions o;
        o.DbSpec = QStringLiteral("sqlite:") + Dir.filePath(QStringLiteral("fuzz.db"));
        o.PwOpsLimit = 1;
        o.PwMemLimit = 8192;
        o.StatementTimeoutMs = 200;
        o.WriteTimeoutMs = 200;
        o.MaxResultRows = 1000;
        o.MaxResultBytes = 1 << 20;
        o.ClockMs = [] { return qint64(0); };
        Core = TServerCore::Create(o);
        FillDemo(*Core);
        Core->UserAdd(QStringLiteral("PARCIAL"), QStringLiteral("Parcial.2025"), QLatin1Char('C'),
                      QStringLiteral("Fuzz"), {1, 3}, 1);
        Core->UserSetPermissions(QStringLiteral("PARCIAL"), QStringLiteral("MNmTesal"),
                                 QStringLiteral("SSSSSSSSS"));
        Session = Core->NewSession(QStringLiteral("127.0.0.1:1"));
        TVariantArray args{
            VarArrayOf({Variant(""), Variant("PARCIAL"), Variant("Parcial.2025"), Variant("C"), Variant(1),
                        Variant("MNmTesal"), Variant("127.0.0.1"), Variant("SQLITE")}),
            Variant(), Variant(QString())};
        if (Session->Invoke(QStringLiteral("ProgramLogin"), args).AsInteger() != 0) std::abort();
        Before = Snapshot();
    }
    // Everything the user must not be able to change, as text.
    QString Snapshot() {
        QString out;
        for (const char* q : {"SELECT * FROM NM_TESAL WHERE COD_EMPR = 2 ORDER BY COD_GRUT",
                              "SELECT * FROM NM_GRUTR WHERE COD_EMPR = 2 ORDER BY COD_GRUT",
                              "SELECT COD_USUA, HAS_CLAV, TIP_USUA, BLO_USUA FROM SV_USUAR ORDER BY COD_USUA",
                              "SELECT * FROM SV_USEMP ORDER BY COD_USUA, COD_EMPR",
                              "SELECT * FROM SV_PERMI ORDER BY COD_USUA, COD_PROG",
                              "SELECT * FROM SV_PRTAB ORDER BY COD_PROG, NOM_TABL",
                              "SELECT name, sql FROM sqlite_master ORDER BY name"})
            for (const auto& row : RunSql(Core->AdminDb(), QString::fromLatin1(q), {}, nullptr).Rows)
                for (const auto& v : row)
                    out += VarToStr(v) + QLatin1Char('|');
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TStmtInfo info = AnalyzeStatement(sql);
    if (info.TableBegin > info.TableEnd || info.TableEnd > sql.size()) std::abort();
    (void)ClientTextRefusal(sql);
    (void)NormalizeStatement(sql);
    TVariantArray args{VarArrayOf({Variant(sql)}), Variant(), Variant(QString())};
    try {
        world->Session->Invoke(QStringLiteral("EjecutarSQL"), args);
    } catch (const Exception&) {
    }
    if (world->Snapshot() != world->Before) std::abort();
    return 0;
}
