#include "StreamEncoder.h"

TStreamEncoder::TStreamEncoder(quint64 id, qint64 pieceBytes, TBudgetShare& share, TWrite write)
    : m_id(id), m_pieceBytes(qMax<qint64>(pieceBytes, 1024)), m_share(share), m_write(std::move(write)) {}

void TStreamEncoder::frame(const QByteArray& payload, bool now) {
    if (!now && m_unsent.size() + payload.size() + 4 < m_pieceBytes) {
        m_unsent += FrameHeader(payload.size());
        m_unsent += payload;
        return;
    }
    if (!m_write(m_unsent, payload))
        throw EClientGone(QStringLiteral("El cliente dejó de recibir la respuesta."));
    m_unsent.resize(0);
}

void TStreamEncoder::BeginRows(const std::vector<TPacketField>& fields) {
    // The piece's memory is held for the whole packet (its buffer is used again piece after piece), and so
    // is what waits to go with the next frame.
    m_share.GrowTo(2 * m_pieceBytes + m_pieceBytes / 8);
    frame(EncodeStreamHead(m_id, FieldsToVariant(fields)), false);
    m_begun = true;
    m_piece.Begin(m_id);
}

void TStreamEncoder::Row(TVariantArray& values) {
    m_piece.Add(values);
    // A row larger than a piece makes its piece larger: the share follows before the piece is written.
    if (m_piece.Size() + m_pieceBytes > m_share.Held()) m_share.GrowTo(m_piece.Size() + m_pieceBytes);
    if (m_piece.Size() >= m_pieceBytes) flush(true);
}

void TStreamEncoder::EndRows(const std::vector<TPacketField>&) {
    if (m_piece.Rows() > 0) flush(false);
}

void TStreamEncoder::flush(bool now) {
    frame(m_piece.Finish(), now);
    m_piece.Begin(m_id);
}
