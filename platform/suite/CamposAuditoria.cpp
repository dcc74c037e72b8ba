#include "CamposAuditoria.h"

#include "SysUtils.h"

bool EsCampoAuditoria(const QString& pStNombreCampo) {
    const QString nombre = Trim(pStNombreCampo).toUpper();
    return nombre == QLatin1String("ACT_USUA") || nombre == QLatin1String("ACT_HORA") ||
           nombre == QLatin1String("ACT_ESTA");
}

QString TituloCampoAuditoria(const QString& pStNombreCampo) {
    const QString nombre = Trim(pStNombreCampo).toUpper();
    if (nombre == QLatin1String("ACT_USUA")) return QStringLiteral("Usuario");
    if (nombre == QLatin1String("ACT_HORA")) return QStringLiteral("Fecha y Hora");
    if (nombre == QLatin1String("ACT_ESTA")) return QStringLiteral("Estado");
    return QString();
}

bool CampoAuditoriaOculto(const QString& pStNombreCampo, bool pBoUsuarioAuditor) {
    return !pBoUsuarioAuditor && EsCampoAuditoria(pStNombreCampo);
}

namespace {

const char kUsuarioAuditor[] = "MireloUsuarioAuditor";

} // namespace

void MarcarUsuarioAuditor(QObject* pConexion, bool pBoUsuarioAuditor) {
    if (pConexion) pConexion->setProperty(kUsuarioAuditor, pBoUsuarioAuditor);
}

bool EsUsuarioAuditor(const QObject* pConexion) {
    return pConexion && pConexion->property(kUsuarioAuditor).toBool();
}
