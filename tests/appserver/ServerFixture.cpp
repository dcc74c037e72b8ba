#include "ServerFixture.h"

#include "PgCluster.h"
#include "TestSupport.h"

std::string EngineParamName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

void EngineTest::SetUp() {
    // Cheap hashes: the tests sign on many times; the cost is read back from each hash, so nothing else
    // changes.
    Opts.PwOpsLimit = 1;
    Opts.PwMemLimit = 8192;
    Opts.ClockMs = [this] { return FakeNow; };
    if (GetParam() == Engine::Pg) {
        PgCluster* pg = PgCluster::Get();
        if (!pg) SKIP_WITHOUT_TOOL("PostgreSQL not available: " + PgCluster::SkipReason().toStdString());
        Opts.DbSpec = pg->CreateDatabase();
    } else {
        ASSERT_TRUE(m_dir.isValid());
        Opts.DbSpec = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("mirelo.db"));
    }
    Core = TServerCore::Create(Opts);
    FillDemo(*Core);
}

void EngineTest::AddPartialUser() {
    Core->UserAdd("PARCIAL", "Parcial.2025", QLatin1Char('C'), "Usuario parcial", {1, 3}, 1);
    Core->UserSetPermissions("PARCIAL", "MNmTesal", "SSSSSSSSS");
}

int EngineTest::Login(TServerSession& s, const QString& user, const QString& password, int company,
                      TVariantArray& args, const QString& program) {
    args = {SignOnDataArray(QStringLiteral("login"), user, password, QStringLiteral("C"), company, program,
                            QStringLiteral("127.0.0.1"), QStringLiteral("SQLITE")),
            Variant(), Variant(QString())};
    return s.Invoke(QStringLiteral("ProgramLogin"), args).AsInteger();
}

std::unique_ptr<TServerSession> EngineTest::SignOn(const QString& user, const QString& password, int company,
                                                   const QString& program) {
    auto s = Core->NewSession(QStringLiteral("127.0.0.1:40000"));
    TVariantArray args;
    int r = Login(*s, user, password, company, args, program);
    EXPECT_EQ(r, 0) << args[SignOnArg::Error].AsString().toStdString();
    EXPECT_TRUE(s->SignedOn());
    return s;
}

TDataPacket Open(IAppServer& s, const QString& provider, const QString& command,
                 const TPacketParams& params) {
    TVariantArray a{Variant(provider), Variant(command), ParamsToVariant(params)};
    return PacketFromVariant(s.Invoke(QStringLiteral("AS_GetRecords"), a));
}

std::vector<TReconcileErrorInfo> Apply(IAppServer& s, const QString& provider, const QString& command,
                                       const TDelta& delta, int maxErrors) {
    TVariantArray a{Variant(provider), Variant(command), DeltaToVariant(delta), Variant(maxErrors)};
    return ErrorsFromVariant(s.Invoke(QStringLiteral("AS_ApplyUpdates"), a));
}

int Execute(IAppServer& s, const QString& provider, const QString& command, const TPacketParams& params) {
    TVariantArray a{Variant(provider), Variant(command), ParamsToVariant(params)};
    return s.Invoke(QStringLiteral("AS_Execute"), a).AsInteger();
}

int EjecutarSQL(IAppServer& s, const TVariantArray& statementAndValues, QString& error, Variant* output) {
    TVariantArray a{Variant::Array(statementAndValues), Variant(), Variant(QString())};
    int r = s.Invoke(QStringLiteral("EjecutarSQL"), a).AsInteger();
    error = a[2].AsString();
    if (output) *output = a[1];
    return r;
}

TPacketParam Param(const QString& name, const Variant& value, TFieldType type) {
    TPacketParam p;
    p.Name = name;
    p.Value = value;
    p.DataType = type;
    p.ParamType = ptInput;
    return p;
}

int FieldIndex(const TDataPacket& p, const QString& name) {
    for (size_t i = 0; i < p.Fields.size(); ++i)
        if (p.Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TDeltaRecord ModifyOf(const TDataPacket& p, size_t row,
                      const std::vector<std::pair<QString, Variant>>& changes) {
    TDeltaRecord r;
    r.Kind = ukModify;
    r.OldValues = p.Rows.at(row);
    r.NewValues.assign(p.Fields.size(), Variant());
    for (const auto& [name, v] : changes)
        r.NewValues.at(FieldIndex(p, name)) = v;
    return r;
}

TDeltaRecord DeleteOf(const TDataPacket& p, size_t row) {
    TDeltaRecord r;
    r.Kind = ukDelete;
    r.OldValues = p.Rows.at(row);
    return r;
}

TDeltaRecord InsertOf(const TDataPacket& p, const std::vector<std::pair<QString, Variant>>& values) {
    TDeltaRecord r;
    r.Kind = ukInsert;
    r.NewValues.assign(p.Fields.size(), Variant());
    for (const auto& [name, v] : values)
        r.NewValues.at(FieldIndex(p, name)) = v;
    return r;
}

TDelta DeltaOf(const TDataPacket& p, std::vector<TDeltaRecord> records) {
    TDelta d;
    d.Fields = p.Fields;
    d.Records = std::move(records);
    return d;
}
