#pragma once
// A serial line as the user is told it, shared by the port drivers and their owners:
// one line when it goes down, with the reason, nothing while it stays down for the same
// reason (only a count), one line when it comes back (kuv::LinkReport). The port's own
// state (not open, hung up) comes first: while the port is down, the owner's reasons
// (no answer, replies that do not read) add no line. Any thread.
#include <kuv/eventlog.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace kuvserial {

class PortReport {
public:
    // The source is fixed by the first call; who is copied here on the window thread, so
    // the driver's and the owner's threads never read the caption. Before the first call
    // nothing is reported.
    void setReportAs(const QString& source, const QString& who);
    // The port did not open or was lost; it is back.
    void portDown(const QString& why);
    void portBack();
    bool isPortDown() const { return m_portDown.load(); }
    // The owner's view of the exchange.
    void down(const QString& why);
    void up();

private:
    void report(bool down, const QString& why);

    mutable std::mutex m_mutex;
    std::unique_ptr<kuv::LinkReport> m_link;   // made once, kept as long as this
    QString m_who;
    std::atomic<bool> m_portDown{false};
};

} // namespace kuvserial
