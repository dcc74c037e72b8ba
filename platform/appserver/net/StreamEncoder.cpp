#include "StreamEncoder.h"

TStreamEncoder::TStreamEncoder(quint64 id, qint64 pieceBytes, TBudgetShare& share, TWrite write)
    : m_id(id), m_pieceBytes(qMax<qint64>(pieceBytes, 1024)), m_share(share), m_write(std::move(write)) {}

void TStreamEncoder::write(const QByteArray& payload) {
    if (!m_write(payload)) throw EClientGone(QStringLiteral("El cliente dejó de recibir la respuesta."));
}

void TStreamEncoder::BeginRows(const std::vector<TPacketField>& fields) {
    // The piece's memory is held for the whole packet: its buffer is used again piece after piece.
    m_share.GrowTo(m_pieceBytes + m_pieceBytes / 8);
    write(EncodeStreamHead(m_id, FieldsToVariant(fields)));
    m_begun = true;
    m_piece.Begin(m_id);
}

void TStreamEncoder::Row(TVariantArray& values) {
    m_piece.Add(values);
    // A row larger than a piece makes its piece larger: the share follows before the piece is written.
    if (m_piece.Size() > m_share.Held()) m_share.GrowTo(m_piece.Size());
    if (m_piece.Size() >= m_pieceBytes) flush();
}

void TStreamEncoder::EndRows(const std::vector<TPacketField>&) {
    if (m_piece.Rows() > 0) flush();
}

void TStreamEncoder::flush() {
    const int rows = m_piece.Rows();
    write(m_piece.Finish());
    m_rowsSent += rows;
    m_piece.Begin(m_id);
}
