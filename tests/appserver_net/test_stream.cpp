// Data packets in pieces over the network and the service's memory bounds: a streamed open gives exactly
// what the whole open in process gives, on both engines; a client that stops taking the rows frees the
// server's work at once; the budget of responses in flight refuses with a clear message; the decoder is
// bounded by the memory its values take.
#include "DBClient.h"
#include "NetAppServerClient.h"
#include "NetTestSupport.h"
#include "PacketCompare.h"
#include "ResponseBudget.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Some 39 million rows of the demo data: only stopping ends this in time.
const char* kHuge = "SELECT a.COD_GRUT, b.COD_GRUT, c.NUM_HOME FROM NM_TESAL a, NM_TESAL b, NM_TESAL c, "
                    "NM_TESAL d, NM_TESAL e";

class NetStream : public EngineTest {
protected:
    void SetUp() override {
        Opts.StatementTimeoutMs = 600000; // nothing but the client's leaving ends the huge statement
        EngineTest::SetUp();
    }
    void Start(TServiceOptions so = PieceOptions()) {
        m_service = StartEchoService(so, [this](const QString& peer) { return Core->NewSession(peer); });
    }
    // Small pieces, so the demo's tables come in several.
    static TServiceOptions PieceOptions() {
        TServiceOptions so = ShortTimeoutOptions();
        so.StreamPieceBytes = 1024;
        so.WriteTimeoutMs = 20000;
        so.ReadTimeoutMs = 5000;
        return so;
    }
    std::unique_ptr<TNetAppServerClient> Client() {
        auto c = std::make_unique<TNetAppServerClient>(QStringLiteral("127.0.0.1"), m_service->Port());
        c->Connect();
        TVariantArray args{
            SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"), Variant(),
            Variant(QString())};
        EXPECT_EQ(c->Invoke("ProgramLogin", args).AsInteger(), 0)
            << VarToStr(args[SignOnArg::Error]).toStdString();
        return c;
    }
    bool WaitIdle(int ms) {
        QElapsedTimer t;
        t.start();
        while (m_service->ActiveConnections() > 0 && t.elapsed() < ms)
            QThread::msleep(20);
        return m_service->ActiveConnections() == 0;
    }
    static TWireRequest Request(quint64 id, const char* method, TVariantArray args, bool stream) {
        TWireRequest r;
        r.Id = id;
        r.Method = QString::fromLatin1(method);
        r.Args = std::move(args);
        r.Stream = stream;
        return r;
    }
    static TVariantArray OpenArgs(const QString& provider, const QString& command) {
        return {Variant(provider), Variant(command), ParamsToVariant({})};
    }
    // A raw connection signed on as ADMIN.
    std::unique_ptr<RawPeer> RawSignedOn() {
        auto p = std::make_unique<RawPeer>(m_service->Port());
        p->SendFrame(EncodeRequest(
            Request(1, "ProgramLogin",
                    {SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"),
                     Variant(), Variant(QString())},
                    false)));
        TWireResponse r;
        EXPECT_TRUE(p->ReadResponse(r, 10000));
        EXPECT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
        return p;
    }

    std::unique_ptr<TAppServerService> m_service;
};

TEST_P(NetStream, AStreamedOpenOverTheNetworkGivesExactlyTheWholeOne) {
    Start();
    auto local = SignOn("ADMIN", "Admin.2025");
    auto client = Client();
    const struct {
        const char* Provider;
        const char* Command;
    } cases[] = {
        {"DtsPNmTesal", ""},
        {"DtsPTemporal", "SELECT COD_EMPR, NOM_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR"}, // logos
        {"DtsPTemporal", "SELECT COD_EMPR, CASE WHEN COD_GRUT > 6 THEN 'Grupo ' || COD_GRUT END AS NOMBRE, "
                         "CASE WHEN COD_GRUT > 3 THEN COD_GRUT * 1.5 END AS FACTOR, ACT_HORA FROM NM_TESAL "
                         "ORDER BY COD_EMPR, COD_GRUT"},
        {"DtsPTemporal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Command);
        const TDataPacket whole = Open(*local, c.Provider, c.Command);
        // The client's Invoke puts the pieces together into the packet a whole response would carry.
        TVariantArray a = OpenArgs(c.Provider, c.Command);
        ExpectSamePacket(whole, PacketFromVariant(client->Invoke("AS_GetRecords", a)));
        // InvokeInto hands each row on as it arrives, then the final fields.
        TPacketCollector rows;
        TVariantArray b = OpenArgs(c.Provider, c.Command);
        const Variant closing = client->InvokeInto("AS_GetRecords", b, rows);
        EXPECT_TRUE(rows.Begun());
        EXPECT_TRUE(rows.Ended());
        EXPECT_TRUE(PacketFromVariant(closing).Rows.empty());
        ExpectSamePacket(whole, rows.Packet);
    }
    EXPECT_EQ(m_service->ResponseMemoryInUse(), 0);
}

TEST_P(NetStream, ThePiecesOnTheWireAndAClientThatAsksForNone) {
    Start();
    auto p = RawSignedOn();
    // Asked for in pieces: the head with the fields, pieces of rows, then the response with the final
    // fields, no rows and the arguments.
    p->SendFrame(EncodeRequest(Request(2, "AS_GetRecords", OpenArgs("DtsPNmTesal", ""), true)));
    TWireResponse r;
    ASSERT_TRUE(p->ReadResponse(r, 10000));
    ASSERT_EQ(r.Part, TWirePart::Head);
    EXPECT_EQ(r.Id, 2u);
    const size_t width = FieldsFromVariant(r.Result).size();
    int pieces = 0;
    size_t rows = 0;
    for (;;) {
        ASSERT_TRUE(p->ReadResponse(r, 10000));
        EXPECT_EQ(r.Id, 2u);
        if (r.Part != TWirePart::Rows) break;
        ++pieces;
        for (const Variant& row : r.Result.Items())
            EXPECT_EQ(row.Items().size(), width);
        rows += r.Result.Items().size();
    }
    ASSERT_EQ(r.Part, TWirePart::Whole);
    ASSERT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
    EXPECT_EQ(rows, 33u);
    EXPECT_GE(pieces, 2); // pieces of about a kilobyte
    EXPECT_EQ(PacketFromVariant(r.Result).Fields.size(), width);
    EXPECT_TRUE(PacketFromVariant(r.Result).Rows.empty());
    EXPECT_EQ(r.Args.size(), 3u);
    // Without the request's "stream" the whole packet comes in one response, as it always did.
    p->SendFrame(EncodeRequest(Request(3, "AS_GetRecords", OpenArgs("DtsPNmTesal", ""), false)));
    ASSERT_TRUE(p->ReadResponse(r, 10000));
    EXPECT_EQ(r.Part, TWirePart::Whole);
    EXPECT_EQ(r.Id, 3u);
    EXPECT_EQ(PacketFromVariant(r.Result).Rows.size(), 33u);
}

// EjecutarSQL as the suite's screens call it: [statement, values...], output, error.
TVariantArray statementArgs(const QString& sql) {
    return {VarArrayOf({Variant(sql)}), Variant(), Variant(QString())};
}

TEST_P(NetStream, AClientStatementsRowsComeInPiecesAndGiveExactlyTheWholeOnes) {
    Start();
    auto local = SignOn("ADMIN", "Admin.2025");
    auto client = Client();
    const char* cases[] = {
        "SELECT * FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
        "SELECT COD_EMPR, NOM_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR", // logos
        "SELECT COD_EMPR, CASE WHEN COD_GRUT > 6 THEN 'Grupo ' || COD_GRUT END AS NOMBRE, "
        "CASE WHEN COD_GRUT > 3 THEN COD_GRUT * 1.5 END AS FACTOR, ACT_HORA FROM NM_TESAL "
        "ORDER BY COD_EMPR, COD_GRUT",
        "SELECT * FROM NM_TESAL WHERE COD_EMPR = 99",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        TVariantArray whole = statementArgs(sql);
        ASSERT_EQ(local->Invoke("EjecutarSQL", whole).AsInteger(), 0) << VarToStr(whole[2]).toStdString();
        // The client's call puts the pieces together into the output a whole response would carry.
        TVariantArray remote = statementArgs(sql);
        ASSERT_EQ(client->Invoke("EjecutarSQL", remote).AsInteger(), 0) << VarToStr(remote[2]).toStdString();
        EXPECT_EQ(VarToStr(remote[2]), QString());
        ExpectSamePacket(PacketFromVariant(whole[1]), PacketFromVariant(remote[1]));
    }
    // A write gives its count.
    TVariantArray write = statementArgs("UPDATE NM_TESAL SET NUM_HOME = NUM_HOME WHERE COD_EMPR = 1");
    ASSERT_EQ(client->Invoke("EjecutarSQL", write).AsInteger(), 0) << VarToStr(write[2]).toStdString();
    EXPECT_EQ(write[1].AsInt64(), 11);

    // On the wire: the head, pieces of rows, then the response with the result, and the output holding the
    // final fields without rows.
    auto p = RawSignedOn();
    p->SendFrame(EncodeRequest(Request(2, "EjecutarSQL", statementArgs("SELECT * FROM NM_TESAL"), true)));
    TWireResponse r;
    ASSERT_TRUE(p->ReadResponse(r, 10000));
    ASSERT_EQ(r.Part, TWirePart::Head);
    int pieces = 0;
    size_t rows = 0;
    for (;;) {
        ASSERT_TRUE(p->ReadResponse(r, 10000));
        if (r.Part != TWirePart::Rows) break;
        ++pieces;
        rows += r.Result.Items().size();
    }
    ASSERT_EQ(r.Part, TWirePart::Whole);
    ASSERT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
    EXPECT_EQ(r.Result.AsInteger(), 0);
    EXPECT_EQ(rows, 33u);
    EXPECT_GE(pieces, 2);
    ASSERT_EQ(r.Args.size(), 3u);
    EXPECT_TRUE(PacketFromVariant(r.Args[1]).Rows.empty());
    EXPECT_EQ(PacketFromVariant(r.Args[1]).Fields.size(), 13u); // the columns of NM_TESAL
    EXPECT_EQ(m_service->ResponseMemoryInUse(), 0);
}

TEST_P(NetStream, AClientThatStopsMidStreamFreesTheServersWork) {
    Start();
    for (bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "closes after a piece" : "stops reading, then closes");
        auto p = RawSignedOn();
        p->SendFrame(EncodeRequest(Request(2, "AS_GetRecords", OpenArgs("DtsPTemporal", kHuge), true)));
        TWireResponse r;
        ASSERT_TRUE(p->ReadResponse(r, 10000));
        ASSERT_EQ(r.Part, TWirePart::Head);
        if (reads) {
            ASSERT_TRUE(p->ReadResponse(r, 10000));
            ASSERT_EQ(r.Part, TWirePart::Rows);
        } else {
            QThread::msleep(300); // the server fills the socket's buffers and waits
        }
        p->Socket().abort();
        // The statement ends, the connection and its session go, and the piece's memory is given back,
        // long before the statement's own time limit.
        EXPECT_TRUE(WaitIdle(20000));
        EXPECT_EQ(m_service->ResponseMemoryInUse(), 0);
    }
    // The server goes on serving.
    auto client = Client();
    TVariantArray a = OpenArgs("DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    EXPECT_EQ(PacketFromVariant(client->Invoke("AS_GetRecords", a)).Rows.size(), 11u);
}

TEST_P(NetStream, ABudgetSpentRefusesWithAClearMessage) {
    // A budget smaller than one piece: no streamed packet can ever have its share.
    TServiceOptions so = PieceOptions();
    so.StreamPieceBytes = 64 * 1024;
    so.MaxResponseMemory = 16 * 1024;
    Start(so);
    auto client = Client();
    TVariantArray a = OpenArgs("DtsPNmTesal", "");
    const QString why = messageOf<EDatabaseError>([&] { client->Invoke("AS_GetRecords", a); });
    EXPECT_TRUE(why.contains("reserva como máximo 16 KB para todas las respuestas en curso"))
        << why.toStdString();
    EXPECT_TRUE(why.contains("Restrinja la consulta con un filtro")) << why.toStdString();
    // A client statement's rows are refused the same way, told as its failure.
    TVariantArray statement = statementArgs("SELECT * FROM NM_TESAL");
    EXPECT_EQ(client->Invoke("EjecutarSQL", statement).AsInteger(), 1);
    EXPECT_TRUE(
        VarToStr(statement[2]).contains("reserva como máximo 16 KB para todas las respuestas en curso"))
        << VarToStr(statement[2]).toStdString();
    // The connection stays usable and the budget whole.
    TVariantArray now;
    EXPECT_EQ(client->Invoke("BuscarFechaServidor", now).VarType(), varDate);
    EXPECT_EQ(m_service->ResponseMemoryInUse(), 0);
}

// A provider over a network client, as the suite's connection is one over its server object.
class NetProvider : public IProviderServer {
public:
    explicit NetProvider(IAppServer& s) : m_s(s) {}
    TDataPacket ProviderOpen(const QString& provider, const QString& command,
                             const TPacketParams& params) override {
        TPacketCollector rows;
        ProviderOpenInto(provider, command, params, rows);
        return std::move(rows.Packet);
    }
    void ProviderOpenInto(const QString& provider, const QString& command, const TPacketParams& params,
                          IPacketSink& rows) override {
        TVariantArray a{Variant(provider), Variant(command), ParamsToVariant(params)};
        m_s.InvokeInto(QStringLiteral("AS_GetRecords"), a, rows);
        ++Streamed;
    }
    std::vector<TReconcileErrorInfo> ProviderApply(const QString&, const QString&, const TDelta&,
                                                   int) override {
        throw EDatabaseError(QStringLiteral("no se aplica aquí"));
    }
    int ProviderExecute(const QString&, const QString&, const TPacketParams&) override { return 0; }
    int Streamed = 0;

private:
    IAppServer& m_s;
};

TEST_P(NetStream, AClientDatasetFillsFromTheStreamAsFromTheWholePacket) {
    Start();
    auto local = SignOn("ADMIN", "Admin.2025");
    auto client = Client();
    NetProvider provider(*client);
    TCustomRemoteServer remote;
    remote.SetServer(&provider);
    const char* cases[] = {
        // Declared fields: the rows go into the store a chunk at a time (some 36,000 of them).
        "SELECT a.* FROM NM_TESAL a, NM_TESAL b, NM_TESAL c",
        // Expressions whose type and width the rows decide: the rows wait for the final fields.
        "SELECT COD_EMPR, CASE WHEN COD_GRUT > 6 THEN 'Grupo largo ' || COD_GRUT END AS NOMBRE, "
        "CASE WHEN COD_GRUT > 3 THEN COD_GRUT * 1.5 END AS FACTOR FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        const TDataPacket whole = Open(*local, "DtsPTemporal", sql);
        TClientDataSet cds;
        cds.SetRemoteServer(&remote);
        cds.ProviderName = QStringLiteral("DtsPTemporal");
        cds.SetCommandText(QString::fromLatin1(sql));
        cds.Open();
        ASSERT_EQ(cds.RecordCount(), int(whole.Rows.size()));
        std::vector<TField*> fields;
        for (const TPacketField& f : whole.Fields) {
            TField* field = cds.FieldByName(f.Name);
            EXPECT_EQ(field->DataType(), f.DataType) << f.Name.toStdString();
            EXPECT_EQ(field->Size(), f.Size) << f.Name.toStdString();
            fields.push_back(field);
        }
        size_t r = 0;
        for (cds.First(); !cds.Eof(); cds.Next(), ++r)
            for (size_t c = 0; c < fields.size(); ++c) {
                const Variant& expected = whole.Rows[r][c];
                const Variant got = fields[c]->Value();
                ASSERT_EQ(expected.IsNull(), got.IsNull()) << "row " << r << " column " << c;
                if (!expected.IsNull()) {
                    EXPECT_TRUE(expected.Equals(got)) << "row " << r << " column " << c;
                }
            }
        EXPECT_EQ(r, whole.Rows.size());
    }
    EXPECT_EQ(provider.Streamed, 2);
}

// A client on a socket of its own with a small receive buffer, that reads a few kilobytes at a time.
class TSlowReader {
public:
    explicit TSlowReader(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        int small = 16 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TSlowReader() { ::close(m_fd); }
    TSlowReader(const TSlowReader&) = delete;
    TSlowReader& operator=(const TSlowReader&) = delete;
    void Send(const QByteArray& payload) {
        const QByteArray frame = FrameHeader(payload.size()) + payload;
        ASSERT_EQ(::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL), frame.size());
    }
    // One response, read chunk bytes at a time with pauseMs after each; false when the connection ended.
    bool ReadResponse(TWireResponse& out, int chunk = 1 << 20, int pauseMs = 0) {
        char head[4];
        if (!read(head, 4, chunk, pauseMs)) return false;
        QByteArray payload(qsizetype(ParseFrameHeader(head)), '\0');
        if (!read(payload.data(), payload.size(), chunk, pauseMs)) return false;
        out = DecodeResponse(payload);
        return true;
    }
    bool Connected = false;

private:
    bool read(char* out, qint64 n, int chunk, int pauseMs) {
        for (qint64 got = 0; got < n;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            const ssize_t r = ::recv(m_fd, out + got, size_t(qMin<qint64>(chunk, n - got)), 0);
            if (r <= 0) return false;
            got += r;
            if (pauseMs > 0) QThread::msleep(pauseMs);
        }
        return true;
    }
    int m_fd;
};

TEST_P(NetStream, ASlowReaderIsServedToTheEndAndAStalledOneIsCut) {
    // Short limits: the statement's time, and a client's taking nothing of a response.
    Opts.StatementTimeoutMs = 1000;
    Core = TServerCore::Create(Opts);
    TServiceOptions so = PieceOptions();
    so.StreamPieceBytes = 1024 * 1024;
    so.WriteTimeoutMs = 1500;
    Start(so);
    const auto signOn = [](TSlowReader& c) {
        c.Send(EncodeRequest(
            Request(1, "ProgramLogin",
                    {SignOnDataArray("", "ADMIN", "Admin.2025", "C", 1, "MNmTesal", "127.0.0.1", "DCOM"),
                     Variant(), Variant(QString())},
                    false)));
        TWireResponse r;
        ASSERT_TRUE(c.ReadResponse(r));
        ASSERT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
    };
    {
        // Some 9 MB, more than the sockets hold, read 32 KB at a time every 10 ms: the server waits for the
        // reader for seconds, longer than the statement's limit, but never as long as the reader's.
        const char* sql = "SELECT a.*, b.*, c.COD_GRUT AS OTRO FROM NM_TESAL a, NM_TESAL b, NM_TESAL c";
        TSlowReader slow(m_service->Port());
        ASSERT_TRUE(slow.Connected);
        signOn(slow);
        slow.Send(EncodeRequest(Request(2, "AS_GetRecords", OpenArgs("DtsPTemporal", sql), true)));
        QElapsedTimer t;
        t.start();
        size_t rows = 0;
        TWireResponse r;
        do {
            ASSERT_TRUE(slow.ReadResponse(r, 32 * 1024, 10)) << "the server cut a reader that kept reading";
            if (r.Part == TWirePart::Rows) rows += r.Result.Items().size();
        } while (r.Part != TWirePart::Whole);
        ASSERT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
        EXPECT_EQ(rows, 33u * 33u * 33u);
        EXPECT_GT(t.elapsed(), 2 * Opts.StatementTimeoutMs);
    }
    ASSERT_TRUE(WaitIdle(10000));
    // One that takes the head and then nothing: cut once it has taken nothing for the time, its statement
    // ended, its session gone and its share of the budget given back, long before the statement's limit
    // could end it (its engine's own time hardly runs while it waits).
    TSlowReader stalled(m_service->Port());
    ASSERT_TRUE(stalled.Connected);
    signOn(stalled);
    stalled.Send(EncodeRequest(Request(2, "AS_GetRecords", OpenArgs("DtsPTemporal", kHuge), true)));
    TWireResponse head;
    ASSERT_TRUE(stalled.ReadResponse(head));
    EXPECT_EQ(head.Part, TWirePart::Head);
    EXPECT_GT(m_service->ResponseMemoryInUse(), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(WaitIdle(20000));
    EXPECT_GE(t.elapsed(), so.WriteTimeoutMs - 100);
    EXPECT_EQ(m_service->ResponseMemoryInUse(), 0);
    // The server goes on serving.
    auto client = Client();
    TVariantArray a = OpenArgs("DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1");
    EXPECT_EQ(PacketFromVariant(client->Invoke("AS_GetRecords", a)).Rows.size(), 11u);
}

// A session that takes an apply's change log as the server's session does and answers how many rows it
// holds.
class TChangeLogCounter : public IAppServer {
public:
    Variant Invoke(const QString&, TVariantArray& args) override {
        const TDelta delta = DeltaFromVariant(std::move(args.at(2)));
        args.clear();
        return Variant(int(delta.Records.size()));
    }
};

TEST_P(NetStream, AGroupsChangeLogOfManyRowsIsReadWhereEmptyArraysAreNot) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "el decodificador no depende del motor";
    const TDataPacket table = Open(*SignOn("ADMIN", "Admin.2025"), "DtsPNmTesal", "");
    ASSERT_FALSE(table.Rows.empty());
    constexpr int kRows = 100000;
    QByteArray frame;
    {
        TWireRequest apply = Request(2, "AS_ApplyUpdates", {}, false);
        {
            std::vector<TDeltaRecord> records;
            records.reserve(kRows);
            for (int i = 0; i < kRows; ++i)
                records.push_back(
                    ModifyOf(table, size_t(i) % table.Rows.size(), {{"NUM_HOME", Variant(i * 0.5)}}));
            apply.Args = {Variant("DtsPNmTesal"), Variant(QString()),
                          DeltaToVariant(DeltaOf(table, std::move(records))), Variant(-1)};
        }
        frame = EncodeRequest(apply);
    }
    const TServiceOptions defaults;
    ASSERT_LE(frame.size(), defaults.MaxFrame);
    // The service as it runs, but for its addresses and time-outs.
    TServiceOptions so = ShortTimeoutOptions();
    so.MaxFrame = defaults.MaxFrame;
    so.ReadTimeoutMs = 20000;
    so.WriteTimeoutMs = 20000;
    m_service = StartEchoService(so, [](const QString&) { return std::make_unique<TChangeLogCounter>(); });
    RawPeer p(m_service->Port());
    p.SendFrame(frame);
    TWireResponse r;
    ASSERT_TRUE(p.ReadResponse(r, 60000));
    ASSERT_FALSE(r.HasError) << r.ErrorMessage.toStdString();
    EXPECT_EQ(r.Result.AsInteger(), kRows);

    // Its values take their share of the server-wide budget: past a budget smaller than them the call is
    // answered with the reason, before they are made, and the connection goes on serving.
    {
        TServiceOptions small = so;
        small.MaxResponseMemory = 64 * 1024 * 1024;
        auto tight =
            StartEchoService(small, [](const QString&) { return std::make_unique<TChangeLogCounter>(); });
        RawPeer t(tight->Port());
        t.SendFrame(frame);
        ASSERT_TRUE(t.ReadResponse(r, 60000));
        EXPECT_EQ(r.Id, 2u);
        EXPECT_TRUE(r.HasError);
        EXPECT_TRUE(r.ErrorMessage.contains("reserva como máximo 64 MB")) << r.ErrorMessage.toStdString();
        t.SendFrame(EncodeRequest(Request(5, "BuscarFechaServidor", {}, false)));
        ASSERT_TRUE(t.ReadResponse(r, 20000));
        EXPECT_EQ(r.Id, 5u);
    }

    // A frame of empty arrays of a few megabytes would take some hundred times its size: refused, with the
    // connection.
    TWireRequest empties =
        Request(3, "BuscarFechaServidor", TVariantArray(2 * 1024 * 1024, Variant::Array({})), false);
    RawPeer q(m_service->Port());
    q.SendFrame(EncodeRequest(empties));
    ASSERT_TRUE(q.ReadResponse(r, 20000));
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.ErrorMessage.contains("demasiada memoria")) << r.ErrorMessage.toStdString();
    EXPECT_TRUE(q.WaitClosed(5000));
    // So is one of nulls, a Variant of 64 bytes for each byte.
    const QByteArray nulls =
        EncodeRequest(Request(4, "X", TVariantArray(2 * 1024 * 1024, Variant::Null()), false));
    EXPECT_TRUE(messageOf<EWireError>([&] {
                    DecodeRequest(nulls, RequestLimits(defaults, nulls.size(), true));
                }).contains("demasiada memoria"));
}

INSTANTIATE_ENGINES(NetStream);

TEST(ResponseBudget, ASharePastTheBudgetWaitsThenIsRefused) {
    TResponseBudget budget(1000);
    auto held = std::make_unique<TBudgetShare>(budget, 0);
    held->GrowTo(800);
    EXPECT_EQ(budget.InUse(), 800);
    {
        // Past what is left: refused once its wait is over, with the busy text.
        TBudgetShare impatient(budget, 50);
        const QString busy = messageOf<EDatabaseError>([&] { impatient.GrowTo(300); });
        EXPECT_EQ(busy, TResponseBudget::BusyText(1000));
        EXPECT_TRUE(busy.contains("Intente de nuevo en unos momentos")) << busy.toStdString();
        EXPECT_EQ(impatient.Held(), 0);
    }
    {
        // The response holding the budget finishes while another waits: that one gets its share.
        TBudgetShare patient(budget, 10000);
        std::thread finishing([&] {
            QThread::msleep(100);
            held.reset();
        });
        patient.GrowTo(600);
        finishing.join();
        EXPECT_EQ(patient.Held(), 600);
        EXPECT_EQ(budget.InUse(), 600);
    }
    EXPECT_EQ(budget.InUse(), 0);
    // A share larger than the whole budget is refused at once, whatever the wait.
    TBudgetShare huge(budget, 60000);
    const QString never = messageOf<EDatabaseError>([&] { huge.GrowTo(5000); });
    EXPECT_EQ(never, TResponseBudget::NeverFitsText(5000, 1000));
    EXPECT_EQ(budget.InUse(), 0);
}

TEST(DecoderMemory, AFrameIsBoundedByTheMemoryItsValuesTake) {
    struct Case {
        const char* What;
        TVariantArray Args;
    };
    const Case cases[] = {
        {"empty arrays", TVariantArray(20000, Variant::Array({}))},
        {"short texts", TVariantArray(5000, Variant(QStringLiteral("abc")))},
        {"one long text", {Variant(QString(200000, QLatin1Char('x')))}},
        {"one blob", {Variant::FromBytes(QByteArray(500000, 'b'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TWireRequest r;
        r.Id = 1;
        r.Method = "X";
        r.Args = c.Args;
        const QByteArray frame = EncodeRequest(r);
        TWireLimits tight;
        tight.MaxMemory = qint64(frame.size()); // a byte of memory per byte of frame: none of them fits
        EXPECT_THROW(DecodeRequest(frame, tight), EWireError);
        TWireLimits roomy;
        roomy.MaxMemory = DecodeBudgetFor(frame.size(), 200, 0);
        EXPECT_EQ(DecodeRequest(frame, roomy).Args.size(), c.Args.size());
    }
    // A count beyond the memory left is refused before anything is reserved for it.
    TWireLimits small;
    small.MaxMemory = 64 * 1024;
    const QByteArray head = QByteArray::fromHex("9907d0") + QByteArray(2000, '\xf6'); // 2,000 nulls
    const QString why = messageOf<EWireError>([&] { DecodeVariant(head, small); });
    EXPECT_TRUE(why.contains("demasiada memoria")) << why.toStdString();
    // The budget grows with the frame and never falls below its floor.
    EXPECT_EQ(DecodeBudgetFor(1000, 4, 8192), 8192);
    EXPECT_EQ(DecodeBudgetFor(1 << 20, 4, 8192), 4 << 20);
}

} // namespace
