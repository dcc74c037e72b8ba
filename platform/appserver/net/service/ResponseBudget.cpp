#include "ResponseBudget.h"

#include <chrono>

namespace {

// "16 KB", "512 MB": whole units, rounded up.
QString amount(qint64 bytes) {
    constexpr qint64 kb = 1024, mb = 1024 * 1024;
    if (bytes < mb) return QStringLiteral("%1 KB").arg((bytes + kb - 1) / kb);
    return QStringLiteral("%1 MB").arg((bytes + mb - 1) / mb);
}

} // namespace

QString TResponseBudget::NeverFitsText(qint64 bytes, qint64 maxBytes) {
    return QStringLiteral("La respuesta ocupa %1 y el servidor de aplicaciones reserva como máximo %2 para "
                          "todas las respuestas en curso. Restrinja la consulta con un filtro.")
        .arg(amount(bytes), amount(maxBytes));
}

QString TResponseBudget::RequestNeverFitsText(qint64 bytes, qint64 maxBytes) {
    return QStringLiteral(
               "Los datos enviados ocupan %1 en memoria y el servidor de aplicaciones reserva como "
               "máximo %2 para todas las peticiones y respuestas en curso. Envíe los cambios en "
               "partes más pequeñas.")
        .arg(amount(bytes), amount(maxBytes));
}

QString TResponseBudget::BusyText(qint64 maxBytes) {
    return QStringLiteral("El servidor de aplicaciones está ocupado: las respuestas en curso ya ocupan los "
                          "%1 que tiene reservados. Intente de nuevo en unos momentos.")
        .arg(amount(maxBytes));
}

void TResponseBudget::Acquire(qint64 bytes, int waitMs) {
    if (m_max <= 0 || bytes <= 0) return;
    if (bytes > m_max) throw EDatabaseError(NeverFitsText(bytes, m_max));
    std::unique_lock<std::mutex> g(m_lock);
    const auto fits = [&] { return m_used + bytes <= m_max; };
    if (!m_freed.wait_for(g, std::chrono::milliseconds(qMax(0, waitMs)), fits))
        throw EDatabaseError(BusyText(m_max));
    m_used += bytes;
}

void TResponseBudget::Release(qint64 bytes) {
    if (m_max <= 0 || bytes <= 0) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_used -= bytes;
    }
    m_freed.notify_all();
}

qint64 TResponseBudget::InUse() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_used;
}
