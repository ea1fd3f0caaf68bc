// Serial port names and their device files.
#include <kuv/serialports.h>
#include <kuv/settings.h>

#include <QFileInfo>

namespace kuv {

namespace {
const QString kKey = QStringLiteral("Kuv\\SerialPorts");
}

// A setting named after the port wins; otherwise the pattern gets the number less one, so COM3
// becomes /dev/ttyS2.
QString comPortDevice(int n) {
    if (n < 1 || n > kMaxComPort) return {};
    const Settings& s = Settings::instance();
    const QString own = s.readString(kKey, QStringLiteral("COM%1").arg(n));
    if (!own.isEmpty()) return own;
    QString pattern = s.readString(kKey, QStringLiteral("Pattern"), QStringLiteral("/dev/ttyS%1"));
    // Without the placeholder arg() would have nothing to replace, and the number would be lost.
    if (!pattern.contains(QLatin1String("%1"))) pattern = QStringLiteral("/dev/ttyS%1");
    return pattern.arg(n - 1);
}

// Accepts COM in either case plus one or two characters for the number; COM07 gives 0 because of
// its leading zero.
int comPortNumber(const QString& name) {
    const QString t = name.trimmed();
    if (t.size() < 4 || t.size() > 5 || !t.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int n = t.mid(3).toInt(&ok);
    return ok && n >= 1 && n <= kMaxComPort && t.at(3) != u'0' ? n : 0;
}

// Tests that the device path exists; nothing is opened.
QStringList availableComPorts() {
    QStringList out;
    for (int n = 1; n <= kMaxComPort; ++n) {
        const QString device = comPortDevice(n);
        if (!device.isEmpty() && QFileInfo::exists(device)) out << QStringLiteral("COM%1").arg(n);
    }
    return out;
}

} // namespace kuv
