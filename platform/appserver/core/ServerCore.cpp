#include "ServerCore.h"

#include "DbBackend.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "SessionState.h"
#include "SqlDialect.h"

#include <sodium.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// Times are milliseconds on the NowMs clock. A LockedUntil of 0 means that no lock has been set.
struct TThrottleEntry {
    int Failures = 0;
    qint64 LastFailure = 0;
    qint64 LockedUntil = 0;
};

// An entry whose failures are older than the window and whose lock is over: as good as none.
bool quietEntry(const TThrottleEntry& e, qint64 now, const TServerOptions& o) {
    return now - e.LastFailure > o.FailureWindowMs && now >= e.LockedUntil;
}

// The entry after one more failure at now: counted afresh after a quiet window, locked from the
// FailuresBeforeLock-th on, the lock doubling with each further failure.
TThrottleEntry afterFailure(TThrottleEntry e, qint64 now, const TServerOptions& o) {
    if (e.Failures > 0 && now - e.LastFailure > o.FailureWindowMs) e = {};
    ++e.Failures;
    e.LastFailure = now;
    if (e.Failures >= o.FailuresBeforeLock) {
        int doublings = qMin(e.Failures - o.FailuresBeforeLock, 30);
        e.LockedUntil = now + qMin(o.LockMaxMs, o.LockBaseMs << doublings);
    }
    return e;
}

TThrottleEntry entryOf(const TVariantArray& row) {
    return {row[0].AsInteger(), row[1].AsInt64(), row[2].AsInt64()};
}

// The time of what servers on one database share: the test's clock when given, else the wall clock.
qint64 sharedNowMs(const TServerOptions& o) {
    return o.ClockMs ? o.ClockMs() : QDateTime::currentMSecsSinceEpoch();
}

void createSchema(IDbBackend& db) {
    const TSqlDialect& d = db.Dialect();
    {
        TDbTransaction tx(db);
        // Servers starting at once on an empty database: one creates the schema, the others find it made.
        if (!d.StartupLock().isEmpty()) {
            RunSql(db, d.StartupLock(), {}, nullptr);
            if (!RunSql(db, d.SchemaProbe(), {}, nullptr).Rows.empty()) return;
        }
        for (const auto& t : SchemaTables()) {
            for (const auto& s : d.CreateTable(t))
                db.Exec(s);
            for (const auto& s : d.CreateIndexes(t))
                db.Exec(s);
        }
        // The module's program and the two lookup programs whose help its labels open.
        const QList<QStringList> programs = {
            {"MNmTesal", "Maestro Parametros Disponibilidad", "MNmTesal.htm", "CNmTesal.pvml"},
            {"MNmGrutr", "Maestro Grupos de Trabajo", "MNmGrutr.htm", "CNmGrutr.pvml"},
            {"MNmTprot", "Maestro Prototipos", "MNmTprot.htm", "CNmTprot.pvml"},
        };
        for (const auto& p : programs)
            RunSql(db,
                   "INSERT INTO gn_progr (cod_prog, nom_prog, rtf_help, rut_prog) VALUES (:A, :B, :C, :D)",
                   {p[0], p[1], p[2], p[3]}, nullptr);
        for (const auto& r : DefaultProgramTables())
            RunSql(db, "INSERT INTO SV_PRTAB (COD_PROG, NOM_TABL, TIP_ACCE) VALUES ('MNmTesal', :T, :A)",
                   {QString::fromLatin1(r.Table), QString(QLatin1Char(r.Access))}, nullptr);
        for (const char* lookup : {"MNmGrutr", "MNmTprot"}) {
            QString main = QString::fromLatin1(lookup) == QLatin1String("MNmGrutr") ? "NM_GRUTR" : "nm_tprot";
            for (const auto& r : DefaultProgramTables()) {
                QString table = QString::fromLatin1(r.Table);
                char access = table == main ? 'M' : (r.Access == 'M' ? 'L' : r.Access);
                RunSql(db, "INSERT INTO SV_PRTAB (COD_PROG, NOM_TABL, TIP_ACCE) VALUES (:P, :T, :A)",
                       {QString::fromLatin1(lookup), table, QString(QLatin1Char(access))}, nullptr);
            }
        }
        WriteSchemaVersion(db, CurrentSchemaVersion());
        tx.Commit();
    }
}

// SQLite: the indexes as the schema declares them now (an index of a fenced table holds its company column),
// made again where a database made earlier has them otherwise.
void repairIndexes(IDbBackend& db) {
    const TSqlDialect& d = db.Dialect();
    for (const auto& t : SchemaTables())
        for (const QString& create : d.CreateIndexes(t)) {
            const QString name = create.section(QLatin1Char(' '), 2, 2);
            auto stored = RunSql(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = :N",
                                 {name}, nullptr);
            if (!stored.Rows.empty() && VarToStr(stored.Rows[0][0]) == create) continue;
            TDbTransaction tx(db);
            db.Exec(QStringLiteral("DROP INDEX IF EXISTS ") + name);
            db.Exec(create);
            tx.Commit();
        }
}

// Returns the form that is stored and searched for, so callers must go on with the result and not
// with their argument: " user_1 " becomes USER_1. The limit of 8 is the size of COD_USUA.
QString checkedCode(const QString& code) {
    QString c = code.trimmed().toUpper();
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9_]{1,8}$"));
    if (!re.match(c).hasMatch())
        throw EDatabaseError(
            QStringLiteral("Código de usuario no válido: \"%1\" (de 1 a 8 letras, cifras o _).").arg(code));
    return c;
}

// Counts UTF-16 units, not bytes, and does not trim, so spaces count too.
void checkedPassword(const QString& p) {
    if (p.size() < 8) throw EDatabaseError(QStringLiteral("La contraseña debe tener al menos 8 caracteres."));
}

} // namespace

struct TServerCore::Impl {
    std::unique_ptr<IDbBackend> Admin;
    // Guards Admin. A std::mutex is not recursive, so a method holding it must not call another
    // one that takes it.
    std::mutex AdminLock;
    std::mutex ThrottleLock;
    QHash<QString, TThrottleEntry> Throttle;
    std::mutex RoleLock;
    // Roles that this process has already seen created, so that EnsureRole does the work once per
    // role.
    QSet<QString> Roles;
    QElapsedTimer Monotonic;
};

// The timer has to run before NowMs is first called, because elapsed() on a timer that was never
// started is undefined.
TServerCore::TServerCore(const TServerOptions& options) : m_options(options), d(std::make_unique<Impl>()) {
    d->Monotonic.start();
}

// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
TServerCore::~TServerCore() = default;

std::unique_ptr<TServerCore> TServerCore::Create(const TServerOptions& options) {
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica."));
    std::unique_ptr<TServerCore> core(new TServerCore(options));
    core->d->Admin = OpenBackendFor(options.DbSpec);
    IDbBackend& db = *core->d->Admin;
    if (RunSql(db, db.Dialect().SchemaProbe(), {}, nullptr).Rows.empty()) {
        try {
            createSchema(db);
        } catch (const EDbError&) {
            // Another server process may have created it meanwhile; only a schema still missing is an error.
            if (RunSql(db, db.Dialect().SchemaProbe(), {}, nullptr).Rows.empty()) throw;
        }
    }
    // Before anything else writes: a database of a later version is refused as it is.
    UpgradeSchema(db);
    if (db.Dialect().ClientFence() == TClientFence::LoginRole)
        core->m_roleSecret = PreparePgFence(db, options.AllowSuperuser);
    else
        repairIndexes(db);
    return core;
}

std::shared_ptr<TServerCore> TServerCore::SharedSqlite(const QString& file) {
    struct TShared {
        dev_t Device = 0;
        ino_t Inode = 0;
        std::weak_ptr<TServerCore> Core;
    };
    static std::mutex lock;
    static std::map<QString, TShared> shared;
    const QString path = QFileInfo(file).absoluteFilePath();
    auto identity = [&](TShared& e) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
        e.Device = st.st_dev;
        e.Inode = st.st_ino;
        return true;
    };
    std::lock_guard<std::mutex> g(lock);
    for (auto e = shared.begin(); e != shared.end();)
        e = e->second.Core.expired() ? shared.erase(e) : std::next(e);
    TShared now;
    const bool exists = identity(now);
    auto it = shared.find(path);
    if (exists && it != shared.end() && it->second.Device == now.Device && it->second.Inode == now.Inode)
        if (std::shared_ptr<TServerCore> core = it->second.Core.lock()) return core;
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + path;
    std::shared_ptr<TServerCore> core = Create(o);
    identity(now);
    now.Core = core;
    shared[path] = now;
    return core;
}

// Opens a separate connection that does not go through AdminLock.
std::unique_ptr<IDbBackend> TServerCore::OpenBackend() const {
    return OpenBackendFor(m_options.DbSpec);
}

QString TServerCore::EngineName() const {
    return d->Admin->EngineName();
}

TServerCore::TAdminDb TServerCore::AdminDb() {
    return TAdminDb(*d->Admin, d->AdminLock);
}

// The result carries its own salt and cost limits. Hashing one password twice therefore gives
// different strings, and older hashes still verify after the limits in the options change.
QString TServerCore::HashPassword(const QString& password) const {
    QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), size_t(p.size()), m_options.PwOpsLimit, m_options.PwMemLimit) !=
        0) {
        // The UTF-8 copy made here is wiped on both ways out; the caller's QString is left as it
        // was.
        sodium_memzero(p.data(), size_t(p.size()));
        throw EOutOfMemory(QStringLiteral("No hay memoria para calcular la clave."));
    }
    sodium_memzero(p.data(), size_t(p.size()));
    return QString::fromLatin1(out);
}

// libsodium reads the stored hash as a C string, hence the copy with an explicit terminator.
bool TServerCore::VerifyPassword(const QByteArray& storedHash, const QString& password) const {
    QByteArray p = password.toUtf8();
    QByteArray h = storedHash;
    h.append('\0');
    bool ok = crypto_pwhash_str_verify(h.constData(), p.constData(), size_t(p.size())) == 0;
    sodium_memzero(p.data(), size_t(p.size()));
    return ok;
}

// An empty hash stands for an unknown user. The answer is then false whatever the password, but
// the work of one hash is still done.
bool TServerCore::VerifySignOnPassword(const QByteArray& storedHash, const QString& password) const {
    if (!storedHash.isEmpty()) return VerifyPassword(storedHash, password);
    // Making the dummy hash costs what verifying against it does, so the first unknown user is answered in
    // the same time as the later ones.
    bool made = false;
    // If hashing throws, call_once does not count as done and the next caller tries again.
    std::call_once(m_dummyOnce, [&] {
        QByteArray random(32, '\0');
        randombytes_buf(random.data(), size_t(random.size()));
        m_dummyHash = HashPassword(QString::fromLatin1(random.toHex())).toUtf8();
        made = true;
    });
    if (!made) VerifyPassword(m_dummyHash, password);
    return false;
}

// A clock in the options replaces the timer. The timer is monotonic, so setting the system clock
// neither shortens nor stretches a lock.
qint64 TServerCore::NowMs() const {
    return m_options.ClockMs ? m_options.ClockMs() : d->Monotonic.elapsed();
}

QString TServerCore::ThrottleKey(const QString& user, const QString& peerHost) {
    // User codes have at most 8 characters: anything longer names nobody and is kept as its first 9.
    return user.left(9) + QLatin1Char('|') + peerHost.left(64);
}

qint64 TServerCore::ThrottleWait(const QString& key, IDbBackend& db) {
    if (db.Dialect().SharedSignOnState()) {
        const qint64 now = sharedNowMs(m_options);
        auto r = RunSql(db, "SELECT fallos, ultimo, hasta FROM sv_fallo WHERE clave = :K", {key}, nullptr);
        if (r.Rows.empty()) return 0;
        const TThrottleEntry e = entryOf(r.Rows[0]);
        if (quietEntry(e, now, m_options)) {
            RunSql(db, "DELETE FROM sv_fallo WHERE clave = :K AND ultimo = :U", {key, Variant(e.LastFailure)},
                   nullptr);
            return 0;
        }
        return qMax<qint64>(0, e.LockedUntil - now);
    }
    std::lock_guard<std::mutex> g(d->ThrottleLock);
    auto it = d->Throttle.find(key);
    if (it == d->Throttle.end()) return 0;
    qint64 now = NowMs();
    if (quietEntry(*it, now, m_options)) {
        d->Throttle.erase(it);
        return 0;
    }
    return qMax<qint64>(0, it->LockedUntil - now);
}

void TServerCore::ThrottleFailure(const QString& key, IDbBackend& db) {
    const int bound = qMax(1, m_options.ThrottleEntries);
    if (db.Dialect().SharedSignOnState()) {
        const qint64 now = sharedNowMs(m_options);
        TDbTransaction tx(db);
        // Failures at several servers at once count one after another.
        RunSql(
            db,
            "INSERT INTO sv_fallo (clave, fallos, ultimo, hasta) VALUES (:K, 0, :N, 0) ON CONFLICT (clave) "
            "DO NOTHING",
            {key, Variant(now)}, nullptr);
        auto r = RunSql(db, "SELECT fallos, ultimo, hasta FROM sv_fallo WHERE clave = :K FOR UPDATE", {key},
                        nullptr);
        const TThrottleEntry e =
            afterFailure(r.Rows.empty() ? TThrottleEntry() : entryOf(r.Rows[0]), now, m_options);
        RunSql(db, "UPDATE sv_fallo SET fallos = :F, ultimo = :U, hasta = :H WHERE clave = :K",
               {e.Failures, Variant(e.LastFailure), Variant(e.LockedUntil), key}, nullptr);
        // Bounded as the core's table is: the quiet entries go, then those with the fewest failures.
        const qint64 count = RunSql(db, "SELECT count(*) FROM sv_fallo", {}, nullptr).Rows.at(0)[0].AsInt64();
        if (count > bound) {
            // Rows another server's failure holds are passed over: two servers making room at once never
            // wait for each other.
            RunSql(
                db,
                "DELETE FROM sv_fallo WHERE clave IN (SELECT clave FROM sv_fallo WHERE ultimo < :U AND hasta "
                "<= :N AND clave <> :K FOR UPDATE SKIP LOCKED)",
                {Variant(now - m_options.FailureWindowMs), Variant(now), key}, nullptr);
            RunSql(
                db,
                "DELETE FROM sv_fallo WHERE clave IN (SELECT clave FROM sv_fallo WHERE clave <> :K ORDER BY "
                "fallos, ultimo LIMIT GREATEST((SELECT count(*) FROM sv_fallo) - :B, 0) FOR UPDATE SKIP "
                "LOCKED)",
                {key, Variant(bound)}, nullptr);
        }
        tx.Commit();
        return;
    }
    std::lock_guard<std::mutex> g(d->ThrottleLock);
    qint64 now = NowMs();
    TThrottleEntry& e = d->Throttle[key];
    e = afterFailure(e, now, m_options);
    // Bounded memory against a flood of invented keys: forget the quiet entries, then the least of the rest.
    if (d->Throttle.size() > bound) {
        for (auto i = d->Throttle.begin(); i != d->Throttle.end();)
            i = quietEntry(*i, now, m_options) ? d->Throttle.erase(i) : std::next(i);
        while (d->Throttle.size() > bound) {
            // A flood of invented names must not wash a lock out: the entries with the fewest failures go
            // first, the oldest of them.
            auto victim = d->Throttle.end();
            for (auto i = d->Throttle.begin(); i != d->Throttle.end(); ++i)
                if (i.key() != key &&
                    (victim == d->Throttle.end() || i->Failures < victim->Failures ||
                     (i->Failures == victim->Failures && i->LastFailure < victim->LastFailure)))
                    victim = i;
            if (victim == d->Throttle.end()) break;
            d->Throttle.erase(victim);
        }
    }
}

void TServerCore::ThrottleSuccess(const QString& key, IDbBackend& db) {
    if (db.Dialect().SharedSignOnState()) {
        RunSql(db, "DELETE FROM sv_fallo WHERE clave = :K", {key}, nullptr);
        return;
    }
    std::lock_guard<std::mutex> g(d->ThrottleLock);
    d->Throttle.remove(key);
}

// The lock is held while create runs, so create must not call EnsureRole itself. It may run twice
// and has to bear repetition. An error from the second run reaches the caller, and the role is not
// remembered.
void TServerCore::EnsureRole(const QString& role, const std::function<void()>& create) {
    std::lock_guard<std::mutex> g(d->RoleLock);
    if (d->Roles.contains(role)) return;
    try {
        create();
    } catch (const EDbError&) {
        // Another server process on the same database may have been granting at the same moment.
        create();
    }
    d->Roles.insert(role);
}

QString TServerCore::RolePassword(const QString& role) const {
    return PgRolePassword(m_roleSecret, role);
}

// Input is checked and the password hashed before the lock is taken, so a slow hash does not hold
// up other users of the connection.
void TServerCore::UserAdd(const QString& code, const QString& password, QChar type, const QString& name,
                          const QList<int>& companies, int ownCompany) {
    QString c = checkedCode(code);
    QChar t = type.toUpper();
    if (t != QLatin1Char('C') && t != QLatin1Char('D') && t != QLatin1Char('A'))
        throw EDatabaseError(QStringLiteral("Tipo de usuario no válido: \"%1\" (C, D o A).").arg(type));
    checkedPassword(password);
    QString hash = HashPassword(password);
    std::lock_guard<std::mutex> g(d->AdminLock);
    IDbBackend& db = *d->Admin;
    if (!RunSql(db, "SELECT 1 FROM SV_USUAR WHERE COD_USUA = :C", {c}, nullptr).Rows.empty())
        throw EDatabaseError(QStringLiteral("El usuario %1 ya existe.").arg(c));
    TDbTransaction tx(db);
    try {
        RunSql(db,
               "INSERT INTO SV_USUAR (COD_USUA, NOM_USUA, HAS_CLAV, TIP_USUA, BLO_USUA, MSG_BLOQ, EMP_USUA) "
               "VALUES (:C, :N, :H, :T, 'N', NULL, :E)",
               {c, name, hash, QString(t), ownCompany}, nullptr);
        // A company listed twice breaks the key of SV_USEMP, and the rollback then removes the new
        // user as well.
        for (int e : companies)
            RunSql(db, "INSERT INTO SV_USEMP (COD_USUA, COD_EMPR) VALUES (:C, :E)", {c, e}, nullptr);
        tx.Commit();
    } catch (const EDbError& e) {
        tx.Rollback();
        // Of the two tables written, only SV_USEMP has foreign keys, and its user row was inserted
        // just above, so the company is what is missing.
        if (e.Kind == TDbErrorKind::ForeignKey)
            throw EDatabaseError(QStringLiteral("Alguna de las empresas del usuario %1 no existe.").arg(c));
        throw;
    }
}

// The count of updated rows tells whether the user exists, which saves a query beforehand.
void TServerCore::UserPasswd(const QString& code, const QString& password) {
    QString c = checkedCode(code);
    checkedPassword(password);
    QString hash = HashPassword(password);
    std::lock_guard<std::mutex> g(d->AdminLock);
    if (RunSql(*d->Admin, "UPDATE SV_USUAR SET HAS_CLAV = :H WHERE COD_USUA = :C", {hash, c}, nullptr)
            .RowsAffected != 1)
        throw EDatabaseError(QStringLiteral("El usuario %1 no existe.").arg(c));
}

void TServerCore::UserBlock(const QString& code, bool blocked, const QString& message) {
    QString c = checkedCode(code);
    std::lock_guard<std::mutex> g(d->AdminLock);
    // Unblocking clears the message. Blocking without one stores a standard text.
    Variant msg = blocked ? Variant(message.isEmpty() ? QStringLiteral("Usuario bloqueado.") : message)
                          : Variant::Null();
    if (RunSql(*d->Admin, "UPDATE SV_USUAR SET BLO_USUA = :B, MSG_BLOQ = :M WHERE COD_USUA = :C",
               {QString(blocked ? "S" : "N"), msg, c}, nullptr)
            .RowsAffected != 1)
        throw EDatabaseError(QStringLiteral("El usuario %1 no existe.").arg(c));
}

// Replaces all nine flags at once; there is no way here to change a single one.
void TServerCore::UserSetPermissions(const QString& code, const QString& program, const QString& flags) {
    QString c = checkedCode(code);
    QString f = flags.trimmed().toUpper();
    static const QRegularExpression re(QStringLiteral("^[SN]{9}$"));
    if (!re.match(f).hasMatch())
        throw EDatabaseError(QStringLiteral("Los permisos deben ser nueve letras S o N: \"%1\".").arg(flags));
    if (program.trimmed().isEmpty() || program.size() > 20)
        throw EDatabaseError(QStringLiteral("Código de programa no válido: \"%1\".").arg(program));
    std::lock_guard<std::mutex> g(d->AdminLock);
    IDbBackend& db = *d->Admin;
    if (RunSql(db, "SELECT 1 FROM SV_USUAR WHERE COD_USUA = :C", {c}, nullptr).Rows.empty())
        throw EDatabaseError(QStringLiteral("El usuario %1 no existe.").arg(c));
    {
        // Delete and insert share a transaction, so other connections do not see the user without
        // flags in between. The delete ignores case, so a row saved as mnmtesal is replaced by
        // MNmTesal and not joined by it.
        TDbTransaction tx(db);
        RunSql(db, "DELETE FROM SV_PERMI WHERE COD_USUA = :C AND UPPER(COD_PROG) = UPPER(:P)",
               {c, program.trimmed()}, nullptr);
        RunSql(db, "INSERT INTO SV_PERMI (COD_USUA, COD_PROG, PER_FLAG) VALUES (:C, :P, :F)",
               {c, program.trimmed(), f}, nullptr);
        tx.Commit();
    }
}

TUserInfo TServerCore::UserGet(const QString& code) {
    QString c = checkedCode(code);
    std::lock_guard<std::mutex> g(d->AdminLock);
    IDbBackend& db = *d->Admin;
    auto r = RunSql(db,
                    "SELECT COD_USUA, TIP_USUA, BLO_USUA, MSG_BLOQ, NOM_USUA, EMP_USUA FROM SV_USUAR "
                    "WHERE COD_USUA = :C",
                    {c}, nullptr);
    if (r.Rows.empty()) throw EDatabaseError(QStringLiteral("El usuario %1 no existe.").arg(c));
    const auto& row = r.Rows[0];
    TUserInfo u;
    u.Code = row[0].AsString();
    // An empty type gives a null QChar, which avoids indexing into an empty string.
    u.Type = row[1].AsString().isEmpty() ? QChar() : row[1].AsString()[0];
    u.Blocked = row[2].AsString() == QLatin1String("S");
    u.BlockMessage = VarToStr(row[3]);
    u.Name = VarToStr(row[4]);
    // 0 stands for no company of the user's own.
    u.OwnCompany = row[5].IsNull() ? 0 : row[5].AsInteger();
    for (const auto& e :
         RunSql(db, "SELECT COD_EMPR FROM SV_USEMP WHERE COD_USUA = :C ORDER BY COD_EMPR", {c}, nullptr).Rows)
        u.Companies << e[0].AsInteger();
    return u;
}

QStringList TServerCore::UserList() {
    std::lock_guard<std::mutex> g(d->AdminLock);
    QStringList out;
    for (const auto& r :
         RunSql(*d->Admin, "SELECT COD_USUA FROM SV_USUAR ORDER BY COD_USUA", {}, nullptr).Rows)
        out << r[0].AsString();
    return out;
}
