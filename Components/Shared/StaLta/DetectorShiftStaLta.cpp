#include "DetectorShiftStaLta.h"

#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv {

bool CDetectorShiftSTA_LTA::makeChannels(int channels, int history, int block,
                                         std::vector<std::unique_ptr<CShiftBufferSTA_LTA>>& out) {
    out.clear();
    for (int k = 0; k < channels; ++k) {
        auto c = std::make_unique<CShiftBufferSTA_LTA>();
        if (!c->Create(history, block, m_sta, m_lta)) return false;
        out.push_back(std::move(c));
    }
    return true;
}

bool CDetectorShiftSTA_LTA::Create(int channels, int history, int block, int sta, int lta, HWND owner) {
    m_lastLimit = CheckStaLtaLimits(history, block, sta, lta);
    if (m_lastLimit != kStaLtaOk || channels < 1 || channels > kMaxChannels) return false;
    auto combined = std::make_unique<CShiftBuffer<float>>();
    if (!combined->Create(history, block)) return false;
    const int oldSta = m_sta, oldLta = m_lta;
    m_sta = sta;
    m_lta = lta;
    std::vector<std::unique_ptr<CShiftBufferSTA_LTA>> made;
    if (!makeChannels(channels, history, block, made)) {
        m_sta = oldSta;
        m_lta = oldLta;
        return false;
    }
    m_combined = std::move(combined);
    m_channels = std::move(made);
    m_channelCount = channels;
    m_maxEventLength = sta + lta;
    m_eventCounter = 0;
    m_bTriggered = false;
    m_endSum = 0;
    m_timeSource = nullptr;
    m_owner = owner;
    m_channelRatios.assign(std::size_t(channels), 0.0f);
    return true;
}

int CDetectorShiftSTA_LTA::SetShortWindow(int samples) {
    if (!m_combined) return m_lastLimit = kStaLtaBadHistory;
    m_lastLimit = CheckStaLtaLimits(m_combined->size(), m_combined->step(), samples, m_lta);
    if (m_lastLimit != kStaLtaOk) return m_lastLimit;
    for (auto& c : m_channels)
        if (c->Sta() != samples) c->SetWindows(samples, c->Lta());
    m_sta = samples;
    m_maxEventLength = m_sta + m_lta;
    return m_maxEventLength;
}

int CDetectorShiftSTA_LTA::SetLongWindow(int samples) {
    if (!m_combined) return m_lastLimit = kStaLtaBadHistory;
    m_lastLimit = CheckStaLtaLimits(m_combined->size(), m_combined->step(), m_sta, samples);
    if (m_lastLimit != kStaLtaOk) return m_lastLimit;
    for (auto& c : m_channels)
        if (c->Lta() != samples) c->SetWindows(c->Sta(), samples);
    m_lta = samples;
    m_maxEventLength = m_sta + m_lta;
    return kStaLtaOk;
}

bool CDetectorShiftSTA_LTA::SetChannelCount(int channels) {
    if (!m_combined || channels < 1 || channels > kMaxChannels) return false;
    if (channels == m_channelCount) return true;
    std::vector<std::unique_ptr<CShiftBufferSTA_LTA>> made;
    if (!makeChannels(channels, m_combined->size(), m_combined->step(), made)) return false;
    m_channels = std::move(made);
    m_combined->SetShift(m_combined->step());
    m_channelCount = channels;
    m_channelRatios.assign(std::size_t(channels), 0.0f);
    return true;
}

bool CDetectorShiftSTA_LTA::SetBufferSize(int history) {
    if (!m_combined) {
        m_lastLimit = kStaLtaBadHistory;
        return false;
    }
    m_lastLimit = CheckStaLtaLimits(history, m_combined->step(), m_sta, m_lta);
    if (m_lastLimit != kStaLtaOk) return false;
    if (history == m_combined->size()) return true;
    bool ok = m_combined->SetSize(history);
    for (auto& c : m_channels)
        if (ok) ok = c->SetHistorySize(history) == kStaLtaOk;
    if (!ok) m_lastLimit = kStaLtaBadHistory;
    return ok;
}

int CDetectorShiftSTA_LTA::SetStep(int block) {
    if (!m_combined) return m_lastLimit = kStaLtaBadHistory;
    m_lastLimit = CheckStaLtaLimits(m_combined->size(), block, m_sta, m_lta);
    if (m_lastLimit != kStaLtaOk) return m_lastLimit;
    if (block == m_combined->step()) return kStaLtaOk;
    m_combined->SetShift(block);
    for (auto& c : m_channels) c->SetBlock(block);
    return kStaLtaOk;
}

void CDetectorShiftSTA_LTA::Reset() {
    m_bTriggered = false;
    if (m_combined) std::fill(m_combined->data(), m_combined->data() + m_combined->size(), 1.0f);
    for (auto& c : m_channels) c->Clear();
}

double CDetectorShiftSTA_LTA::timeAt(int pos) const {
    if (!m_timeSource || !m_timeSource->data() || pos < 0 || pos >= m_timeSource->size()) return 0;
    return m_timeSource->data()[pos];
}

void CDetectorShiftSTA_LTA::post(UINT msg, int pos) const {
    if (m_owner) PostMessage(m_owner, msg, WPARAM(pos), 0);
}

int CDetectorShiftSTA_LTA::Process(const float* const* blocks, int* outPosition) {
    if (!m_combined || !blocks) return kNothing;
    for (int k = 0; k < m_channelCount; ++k)
        if (!blocks[k]) return kNothing;
    for (int k = 0; k < m_channelCount; ++k) {
        m_channels[std::size_t(k)]->Push(blocks[k]);
        m_channels[std::size_t(k)]->Calculate();
    }
    // The combined history shifts like the channels'; the new step is written below.
    float* c = m_combined->data();
    std::memmove(c, m_combined->secondStep(), std::size_t(m_combined->shiftBytes()));
    const int block = m_combined->step();
    const int w = m_channels[0]->Start();
    const int size = m_combined->size();
    int result = kNothing;
    for (int i = 0; i < block; ++i) {
        int above = 0;
        for (int k = 0; k < m_channelCount; ++k) {
            const float r = m_channels[std::size_t(k)]->Ratios()[i];
            m_channelRatios[std::size_t(k)] = r;
            if (r > m_threshold) ++above;
        }
        double sum = 0;
        for (int k = 0; k < m_channelCount; ++k) {
            const float r = m_channelRatios[std::size_t(k)];
            sum += (m_bSuppressSingle && above == 1 && r > m_threshold) ? 1.0f : r;
        }
        const float s = float(sum - double(m_channelCount - 1));
        c[w + i] = s;
        const int pos = size - block + i;
        if (!m_bTriggered) {
            if (s > m_threshold) {
                m_bTriggered = true;
                m_endSum = 0;
                m_eventCounter = 0;
                if (m_timeSource) m_onsetTime = timeAt(pos);
                if (outPosition) *outPosition = pos;
                post(WM_KUV_TRIGGER_ON, pos);
                result = kTriggerOn;
            }
            continue;
        }
        const double sp = s < 0 ? 0.001 : double(s);
        m_endSum += double(float(std::log(double(m_endFactor) * sp)));
        if (m_endSum < 0) {
            m_bTriggered = false;
            if (m_timeSource) m_endTime = timeAt(pos);
            if (outPosition) *outPosition = pos;
            post(WM_KUV_TRIGGER_OFF, pos);
            result = kTriggerOff;
        }
        ++m_eventCounter;
        if (m_bTriggered && m_eventCounter >= m_maxEventLength) {
            m_bTriggered = false;
            post(WM_KUV_TRIGGER_OFF, 0);
            result = kTriggerOff;
        }
    }
    return result;
}

bool CMovingAverageFiltr::Set(int w) {
    if (w < 1) return m_bReady = false;
    m_window = w | 1;
    m_half = m_window / 2;
    return m_bReady = true;
}

namespace {
float meanOf(const float* v, int count) {
    double sum = 0;
    for (int j = 0; j < count; ++j) sum += v[j];
    return float(sum / count);
}
} // namespace

bool CMovingAverageFiltr::Filter(const float* source, int n) {
    if (!m_bReady || !source || n <= m_window) return false;
    if (m_output.size() < std::size_t(n)) m_output.resize(std::size_t(n));
    float* out = m_output.data();
    int i = 0;
    for (; i < m_half; ++i) out[i] = meanOf(source, m_half + i + 1);
    for (; i < n - m_window; ++i) out[i] = meanOf(source + (i - m_half), m_window);
    // The tail: windows from a fixed first sample, one sample shorter per step
    // (the first sample is kept inside the curve for short inputs).
    const int first = std::max(0, n - m_window - m_half);
    int count = m_window - 1;
    for (; i < n; ++i, --count) {
        const int c = std::min(count, n - first);
        out[i] = c > 0 ? meanOf(source + first, c) : (i > 0 ? out[i - 1] : 0.0f);
    }
    return true;
}

} // namespace kuv
