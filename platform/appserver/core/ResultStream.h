#pragma once
// A client statement's rows made into a data packet as the engine reads them: the fields from the declared
// schema (the engine's type for an expression), every value in its field's type. The whole packet and the
// streamed one come out of the same steps, so they cannot differ.
#include "DataPacket.h"
#include "DbBackend.h"

#include <QString>
#include <vector>

class TSqlDialect;

class TPacketShaper {
public:
    // receivingTable: the table an apply writes (its columns are not read-only), empty for none.
    TPacketShaper(const TSqlDialect& dialect, const QString& receivingTable);
    // The result's columns; kept by reference, as an expression's type may still be learnt from its rows,
    // until Settle.
    void Columns(const std::vector<TDbColumn>& columns);
    // After the last row: the engine's final column types copied, so the fields stay known once the back
    // end's columns are gone (they live only while the statement runs).
    void Settle();
    // One row into its fields' types (and, for an expression's text, its width noted).
    void Shape(TVariantArray& row);
    // The fields as known now; final after the last row.
    std::vector<TPacketField> Fields() const;
    // The fields before the first row: ftUnknown where an expression's type or text width is learnt from
    // the rows (the final fields tell them).
    std::vector<TPacketField> HeadFields() const;

private:
    TPacketField field(size_t c) const;
    TFieldType engineType(size_t c) const { return m_columns ? (*m_columns)[c].EngineType : m_engine[c]; }

    const TSqlDialect& m_dialect;
    QString m_receiver;
    const std::vector<TDbColumn>* m_columns = nullptr;
    std::vector<TFieldType> m_engine;     // the engine's types once settled
    std::vector<TPacketField> m_declared; // per column; DataType ftUnknown for an expression
    std::vector<int> m_longest;           // an expression's longest text so far
};

// The engine's rows straight into a packet sink, shaped on the way.
class TPacketStreamer : public IDbRowSink {
public:
    TPacketStreamer(const TSqlDialect& dialect, const QString& receivingTable, IPacketSink& out)
        : m_shaper(dialect, receivingTable), m_out(out) {}
    void Columns(const std::vector<TDbColumn>& columns) override;
    void Row(TVariantArray& values) override;
    void Done() override;
    std::vector<TPacketField> Fields() const { return m_shaper.Fields(); }
    qint64 Rows() const { return m_rows; }

private:
    TPacketShaper m_shaper;
    IPacketSink& m_out;
    bool m_begun = false;
    qint64 m_rows = 0;
};

// The engine's rows counted and let go, for a statement whose caller wants only how many there were.
class TRowCounter : public IDbRowSink {
public:
    void Columns(const std::vector<TDbColumn>&) override {}
    void Row(TVariantArray&) override { ++Rows; }
    qint64 Rows = 0;
};
