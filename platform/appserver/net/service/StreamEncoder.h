#pragma once
// A data packet sent in pieces on a connection (protocol version 2): its head frame with the fields, then
// its rows gathered into pieces of about pieceBytes, each written as soon as it is full, so a response holds
// about two pieces at a time whatever the size of the result. Small frames wait to go with the next one, so
// a small packet leaves in one write with the response that ends it (its final fields and the call's
// arguments), which is the service's to write after TakeUnsent.
#include "DataPacket.h"
#include "ResponseBudget.h"
#include "WireCodec.h"

#include <functional>
#include <utility>

// The client stopped taking the rows (its connection closed or stalled): the statement is abandoned.
RT_DECLARE_EXCEPTION(EClientGone, Exception)

class RT_EXPORT TStreamEncoder : public IPacketSink {
public:
    // Writes the frames in before (already framed), then payload as one frame; false when the client does
    // not take them.
    using TWrite = std::function<bool(const QByteArray& before, const QByteArray& payload)>;
    TStreamEncoder(quint64 id, qint64 pieceBytes, TBudgetShare& share, TWrite write);

    void BeginRows(const std::vector<TPacketField>& fields) override;
    void Row(TVariantArray& values) override;
    void EndRows(const std::vector<TPacketField>& fields) override;

    bool Begun() const { return m_begun; }
    // The frames not written yet, framed, for the service to write before the closing response.
    QByteArray TakeUnsent() { return std::exchange(m_unsent, QByteArray()); }

private:
    void flush(bool now);
    // Frames payload: kept while what waits is small, else written with what waits.
    void frame(const QByteArray& payload, bool now);

    quint64 m_id;
    qint64 m_pieceBytes;
    TBudgetShare& m_share;
    TWrite m_write;
    TRowPieceWriter m_piece;
    QByteArray m_unsent;
    bool m_begun = false;
};
