// An open whose rows are handed on as the engine reads them gives exactly what the whole open gives (fields,
// value types, nulls, in order), on both engines; a receiver that stops taking rows ends the statement at
// once and leaves the session ready for the next call; the bounds of a response hold for streamed opens.
#include "PacketCompare.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

namespace {

class Stream : public EngineTest {};

// The rows of a streamed open, with what the sink was told and when.
class Recorder : public IPacketSink {
public:
    void BeginRows(const std::vector<TPacketField>& fields) override {
        ++Begins;
        Head = fields;
    }
    void Row(TVariantArray& values) override {
        if (StopAfter >= 0 && qint64(Packet.Rows.size()) >= StopAfter)
            throw EAbort(QStringLiteral("el receptor dejó de recibir filas"));
        Packet.Rows.push_back(std::move(values));
    }
    void EndRows(const std::vector<TPacketField>& fields) override {
        ++Ends;
        Packet.Fields = fields;
    }
    qint64 StopAfter = -1;
    int Begins = 0, Ends = 0;
    std::vector<TPacketField> Head;
    TDataPacket Packet;
};

Variant streamedOpen(IAppServer& s, const QString& provider, const QString& command,
                     const TPacketParams& params, Recorder& into) {
    TVariantArray a{Variant(provider), Variant(command), ParamsToVariant(params)};
    return s.InvokeInto(QStringLiteral("AS_GetRecords"), a, into);
}

TEST_P(Stream, AStreamedOpenGivesExactlyTheWholeOne) {
    auto s = SignOn("ADMIN", "Admin.2025");
    struct Case {
        const char* Provider;
        const char* Command;
        TPacketParams Params;
    };
    const Case cases[] = {
        {"DtsPNmTesal", "", {}},
        {"DtsPNmTesalChk", "", {Param("COD_EMPR", 1, ftInteger), Param("COD_GRUT", 3, ftInteger)}},
        {"DtsGnEmpre", "", {Param("PSM_COD_EMPR", 2, ftInteger)}}, // a logo: a blob
        // Expressions whose first values are nulls, so their type and width come from later rows; a
        // number column that mixes integers and reals; a date from an expression.
        {"DtsPTemporal",
         "SELECT COD_EMPR, COD_GRUT, CASE WHEN COD_GRUT > 6 THEN 'Grupo largo ' || COD_GRUT END AS NOMBRE, "
         "CASE WHEN COD_GRUT > 3 THEN COD_GRUT * 1.5 END AS FACTOR, NUM_HOME, ACT_HORA, POR_SALA "
         "FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
         {}},
        {"DtsPTemporal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 99", {}}, // no row at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Command);
        const TDataPacket whole = Open(*s, c.Provider, c.Command, c.Params);
        Recorder rec;
        const Variant result = streamedOpen(*s, c.Provider, c.Command, c.Params, rec);
        EXPECT_EQ(rec.Begins, 1);
        EXPECT_EQ(rec.Ends, 1);
        // The result is the packet's final fields without rows: the rows went to the sink.
        const TDataPacket closing = PacketFromVariant(result);
        EXPECT_TRUE(closing.Rows.empty());
        ASSERT_EQ(closing.Fields.size(), rec.Packet.Fields.size());
        ASSERT_EQ(rec.Head.size(), rec.Packet.Fields.size());
        ExpectSamePacket(whole, rec.Packet);
        for (size_t f = 0; f < closing.Fields.size(); ++f)
            EXPECT_EQ(closing.Fields[f].DataType, rec.Packet.Fields[f].DataType);
    }
}

// EjecutarSQL with its SELECT's rows handed on: the result and the error as a whole call gives them, the
// packet's final fields in the output and its rows in the receiver.
int streamedStatement(IAppServer& s, const QString& sql, Recorder& into, QString& error, Variant& output) {
    TVariantArray a{VarArrayOf({Variant(sql)}), Variant(), Variant(QString())};
    const int r = s.InvokeInto(QStringLiteral("EjecutarSQL"), a, into).AsInteger();
    error = VarToStr(a[2]);
    output = a[1];
    return r;
}

TEST_P(Stream, AClientStatementsStreamedRowsAreExactlyItsWholeOnes) {
    auto s = SignOn("ADMIN", "Admin.2025");
    const char* cases[] = {
        "SELECT * FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
        "SELECT COD_EMPR, NOM_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR", // logos: blobs
        // Expressions whose first values are nulls, a number column of integers and reals, a date.
        "SELECT COD_EMPR, CASE WHEN COD_GRUT > 6 THEN 'Grupo largo ' || COD_GRUT END AS NOMBRE, "
        "CASE WHEN COD_GRUT > 3 THEN COD_GRUT * 1.5 END AS FACTOR, ACT_HORA "
        "FROM NM_TESAL ORDER BY COD_EMPR, COD_GRUT",
        "SELECT * FROM NM_TESAL WHERE COD_EMPR = 99", // no row at all
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        QString error;
        Variant whole;
        ASSERT_EQ(EjecutarSQL(*s, {Variant(sql)}, error, &whole), 0) << error.toStdString();
        Recorder rec;
        Variant closing;
        ASSERT_EQ(streamedStatement(*s, sql, rec, error, closing), 0) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(rec.Begins, 1);
        EXPECT_EQ(rec.Ends, 1);
        ASSERT_TRUE(closing.IsArray());
        ASSERT_EQ(closing.ArrayLength(), 2);
        EXPECT_EQ(closing[1].ArrayLength(), 0); // the rows went to the receiver
        const TDataPacket expected = PacketFromVariant(whole);
        ExpectSamePacket(expected, rec.Packet);
        ExpectSamePacket(TDataPacket{expected.Fields, {}}, PacketFromVariant(closing));
        EXPECT_EQ(rec.Head.size(), expected.Fields.size());
    }
    // A write with a receiver gives its count as ever, and nothing reaches the receiver.
    Recorder none;
    QString error;
    Variant count;
    const QString write = "UPDATE NM_TESAL SET NUM_HOME = NUM_HOME WHERE COD_EMPR = 1";
    TVariantArray a{VarArrayOf({Variant(write)}), Variant(), Variant(QString())};
    ASSERT_EQ(s->InvokeInto(QStringLiteral("EjecutarSQL"), a, none).AsInteger(), 0)
        << VarToStr(a[2]).toStdString();
    EXPECT_EQ(a[1].AsInt64(), 11);
    EXPECT_EQ(none.Begins, 0);
}

TEST_P(Stream, AReceiverThatStopsEndsTheStatementAndTheSessionGoesOn) {
    auto s = SignOn("ADMIN", "Admin.2025");
    // Some 39 million rows: only stopping ends this in time.
    const char* huge = "SELECT a.COD_GRUT, b.COD_GRUT, c.NUM_HOME FROM NM_TESAL a, NM_TESAL b, NM_TESAL c, "
                       "NM_TESAL d, NM_TESAL e";
    for (int round = 0; round < 2; ++round) {
        Recorder rec;
        rec.StopAfter = 1000;
        EXPECT_THROW(streamedOpen(*s, "DtsPTemporal", huge, {}, rec), EAbort);
        EXPECT_EQ(rec.Packet.Rows.size(), 1000u);
        EXPECT_EQ(rec.Ends, 0);
        // A client statement's receiver that stops ends the call the same way.
        Recorder statement;
        statement.StopAfter = 1000;
        QString error;
        Variant output;
        EXPECT_THROW(streamedStatement(*s, huge, statement, error, output), EAbort);
        EXPECT_EQ(statement.Packet.Rows.size(), 1000u);
        // The session's connection is free again at once: the next open and a write go through.
        EXPECT_EQ(Open(*s, "DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1").Rows.size(), 11u);
        EXPECT_EQ(EjecutarSQL(*s,
                              {Variant("UPDATE NM_TESAL SET NUM_HOME = NUM_HOME WHERE COD_EMPR = 1 AND "
                                       "COD_GRUT = 1")},
                              error),
                  0)
            << error.toStdString();
    }
}

class StreamBounds : public EngineTest {
protected:
    void SetUp() override {
        Opts.MaxResultRows = 20;
        EngineTest::SetUp();
    }
};

TEST_P(StreamBounds, TheBoundsOfAResponseHoldForAStreamedOpen) {
    auto s = SignOn("ADMIN", "Admin.2025");
    Recorder rec;
    try {
        streamedOpen(*s, "DtsPNmTesal", "", {}, rec);
        FAIL() << "33 rows went past a bound of 20";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message.contains("demasiados datos")) << e.Message.toStdString();
    }
    EXPECT_EQ(rec.Packet.Rows.size(), 20u); // what had fit was handed on, and nothing past the bound
    EXPECT_EQ(rec.Ends, 0);
    Recorder fits;
    streamedOpen(*s, "DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1", {}, fits);
    EXPECT_EQ(fits.Packet.Rows.size(), 11u);
    // A client statement's rows too: the call fails with the bound's message, past what was handed on.
    Recorder statement;
    QString error;
    Variant output;
    EXPECT_EQ(streamedStatement(*s, "SELECT * FROM NM_TESAL", statement, error, output), 1);
    EXPECT_TRUE(error.contains("demasiados datos")) << error.toStdString();
    EXPECT_EQ(statement.Packet.Rows.size(), 20u);
    EXPECT_EQ(statement.Ends, 0);
}

INSTANTIATE_ENGINES(Stream);
INSTANTIATE_ENGINES(StreamBounds);

} // namespace
