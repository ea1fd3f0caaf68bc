/*
 * Keeps two running sums of absolute values over a shifting history and turns them into one ratio
 * per new sample. Settings pass CheckStaLtaLimits before anything changes, then applyWindows
 * derives the read offset and Clear restarts the sums from a zeroed history. In operation, one
 * Push is followed by one Calculate.
 */
#include "StaLtaBuffer.h"

#include <cmath>
#include <cstdint>

namespace kuv {

int CheckStaLtaLimits(int history, int block, int sta, int lta) {
    if (history < 2 || history > CShiftBuffer<float>::kMaxSize) return kStaLtaBadHistory;
    // Must precede the modulo, which would otherwise divide by zero.
    if (block < 1) return kStaLtaBadBlock;
    if (history % block != 0) return kStaLtaBlockNotDivide;
    if (block >= history) return kStaLtaBlockTooLong;
    if (sta < 1 || lta < 1) return kStaLtaBadWindow;
    const std::int64_t windows = std::int64_t(sta) + lta;
    if (windows >= history) return kStaLtaWindowsTooLong;
    // Keeps the oldest read inside the history. With history 100, block 10, sta 5 and lta 86 the
    // sum is 101, just allowed: m_start is 85 and the first sample dropped is 85 - 86 + 1 = 0.
    if (windows + block > std::int64_t(history) + 1) return kStaLtaWindowsAndBlock;
    return kStaLtaOk;
}

bool CShiftBufferSTA_LTA::Create(int history, int block, int sta, int lta) {
    if (CheckStaLtaLimits(history, block, sta, lta) != kStaLtaOk) return false;
    // Built aside, so a failure leaves the existing channel as it was.
    auto buffer = std::make_unique<CShiftBuffer<float>>();
    if (!buffer->Create(history, block)) return false;
    m_history = std::move(buffer);
    m_ratio.assign(std::size_t(block), 0.0f);
    applyWindows(sta, lta);
    Clear();
    return true;
}

void CShiftBufferSTA_LTA::applyWindows(int sta, int lta) {
    m_staLength = sta;
    m_ltaLength = lta;
    m_warmLength = sta + lta - 1;
    // Turns a ratio of sums into a ratio of means.
    m_scale = double(lta) / double(sta);
    m_start = m_history->size() - m_history->step() - sta;
}

void CShiftBufferSTA_LTA::Clear() {
    if (m_history) m_history->SetShift(m_history->step());
    std::fill(m_ratio.begin(), m_ratio.end(), 0.0f);
    m_staSum = m_ltaSum = 0;
    m_warmCount = m_blocksBeforeWarm = 0;
    m_bWarm = false;
}

int CShiftBufferSTA_LTA::SetBlock(int block) {
    if (!m_history) return kStaLtaBadHistory;
    if (block == m_history->step()) return kStaLtaOk;
    const int code = CheckStaLtaLimits(m_history->size(), block, m_staLength, m_ltaLength);
    if (code != kStaLtaOk) return code;
    m_history->SetShift(block);
    m_ratio.assign(std::size_t(block), 0.0f);
    applyWindows(m_staLength, m_ltaLength);
    Clear();
    return kStaLtaOk;
}

int CShiftBufferSTA_LTA::SetWindows(int sta, int lta) {
    if (!m_history) return kStaLtaBadHistory;
    const int code = CheckStaLtaLimits(m_history->size(), m_history->step(), sta, lta);
    if (code != kStaLtaOk) return code;
    applyWindows(sta, lta);
    Clear();
    return kStaLtaOk;
}

int CShiftBufferSTA_LTA::SetHistorySize(int history) {
    if (!m_history) return kStaLtaBadHistory;
    const int code = CheckStaLtaLimits(history, m_history->step(), m_staLength, m_ltaLength);
    if (code != kStaLtaOk) return code;
    if (history != m_history->size() && !m_history->SetSize(history)) return kStaLtaBadHistory;
    applyWindows(m_staLength, m_ltaLength);
    Clear();
    return kStaLtaOk;
}

// Run it once per pushed block: the sums carry over, so a repeat would add the same samples again.
void CShiftBufferSTA_LTA::Calculate() {
    if (!m_history) return;
    const float* h = m_history->data();
    const int block = m_history->step();
    const int p = m_start;
    const int s = m_staLength;
    const int l = m_ltaLength;
    if (!m_bWarm) ++m_blocksBeforeWarm;
    double sta = m_staSum, lta = m_ltaSum;
    for (int i = 0; i < block; ++i) {
        lta -= std::fabs(double(h[p + i - l + 1]));
        lta += std::fabs(double(h[p + i + 1]));
        sta -= std::fabs(double(h[p + i]));
        sta += std::fabs(double(h[p + i + s]));
        double ratio = 1.0;
        if (m_bWarm) {
            if (lta != 0) ratio = sta / lta * m_scale;
        } else if (++m_warmCount >= m_warmLength) {
            // This sample still gets 1; real ratios start with the next one. A long sum of 0 also
            // gives 1.
            m_bWarm = true;
        }
        m_ratio[std::size_t(i)] = float(ratio);
    }
    m_staSum = sta;
    m_ltaSum = lta;
}

} // namespace kuv
