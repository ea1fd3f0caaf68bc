#pragma once
// The operator message window's arithmetic: the reason list, the rows of its
// buttons and the date-time text.
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace kuv::message {

constexpr int kMaxReasons = 6;
constexpr int kFirstReasonId = 1000;
constexpr int kLastReasonId = 1100;

// The non-empty pieces of "a;b;;c", at most six.
inline QStringList SplitReasons(const QString& reasons) {
    QStringList out;
    for (const QString& piece : (reasons + QLatin1Char(';')).split(QLatin1Char(';'))) {
        if (piece.isEmpty()) continue;
        out << piece;
        if (out.size() == kMaxReasons) break;
    }
    return out;
}

inline int ReasonRows(int count) { return (count + 1) / 2; }

// Places of count reason buttons in a window of width w and height h; offset 27
// for the component, -10 for the pop-up. Full rows of two first, a single
// button of the last row centred; the last row at h + offset - 75, 20 high.
inline std::vector<QRect> ReasonRects(int count, int w, int h, int offset) {
    std::vector<QRect> out;
    if (count <= 0) return out;
    const int rows = ReasonRows(count);
    for (int i = 0; i < count; ++i) {
        const int row = i / 2;
        const int y = h + offset - 75 - 20 * (rows - 1 - row);
        if (i % 2 == 0 && i == count - 1) out.emplace_back(w / 4, y, w / 2, 20);
        else if (i % 2 == 0) out.emplace_back(10, y, w / 2 - 10, 20);
        else out.emplace_back(w / 2, y, w / 2 - 10, 20);
    }
    return out;
}

// "dd.mm.yyyy - hh:mm:ss"; a field that could not be had is -1.
inline QString DateTimeText(int day, int month, int year, int hour, int minute, int second) {
    return QString::asprintf("%.2d.%.2d.%.2d - %.2d:%.2d:%.2d", day, month, year, hour, minute, second);
}

// The acknowledged message: "text (c first по latest)".
inline QString AcknowledgedText(const QString& text, const QString& first, const QString& latest) {
    return text + QStringLiteral(" (c ") + first + QStringLiteral(" по ") + latest + QLatin1Char(')');
}

} // namespace kuv::message
