#include <MeasurePrograms.h>
#include <Virtual.h>

#include <algorithm>
#include <cmath>

namespace kuv::unit {

namespace {

const char* const kUnitWords[5] = {"мм", "см", "м", "градус", "оборот"};

enum : std::int32_t {
    P_A = 0, P_B, P_MARK, P_B_ON, P_MARK_ON, P_UNIT, P_RESOLUTION, P_RESET, P_PATH_ON, P_SPEED_ON, P_INVERT,
    P_AUTO, P_HIGH, P_LOW
};

flux::FluxServer& server() { return flux::FluxServer::instance(); }

} // namespace

KUV_MEASURE_PROGRAM(Kind::Unit, kEncoderProgram, EncoderProgram);

EncoderProgram::EncoderProgram(const QString& name) : Program(Kind::Unit, name) {}

EncoderProgram::~EncoderProgram() { releaseOutputs(); }

std::int32_t EncoderProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    if (index == P_RESET) {
        m_count = 0;
        return 0;
    }
    // A new phase A starts the count again from its newest sample.
    if (index == P_A && (!hasParam(P_A) || param(P_A) != value)) {
        m_started = false;
        m_rangeKnown = false;
    }
    return Program::onParam(index, value);
}

std::int32_t EncoderProgram::onRun(std::int16_t) {
    std::lock_guard lock(m_mutex);
    m_running = true;
    m_started = false;
    return 0;
}

void EncoderProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_running = false;
    releaseOutputs();
}

std::int64_t EncoderProgram::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

float EncoderProgram::lowThreshold() const {
    std::lock_guard lock(m_mutex);
    if (param(P_AUTO) == 0) return float(param(P_LOW));
    return m_rangeKnown ? m_min + 0.4f * (m_max - m_min) : 0.0f;
}

float EncoderProgram::highThreshold() const {
    std::lock_guard lock(m_mutex);
    if (param(P_AUTO) == 0) return float(param(P_HIGH));
    return m_rangeKnown ? m_min + 0.6f * (m_max - m_min) : 0.0f;
}

QString EncoderProgram::displacementName() const {
    std::lock_guard lock(m_mutex);
    return m_client ? m_pathName : QString();
}

QString EncoderProgram::speedName() const {
    std::lock_guard lock(m_mutex);
    return m_client ? m_speedName : QString();
}

void EncoderProgram::releaseOutputs() {
    if (!m_client) return;
    server().detach(m_client);
    m_client.reset();
}

void EncoderProgram::ensureOutputs(const QString& nameA, double rate) {
    const std::int32_t unit = std::clamp(std::int32_t(param(P_UNIT)), 0, 4);
    const QString word = QString::fromUtf8(kUnitWords[unit]);
    const QString path = QStringLiteral("Перемещение ") + nameA, speed = QStringLiteral("Скорость ") + nameA;
    if (m_client && path == m_pathName && rate == m_outRate) return;
    if (!m_client) {
        m_client = server().attach(nullptr);
        server().reserveOutputs(*m_client, 2);
    }
    m_pathName = path;
    m_speedName = speed;
    m_outRate = rate;
    server().createOutput(*m_client, 0, path, word, float(rate), 1e6f, -1e6f, 1.0f);
    server().createOutput(*m_client, 1, speed, word + QStringLiteral("/с"), float(rate), 1e6f, -1e6f, 1.0f);
    m_history.assign(std::size_t(std::max(1.0, std::floor(rate / 10))), double(m_count));
    m_historyPos = 0;
}

void EncoderProgram::poll(double) {
    std::lock_guard lock(m_mutex);
    if (m_running && !isLost()) process();
}

void EncoderProgram::process() {
    const std::int32_t a = std::int32_t(param(P_A, -1));
    const std::optional<flux::FluxChannelInfo> infoA = server().channel(a);
    if (a < 0 || !infoA || !(infoA->config.frequency > 0)) return;
    const double rate = infoA->config.frequency;
    const double tA = server().channelTime(a);
    if (!std::isfinite(tA) || tA < 0) return;
    const std::int64_t newest = std::llround(tA * rate);
    if (!m_started) {
        m_started = true;
        m_last = newest;
        return;
    }
    if (newest <= m_last) return;
    if (newest - m_last > kMaxPass) m_last = newest - kMaxPass;
    const std::int32_t n = std::int32_t(newest - m_last);
    const double t = double(newest) / rate;
    m_a.resize(std::size_t(n));
    const std::int32_t r = server().readData(a, 0, t, n, m_a.data());
    if (r != 0 && r != -14) return;

    // Phase B and the mark count only at the rate of phase A.
    auto companion = [&](std::int32_t enable, std::int32_t channel, std::vector<float>& out) {
        if (param(enable) == 0) return false;
        const std::int32_t c = std::int32_t(param(channel, -1));
        const std::optional<flux::FluxChannelInfo> info = server().channel(c);
        if (c < 0 || !info || info->config.frequency != rate) return false;
        out.resize(std::size_t(n));
        const std::int32_t rc = server().readData(c, 0, t, n, out.data());
        return rc == 0 || rc == -14;
    };
    const bool useB = companion(P_B_ON, P_B, m_b);
    const bool useMark = companion(P_MARK_ON, P_MARK, m_mark);

    float low = float(param(P_LOW)), high = float(param(P_HIGH));
    const bool automatic = param(P_AUTO) != 0;
    const bool invert = useB && param(P_INVERT) != 0;
    const double resolution = param(P_RESOLUTION) > 0 ? param(P_RESOLUTION) : 1.0;
    const bool outputs = param(P_PATH_ON) != 0 || param(P_SPEED_ON) != 0;
    const std::int64_t k = std::max<std::int64_t>(1, std::int64_t(rate / 100));
    if (outputs) ensureOutputs(infoA->config.name, rate / double(k));
    m_path.clear();
    m_speed.clear();
    std::int64_t lastOut = -1;

    auto level = [&](bool& state, float v) {
        if (std::isnan(v)) return state;
        if (v > high) state = true;
        else if (v < low) state = false;
        return state;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const float va = m_a[std::size_t(i)];
        if (automatic && std::isfinite(va)) {
            if (!m_rangeKnown) {
                m_min = m_max = va;
                m_rangeKnown = true;
            }
            m_min = std::min(m_min, va);
            m_max = std::max(m_max, va);
        }
        if (automatic) {
            if (!m_rangeKnown || !(m_max > m_min)) continue;
            low = m_min + 0.4f * (m_max - m_min);
            high = m_min + 0.6f * (m_max - m_min);
        }
        const bool wasA = m_levelA;
        const bool nowA = level(m_levelA, va);
        if (useB) level(m_levelB, m_b[std::size_t(i)]);
        if (useMark) {
            const bool wasMark = m_levelMark;
            if (level(m_levelMark, m_mark[std::size_t(i)]) && !wasMark) m_count = 0;
        }
        if (nowA && !wasA) {
            std::int64_t step = useB && m_levelB ? -1 : 1;
            if (invert) step = -step;
            m_count += step;
        }
        const std::int64_t index = m_last + 1 + i;
        if (outputs && index % k == 0) {
            const double x = double(m_count) / resolution;
            const double before = m_history[m_historyPos];
            m_history[m_historyPos] = x;
            m_historyPos = (m_historyPos + 1) % m_history.size();
            m_path.push_back(float(x));
            m_speed.push_back(float((x - before) * m_outRate / double(m_history.size())));
            lastOut = index;
        }
    }
    m_last = newest;
    if (m_client && lastOut >= 0) {
        const double stamp = double(lastOut) / rate;
        if (param(P_PATH_ON) != 0) server().putData(*m_client, 0, stamp, std::int32_t(m_path.size()), m_path.data());
        if (param(P_SPEED_ON) != 0)
            server().putData(*m_client, 1, stamp, std::int32_t(m_speed.size()), m_speed.data());
    }
    setState(State{2, {float(double(m_count) / resolution), m_speed.empty() ? 0.0f : m_speed.back()}, 0});
}

} // namespace kuv::unit
