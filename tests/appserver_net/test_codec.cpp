// The wire codec: every Variant the callers send keeps its type code and value through a round trip, and
// hostile bytes raise EWireError instead of crashing, hanging or allocating on a declared length.
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Same type code and the same value bit for bit (NaN and -0.0 included), recursively.
::testing::AssertionResult Same(const Variant& a, const Variant& b) {
    // The type codes are compared first, so every later branch may look at a alone and know that b
    // has the same type. A value that comes back equal but under another code fails here.
    if (a.VarType() != b.VarType())
        return ::testing::AssertionFailure() << "type " << a.VarType() << " vs " << b.VarType();
    // The array flag is masked off to look at the base type. Empty and null carry no value, so
    // equal codes settle them before any As... call tries to read one.
    switch (a.VarType() & ~varArray) {
    case varEmpty:
    case varNull:
        return ::testing::AssertionSuccess();
    default:
        break;
    }
    // Bytes are tested ahead of IsArray, so a blob is compared as one block and is not walked
    // element by element.
    if (a.IsBytes()) {
        return a.AsBytes() == b.AsBytes() ? ::testing::AssertionSuccess()
                                          : ::testing::AssertionFailure() << "bytes";
    }
    if (a.IsArray()) {
        // The lengths must agree before the loop, which indexes b with the range of a.
        if (a.ArrayLength() != b.ArrayLength()) return ::testing::AssertionFailure() << "length";
        for (int i = 0; i < a.ArrayLength(); ++i) {
            // Each level appends its own index on the way out, so the innermost comes first: a
            // mismatch in element 0 of element 3 reads "at [0] at [3]".
            auto r = Same(a[i], b[i]);
            if (!r) return r << " at [" << i << "]";
        }
        return ::testing::AssertionSuccess();
    }
    if (a.VarType() == varDouble || a.VarType() == varDate) {
        double x = a.VarType() == varDate ? a.AsDateTime().Val : a.AsDouble();
        double y = b.VarType() == varDate ? b.AsDateTime().Val : b.AsDouble();
        // A plain == would be wrong twice: NaN never equals itself, so a correct round trip would
        // fail, and 0.0 == -0.0, so a lost sign would pass.
        return std::memcmp(&x, &y, sizeof x) == 0 ? ::testing::AssertionSuccess()
                                                  : ::testing::AssertionFailure() << x << " vs " << y;
    }
    if (a.IsText())
        return a.AsString() == b.AsString() ? ::testing::AssertionSuccess()
                                            : ::testing::AssertionFailure() << "text";
    // Integers of every width and booleans end here. Widening to 64 bits hides no difference in
    // type, since the codes already matched.
    return a.AsInt64() == b.AsInt64() ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << a.AsInt64() << " vs " << b.AsInt64();
}

// Wraps a scalar in depth one-element arrays, with the depth itself as the innermost value:
// nested(2) is [[2]] and nested(0) is the bare integer 0.
Variant nested(int depth) {
    Variant v = Variant(depth);
    for (int i = 0; i < depth; ++i)
        v = VarArrayOf({v});
    return v;
}

// QByteArray::fromHex skips characters that are not hex digits instead of reporting them, so a
// typing slip in a literal silently changes the bytes under test.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

} // namespace

TEST(Codec, RoundTripKeepsTypeCodesAndValues) {
    QByteArray blob;
    // Every byte value from 0 to 255 occurs once. The zero byte and the sequences that are not
    // UTF-8 would expose a codec that handled blobs as text.
    for (int i = 0; i < 256; ++i)
        blob.append(char(i));
    // The rows sit where a type or value is easily lost. qint64(5) would fit an int, so its type
    // has to travel with it; the empty string and the empty blob must not come back as null; and
    // the last row nests exactly MaxDepth arrays, which has to be accepted.
    const struct {
        const char* name;
        Variant value;
    } cases[] = {
        {"unassigned", Variant()},
        {"null", Variant::Null()},
        {"smallint min", Variant(short(-32768))},
        {"smallint max", Variant(short(32767))},
        {"integer zero", Variant(0)},
        {"integer min", Variant(std::numeric_limits<int>::min())},
        {"integer max", Variant(std::numeric_limits<int>::max())},
        {"int64 small", Variant(qint64(5))},
        {"int64 min", Variant(std::numeric_limits<qint64>::min())},
        {"int64 max", Variant(std::numeric_limits<qint64>::max())},
        {"double", Variant(0.1)},
        {"double negative zero", Variant(-0.0)},
        {"double huge", Variant(1e308)},
        {"double nan", Variant(std::nan(""))},
        {"date and time", Variant(TDateTime(EncodeDate(2024, 2, 29).Val + EncodeTime(13, 45, 10, 250).Val))},
        {"date before 1899", Variant(EncodeDate(1850, 1, 1))},
        {"olestr", Variant(QStringLiteral("Gestión ñandú € 😀"))},
        {"olestr empty", Variant(QString())},
        {"string 256", Variant(QStringLiteral("texto"), varString)},
        {"ustring", Variant(QStringLiteral("ú"), varUString)},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"blob", Variant::FromBytes(blob)},
        {"blob empty", Variant::FromBytes(QByteArray())},
        {"array empty", VarArrayOf(TVariantArray{})},
        {"array mixed",
         VarArrayOf({Variant(1), Variant::Null(), Variant(), VarArrayOf({Variant(short(2)), Variant("x")}),
                     Variant::FromBytes("\x00\x01"), Variant(EncodeDate(2000, 1, 1))})},
        {"deep at the limit", nested(TWireLimits{}.MaxDepth)},
    };
    for (const auto& c : cases) {
        // All rows share one assertion, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        Variant back = DecodeVariant(EncodeVariant(c.value));
        EXPECT_TRUE(Same(c.value, back));
    }
}

// Sends one request and both kinds of response through their encoder and decoder pairs, then
// compares field by field.
TEST(Codec, MessagesRoundTrip) {
    TWireRequest req{42,
                     QStringLiteral("EjecutarSQL"),
                     {VarArrayOf({"SELECT 1 FROM NM_TESAL WHERE COD_EMPR = :E", Variant(7)}), Variant(),
                      Variant(QString())}};
    TWireRequest r2 = DecodeRequest(EncodeRequest(req));
    EXPECT_EQ(r2.Id, 42u);
    EXPECT_EQ(r2.Method, req.Method);
    ASSERT_EQ(r2.Args.size(), 3u);
    // Wrapping both lists in an array lets Same compare them as one value, type codes included,
    // and report the index of the argument that differs.
    EXPECT_TRUE(Same(VarArrayOf(req.Args), VarArrayOf(r2.Args)));

    TWireResponse ok;
    ok.Id = 42;
    ok.Result = Variant(0);
    ok.Args = {Variant::Null(), Variant(QStringLiteral("salida"))};
    TWireResponse ok2 = DecodeResponse(EncodeResponse(ok));
    EXPECT_FALSE(ok2.HasError);
    EXPECT_TRUE(Same(ok.Result, ok2.Result));
    EXPECT_TRUE(Same(VarArrayOf(ok.Args), VarArrayOf(ok2.Args)));

    TWireResponse err;
    err.Id = 43;
    // HasError tells the two kinds of response apart. Only the error fields are checked for this
    // one; the test promises nothing about its Result and Args.
    err.HasError = true;
    err.ErrorClass = QStringLiteral("EDatabaseError");
    err.ErrorMessage = QStringLiteral("La sesión no ha iniciado");
    TWireResponse err2 = DecodeResponse(EncodeResponse(err));
    EXPECT_TRUE(err2.HasError);
    EXPECT_EQ(err2.ErrorClass, err.ErrorClass);
    EXPECT_EQ(err2.ErrorMessage, err.ErrorMessage);
}

// Each input must end in EWireError. A normal return fails the test, and so does an exception of
// any other type, because callers catch this one to refuse a frame.
TEST(Codec, HostileValuesAreRefused) {
    // Some rows damage a valid encoding: two bytes cut off the end, or one added, which shows that
    // the decoder must use up its whole input. The "too deep" row is computed from MaxDepth and so
    // follows the limit when it changes. The 100000-byte row needs the depth check during the
    // descent, since recursing through all of it first could exhaust the stack.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"break outside container", hex("ff")},
        {"reserved additional info", hex("1c")},
        {"truncated integer", hex("1a0001")},
        {"truncated array", EncodeVariant(VarArrayOf({Variant(1), Variant("abc")})).chopped(2)},
        {"trailing bytes", EncodeVariant(Variant(1)) + hex("01")},
        {"map is not a value", hex("a10101")},
        {"unknown tag", hex("c101")},
        {"private tag of no type", hex("da4d520003") + hex("01")},
        {"smallint out of range", hex("da4d520002") + hex("199c40")},
        {"integer above int32", hex("1a80000000")},
        {"integer below int32", hex("3a80000000")},
        {"int64 above range", hex("da4d520014") + hex("1bffffffffffffffff")},
        {"negative beyond int64", hex("3bffffffffffffffff")},
        {"date tag on text", hex("da4d520007") + hex("6161")},
        {"tag without item", hex("da4d520002")},
        {"array claims 4G elements", hex("9affffffff01")},
        {"bytes claim huge length", hex("5b4000000000000000")},
        {"text claims huge length", hex("7b4000000000000000")},
        {"invalid utf-8", hex("62fffe")},
        {"unknown simple value", hex("f0")},
        {"too deep", QByteArray(TWireLimits{}.MaxDepth + 2, char(0x81)) + hex("01")},
        {"very deep", QByteArray(100000, char(0x81)) + hex("01")},
        {"indefinite array never closed", hex("9f0101")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecodeVariant(c.bytes), EWireError);
    }
}

TEST(Codec, FrameLimitIsEnforcedBeforeDecoding) {
    // The payload alone is 2000 bytes, twice the MaxFrame of 1000 set below.
    QByteArray big = EncodeVariant(Variant::FromBytes(QByteArray(2000, 'x')));
    TWireLimits small;
    small.MaxFrame = 1000;
    EXPECT_THROW(DecodeVariant(big, small), EWireError);
    // The same bytes pass under the default limits, which proves that the size and not the content
    // caused the refusal above.
    EXPECT_NO_THROW(DecodeVariant(big));
}

TEST(Codec, HostileMessagesAreRefused) {
    // Adjacent string literals are joined before the call, so a row split over several lines is
    // still one hex string.
    auto req = [](const char* h) { return QByteArray::fromHex(h); };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a map", EncodeVariant(VarArrayOf({Variant(1)}))},
        {"no method", req("a2626964016461726773"
                          "80")},
        {"empty method", req("a3626964016461726773"
                             "80"
                             "666d6574686f64"
                             "60")},
        {"no args", req("a262696401666d6574686f64"
                        "6145")},
        {"args not an array", req("a362696401666d6574686f646145646172677301")},
        {"negative id", req("a3626964206461726773"
                            "80"
                            "666d6574686f646145")},
        {"unknown key", req("a4626964016461726773"
                            "80"
                            "666d6574686f646145"
                            "6178"
                            "01")},
        {"duplicate key", req("a3626964016269640266"
                              "6d6574686f646145")},
        {"integer key", req("a1"
                            "01"
                            "01")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecodeRequest(c.bytes), EWireError);
    }
    TWireResponse both;
    both.Id = 1;
    both.HasError = true;
    both.ErrorClass = "E";
    both.ErrorMessage = "m";
    QByteArray err = EncodeResponse(both);
    // One byte short of a valid response: a cut at the very end must be noticed too.
    EXPECT_THROW(DecodeResponse(err.left(err.size() - 1)), EWireError);
    // A well-formed request is still no response, so a frame of the wrong kind cannot be taken for
    // an answer.
    EXPECT_THROW(DecodeResponse(EncodeRequest({1, "X", {}})), EWireError);
}

TEST(Codec, RandomAndMutatedBytesNeverCrash) {
    // The fixed seed gives the same sequence on every run, so the case number in a failure message
    // is enough to reproduce it.
    QRandomGenerator rng(20240601);
    QByteArray valid = EncodeRequest(
        {7,
         QStringLiteral("AS_GetRecords"),
         {Variant("DtsPNmTesal"), VarArrayOf({Variant(1), VarArrayOf({Variant(2.5), Variant::Null()})}),
          Variant::FromBytes("blob")}});
    // What still decodes is a request like any other: encoded again, it comes back the same. A decoder that
    // let a damaged frame through half-read would not keep to that.
    int decoded = 0, values = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray b;
        // Even cases are pure noise, which tests the first checks of the decoder. Odd cases start
        // from a valid frame, so the damage also reaches the deeper ones.
        if (i % 2 == 0) {
            // bounded(n) excludes n, so the length runs from 1 to 64 and each byte from 0 to 255.
            b.resize(1 + rng.bounded(64));
            for (auto& ch : b)
                ch = char(rng.bounded(256));
        } else {
            b = valid;
            // Overwrites 1 to 4 bytes. Positions may repeat and a byte may be replaced by itself,
            // so a frame can come through unchanged. Writing to b detaches it from valid, which
            // stays intact for the check at the end.
            for (int k = 0, n = 1 + int(rng.bounded(4)); k < n; ++k)
                b[rng.bounded(b.size())] = char(rng.bounded(256));
            // About one mutated frame in four is also cut, to a length from 0 to size - 1, so an
            // empty frame is possible.
            if (rng.bounded(4) == 0) b.truncate(rng.bounded(b.size()));
        }
        // Only EWireError counts as a refusal. Any other exception type leaves the loop and fails
        // the test.
        try {
            const TWireRequest r = DecodeRequest(b);
            ++decoded;
            const TWireRequest again = DecodeRequest(EncodeRequest(r));
            EXPECT_EQ(again.Id, r.Id) << "case " << i;
            EXPECT_EQ(again.Method, r.Method) << "case " << i;
            EXPECT_TRUE(Same(VarArrayOf(again.Args), VarArrayOf(r.Args))) << "case " << i;
        } catch (const EWireError&) {
        }
        // A separate try, so the value decoder sees these bytes even when the request decoder has
        // refused them.
        try {
            const Variant v = DecodeVariant(b);
            ++values;
            EXPECT_TRUE(Same(DecodeVariant(EncodeVariant(v)), v)) << "case " << i;
        } catch (const EWireError&) {
        }
    }
    // Both paths were really taken: some damaged frames still decode, most random bytes do not.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 20000);
    EXPECT_GT(values, 0);
    EXPECT_LT(values, 20000);
    // The frame the mutations started from decodes as it was written.
    const TWireRequest original = DecodeRequest(valid);
    EXPECT_EQ(original.Id, 7u);
    EXPECT_EQ(original.Method, QStringLiteral("AS_GetRecords"));
    EXPECT_EQ(original.Args.size(), 3u);
}

TEST(Codec, AFrameHoldsABoundedNumberOfValues) {
    // A megabyte of empty arrays would be a million Variants.
    TWireRequest r;
    r.Id = 1;
    r.Method = "X";
    // An empty array takes very little room on the wire but a whole Variant in memory, so a limit
    // on the frame size alone would not bound the memory used.
    r.Args.assign(5000, Variant::Array({}));
    const QByteArray many = EncodeRequest(r);
    TWireLimits small;
    small.MaxItems = 1000;
    EXPECT_THROW(DecodeRequest(many, small), EWireError);
    TWireLimits enough;
    // 6000 leaves room for the 5000 arguments and for anything else in the request that the
    // decoder counts. The exact way of counting is not fixed here.
    enough.MaxItems = 6000;
    EXPECT_EQ(DecodeRequest(many, enough).Args.size(), 5000u);
    // A count beyond what is left is refused before anything is reserved for it.
    QByteArray head = QByteArray::fromHex("9a00100000") + QByteArray(100, '\xf6');
    EXPECT_THROW(DecodeVariant(head, small), EWireError);
}

TEST(Codec, RemoteExceptionsKeepTheirClass) {
    // Catches by reference to the base class, so ClassName reports the class really thrown. The
    // name is copied into a std::string because e ends with the handler.
    auto raise = [](const char* cls) {
        try {
            RaiseRemoteException(QString::fromLatin1(cls), QStringLiteral("texto del servidor"));
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, QStringLiteral("texto del servidor"));
            return std::string(e.ClassName());
        }
        // Reached only if the call returns without raising. The text matches no expected class, so
        // that case fails too.
        return std::string("nothing raised");
    };
    EXPECT_EQ(raise("EDatabaseError"), "EDatabaseError");
    EXPECT_EQ(raise("EConvertError"), "EConvertError");
    EXPECT_EQ(raise("EReconcileError"), "EReconcileError");
    EXPECT_EQ(raise("EVariantTypeCastError"), "EVariantTypeCastError");
    EXPECT_EQ(raise("EAbort"), "EAbort");
    // A class name unknown on this side falls back to the base Exception. The message must survive
    // even then, which the lambda checks.
    EXPECT_EQ(raise("ESomethingOnlyTheServerKnows"), "Exception");
}
