#pragma once
// The application server's core: one TServerCore per database, one TServerSession per client connection.
//
// Creating one:
//     TServerOptions o;
//     o.DbSpec = "sqlite:/var/lib/mirelo/mirelo.db"; // or "postgresql://user@host/db", "host=... dbname=..."
//     auto core = TServerCore::Create(o);            // opens; creates the schema on an empty database
//     auto session = core->NewSession("127.0.0.1:5123"); // one per connection, own database handle
//     session->Invoke("ProgramLogin", args);
//
// A session may run on any thread, one call at a time; different sessions may run at once. The core itself is
// shared by all sessions and thread-safe.
//
// Methods reached through Invoke (arguments are the elements of args; "var" ones are written back into args):
//   ProgramLogin(var data[8], var result, var error) -> int: 1 refused (error set), 2 launch token required
//       (only with TServerOptions::RequireLaunchToken), 0 signed on.
//   Set_Appserver(var protocol, var address) -> Unassigned; chosen on the client side, accepted and ignored.
//   AsignaEmpresa(var [company]) -> Unassigned; raises when the user does not have that company (0 = none).
//   BuscarFechaServidor() -> the server's date and time (varDate).
//   EjecutarSQL(var [statement, p1, p2, ...], var output, var error) -> int: 1 failed (error set), 0 done;
//       output = rows affected (a SELECT gives its data packet, PacketToVariant; through InvokeInto its rows
//       go to the receiver as the engine reads them and output holds the final fields without rows).
//   ActualizarSalidas(var program) -> Unassigned; records the program's exit.
//   BuscarPathProgramaArreglo(var [codes as comma text], userText, var userType, var userCode, var output)
//       -> Unassigned; output = [comma text of help paths, one per code].
//   AS_GetRecords(provider, commandText, params as ParamsToVariant) -> PacketToVariant
//   AS_ApplyUpdates(provider, commandText, delta as DeltaToVariant, maxErrors) -> ErrorsToVariant
//   AS_Execute(provider, commandText, params as ParamsToVariant) -> rows affected (int)
// Every method but ProgramLogin raises EDatabaseError ("La sesión no ha iniciado ...") before a sign-on;
// EjecutarSQL reports it as result 1 instead, as it reports every other failure.
//
// Apply rule: the whole change log runs in one transaction, each row inside its own savepoint, so a refused
// row is never half-written. maxErrors < 0: every good row is kept, every refused row comes back as a
// reconcile error. maxErrors >= 0: when more than maxErrors rows are refused, the whole apply is rolled back
// (nothing kept) and the refused rows found so far come back; maxErrors = 0 therefore makes the apply all or
// nothing.
#include "AppServerIntf.h"
#include "DataPacket.h"
#include "SysUtils.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class IDbBackend;
class TServerSession;

struct TServerOptions {
    // "sqlite:PATH" (":memory:" is refused: sessions need a shared file), "postgresql://...",
    // "postgres://..." or a libpq key=value string ("host=/tmp dbname=x").
    QString DbSpec;
    // Argon2id cost of new password hashes (libsodium units). Tests lower them; verifying always uses the
    // cost stored in the hash.
    unsigned long long PwOpsLimit = 2;
    size_t PwMemLimit = 19u * 1024u * 1024u;
    // Sign-on throttling: after FailuresBeforeLock failures of one user from one peer address within
    // FailureWindowMs, further attempts of that pair are refused for LockBaseMs, doubling with each further
    // failure up to LockMaxMs. The other users of that address, and the same user elsewhere, are not held.
    // At most ThrottleEntries pairs are remembered; those with the fewest failures are forgotten first.
    int FailuresBeforeLock = 3;
    qint64 FailureWindowMs = 15 * 60 * 1000;
    qint64 LockBaseMs = 2000;
    qint64 LockMaxMs = 5 * 60 * 1000;
    int ThrottleEntries = 10000;
    // Client statements: the time a read may run, the time a write may run (on SQLite it holds the one write
    // lock every sign-on needs too), and what a response may hold.
    int StatementTimeoutMs = 30000;
    int WriteTimeoutMs = 5000;
    // Bytes are counted as the values travel on the wire; a streamed open holds only a piece at a time.
    qint64 MaxResultRows = 2000000;
    qint64 MaxResultBytes = 256ll * 1024 * 1024;
    // Stored content, each bound refused with a message naming it (0: no bound): a note's text (UTF-8 bytes),
    // one attachment, one content value of a definition (a report design, a chart); per company the notes and
    // attachments of every program together; per program and definition table its definitions together.
    qint64 MaxNoteBytes = 1024 * 1024;
    qint64 MaxAttachmentBytes = 20 * 1024 * 1024;
    qint64 MaxDefinitionBytes = 20 * 1024 * 1024;
    qint64 MaxCompanyStoredBytes = 1024ll * 1024 * 1024;
    qint64 MaxProgramDefinitionBytes = 256 * 1024 * 1024;
    // PostgreSQL: a superuser as the server's database user is refused unless this is set.
    bool AllowSuperuser = false;
    // Monotonic milliseconds; tests inject a fake clock so nothing sleeps.
    std::function<qint64()> ClockMs;
    // Sign-on result 2 instead of 0 (the client then requires a launch token).
    bool RequireLaunchToken = false;
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString ServerVersion = QStringLiteral("1.0.0");
    QString ServerDate = QStringLiteral("01/06/2025");
};

struct TUserInfo {
    QString Code;
    QChar Type; // 'C', 'D' or 'A'
    bool Blocked = false;
    QString BlockMessage;
    QString Name;
    int OwnCompany = 0;
    QList<int> Companies;
};

class RT_EXPORT TServerCore {
public:
    // Opens the database named by the spec and creates the schema when the database is empty. Raises
    // EDatabaseError with the engine's message when it cannot.
    static std::unique_ptr<TServerCore> Create(const TServerOptions& options);
    // The in-process core of a SQLite file with the default options: the local connections of a process to
    // one file share it while any of them holds it, so the file is opened and its schema checked once. A file
    // replaced at the same path meanwhile gets a core of its own.
    static std::shared_ptr<TServerCore> SharedSqlite(const QString& file);
    ~TServerCore();

    std::unique_ptr<TServerSession> NewSession(const QString& peer);
    QString EngineName() const; // "SQLITE" or "PG"
    const TServerOptions& Options() const { return m_options; }

    // User management (the mirelo-appserver "user" command). Codes are stored upper-case. Companies and
    // per-program flags are replaced, not merged. Raise EDatabaseError on a failure (unknown user, bad type).
    void UserAdd(const QString& code, const QString& password, QChar type, const QString& name,
                 const QList<int>& companies, int ownCompany = 0);
    void UserPasswd(const QString& code, const QString& password);
    void UserBlock(const QString& code, bool blocked, const QString& message = QString());
    // Nine "S"/"N" flags: edit, insert, delete, consult, print, group update by record, group update general,
    // group delete by record, group delete general.
    void UserSetPermissions(const QString& code, const QString& program, const QString& flags);
    TUserInfo UserGet(const QString& code); // raises when unknown
    QStringList UserList();

    // The core's own handle (for the demo filler, the generator, maintenance; not for client statements),
    // held under the lock of the user management for as long as the returned object lives: keep it for one
    // job, in one expression or a short block, and call no user-management method meanwhile.
    class TAdminDb {
    public:
        TAdminDb(IDbBackend& db, std::mutex& lock) : m_lock(lock), m_db(&db) {}
        IDbBackend& operator*() const { return *m_db; }
        IDbBackend* operator->() const { return m_db; }
        // For use within one expression: RunSql(core.AdminDb(), ...).
        operator IDbBackend&() const { return *m_db; }

    private:
        std::unique_lock<std::mutex> m_lock;
        IDbBackend* m_db;
    };
    TAdminDb AdminDb();

    // Internals shared with the sessions.
    std::unique_ptr<IDbBackend> OpenBackend() const;
    QString HashPassword(const QString& password) const;
    bool VerifyPassword(const QByteArray& storedHash, const QString& password) const;
    // Checks password against storedHash, or for an unknown user (storedHash empty) against a dummy hash, in
    // the time of one hash verification either way. False for an unknown user.
    bool VerifySignOnPassword(const QByteArray& storedHash, const QString& password) const;
    // Throttle: milliseconds still to wait before key may try again (0 = may try), and the bookkeeping.
    // ThrottleKey bounds what a client's user name can make the key hold. db: the session's own connection;
    // where its dialect shares sign-on state the failures are kept in the database (`sv_fallo`, on the wall
    // clock), so that every server on it holds a user alike, else in the core.
    static QString ThrottleKey(const QString& user, const QString& peerHost);
    qint64 ThrottleWait(const QString& key, IDbBackend& db);
    void ThrottleFailure(const QString& key, IDbBackend& db);
    void ThrottleSuccess(const QString& key, IDbBackend& db);
    qint64 NowMs() const;
    // PostgreSQL restricted roles: create runs once per role and core, never two at once (concurrent GRANTs
    // on the catalogue fail); a failure is retried on the next call.
    void EnsureRole(const QString& role, const std::function<void()>& create);
    // The password of a restricted login role, derived from the database's own secret.
    QString RolePassword(const QString& role) const;

private:
    explicit TServerCore(const TServerOptions& options);
    struct Impl;
    TServerOptions m_options;
    // Made by the first sign-on of an unknown user, not at start: most servers never need it, and each costs
    // a full hash computation.
    mutable std::once_flag m_dummyOnce;
    mutable QByteArray m_dummyHash;
    QByteArray m_roleSecret;
    std::unique_ptr<Impl> d;
};

class RT_EXPORT TServerSession : public IAppServer {
public:
    ~TServerSession() override;
    Variant Invoke(const QString& method, TVariantArray& args) override;
    // AS_GetRecords hands its rows to rows as the engine reads them.
    Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) override;

    // From another thread while a call may be running (the connection closed, the server stops): the
    // statement running ends, and so does every later one.
    void Interrupt() override;
    bool Authenticated() const override { return SignedOn(); }

    bool SignedOn() const;
    QString UserCode() const;
    QString ProgramCode() const;
    int Company() const;
    QString Peer() const;

private:
    friend class TServerCore;
    TServerSession(TServerCore& core, const QString& peer);
    Variant invoke(const QString& method, TVariantArray& args, IPacketSink* rows);
    struct Impl;
    std::unique_ptr<Impl> d;
};
