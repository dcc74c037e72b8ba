#include "SignOn.h"

#include "AppServerIntf.h"
#include "DbBackend.h"
#include "SqlDialect.h"
#include "SqlText.h"
#include "SysUtils.h"

#include <sodium.h>

std::optional<TSignOnRequest> ParseSignOnData(const Variant& data) {
    if (!data.IsArray() || data.IsBytes() || data.ArrayLength() < SignOnData::Count) return std::nullopt;
    TSignOnRequest r;
    r.User = VarToStr(data[SignOnData::User]).trimmed().toUpper();
    r.Password = VarToStr(data[SignOnData::Password]);
    try {
        r.AskedCompany = data[SignOnData::Company].AsInteger();
    } catch (const Exception&) {
        r.AskedCompany = 0;
    }
    r.Program = VarToStr(data[SignOnData::Program]).trimmed();
    r.ClientAddress = VarToStr(data[SignOnData::ClientAddress]).trimmed().left(80);
    r.Protocol = VarToStr(data[SignOnData::Protocol]).trimmed().left(20);
    return r;
}

QString ThrottleRefusal(qint64 waitMs) {
    return QStringLiteral("Demasiados intentos fallidos de inicio de sesión. Intente de nuevo en %1 "
                          "segundos.")
        .arg((waitMs + 999) / 1000);
}

int ChooseSignOnCompany(const QList<int>& held, int asked, int own) {
    if (held.contains(asked)) return asked;
    if (held.contains(own)) return own;
    return held.isEmpty() ? asked : held.first();
}

TVariantArray SignOnResultArray(const TSignOnReply& r) {
    using namespace SignOnResult;
    TVariantArray out(SignOnResult::Count);
    out[Engine] = Variant(r.Engine);
    out[Database] = Variant(r.Database);
    out[DbServer] = Variant(r.DbServer);
    out[BlockMessage] = Variant(r.Blocked ? r.BlockMessage : QString());
    out[Blocked] = Variant(r.Blocked);
    out[Unused5] = Variant(false);
    out[HasCompanies] = Variant(!r.Blocked && !r.CompanyCodes.isEmpty());
    out[CompanyCodes] = Variant(r.Blocked ? QString() : ToCommaText(r.CompanyCodes));
    out[CompanyNames] = Variant(r.Blocked ? QString() : ToCommaText(r.CompanyNames));
    out[ServerVersion] = Variant(r.ServerVersion);
    out[ServerDate] = Variant(r.ServerDate);
    out[Permissions] = Variant(r.Permissions);
    out[Unused12] = Variant(QString());
    out[ShortDateFormat] = Variant(r.ShortDateFormat);
    out[Unused14] = Variant(QString());
    out[Trace] = Variant(false);
    return out;
}

const QString& TSignOnTickets::Prefix() {
    static const QString p = QStringLiteral("MTK1.");
    return p;
}

bool TSignOnTickets::LooksLikeTicket(const QString& text) {
    return text.size() == Prefix().size() + 64 && text.startsWith(Prefix());
}

QByteArray TSignOnTickets::hashOf(const QString& ticket) {
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica."));
    const QByteArray t = ticket.toLatin1();
    QByteArray h(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(h.data()), size_t(h.size()),
                       reinterpret_cast<const unsigned char*>(t.constData()), size_t(t.size()), nullptr, 0);
    return h;
}

QString TSignOnTickets::newTicket() {
    if (sodium_init() < 0)
        throw EDatabaseError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica."));
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const QString ticket =
        Prefix() +
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    sodium_memzero(random, sizeof random);
    return ticket;
}

QString TSignOnTickets::Issue(const TBinding& binding, qint64 nowMs) {
    const QString ticket = newTicket();
    QMutexLocker lock(&m_lock);
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->Expires <= nowMs ? m_tickets.erase(it) : std::next(it);
    while (m_tickets.size() >= kMaxTickets) {
        auto oldest = m_tickets.begin();
        for (auto it = m_tickets.begin(); it != m_tickets.end(); ++it)
            if (it->Expires < oldest->Expires) oldest = it;
        m_tickets.erase(oldest);
    }
    m_tickets.insert(hashOf(ticket), {binding, nowMs + kLifeMs});
    return ticket;
}

bool TSignOnTickets::Redeem(const QString& ticket, const TBinding& binding, qint64 nowMs) {
    if (!LooksLikeTicket(ticket)) return false;
    const QByteArray h = hashOf(ticket);
    QMutexLocker lock(&m_lock);
    auto it = m_tickets.find(h);
    if (it == m_tickets.end()) return false;
    const TEntry e = *it;
    m_tickets.erase(it);
    return e.Expires > nowMs && e.Binding == binding;
}

TSignOnTickets& TSignOnTickets::Process() {
    static TSignOnTickets store;
    return store;
}

QString TSignOnTickets::Issue(IDbBackend& db, const TBinding& binding, qint64 nowMs) {
    if (!db.Dialect().SharedSignOnState()) return Process().Issue(binding, nowMs);
    const QString ticket = newTicket();
    // The expired ones go, and beyond the bound the oldest, in the statement that stores the new one.
    RunSql(db,
           "WITH viejos AS (DELETE FROM sv_bolet WHERE vence <= :N OR huella IN (SELECT huella FROM sv_bolet "
           "ORDER BY vence DESC OFFSET :K)) INSERT INTO sv_bolet (huella, cod_usua, programa, direccion, "
           "vence) VALUES (:H, :U, :P, :D, :V)",
           {Variant(nowMs), Variant(kMaxTickets - 1), Variant::FromBytes(hashOf(ticket)), binding.User,
            binding.Program, binding.Peer, Variant(nowMs + kLifeMs)},
           nullptr);
    return ticket;
}

bool TSignOnTickets::Redeem(IDbBackend& db, const QString& ticket, const TBinding& binding, qint64 nowMs) {
    if (!db.Dialect().SharedSignOnState()) return Process().Redeem(ticket, binding, nowMs);
    if (!LooksLikeTicket(ticket)) return false;
    // Of servers presenting one ticket at once, the database gives its row to one.
    auto r =
        RunSql(db, "DELETE FROM sv_bolet WHERE huella = :H RETURNING cod_usua, programa, direccion, vence",
               {Variant::FromBytes(hashOf(ticket))}, nullptr);
    if (r.Rows.empty()) return false;
    const auto& row = r.Rows[0];
    return row[3].AsInt64() > nowMs && VarToStr(row[0]) == binding.User &&
           VarToStr(row[1]) == binding.Program && VarToStr(row[2]) == binding.Peer;
}
