#pragma once
// Non-finite samples in a measured block, one rule for every measuring block:
// where the algorithm can leave a sample out (a histogram, a count) the sample is
// left out and counted; anywhere else a block holding a NaN or an infinity gives
// no result, and the user is told once through a ResultRefusal (one pane line
// when results stop, one when they come again).
#include <kuv/eventlog.h>

#include <QString>

#include <cmath>
#include <cstddef>

namespace kuv {

template <class T>
inline bool AllFinite(const T* x, std::size_t n) {
    if (!x) return n == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

// The reason given for a block refused for its non-finite samples.
inline QString NonFiniteReason() { return QStringLiteral("в данных есть нечисловые значения (NaN или бесконечность)"); }

// A result that the input cannot support: "who: результат не выдан: why" once, and
// "who: результаты снова выдаются" once good results come again. Any thread.
class ResultRefusal {
public:
    explicit ResultRefusal(const QString& source)
        : m_link(source, QStringLiteral("результат не выдан"), QStringLiteral("результаты снова выдаются")) {}
    // True when a pane line went out.
    bool refuse(const QString& who, const QString& why) { return m_link.down(who, why, EVENTLOG_WARNING_TYPE); }
    bool accept(const QString& who) { return m_link.up(who); }
    void reset() { m_link.reset(); }
    bool isRefusing() const { return m_link.isDown(); }

private:
    LinkReport m_link;
};

} // namespace kuv
