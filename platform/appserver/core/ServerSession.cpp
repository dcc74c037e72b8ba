// The late-bound methods of a session. Argument forms are those the client's call sites use; the by-reference
// outputs are written back into args.
#include "ServerCore.h"

#include "Schema.h"
#include "SessionState.h"
#include "SignOn.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <QDateTime>
#include <optional>

namespace {

const QString kNotSignedOn = QStringLiteral(
    "La sesión no ha iniciado: el servidor solo atiende ProgramLogin antes de iniciar sesión.");

// The index counts from zero and the message from one: asking for index 2 of a two-element args
// reports that at least 3 were expected. The result is a reference into args, so it must not be
// kept across anything that grows the array.
Variant& arg(TVariantArray& args, int i, const QString& method) {
    if (int(args.size()) <= i)
        throw EDatabaseError(
            QStringLiteral("Faltan argumentos para %1: se esperaban al menos %2.").arg(method).arg(i + 1));
    return args[i];
}

// Element i of a Variant array, Unassigned when missing (never throws).
Variant elem(const Variant& a, int i) {
    // A byte string is treated as a single value, not as a list of elements. An array of three has
    // high bound 2, so index 3 gives Unassigned; Invoke relies on this for trailing arguments a
    // client may leave out.
    if (!a.IsArray() || a.IsBytes() || a.ArrayHighBound() < i) return {};
    return a[i];
}

// Server local time. The answer to BuscarFechaServidor and the entry and exit stamps of SV_SESIO
// all come from here, so they can be compared with each other.
TDateTime serverNow() {
    QDateTime now = QDateTime::currentDateTime();
    // Whole milliseconds: what both engines keep, so a stamped value reads back equal.
    return TDateTime::FromQDateTime(now);
}

QString peerHost(const QString& peer) {
    int colon = peer.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !peer.startsWith(QLatin1Char('['))) {
        QString host = peer.left(colon);
        if (!host.contains(QLatin1Char(':'))) return host;
    }
    if (peer.startsWith(QLatin1Char('['))) return peer.mid(1, peer.indexOf(QLatin1Char(']')) - 1);
    return peer;
}

// The receiver of a statement's rows, watched: what it raises is told apart from the statement's own
// failures.
class TReceiverWatch : public IPacketSink {
public:
    explicit TReceiverWatch(IPacketSink* to) : m_to(to) {}
    void BeginRows(const std::vector<TPacketField>& fields) override {
        watched([&] { m_to->BeginRows(fields); });
    }
    void Row(TVariantArray& values) override {
        watched([&] { m_to->Row(values); });
    }
    void EndRows(const std::vector<TPacketField>& fields) override {
        watched([&] { m_to->EndRows(fields); });
    }
    bool Failed() const { return m_failed; }

private:
    template <typename F> void watched(F&& f) {
        try {
            f();
        } catch (...) {
            m_failed = true;
            throw;
        }
    }
    IPacketSink* m_to;
    bool m_failed = false;
};

} // namespace

// The type decides how far the flags count: 'C' takes all nine, 'D' has the first five rights
// whatever its flags say and takes only the group rights from them, 'A' may consult and print and
// ignores the flags. Another type, the null character included, gets the defaults.
TEffectivePerms TEffectivePerms::From(QChar type, const QString& flags) {
    // A position past the end counts as not granted, which matters for type 'D', where short flags
    // are accepted. Only a capital S grants.
    auto f = [&](int i) { return i < flags.size() && flags[i] == QLatin1Char('S'); };
    TEffectivePerms p;
    if (type == QLatin1Char('C')) {
        if (flags.size() < 9) return p; // the client applies nothing either; the server grants nothing
        p.Edit = f(0);
        p.Insert = f(1);
        p.Delete = f(2);
        p.Consult = f(3);
        p.Print = f(4);
        // Editing and printing need the right to consult, while inserting and deleting stand on
        // their own: "SSSNSNNNN" leaves just Insert and Delete.
        if (!p.Consult) p.Edit = p.Print = false;
        p.GroupUpdateByRecord = f(5);
        p.GroupUpdateGeneral = f(6);
        p.GroupDeleteByRecord = f(7);
        p.GroupDeleteGeneral = f(8);
    } else if (type == QLatin1Char('D')) {
        p.Edit = p.Insert = p.Delete = p.Consult = p.Print = true;
        p.GroupUpdateByRecord = f(5);
        p.GroupUpdateGeneral = f(6);
        p.GroupDeleteByRecord = f(7);
        p.GroupDeleteGeneral = f(8);
    } else if (type == QLatin1Char('A')) {
        p.Consult = p.Print = true;
    }
    return p;
}

// Invoke calls this ahead of the methods that need a user; EjecutarSQL calls it itself so that the
// refusal becomes a result instead of an exception.
void TSessionState::RequireSignOn() const {
    if (!SignedOn) throw EDatabaseError(kNotSignedOn);
}

void TSessionState::RequireCompanies() const {
    // A user without companies is told so at sign-on; his session reads no company's rows and writes nothing.
    if (Companies.isEmpty())
        throw EDatabaseError(
            QStringLiteral("El usuario %1 no tiene empresas asignadas: no puede modificar datos.").arg(User));
}

// An empty string means the write is allowed; otherwise the text is the message for the user. The
// decision joins the table's access letter, loaded by LoadProgram, with the user's effective
// rights. A table the program does not list is refused before any right is looked at.
QString TSessionState::WriteRefusal(const QString& table, TWriteOp op, bool groupStatement) const {
    QString t = table.toUpper();
    auto it = Tables.find(t);
    if (it == Tables.end())
        return QStringLiteral("La tabla %1 no está permitida para el programa %2.").arg(table, Program);
    const char* what = op == TWriteOp::Insert ? "insertar" : op == TWriteOp::Update ? "modificar" : "borrar";
    QString denied = QStringLiteral("El usuario %1 no tiene permiso para %2 registros en %3.")
                         .arg(User, QString::fromLatin1(what), table);
    switch (*it) {
    case 'M':
        if (op == TWriteOp::Insert && !Perms.Insert) return denied;
        // A group statement needs the row right and the general group right together. With Edit
        // but no GroupUpdateGeneral, a single-row update passes and a group one gets the message
        // about groups; without Edit both get the plain denial. Deletion below follows the same
        // pattern.
        if (op == TWriteOp::Update && !(Perms.Edit && (!groupStatement || Perms.GroupUpdateGeneral)))
            return groupStatement && Perms.Edit
                       ? QStringLiteral("El usuario %1 no tiene permiso de actualización en grupo.").arg(User)
                       : denied;
        if (op == TWriteOp::Delete && !(Perms.Delete && (!groupStatement || Perms.GroupDeleteGeneral)))
            return groupStatement && Perms.Delete
                       ? QStringLiteral("El usuario %1 no tiene permiso de borrado en grupo.").arg(User)
                       : denied;
        return {};
    case 'D':
        // A definition is made by whoever may print; changing or removing a stored one also takes the
        // matching right.
        if (!Perms.Print) return denied;
        if (op == TWriteOp::Update && !Perms.Edit) return denied;
        if (op == TWriteOp::Delete && !Perms.Delete) return denied;
        return {};
    case 'G':
        // These tables only take new rows, from a user who may edit or delete; updates and deletes
        // are denied to everyone.
        return (op == TWriteOp::Insert && (Perms.Edit || Perms.Delete)) ? QString() : denied;
    // Takes in 'L', which LoadProgram sets for a blank access, and every letter not handled above,
    // so an unknown access can never open a table for writing.
    default:
        return QStringLiteral("La tabla %1 es de solo consulta para el programa %2.").arg(table, Program);
    }
}

TStmtRights TSessionState::Rights(const QString& writeTable, TWriteOp op, bool write) {
    // Every client statement takes its rights here, so here is where a new session's fence is made.
    EnsureFence();
    TStmtRights r;
    for (auto it = Tables.begin(); it != Tables.end(); ++it)
        r.Read.insert(it.key());
    QString w = writeTable.toUpper();
    if (write) {
        if (op == TWriteOp::Insert) r.Insert.insert(w);
        if (op == TWriteOp::Update) r.Update.insert(w);
        if (op == TWriteOp::Delete) r.Delete.insert(w);
    }
    const TServerOptions& o = Core.Options();
    r.Fenced = Fenced;
    r.TimeoutMs = write ? o.WriteTimeoutMs : o.StatementTimeoutMs;
    r.MaxRows = o.MaxResultRows;
    r.MaxBytes = o.MaxResultBytes;
    const TSqlDialect& dialect = Db->Dialect();
    if (dialect.ClientFence() != TClientFence::LoginRole) return r;

    // A login role per database, program, user and write right, holding SELECT on the program's tables and
    // the one write; client statements run on a connection logged in as that role.
    TRoleRights role;
    role.User = User;
    role.Read = QStringList(r.Read.begin(), r.Read.end());
    if (write) {
        role.Privilege = op == TWriteOp::Insert   ? QStringLiteral("INSERT")
                         : op == TWriteOp::Update ? QStringLiteral("UPDATE")
                                                  : QStringLiteral("DELETE");
        role.WriteTable = w;
    }
    r.PgRole = dialect.RoleName(Db->DatabaseName(), Program, role);
    Core.EnsureRole(r.PgRole, [&] {
        const QString stored = Db->EncryptPassword(Core.RolePassword(r.PgRole), r.PgRole);
        // In one transaction, so that the role's sessions at another server on the database never meet it
        // between its REVOKE and its GRANTs; the servers take turns at it.
        std::optional<TDbTransaction> tx;
        if (!Db->InTransaction()) tx.emplace(*Db);
        RunSql(*Db, dialect.StartupLock(), {}, nullptr);
        for (const QString& sql : dialect.RoleStatements(r.PgRole, stored, role))
            RunSql(*Db, sql, {}, nullptr);
        if (tx) tx->Commit();
    });
    return r;
}

TSessionState::~TSessionState() {
    try {
        // The fence's temporary objects end with the session's handle: only the connections are let go of.
        FenceDrops.clear();
        DropFence();
    } catch (...) {
    }
}

TFenceScope TSessionState::FenceScope() const {
    TFenceScope f;
    f.User = User;
    f.Companies = Companies;
    if (!Perms.Consult)
        for (auto t = Tables.begin(); t != Tables.end(); ++t)
            if (*t == 'M') f.Blind.insert(t.key());
    f.Program = Program;
    for (auto t = Tables.begin(); t != Tables.end(); ++t)
        if (*t == 'D') f.Definitions.insert(t.key());
    f.MaxDefinitionBytes = Core.Options().MaxDefinitionBytes;
    f.MaxProgramDefinitionBytes = Core.Options().MaxProgramDefinitionBytes;
    return f;
}

// On PostgreSQL the session fence is empty: its connections are registered as they are opened (ClientDb).
void TSessionState::RaiseFence() {
    DropFence();
    const TSessionFence f = Db->Dialect().SessionFence(FenceScope());
    if (!f.Objects.empty()) {
        // All of it or none, in one savepoint: one commit instead of one per object.
        TDbSavepoint punto(*Db, QStringLiteral("mirelo_cerco"));
        QStringList drops;
        for (const TFenceObject& o : f.Objects) {
            Db->Exec(o.Create);
            drops << o.Drop;
        }
        punto.Release();
        FenceDrops = drops;
    }
    Fenced = f.Fenced;
    FenceDue = false;
}

void TSessionState::DropFence() {
    std::map<QString, std::unique_ptr<IDbBackend>> clients;
    {
        std::lock_guard<std::mutex> g(ClientLock);
        clients.swap(Clients);
    }
    for (auto& [role, c] : clients) {
        const qint64 pid = c->BackendPid();
        c.reset();
        UnregisterPgConnection(*Db, pid);
    }
    for (const QString& drop : std::as_const(FenceDrops))
        Db->Exec(drop);
    FenceDrops.clear();
    Fenced.clear();
    FenceDue = false;
}

// Gives the handle a client statement must run on. Without login roles that is the session's own;
// otherwise it is one connection per role, opened at first use and kept for later statements.
IDbBackend& TSessionState::ClientDb(const TStmtRights& rights) {
    if (Db->Dialect().ClientFence() != TClientFence::LoginRole) return *Db;
    std::lock_guard<std::mutex> g(ClientLock);
    auto it = Clients.find(rights.PgRole);
    if (it != Clients.end()) return *it->second;
    // Checked under the lock because Interrupt sets the flag before it takes the same lock. Either
    // the flag is seen here and no connection is opened, or Interrupt waits and then finds the new
    // connection in the map.
    if (Interrupted.load()) throw EDbError(TDbErrorKind::Cancelled, CancelledText(true, rights.TimeoutMs));
    auto c = OpenPgClient(Core.Options().DbSpec, rights.PgRole, Core.RolePassword(rights.PgRole),
                          rights.TimeoutMs);
    // Registered before it enters the map, so no statement can run on a connection the database
    // has no scope for. If registering throws, the connection closes and is not kept.
    RegisterPgConnection(*Db, c->BackendPid(), FenceScope(), QDateTime::currentDateTime().offsetFromUtc());
    return *Clients.emplace(rights.PgRole, std::move(c)).first->second;
}

// Closes the connection of one role, so the next ClientDb call for it opens and registers a new
// one. Without login roles the map stays empty and this returns at once.
void TSessionState::ReleaseClient(const TStmtRights& rights) {
    std::unique_ptr<IDbBackend> c;
    {
        std::lock_guard<std::mutex> g(ClientLock);
        auto it = Clients.find(rights.PgRole);
        if (it == Clients.end()) return;
        c = std::move(it->second);
        Clients.erase(it);
    }
    const qint64 pid = c->BackendPid();
    c.reset();
    UnregisterPgConnection(*Db, pid);
}

// Reaches the session's own handle as well as every role connection, since the running statement
// may be on either. It can wait while ClientDb is opening a connection, which happens under the
// same lock.
void TSessionState::Interrupt() {
    Interrupted = true;
    Db->Interrupt();
    std::lock_guard<std::mutex> g(ClientLock);
    for (auto& [role, c] : Clients)
        c->Interrupt();
}

// The user row a sign-on found, when the password matched.
struct TSignOnUser {
    QChar Type;
    bool Blocked = false;
    QString BlockMessage;
    int OwnCompany = 0;
};

struct TServerSession::Impl {
    Impl(TServerCore& core, const QString& peer) : S(core, peer) {}
    TSessionState S;

    Variant ProgramLogin(TVariantArray& args);
    // The user when the password matches, or when it is a sign-on ticket issued for this user, program,
    // address and database; otherwise one hash is verified on every path.
    std::optional<TSignOnUser> VerifySignOn(const TSignOnRequest& req);
    // A one-time ticket for the program this session signed on to, for a session whose password was
    // verified; once per sign-on.
    Variant EmitirTicketInicio();
    TSignOnTickets::TBinding TicketBinding(const QString& user, const QString& program) const {
        return {user, program.trimmed().toUpper(), peerHost(S.Peer), S.Core.Options().DbSpec};
    }
    bool TicketAllowed = false;
    // Tickets outlive a core (the program's own local server object has another): wall-clock time, or the
    // core's clock when it is given one.
    qint64 TicketNow() const {
        const auto& clock = S.Core.Options().ClockMs;
        return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
    }
    void RecordSession(const TSignOnRequest& req);
    Variant AsignaEmpresa(TVariantArray& args);
    Variant EjecutarSQL(TVariantArray& args, IPacketSink* rows);
    Variant ActualizarSalidas(TVariantArray& args);
    Variant BuscarPathProgramaArreglo(TVariantArray& args);
    void LoadProgram(const QString& program);
};

TServerSession::TServerSession(TServerCore& core, const QString& peer)
    : d(std::make_unique<Impl>(core, peer)) {}

TServerSession::~TServerSession() = default;

std::unique_ptr<TServerSession> TServerCore::NewSession(const QString& peer) {
    // The constructor is private and open to TServerCore as a friend; std::make_unique could not
    // call it. The session keeps using the core it was made from, so the core must outlive it.
    return std::unique_ptr<TServerSession>(new TServerSession(*this, peer));
}

bool TServerSession::SignedOn() const {
    return d->S.SignedOn;
}
// Set once a sign-on has passed its checks and not cleared by a later refused one, so read it
// together with SignedOn. The same goes for ProgramCode.
QString TServerSession::UserCode() const {
    return d->S.User;
}
QString TServerSession::ProgramCode() const {
    return d->S.Program;
}
int TServerSession::Company() const {
    return d->S.Company;
}
QString TServerSession::Peer() const {
    return d->S.Peer;
}
void TServerSession::Interrupt() {
    d->S.Interrupt();
}

Variant TServerSession::Invoke(const QString& method, TVariantArray& args) {
    return invoke(method, args, nullptr);
}

Variant TServerSession::InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) {
    return invoke(method, args, &rows);
}

Variant TServerSession::invoke(const QString& method, TVariantArray& args, IPacketSink* rows) {
    TSessionState& s = d->S;
    // A failed call must not leave a transaction open on the session's handle.
    struct TxGuard {
        IDbBackend& Db;
        ~TxGuard() {
            if (Db.InTransaction()) try {
                    Db.Rollback();
                } catch (...) {
                }
        }
    } guard{*s.Db};

    if (method == QLatin1String("ProgramLogin")) return d->ProgramLogin(args);
    if (method == QLatin1String("EjecutarSQL")) return d->EjecutarSQL(args, rows);
    if (method == QLatin1String("Set_Appserver")) return {};
    s.RequireSignOn();
    if (method == QLatin1String("ActualizarSalidas")) return d->ActualizarSalidas(args);
    if (method == QLatin1String("EmitirTicketInicio")) return d->EmitirTicketInicio();
    if (method == QLatin1String("AsignaEmpresa")) return d->AsignaEmpresa(args);
    if (EsMetodoNotas(method)) return InvocarNotas(s, method, args);
    if (method == QLatin1String("BuscarFechaServidor")) return Variant(serverNow());
    if (method == QLatin1String("BuscarPathProgramaArreglo")) return d->BuscarPathProgramaArreglo(args);
    if (method == QLatin1String("AS_GetRecords"))
        return ProviderGetRecords(s, VarToStr(arg(args, 0, method)), VarToStr(elem(Variant::Array(args), 1)),
                                  ParamsFromVariant(elem(Variant::Array(args), 2)), rows);
    if (method == QLatin1String("AS_ApplyUpdates")) {
        const QString provider = VarToStr(arg(args, 0, method));
        const QString command = args.size() > 1 ? VarToStr(args[1]) : QString();
        const Variant maxErr = args.size() > 3 ? args[3] : Variant();
        // The change log is taken, not copied (a group's may hold many rows), and does not come back.
        TDelta delta = DeltaFromVariant(std::move(arg(args, 2, method)));
        args[2] = Variant();
        return ProviderApply(s, provider, command, delta, maxErr.IsEmpty() ? -1 : maxErr.AsInteger());
    }
    if (method == QLatin1String("AS_Execute")) {
        Variant all = Variant::Array(args);
        return Variant(ProviderExecute(s, VarToStr(arg(args, 0, method)), VarToStr(elem(all, 1)),
                                       ParamsFromVariant(elem(all, 2))));
    }
    throw EDatabaseError(QStringLiteral("El servidor no tiene el método %1.").arg(method));
}

void TServerSession::Impl::LoadProgram(const QString& program) {
    S.Tables.clear();
    for (const auto& r :
         RunSql(*S.Db, "SELECT NOM_TABL, TIP_ACCE FROM SV_PRTAB WHERE UPPER(COD_PROG) = UPPER(:P)", {program},
                nullptr)
             .Rows) {
        QString access = r[1].AsString();
        // Names are stored in capitals because WriteRefusal looks them up that way. Only the first
        // character of the access counts, and a blank one becomes 'L', read only.
        S.Tables.insert(r[0].AsString().toUpper(), access.isEmpty() ? 'L' : access[0].toLatin1());
    }
}

std::optional<TSignOnUser> TServerSession::Impl::VerifySignOn(const TSignOnRequest& req) {
    // One hash verification on every path, against a dummy hash for an unknown user, so the answer takes the
    // same time whether the user exists or not.
    TDbResult u;
    if (!req.User.isEmpty() && req.User.size() <= 8)
        u = RunSql(*S.Db,
                   "SELECT COD_USUA, HAS_CLAV, TIP_USUA, BLO_USUA, MSG_BLOQ, EMP_USUA FROM SV_USUAR "
                   "WHERE COD_USUA = :C",
                   {req.User}, nullptr);
    const bool known = !u.Rows.empty();
    const QByteArray hash = known ? u.Rows[0][1].AsString().toUtf8() : QByteArray();
    // A ticket stands for the password its session verified seconds ago; one that is not good falls back
    // to the password check, so it costs what a wrong password costs.
    const bool ticket =
        known && TSignOnTickets::LooksLikeTicket(req.Password) &&
        TSignOnTickets::Redeem(*S.Db, req.Password, TicketBinding(req.User, req.Program), TicketNow());
    if (!ticket && !(S.Core.VerifySignOnPassword(hash, req.Password) && known)) return std::nullopt;
    TicketAllowed = !ticket;
    const auto& row = u.Rows[0];
    TSignOnUser user;
    const QString typeText = row[2].AsString();
    user.Type = typeText.isEmpty() ? QChar() : typeText[0];
    user.Blocked = row[3].AsString() == QLatin1String("S");
    user.BlockMessage = VarToStr(row[4]);
    user.OwnCompany = row[5].IsNull() ? 0 : row[5].AsInteger();
    return user;
}

// RETURNING hands back the key of the new row in the same statement, and ActualizarSalidas uses it
// later to stamp the exit. When the client sends no address, the connection's peer text is stored
// instead, cut to 80 characters.
void TServerSession::Impl::RecordSession(const TSignOnRequest& req) {
    auto ins =
        RunSql(*S.Db,
               "INSERT INTO SV_SESIO (COD_USUA, COD_PROG, DIR_CLIE, PRO_CLIE, FEC_ENTR) "
               "VALUES (:U, :P, :I, :R, :F) RETURNING RMT_SESI",
               {req.User, req.Program, req.ClientAddress.isEmpty() ? S.Peer.left(80) : req.ClientAddress,
                req.Protocol, Variant(serverNow())},
               nullptr);
    S.SessionRow = ins.Rows.empty() ? -1 : ins.Rows[0][0].AsInt64();
}

Variant TServerSession::Impl::ProgramLogin(TVariantArray& args) {
    // A new sign-on replaces whatever the session held, also when it fails.
    S.SignedOn = false;
    TicketAllowed = false;
    S.DropFence();
    S.Tables.clear();
    S.Companies.clear();
    S.Company = 0;
    while (args.size() < SignOnArg::Count)
        args.emplace_back();
    auto refuse = [&](const QString& msg) {
        args[SignOnArg::Error] = Variant(msg);
        return Variant(1);
    };
    const std::optional<TSignOnRequest> req = ParseSignOnData(args[SignOnArg::Data]);
    if (!req)
        return refuse(QStringLiteral("Datos de inicio de sesión incompletos: se esperaban 8 elementos."));

    TServerCore& core = S.Core;
    // One key per user and address: a stranger's guesses hold only his own address, never the user
    // elsewhere nor the address's other users.
    const QString key = TServerCore::ThrottleKey(req->User, peerHost(S.Peer));
    if (const qint64 wait = core.ThrottleWait(key, *S.Db); wait > 0) return refuse(ThrottleRefusal(wait));

    const std::optional<TSignOnUser> user = VerifySignOn(*req);
    if (!user) {
        core.ThrottleFailure(key, *S.Db);
        return refuse(QStringLiteral("Usuario o contraseña incorrectos."));
    }
    core.ThrottleSuccess(key, *S.Db);

    if (req->Program.isEmpty() ||
        RunSql(*S.Db, "SELECT 1 FROM gn_progr WHERE UPPER(cod_prog) = UPPER(:P)", {req->Program}, nullptr)
            .Rows.empty())
        return refuse(
            QStringLiteral("El programa \"%1\" no está registrado en el servidor.").arg(req->Program));

    IDbBackend& db = *S.Db;
    TSignOnReply reply;
    QList<int> held;
    for (const auto& r : RunSql(db,
                                "SELECT E.COD_EMPR, E.NOM_EMPR FROM SV_USEMP U, GN_EMPRE E "
                                "WHERE U.COD_EMPR = E.COD_EMPR AND U.COD_USUA = :C ORDER BY E.COD_EMPR",
                                {req->User}, nullptr)
                             .Rows) {
        held << r[0].AsInteger();
        reply.CompanyCodes << QString::number(r[0].AsInteger());
        reply.CompanyNames << VarToStr(r[1]).trimmed();
    }
    S.Companies = QSet<int>(held.begin(), held.end());
    const int company = ChooseSignOnCompany(held, req->AskedCompany, user->OwnCompany);
    auto perm =
        RunSql(db, "SELECT PER_FLAG FROM SV_PERMI WHERE COD_USUA = :C AND UPPER(COD_PROG) = UPPER(:P)",
               {req->User, req->Program}, nullptr);
    const QString flags =
        perm.Rows.empty() ? QStringLiteral("NNNNNNNNN") : VarToStr(perm.Rows[0][0]).trimmed();

    reply.Engine = db.EngineName();
    reply.Database = db.DatabaseName();
    reply.DbServer = db.ServerName();
    reply.Blocked = user->Blocked;
    reply.BlockMessage = user->BlockMessage;
    reply.ServerVersion = core.Options().ServerVersion;
    reply.ServerDate = core.Options().ServerDate;
    reply.ShortDateFormat = core.Options().ShortDateFormat;
    reply.Permissions = QString::number(company) + user->Type + flags;
    args[SignOnArg::Result] = Variant::Array(SignOnResultArray(reply));
    args[SignOnArg::Error] = Variant(QString());
    if (user->Blocked) {
        // The client shows the block message and ends; the session stays without sign-on.
        S.Companies.clear();
        return Variant(0);
    }

    S.User = req->User;
    S.UserType = user->Type;
    S.Program = req->Program;
    S.Company = S.Companies.contains(company) ? company : 0;
    S.Perms = TEffectivePerms::From(user->Type, flags);
    LoadProgram(req->Program);
    S.FenceDue = true;
    RecordSession(*req);
    S.SignedOn = true;
    return Variant(core.Options().RequireLaunchToken ? 2 : 0);
}

Variant TServerSession::Impl::EmitirTicketInicio() {
    if (!TicketAllowed)
        throw EDatabaseError(QStringLiteral("Esta sesión no puede emitir un boleto de inicio de sesión."));
    TicketAllowed = false;
    return Variant(TSignOnTickets::Issue(*S.Db, TicketBinding(S.User, S.Program), TicketNow()));
}

// Takes the company as a plain value or as the first element of an array. Only the current company
// changes; the fence covers all the user's companies and need not be rebuilt.
Variant TServerSession::Impl::AsignaEmpresa(TVariantArray& args) {
    Variant a = arg(args, 0, QStringLiteral("AsignaEmpresa"));
    Variant v = a.IsArray() && !a.IsBytes() ? elem(a, 0) : a;
    int company = v.AsInteger();
    if (company != 0 && !S.Companies.contains(company))
        throw EDatabaseError(
            QStringLiteral("El usuario %1 no tiene permisos para la empresa %2.").arg(S.User).arg(company));
    S.Company = company;
    return {};
}

Variant TServerSession::Impl::EjecutarSQL(TVariantArray& args, IPacketSink* rows) {
    while (args.size() < 3)
        args.emplace_back();
    TReceiverWatch receiver(rows);
    try {
        S.RequireSignOn();
        const Variant& a = args[0];
        if (!a.IsArray() || a.IsBytes() || a.ArrayLength() < 1)
            throw EDatabaseError(
                QStringLiteral("EjecutarSQL espera un arreglo con la sentencia y sus parámetros."));
        TVariantArray values(a.Items().begin() + 1, a.Items().end());
        Variant output;
        qint64 n = RunClientStatement(S, VarToStr(a[0]), values, &output, rows ? &receiver : nullptr);
        args[1] = output.IsEmpty() ? Variant(qint64(n)) : output;
        args[2] = Variant(QString());
        return Variant(0);
    } catch (const Exception& e) {
        // A receiver that stopped taking the rows ends the call itself; a refusal of its own (no room for
        // the response) is told as every other failure is.
        if (receiver.Failed() && !dynamic_cast<const EDatabaseError*>(&e)) throw;
        args[2] = Variant(e.Message);
        return Variant(1);
    }
}

Variant TServerSession::Impl::ActualizarSalidas(TVariantArray& args) {
    // The row is negative when the sign-on got no key back, and there is nothing to stamp then.
    // The session stays signed on, and a second call overwrites the exit time.
    if (S.SessionRow >= 0)
        RunSql(*S.Db, "UPDATE SV_SESIO SET FEC_SALI = :F WHERE RMT_SESI = :R",
               {Variant(serverNow()), Variant(S.SessionRow)}, nullptr);
    return {};
}

Variant TServerSession::Impl::BuscarPathProgramaArreglo(TVariantArray& args) {
    while (args.size() < 5)
        args.emplace_back();
    Variant a = args[0];
    QString text = VarToStr(a.IsArray() && !a.IsBytes() ? elem(a, 0) : a);
    QStringList paths;
    for (const QString& code : FromCommaText(text)) {
        auto r = RunSql(*S.Db, "SELECT rtf_help FROM gn_progr WHERE UPPER(cod_prog) = UPPER(:P)",
                        {code.trimmed()}, nullptr);
        // An unknown code adds an empty path instead of being skipped, so the client can match
        // paths to codes by position.
        paths << (r.Rows.empty() ? QString() : VarToStr(r.Rows[0][0]).trimmed());
    }
    // The user text of argument 1 carries the password; the session is signed on already, so it is not read.
    args[2] = Variant(QString(S.UserType));
    args[3] = Variant(S.User);
    args[4] = VarArrayOf({Variant(ToCommaText(paths))});
    return {};
}
