// The schema's version: a database made before there was one opens with this server and keeps its rows; a
// database of a later version is refused and left as it was; a step that fails undoes the whole upgrade; two
// servers starting at once on an old database upgrade it once.
#include "Schema.h"
#include "SchemaVersion.h"
#include "ServerFixture.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

namespace {

// The tables the database has and every row of the declared ones (the version table aside), as text: what an
// upgrade keeps and a refused or failed one leaves as it was.
QStringList contents(IDbBackend& db) {
    const bool pg = db.EngineName() == QLatin1String("PG");
    QStringList out;
    auto names = RunSql(db,
                        pg ? "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                             "current_schema() ORDER BY 1"
                           : "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1",
                        {}, nullptr);
    QSet<QString> present;
    for (const auto& r : names.Rows) {
        out << QStringLiteral("table ") + r[0].AsString().toUpper();
        present.insert(r[0].AsString().toUpper());
    }
    for (const auto& t : SchemaTables()) {
        if (t.Name.toUpper() == QLatin1String("SV_VERSI") || !present.contains(t.Name.toUpper())) continue;
        QStringList rows;
        for (const auto& r : RunSql(db, QStringLiteral("SELECT * FROM ") + t.Name, {}, nullptr).Rows) {
            QStringList values;
            for (const auto& v : r)
                values << (v.IsNull()    ? QStringLiteral("<null>")
                           : v.IsBytes() ? QString::fromLatin1(v.AsBytes().toHex())
                                         : VarToStr(v));
            rows << t.Name + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
        rows.sort();
        out << rows;
    }
    return out;
}

int storedVersion(const QString& spec) {
    auto db = OpenBackendFor(spec);
    return StoredSchemaVersion(*db);
}

// The real steps and one more, for the version after the current one.
std::vector<TSchemaStep> withNextStep(std::function<void(IDbBackend&)> step) {
    std::vector<TSchemaStep> steps = SchemaSteps();
    steps.push_back({CurrentSchemaVersion() + 1, std::move(step)});
    return steps;
}

// How a database of version 1 is made from a current one: the table gone (as before the version existed),
// or the table kept without its row.
struct TOldShape {
    const char* Name;
    const char* Sql;
};
const TOldShape kOldShapes[] = {
    {"sin tabla", "DROP TABLE SV_VERSI"},
    {"sin fila", "DELETE FROM SV_VERSI"},
};

} // namespace

// A copy of a demo database written by the server before its schema had a version.
TEST(appserverSchemaVersion, ADatabaseOfTheFirstVersionOpensAndKeepsItsRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mirelo.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRELO_APPSERVER_FIXTURES "/mirelo-esquema1.db"), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + file;

    QStringList before;
    {
        auto db = OpenBackendFor(o.DbSpec);
        ASSERT_EQ(StoredSchemaVersion(*db), 1);
        before = contents(*db);
    }
    ASSERT_TRUE(before.contains(QStringLiteral("table NM_TESAL")));
    ASSERT_FALSE(before.contains(QStringLiteral("table SV_VERSI")));

    auto core = TServerCore::Create(o);
    EXPECT_EQ(storedVersion(o.DbSpec), CurrentSchemaVersion());
    QStringList after;
    {
        auto db = OpenBackendFor(o.DbSpec);
        after = contents(*db);
    }
    EXPECT_TRUE(after.removeOne(QStringLiteral("table SV_VERSI")));
    EXPECT_EQ(after, before);

    // The server works on what it found: a demo user signs on and reads the rows of his two companies.
    auto s = core->NewSession(QStringLiteral("127.0.0.1:40000"));
    TVariantArray args{SignOnDataArray(QStringLiteral("login"), QStringLiteral("CONSULTA"),
                                       QStringLiteral("Consulta.2025"), QStringLiteral("C"), 1,
                                       QStringLiteral("MNmTesal"), QStringLiteral("127.0.0.1"),
                                       QStringLiteral("SQLITE")),
                       Variant(), Variant(QString())};
    ASSERT_EQ(s->Invoke(QStringLiteral("ProgramLogin"), args).AsInteger(), 0);
    EXPECT_EQ(Open(*s, QStringLiteral("DtsPNmTesal"), QStringLiteral("SELECT * FROM NM_TESAL")).Rows.size(),
              22u);

    // A second start finds nothing to do.
    core.reset();
    core = TServerCore::Create(o);
    EXPECT_EQ(storedVersion(o.DbSpec), CurrentSchemaVersion());
}

class appserverSchemaVersionEngines : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Core.reset();
        Db = OpenBackendFor(Opts.DbSpec);
    }
    QStringList Contents() { return contents(*Db); }
    std::unique_ptr<IDbBackend> Db;
};

TEST_P(appserverSchemaVersionEngines, ANewDatabaseHasTheCurrentVersion) {
    EXPECT_EQ(StoredSchemaVersion(*Db), CurrentSchemaVersion());
    // Each step follows the one before: a gap or a repeat would skip or redo a step on some database.
    int expected = 2;
    for (const TSchemaStep& step : SchemaSteps())
        EXPECT_EQ(step.Version, expected++);
    EXPECT_EQ(CurrentSchemaVersion(), expected - 1);
}

TEST_P(appserverSchemaVersionEngines, AnOlderDatabaseIsBroughtForward) {
    for (const TOldShape& shape : kOldShapes) {
        SCOPED_TRACE(shape.Name);
        Db->Exec(QString::fromLatin1(shape.Sql));
        ASSERT_EQ(StoredSchemaVersion(*Db), 1);
        const QStringList before = Contents();
        Core = TServerCore::Create(Opts);
        EXPECT_EQ(StoredSchemaVersion(*Db), CurrentSchemaVersion());
        QStringList after = Contents();
        after.removeAll(QStringLiteral("table SV_VERSI"));
        QStringList expected = before;
        expected.removeAll(QStringLiteral("table SV_VERSI"));
        EXPECT_EQ(after, expected);
        auto s = SignOn(QStringLiteral("CONSULTA"), QStringLiteral("Consulta.2025"));
        EXPECT_EQ(
            Open(*s, QStringLiteral("DtsPNmTesal"), QStringLiteral("SELECT * FROM NM_TESAL")).Rows.size(),
            22u);
        s.reset();
        Core.reset();
    }
}

TEST_P(appserverSchemaVersionEngines, ALaterVersionIsRefusedAndLeftAsItWas) {
    for (int later : {CurrentSchemaVersion() + 1, CurrentSchemaVersion() + 40}) {
        SCOPED_TRACE(later);
        RunSql(*Db, "UPDATE SV_VERSI SET NUM_VERS = :V", {later}, nullptr);
        const QStringList before = Contents();
        try {
            Core = TServerCore::Create(Opts);
            ADD_FAILURE() << "a database of version " << later << " was opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message,
                      QStringLiteral("La base de datos es de la versión %1 del esquema; este servidor "
                                     "conoce hasta la %2. Use un servidor de la versión %1 o "
                                     "posterior; la base de datos no se ha modificado.")
                          .arg(later)
                          .arg(CurrentSchemaVersion()));
        }
        EXPECT_EQ(StoredSchemaVersion(*Db), later);
        EXPECT_EQ(Contents(), before);
    }
}

// The extra step changes rows and makes a table before its last statement fails: nothing of it, nor of the
// real steps before it, may stay.
TEST_P(appserverSchemaVersionEngines, AFailedStepUndoesTheWholeUpgrade) {
    const auto steps = withNextStep([](IDbBackend& db) {
        db.Exec(QStringLiteral("UPDATE NM_GRUTR SET NOM_GRUT = 'CAMBIADO'"));
        db.Exec(QStringLiteral("CREATE TABLE SV_PRUEB (NUM_PRUE INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO SV_NOEXI (NUM_NOEX) VALUES (1)"));
    });
    const int next = CurrentSchemaVersion() + 1;
    struct {
        const char* Name;
        const char* MakeOld; // null: the database stays at the current version
        int From;
    } cases[] = {{"desde la actual", nullptr, CurrentSchemaVersion()},
                 {"desde la 1", "DROP TABLE SV_VERSI", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.MakeOld) Db->Exec(QString::fromLatin1(c.MakeOld));
        const QStringList before = Contents();
        try {
            UpgradeSchema(*Db, steps);
            ADD_FAILURE() << "the failed step was reported as success";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.startsWith(
                QStringLiteral(
                    "No se pudo actualizar el esquema de la base de datos de la versión %1 a la %2: ")
                    .arg(c.From)
                    .arg(next)))
                << e.Message.toStdString();
            EXPECT_TRUE(
                e.Message.endsWith(QStringLiteral("La base de datos sigue en la versión %1.").arg(c.From)))
                << e.Message.toStdString();
        }
        EXPECT_FALSE(Db->InTransaction());
        EXPECT_EQ(StoredSchemaVersion(*Db), c.From);
        EXPECT_EQ(Contents(), before);
    }
    // The server still starts on it with its own steps.
    Core = TServerCore::Create(Opts);
    EXPECT_EQ(StoredSchemaVersion(*Db), CurrentSchemaVersion());
}

TEST_P(appserverSchemaVersionEngines, TwoServersStartingAtOnceUpgradeOnce) {
    Db->Exec(QStringLiteral("DROP TABLE SV_VERSI"));
    std::atomic<int> runs{0};
    // Slow, and it fails when run a second time: the second server must wait and then find nothing to do.
    const auto steps = withNextStep([&runs](IDbBackend& db) {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        db.Exec(QStringLiteral("CREATE TABLE SV_PRUEB (NUM_PRUE INTEGER)"));
    });
    QString errors[2];
    std::thread servers[2];
    for (int i = 0; i < 2; ++i)
        servers[i] = std::thread([&, i] {
            try {
                auto db = OpenBackendFor(Opts.DbSpec);
                UpgradeSchema(*db, steps);
            } catch (const Exception& e) {
                errors[i] = e.Message;
            }
        });
    for (auto& t : servers)
        t.join();
    for (const QString& e : errors)
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(StoredSchemaVersion(*Db), CurrentSchemaVersion() + 1);
}

INSTANTIATE_ENGINES(appserverSchemaVersionEngines);
