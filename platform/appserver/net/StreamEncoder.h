#pragma once
// A data packet sent in pieces on a connection (protocol version 2): its head frame with the fields, then
// its rows gathered into pieces of about pieceBytes, each written as soon as it is full, so a response holds
// one piece at a time whatever the size of the result. The ordinary response that ends the packet (its
// final fields and the call's arguments) is the service's to write.
#include "DataPacket.h"
#include "ResponseBudget.h"
#include "WireCodec.h"

#include <functional>

// The client stopped taking the rows (its connection closed or stalled): the statement is abandoned.
RT_DECLARE_EXCEPTION(EClientGone, Exception)

class RT_EXPORT TStreamEncoder : public IPacketSink {
public:
    // Writes one frame's payload; false when the client does not take it.
    using TWrite = std::function<bool(const QByteArray& payload)>;
    TStreamEncoder(quint64 id, qint64 pieceBytes, TBudgetShare& share, TWrite write);

    void BeginRows(const std::vector<TPacketField>& fields) override;
    void Row(TVariantArray& values) override;
    void EndRows(const std::vector<TPacketField>& fields) override;

    bool Begun() const { return m_begun; }
    qint64 RowsSent() const { return m_rowsSent; }

private:
    void flush();
    void write(const QByteArray& payload);

    quint64 m_id;
    qint64 m_pieceBytes;
    TBudgetShare& m_share;
    TWrite m_write;
    TRowPieceWriter m_piece;
    bool m_begun = false;
    qint64 m_rowsSent = 0;
};
