// No client can pin the server: time limits, interruption, bounded results and checked date-times, on both
// engines; and the one date-time text conversion both engines use.
#include "CallSignal.h"
#include "ServerFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cmath>
#include <limits>
#include <thread>

namespace {

class Limits : public EngineTest {
protected:
    void SetUp() override {
        Opts.StatementTimeoutMs = 400;
        Opts.WriteTimeoutMs = 400;
        Opts.MaxResultRows = 20;
        Opts.MaxResultBytes = 1024 * 1024;
        EngineTest::SetUp();
    }
};

// Runs for ever unless something stops it; its CTE takes a program table's name.
const char* kEndless = "WITH RECURSIVE NM_TESAL(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM NM_TESAL) "
                       "SELECT COUNT(*) FROM NM_TESAL";
const char* kCrossJoin = "SELECT COUNT(*) FROM NM_TESAL A, NM_TESAL B, NM_TESAL C, NM_TESAL D, NM_TESAL E, "
                         "NM_TESAL F, NM_TESAL G";

} // namespace

TEST_P(Limits, EveryClientStatementHasATimeLimit) {
    auto s = SignOn("ADMIN", "Admin.2025");
    for (const char* sql : {kEndless, kCrossJoin}) {
        QElapsedTimer t;
        t.start();
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql)}, error), 1) << sql;
        EXPECT_TRUE(error.contains("tiempo máximo")) << error.toStdString();
        EXPECT_LT(t.elapsed(), 5000) << sql;
        EXPECT_THROW(Open(*s, "DtsPTemporal", sql), EDatabaseError);
    }
    // A long write gives the write lock back in time: other sessions sign on and write meanwhile.
    auto begun = std::make_shared<TCallSignal>(QStringLiteral("EjecutarSQL"));
    std::thread writer([&] {
        TSignallingSession w(SignOn("ADMIN", "Admin.2025"), begun);
        QString error;
        EjecutarSQL(
            w,
            {Variant("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_FECH) WITH RECURSIVE N(x) AS (SELECT 1 "
                     "UNION ALL SELECT x + 1 FROM N) SELECT 'X', 'ADMIN', CURRENT_TIMESTAMP FROM N")},
            error);
        EXPECT_TRUE(error.contains("tiempo máximo")) << error.toStdString();
    });
    EXPECT_TRUE(begun->Wait(5000));
    auto other = SignOn("DIGITA", "Digita.2025");
    writer.join();
    QString error;
    Variant out;
    ASSERT_EQ(EjecutarSQL(*other, {Variant("SELECT COUNT(*) FROM GN_LOGBO")}, error, &out), 0);
    EXPECT_EQ(PacketFromVariant(out).Rows.at(0)[0].AsInt64(), 0); // the long insert left nothing behind
}

TEST_P(Limits, AnInterruptEndsTheRunningStatementAndEveryLaterOne) {
    Opts.StatementTimeoutMs = 60000;
    Core = TServerCore::Create(Opts);
    auto begun = std::make_shared<TCallSignal>(QStringLiteral("EjecutarSQL"));
    TSignallingSession s(SignOn("ADMIN", "Admin.2025"), begun);
    QElapsedTimer t;
    t.start();
    // The interrupt comes once the statement is on its way, and again until it has ended: one that came just
    // before the statement reached the database would otherwise find nothing to stop.
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        EXPECT_TRUE(begun->Wait(5000));
        while (!ended.load()) {
            s.Interrupt();
            QThread::msleep(10);
        }
    });
    QString error;
    EXPECT_EQ(EjecutarSQL(s, {Variant(kEndless)}, error), 1);
    ended = true;
    stopper.join();
    EXPECT_TRUE(error.contains("interrumpió")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(EjecutarSQL(s, {Variant("SELECT COUNT(*) FROM NM_TESAL")}, error), 1);
}

TEST_P(Limits, AResponseHoldsBoundedRowsAndBytes) {
    auto s = SignOn("ADMIN", "Admin.2025");
    const bool pg = GetParam() == Engine::Pg;
    const char* tooMuch[] = {
        "SELECT * FROM NM_TESAL", // 33 rows, past 20
        pg ? "SELECT repeat('x', 3000000) AS X" : "SELECT zeroblob(500000000) AS X",
        pg ? "SELECT repeat('x', 300000) AS X FROM NM_TESAL" : "SELECT randomblob(300000) AS X FROM NM_TESAL",
    };
    for (const char* sql : tooMuch) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql)}, error), 1) << sql;
        EXPECT_TRUE(error.contains("demasiados datos") || error.contains("tamaño máximo"))
            << error.toStdString();
        EXPECT_THROW(Open(*s, "DtsPTemporal", sql), EDatabaseError) << sql;
    }
    EXPECT_EQ(Open(*s, "DtsPNmTesal", "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1").Rows.size(), 11u);
}

TEST_P(Limits, ADateTimeOutsideTheCalendarIsRefused) {
    auto s = SignOn("ADMIN", "Admin.2025");
    const QString sql = "UPDATE NM_TESAL SET ACT_HORA = :F WHERE COD_EMPR = 1 AND COD_GRUT = 1";
    const QString read = "SELECT ACT_HORA FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = 1";
    const Variant before = Open(*s, "DtsPTemporal", read).Rows.at(0)[0];
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e9, 3e6}) {
        QString error;
        EXPECT_EQ(EjecutarSQL(*s, {Variant(sql), Variant(TDateTime(bad))}, error), 1) << bad;
        EXPECT_TRUE(error.contains("fuera del calendario")) << error.toStdString();
        EXPECT_THROW(Execute(*s, "DtsPTemporal", sql, {Param("F", Variant(TDateTime(bad)), ftDateTime)}),
                     EDatabaseError);
    }
    EXPECT_EQ(Open(*s, "DtsPTemporal", read).Rows.at(0)[0], before);
    // Before 1899-12-30 the day counts back and the time forward, as the runtime reads it.
    const TDateTime early(-1.25);
    QString error;
    ASSERT_EQ(EjecutarSQL(*s, {Variant(sql), Variant(early)}, error), 0) << error.toStdString();
    EXPECT_EQ(Open(*s, "DtsPTemporal", read).Rows.at(0)[0].AsDateTime().Val, early.Val);
}

TEST(DateTimeText, OneReadingOfTheDayAcrossTheEpoch) {
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00.000"},     {0.25, "1899-12-30 06:00:00.000"},
        {-0.25, "1899-12-30 06:00:00.000"},   {-1.0, "1899-12-29 00:00:00.000"},
        {-1.25, "1899-12-29 06:00:00.000"},   {-1.75, "1899-12-29 18:00:00.000"},
        {-2.5, "1899-12-28 12:00:00.000"},    {1.5, "1899-12-31 12:00:00.000"},
        {45809.5, "2025-06-01 12:00:00.000"}, {-693593.0, "0001-01-01 00:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDateTime v(c.Value);
        EXPECT_EQ(DateTimeToIsoText(v), QString::fromLatin1(c.Text));
        EXPECT_EQ(DateTimeToIsoText(v).left(10), v.ToQDate().toString(Qt::ISODate));
        EXPECT_EQ(DateTimeToIsoText(v).mid(11, 8), v.ToQTime().toString("HH:mm:ss"));
        TDateTime back;
        ASSERT_TRUE(TryIsoTextToDateTime(QString::fromLatin1(c.Text), back));
        // -0.25 and 0.25 are the same moment; the text gives the positive form.
        EXPECT_EQ(back.Val, c.Value == -0.25 ? 0.25 : c.Value);
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -693595.0, 2958466.0})
        EXPECT_THROW(DateTimeToIsoText(TDateTime(bad)), EConvertError) << bad;
    TDateTime v;
    for (const char* bad :
         {"", "2025-13-01", "2025-02-30 10:00", "2025-06-01 24:00", "2025-06-01x", "0000-01-01"})
        EXPECT_FALSE(TryIsoTextToDateTime(QString::fromLatin1(bad), v)) << bad;
}

INSTANTIATE_ENGINES(Limits);
