#include "LocalServerRegistry.h"

#include "SysUtils.h"

#include <QRegularExpression>
#include <map>
#include <mutex>

namespace {

struct Entry {
    QString ProgId;
    QString Token;
    TLocalServerFactory Factory;
};

std::mutex& registryLock() {
    static std::mutex m;
    return m;
}

std::map<QString, Entry>& registry() {
    static std::map<QString, Entry> r;
    return r;
}

QString normalGuid(const QString& g) {
    return g.trimmed().toUpper();
}

bool validGuid(const QString& g) {
    static const QRegularExpression re(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return re.match(g).hasMatch();
}

bool validToken(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{16}$"));
    return re.match(t).hasMatch();
}

} // namespace

void RegisterLocalServer(const QString& classGuid, const QString& progId, const QString& publicKeyToken,
                         TLocalServerFactory factory) {
    QString guid = normalGuid(classGuid);
    QString token = publicKeyToken.trimmed().toLower();
    if (!validGuid(guid))
        throw EConvertError(QStringLiteral("Identificador de clase no válido: %1").arg(classGuid));
    if (!validToken(token))
        throw EConvertError(QStringLiteral("Token de clave pública no válido: %1").arg(publicKeyToken));
    if (progId.trimmed().isEmpty()) throw EConvertError(QStringLiteral("Falta el nombre del servidor"));
    if (!factory) throw EConvertError(QStringLiteral("Falta la fábrica del servidor %1").arg(progId));
    std::lock_guard<std::mutex> g(registryLock());
    registry()[guid] = Entry{progId.trimmed(), token, std::move(factory)};
}

void UnregisterLocalServer(const QString& classGuid) {
    std::lock_guard<std::mutex> g(registryLock());
    registry().erase(normalGuid(classGuid));
}

bool IsLocalServerRegistered(const QString& classGuid) {
    std::lock_guard<std::mutex> g(registryLock());
    return registry().count(normalGuid(classGuid)) != 0;
}

std::unique_ptr<IAppServer> CreateLocalServer(const QString& classGuid, const QString& progId,
                                              const QString& publicKeyToken) {
    TLocalServerFactory factory;
    {
        std::lock_guard<std::mutex> g(registryLock());
        auto it = registry().find(normalGuid(classGuid));
        if (it == registry().end())
            throw EOleException(
                QStringLiteral("Clase no registrada: %1 (%2)").arg(classGuid.trimmed(), progId.trimmed()));
        const Entry& e = it->second;
        if (e.ProgId.compare(progId.trimmed(), Qt::CaseInsensitive) != 0)
            throw EOleException(
                QStringLiteral("El nombre de servidor \"%1\" no corresponde a la clase %2 (%3)")
                    .arg(progId.trimmed(), classGuid.trimmed(), e.ProgId));
        if (e.Token != publicKeyToken.trimmed().toLower())
            throw EOleException(
                QStringLiteral("El token de clave pública \"%1\" no corresponde al servidor %2")
                    .arg(publicKeyToken.trimmed(), e.ProgId));
        factory = e.Factory;
    }
    std::unique_ptr<IAppServer> obj = factory();
    if (!obj) throw EOleException(QStringLiteral("No se pudo crear el servidor %1").arg(progId.trimmed()));
    return obj;
}
