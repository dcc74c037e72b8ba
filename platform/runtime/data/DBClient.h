#pragma once
// The client dataset: rows fetched from a named provider of an application server (or created locally from
// field definitions), held in memory with a change log that ApplyUpdates sends back to the provider.
#include "DB.h"

#include <unordered_map>

enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TClientDataSet;
class QXmlStreamWriter;

// The component that yields the provider side: the suite's connection derives from it.
class RT_EXPORT TCustomRemoteServer : public TComponent {
    Q_OBJECT
public:
    explicit TCustomRemoteServer(QObject* owner = nullptr) : TComponent(owner) {}
    ~TCustomRemoteServer() override;
    // nullptr when not connected.
    virtual IProviderServer* GetServer() { return m_server; }
    // For a server object made elsewhere (tests, a local server object). Not owned.
    void SetServer(IProviderServer* s) { m_server = s; }

private:
    IProviderServer* m_server = nullptr;
};

using TReconcileErrorEvent = std::function<void(TClientDataSet* DataSet, EReconcileError& E,
                                                TUpdateKind UpdateKind, TReconcileAction& Action)>;

class RT_EXPORT TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* owner = nullptr);
    ~TClientDataSet() override;

    // The statement sent to the provider. Setting it (on a closed dataset) rebuilds Params from its ":NAME"
    // markers, keeping the values of parameters whose names remain; an empty text leaves no parameters.
    QString CommandText() const { return m_commandText; }
    virtual void SetCommandText(const QString& text);
    TParams& Params() { return m_params; }
    const TParams& Params() const { return m_params; }
    TParam& ParamByName(const QString& name) { return m_params.ParamByName(name); }
    QString ProviderName;
    TCustomRemoteServer* RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(TCustomRemoteServer* rs) { m_remoteServer = rs; }
    // Rows are always fetched at once; kept for code that sets them.
    bool FetchOnDemand = false;
    int PacketRecords = -1;

    // The change log. With LogChanges off, posted changes are merged at once (as after a successful apply).
    bool LogChanges = true;
    // Rows with pending changes: one per changed row, however often it was edited.
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    // Sends the change log to the provider; returns the number of rows the server refused. Rows applied are
    // merged; refused rows go through OnReconcileError and, unless the action settles them, stay in the log.
    // When more rows fail than maxErrors allows (maxErrors >= 0), the server applies nothing and every change
    // stays in the log.
    virtual int ApplyUpdates(int maxErrors);
    // Forgets every pending change: rows return to their values as fetched; inserted rows go, deleted ones
    // return.
    void CancelUpdates();
    // Makes the pending changes the fetched state without sending them.
    void MergeChangeLog();
    // Undoes the last change of the current row only when it is the most recent change; true when undone.
    bool UndoLastChange(bool followChange);
    void RevertRecord();
    // The change log as the provider receives it.
    TDelta Delta() const;
    TReconcileErrorEvent OnReconcileError;

    // Runs the command text on the provider without rows (statements that change data).
    int Execute();
    // A local dataset from FieldDefs (or the persistent fields when there are no definitions); open and
    // empty.
    void CreateDataSet();
    void EmptyDataSet();
    // Loads rows given as a data packet (the provider's form), replacing the current ones; no change log
    // entry.
    void LoadFromPacket(const TDataPacket& packet);
    TDataPacket DataPacket() const;
    // Writes the data fields and the rows (pending changes as their current values) as the format's XML data
    // packet, which the other client-dataset implementations load: <DATAPACKET Version="2.0"><METADATA>
    // <FIELDS><FIELD attrname=... fieldtype="string" WIDTH=.../>...</FIELDS><PARAMS/></METADATA><ROWDATA>
    // <ROW COL="value" .../>...</ROWDATA></DATAPACKET>, in UTF-8. The file is replaced only once the new one
    // is complete. progress, when given, hears (rows written, rows) now and then and stops the save by
    // answering false: the old file stays and EAbort is raised.
    using TXmlProgress = std::function<bool(int done, int total)>;
    void SaveToFile(const QString& path, TDataPacketFormat format = dfXML) const;
    void SaveToFile(const QString& path, TDataPacketFormat format, const TXmlProgress& progress) const;
    void LoadFromFile(const QString& path);
    QString XMLData() const;
    void SetXMLData(const QString& xml);

    // Parameters fetched by FetchParams are the provider's; here they come from the command text.
    void FetchParams() {}

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    bool RowModified(quint32 rowId, quint32 origRowId) override;
    void RowInserted(quint32 rowId) override;
    bool RowDeleted(quint32 rowId, quint32 prevRowId) override;
    Variant OldFieldValue(const TField* f) const override;
    IProviderServer* Server() const;
    TDataPacket FetchPacket();

    struct LogEntry {
        TUpdateKind Kind = ukModify;
        quint32 Row = UINT32_MAX;  // the changed row (modify, insert) or the deleted row's storage
        quint32 Orig = UINT32_MAX; // the values as fetched (modify)
        quint32 Prev = UINT32_MAX; // the visible row before a deleted one
        quint64 Seq = 0;
    };
    std::vector<LogEntry> m_log;
    std::unordered_map<quint32, size_t> m_logByRow; // row id -> entry, for rows still visible

private:
    void removeEntry(size_t index);
    void reindexLog();
    void undoEntry(const LogEntry& e);
    TVariantArray rowValues(quint32 row, const std::vector<TField*>& fields) const;
    bool WriteXmlPacket(QXmlStreamWriter& w, const TXmlProgress& progress) const;
    std::vector<TField*> dataFields() const;
    std::vector<TPacketField> packetColumns(const std::vector<TField*>& fields) const;

    QString m_commandText;
    TParams m_params;
    QPointer<TCustomRemoteServer> m_remoteServer;
    bool m_local = false;
    quint64 m_seq = 0;
};
