#pragma once
// What a client dataset and a provider exchange: field metadata and rows, the change log (delta) and the rows
// the server refused. The same structures travel in-process and, turned into Variants, over the network.
#include "RtExport.h"
#include "Variant.h"

#include <QString>
#include <vector>

// Field data types, in the component library's order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo
};

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
enum TUpdateKind { ukModify, ukInsert, ukDelete };

struct RT_EXPORT TPacketField {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0; // characters for text fields, 0 otherwise
    bool Required = false;
    bool InKey = false;    // part of the receiving table's key
    bool ReadOnly = false; // not written by an apply (computed or joined columns)
};

struct RT_EXPORT TDataPacket {
    std::vector<TPacketField> Fields;
    std::vector<TVariantArray> Rows; // one value per field, Null for a null column
};

struct RT_EXPORT TPacketParam {
    QString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    Variant Value;
};
using TPacketParams = std::vector<TPacketParam>;

// One change: a modify carries the values as read (OldValues) and the new values, Unassigned where the field
// did not change; an insert carries only NewValues; a delete only OldValues.
struct RT_EXPORT TDeltaRecord {
    TUpdateKind Kind = ukModify;
    TVariantArray OldValues;
    TVariantArray NewValues;
};

struct RT_EXPORT TDelta {
    std::vector<TPacketField> Fields;
    std::vector<TDeltaRecord> Records;
};

struct RT_EXPORT TReconcileErrorInfo {
    int RecordIndex = -1; // index into TDelta::Records
    int ErrorCode = 0;
    QString Message; // the server's text, shown to the user
};

// A packet's rows handed on as they are read, so that no side needs to hold them as one tree of values.
class RT_EXPORT IPacketSink {
public:
    virtual ~IPacketSink();
    // Before the first row: the fields as far as they are known. A field of type ftUnknown is one whose
    // type or text width the rows decide (an expression); EndRows gives it.
    virtual void BeginRows(const std::vector<TPacketField>& fields) = 0;
    // One row, one value per field; the sink may take the values.
    virtual void Row(TVariantArray& values) = 0;
    // After the last row: the fields in their final form, as the whole packet carries them.
    virtual void EndRows(const std::vector<TPacketField>& fields) = 0;
};

// The packet gathered whole from its rows.
class RT_EXPORT TPacketCollector : public IPacketSink {
public:
    void BeginRows(const std::vector<TPacketField>& fields) override;
    void Row(TVariantArray& values) override;
    void EndRows(const std::vector<TPacketField>& fields) override;
    bool Begun() const { return m_begun; }
    bool Ended() const { return m_ended; }
    TDataPacket Packet;

private:
    bool m_begun = false;
    bool m_ended = false;
};

// The provider side that a client dataset reaches through its remote server. Failures raise EDatabaseError
// with the server's message.
class RT_EXPORT IProviderServer {
public:
    virtual ~IProviderServer();
    virtual TDataPacket ProviderOpen(const QString& provider, const QString& commandText,
                                     const TPacketParams& params) = 0;
    // Applies the change log; returns the refused records (at most maxErrors + 1 when maxErrors >= 0 stops
    // it).
    virtual std::vector<TReconcileErrorInfo> ProviderApply(const QString& provider,
                                                           const QString& commandText, const TDelta& delta,
                                                           int maxErrors) = 0;
    virtual int ProviderExecute(const QString& provider, const QString& commandText,
                                const TPacketParams& params) = 0;
    // The open with its rows handed to rows as they arrive; by default the whole packet, handed on.
    virtual void ProviderOpenInto(const QString& provider, const QString& commandText,
                                  const TPacketParams& params, IPacketSink& rows);
};

// A whole packet handed to a sink row by row (its rows are taken).
RT_EXPORT void ReplayPacket(TDataPacket&& packet, IPacketSink& rows);

// Variant forms, for transports that carry only Variants. Malformed input raises EVariantError.
RT_EXPORT Variant FieldsToVariant(const std::vector<TPacketField>& fields);
RT_EXPORT std::vector<TPacketField> FieldsFromVariant(const Variant& v);
RT_EXPORT Variant PacketToVariant(const TDataPacket& p);
RT_EXPORT TDataPacket PacketFromVariant(const Variant& v);
RT_EXPORT Variant ParamsToVariant(const TPacketParams& p);
RT_EXPORT TPacketParams ParamsFromVariant(const Variant& v);
RT_EXPORT Variant DeltaToVariant(const TDelta& d);
RT_EXPORT TDelta DeltaFromVariant(const Variant& v);
RT_EXPORT TDelta DeltaFromVariant(Variant&& v); // the values moved out of v
RT_EXPORT Variant ErrorsToVariant(const std::vector<TReconcileErrorInfo>& e);
RT_EXPORT std::vector<TReconcileErrorInfo> ErrorsFromVariant(const Variant& v);
