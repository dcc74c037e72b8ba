#pragma once
// What one session knows about its user and program, shared by the methods and the providers.
#include "DbBackend.h"
#include "ServerCore.h"

#include <QHash>
#include <QSet>

// The effective rights of the signed-on user for the session's program, derived from the user type and the
// nine flags as the client derives them, so the server never grants more than the screen shows.
struct TEffectivePerms {
    bool Edit = false, Insert = false, Delete = false, Consult = false, Print = false;
    bool GroupUpdateByRecord = false, GroupUpdateGeneral = false, GroupDeleteByRecord = false,
         GroupDeleteGeneral = false;
    static TEffectivePerms From(QChar type, const QString& flags);
};

enum class TWriteOp { Insert, Update, Delete };

struct TSessionState {
    TSessionState(TServerCore& core, const QString& peer) : Core(core), Peer(peer), Db(core.OpenBackend()) {}
    TServerCore& Core;
    QString Peer;
    std::unique_ptr<IDbBackend> Db;

    bool SignedOn = false;
    QString User;
    QChar UserType;
    QString Program;
    int Company = 0;
    QSet<int> Companies;
    TEffectivePerms Perms;
    QHash<QString, char> Tables; // upper-case table -> access kind of SV_PRTAB
    qint64 SessionRow = -1;

    void RequireSignOn() const;
    // Empty when allowed, else the Spanish reason. groupStatement: a client statement that changes many rows.
    QString WriteRefusal(const QString& table, TWriteOp op, bool groupStatement) const;
    // Rights for a client statement: reads on the program's tables, the given write on one table.
    TStmtRights Rights(const QString& writeTable = QString(), TWriteOp op = TWriteOp::Insert,
                       bool write = false);
    bool TableAllowed(const QString& table) const { return Tables.contains(table.toUpper()); }
};

// Providers (ServerSession_providers.cpp).
Variant ProviderGetRecords(TSessionState& s, const QString& provider, const QString& commandText,
                           const TPacketParams& params);
Variant ProviderApply(TSessionState& s, const QString& provider, const QString& commandText,
                      const TDelta& delta, int maxErrors);
int ProviderExecute(TSessionState& s, const QString& provider, const QString& commandText,
                    const TPacketParams& params);
// A client statement (EjecutarSQL, AS_Execute): checked, fenced and run; SELECT gives a packet in output.
qint64 RunClientStatement(TSessionState& s, const QString& sql, const TVariantArray& values, Variant* output);
// Field metadata from the declared schema; takes the rows out of r.
TDataPacket PacketOf(TSessionState& s, TDbResult& r, const QString& receivingTable);
