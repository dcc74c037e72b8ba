#pragma once
// What one session knows about its user and program, shared by the methods and the providers.
#include "DbBackend.h"
#include "Schema.h"
#include "ServerCore.h"
#include "SqlDialect.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <map>
#include <mutex>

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
    ~TSessionState();
    TServerCore& Core;
    QString Peer;
    std::unique_ptr<IDbBackend> Db; // the server's own statements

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
    void RequireCompanies() const;
    // Empty when allowed, else the Spanish reason. groupStatement: a client statement that changes many rows.
    QString WriteRefusal(const QString& table, TWriteOp op, bool groupStatement) const;
    // Rights for a client statement: reads on the program's tables, the given write on one table.
    TStmtRights Rights(const QString& writeTable = QString(), TWriteOp op = TWriteOp::Insert,
                       bool write = false);
    bool TableAllowed(const QString& table) const { return Tables.contains(table.toUpper()); }

    // The company fence of the signed-on user: on SQLite temporary views in front of the tables with a
    // company column (and the log, whose user and time the server stamps), on PostgreSQL the connections of
    // the restricted roles, each registered with the user's companies. A main table the user may not consult
    // shows no rows.
    void RaiseFence();
    void DropFence();
    // The fence of a signed-on session is made with its first client statement's rights (Rights), so a
    // session that only checks the user never makes it.
    void EnsureFence() {
        if (FenceDue) RaiseFence();
    }
    bool FenceDue = false;
    // Where a client statement with these rights runs.
    IDbBackend& ClientDb(const TStmtRights& rights);
    void ReleaseClient(const TStmtRights& rights); // closes that connection (PostgreSQL)
    void Interrupt();
    // Whom the fence is for: the user, his companies, the tables he sees no row of.
    TFenceScope FenceScope() const;
    QSet<QString> Fenced;   // upper-case names of the tables behind the session fence (SQLite)
    QStringList FenceDrops; // what takes the objects of the session fence away again, as they were made
    std::mutex ClientLock;
    std::map<QString, std::unique_ptr<IDbBackend>> Clients; // PostgreSQL: role -> connection
    std::atomic<bool> Interrupted{false};
};

// PostgreSQL (PgFence.cpp): the fence's tables, policies and trigger, made by the server's user; returns the
// secret of the restricted roles' passwords. Raises when the user is a superuser and that is not allowed.
QByteArray PreparePgFence(IDbBackend& db, bool allowSuperuser);
QString PgRolePassword(const QByteArray& secret, const QString& role);
// The companies and the blind tables of a client connection, by its server process, for the policy to read;
// the connection's entry goes again when it closes.
void RegisterPgConnection(IDbBackend& db, qint64 pid, const TFenceScope& scope, int utcOffsetSeconds);
void UnregisterPgConnection(IDbBackend& db, qint64 pid);

// Notes of the screens' records and a program's attachments (ServerSession_notas.cpp): LeerNota(form,
// record) -> text, GuardarNota(form, record, text), an empty text deleting the note; ListarAdjuntos() ->
// names, LeerAdjunto(name) -> bytes, GuardarAdjunto(name, bytes), EliminarAdjunto(name).
bool EsMetodoNotas(const QString& method);
Variant InvocarNotas(TSessionState& s, const QString& method, TVariantArray& args);

// Providers (ServerSession_providers.cpp).
// With rows, the packet's rows go there as they are read and the result holds the final fields only.
Variant ProviderGetRecords(TSessionState& s, const QString& provider, const QString& commandText,
                           const TPacketParams& params, IPacketSink* rows = nullptr);
Variant ProviderApply(TSessionState& s, const QString& provider, const QString& commandText,
                      const TDelta& delta, int maxErrors);
int ProviderExecute(TSessionState& s, const QString& provider, const QString& commandText,
                    const TPacketParams& params);
// A client statement (EjecutarSQL, AS_Execute): checked, fenced and run; SELECT gives a packet in output
// (none wanted: its rows are only counted). With rows, the packet's rows go there as the engine reads them
// and output holds the final fields without rows.
qint64 RunClientStatement(TSessionState& s, const QString& sql, const TVariantArray& values, Variant* output,
                          IPacketSink* rows = nullptr);
