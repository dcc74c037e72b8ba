#include "DbBackend.h"
#include "ServerCore.h"

struct TServerSession::Impl {
    TServerCore& Core;
    QString Peer;
    std::unique_ptr<IDbBackend> Db;
};

TServerSession::TServerSession(TServerCore& core, const QString& peer)
    : d(std::make_unique<Impl>(Impl{core, peer, core.OpenBackend()})) {}
TServerSession::~TServerSession() = default;
std::unique_ptr<TServerSession> TServerCore::NewSession(const QString& peer) {
    return std::unique_ptr<TServerSession>(new TServerSession(*this, peer));
}
Variant TServerSession::Invoke(const QString& method, TVariantArray&) {
    throw EDatabaseError(QStringLiteral("Método desconocido: %1").arg(method));
}
bool TServerSession::SignedOn() const {
    return false;
}
QString TServerSession::UserCode() const {
    return {};
}
QString TServerSession::ProgramCode() const {
    return {};
}
int TServerSession::Company() const {
    return 0;
}
QString TServerSession::Peer() const {
    return d->Peer;
}
void FillDemo(TServerCore&) {}
qint64 GenerateLargeData(TServerCore&, qint64, int) {
    return 0;
}
