/*
 * Passes the driver's port events and the owner's exchange events on to one LinkReport, with
 * m_portDown as the gate: while it is set, down() and up() do nothing.
 */
#include "PortReport.h"

namespace kuvserial {

void PortReport::setReportAs(const QString& source, const QString& who) {
    std::lock_guard lock(m_mutex);
    if (!m_link)
        m_link = std::make_unique<kuv::LinkReport>(source, QStringLiteral("нет связи с прибором"),
                                                   QStringLiteral("связь с прибором восстановлена"));
    m_who = who;
}

void PortReport::portDown(const QString& why) {
    m_portDown = true;
    report(true, why);
}

void PortReport::portBack() {
    // The exchange lets one caller alone tell the end of an outage; a repeated call adds nothing.
    if (m_portDown.exchange(false)) report(false, {});
}

void PortReport::down(const QString& why) {
    if (!m_portDown) report(true, why);
}

void PortReport::up() {
    if (!m_portDown) report(false, {});
}

void PortReport::report(bool down, const QString& why) {
    kuv::LinkReport* link = nullptr;
    QString who;
    {
        // The lock covers just the copying, so LinkReport runs outside it; the pointer stays good
        // because m_link is not replaced.
        std::lock_guard lock(m_mutex);
        link = m_link.get();
        who = m_who;
    }
    if (!link) return;
    if (down) link->down(who, why);
    else link->up(who);
}

} // namespace kuvserial
