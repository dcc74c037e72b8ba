#pragma once
// The application server's wire format: Variants as CBOR, keeping every type code the callers test, and the
// request and response messages that travel one per frame (a 4-byte big-endian length, then one CBOR value).
// Decoding treats its input as hostile: every malformed, oversized or too deeply nested value raises
// EWireError and nothing is allocated on the word of a declared length alone.
#include "SysUtils.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>
#include <functional>

RT_DECLARE_EXCEPTION(EWireError, Exception)

// Private CBOR tags of this protocol. The low 16 bits are the Variant type code they carry.
namespace WireTag {
inline constexpr quint64 Base = 0x4D520000; // "MR"
inline constexpr quint64 Smallint = Base | varSmallint;
inline constexpr quint64 Int64 = Base | varInt64;
inline constexpr quint64 Date = Base | varDate;
inline constexpr quint64 String = Base | varString;
inline constexpr quint64 UString = Base | varUString;
} // namespace WireTag

struct RT_EXPORT TWireLimits {
    qint64 MaxFrame = 32 * 1024 * 1024; // bytes of one frame's CBOR value
    int MaxDepth = 32;                  // nested arrays inside one value
    // Values of one frame, containers included: a one-byte item becomes a Variant many times its size, so
    // the frame size alone does not bound the memory a frame takes.
    qint64 MaxItems = 2000000;
    // Bytes the decoded values of one frame may take in memory (their slots, texts, byte strings and array
    // blocks, as the decoder allocates them); 0: no bound beyond MaxItems. A value is refused before the
    // memory it would need is taken, and a frame that might take more than this is walked first without
    // making any value, so one past the bound is refused having allocated nothing.
    qint64 MaxMemory = 0;
};

// The memory a decoded frame may take by the frame's own size: perByte times its bytes, at least floor.
RT_EXPORT qint64 DecodeBudgetFor(qint64 frameBytes, qint64 perByte, qint64 floor);

// A single Variant as a complete CBOR value, and back. DecodeVariant refuses trailing bytes.
RT_EXPORT QByteArray EncodeVariant(const Variant& v);
RT_EXPORT Variant DecodeVariant(const QByteArray& cbor, const TWireLimits& limits = {});

struct RT_EXPORT TWireRequest {
    quint64 Id = 0;
    QString Method;
    TVariantArray Args;
    // The client takes a data packet's rows in pieces (key "stream", protocol version 2).
    bool Stream = false;
};

// The frames of one response: the whole response, or, for a data packet sent in pieces, its head (Result:
// the fields) and its pieces of rows (Result: an array of rows), after which the whole response ends it.
enum class TWirePart { Whole, Head, Rows };

struct RT_EXPORT TWireResponse {
    quint64 Id = 0;
    Variant Result;
    TVariantArray Args; // the call's arguments as the server left them: by-reference outputs written back
    bool HasError = false;
    QString ErrorClass; // the exception's class name, "EDatabaseError" and so on
    QString ErrorMessage;
    TWirePart Part = TWirePart::Whole;
};

RT_EXPORT QByteArray EncodeRequest(const TWireRequest& r);
RT_EXPORT TWireRequest DecodeRequest(const QByteArray& cbor, const TWireLimits& limits = {});
// The same, telling reserve what a measured frame's values will take before any of them is made, with the
// request's id and method (its arguments still empty); reserve may raise to refuse the request, and what it
// raises leaves this function as raised.
RT_EXPORT TWireRequest
DecodeRequest(const QByteArray& cbor, const TWireLimits& limits,
              const std::function<void(const TWireRequest& head, qint64 bytes)>& reserve);
RT_EXPORT QByteArray EncodeResponse(const TWireResponse& r);
RT_EXPORT TWireResponse DecodeResponse(const QByteArray& cbor, const TWireLimits& limits = {});

// A streamed packet's head frame: {id, head: fields}.
RT_EXPORT QByteArray EncodeStreamHead(quint64 id, const Variant& fields);

// One piece of a streamed packet's rows, {id, rows: [row, ...]}, encoded row by row into one buffer that is
// used again for the next piece.
class RT_EXPORT TRowPieceWriter {
public:
    void Begin(quint64 id);
    void Add(const TVariantArray& row);
    const QByteArray& Finish(); // the piece, complete
    qint64 Size() const { return m_buf.size(); }
    int Rows() const { return m_rows; }

private:
    QByteArray m_buf;
    int m_rows = 0;
};

// The 4-byte big-endian length that goes before a payload.
RT_EXPORT QByteArray FrameHeader(qint64 payloadSize);
RT_EXPORT quint32 ParseFrameHeader(const char* fourBytes);

// Raises the exception a response's error names: the same class where this side knows it (EDatabaseError,
// EConvertError, ...), Exception otherwise, always with the server's message.
[[noreturn]] RT_EXPORT void RaiseRemoteException(const QString& className, const QString& message);
