#include "DecadeMenu.h"

namespace kuv::analyzers {

QString DecadeItemText(int decade, float frequency, const QString& khz, const QString& hz) {
    const double f = frequency;
    switch (decade) {
    case 0: return QString::asprintf("%5.1f ", f / 1000.0) + khz;
    case 1: return QString::asprintf("%5.2f ", f / 10000.0) + khz;
    case 2: return QString::asprintf("%5.1f ", f / 100.0) + hz;
    case 3: return QString::asprintf("%5.2f ", f / 1000.0) + hz;
    case 4: return QString::asprintf("%5.3f ", f / 10000.0) + hz;
    default: return {};
    }
}

Menu DecadeMenu(float frequency, int current, const QString& khz, const QString& hz) {
    Menu menu;
    for (int d = 0; d < kDecadeCount; ++d)
        menu.append(MF_STRING | (d == current ? MF_CHECKED : MF_UNCHECKED), kFirstDecadeCommand + UINT(d),
                    DecadeItemText(d, frequency, khz, hz));
    return menu;
}

void ShowDecadeMenu(const Menu& menu, HWND owner, int x, int y) {
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner);
}

std::optional<int> DecadeOfCommand(UINT id) {
    if (id < kFirstDecadeCommand || id >= kFirstDecadeCommand + UINT(kDecadeCount)) return std::nullopt;
    return int(id - kFirstDecadeCommand);
}

QStringList DecadeFrequencyList(double frequency, int count) {
    QStringList list;
    double divisor = 1;
    for (int i = 0; i < count; ++i, divisor *= 10) list << QString::asprintf("%.3f", frequency / divisor);
    return list;
}

} // namespace kuv::analyzers
