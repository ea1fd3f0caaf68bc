/*
 * Reads the leak-detection XML into an LdsConfigData and answers channel names from it. Load reads
 * and parses the file, runs a Walker over a copy of the current data, and assigns the copy back
 * only when nothing was refused. The Walker steps through sibling elements with first() and next()
 * and tests them with is(), which also fails after a refusal, so one bad value ends the walk.
 * Attribute texts pass through the number parsers, and both SetMaxTrans methods recompute the
 * line's leak tables from the new maximum.
 */
#include "LdsConfig.h"

#include <kuv/paths.h>

#include <pugixml.hpp>

#include <QFile>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::lds {

namespace {

constexpr std::uint32_t kKeys[5] = {300, 600, 900, 1200, 1500};

// The values start at 0 and get their figures when compute() runs.
LdsLeakTable makeTable(const float (&percents)[5]) {
    LdsLeakTable t;
    for (int i = 0; i < 5; ++i) t.entries[i] = {kKeys[i], 0.0f, percents[i]};
    return t;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Magnitude and sign of an integer text; saturates at 2^64 - 1.
std::uint64_t parseMagnitude(const char* s, bool* negative) {
    *negative = false;
    // An absent attribute arrives as null and reads as a non-negative 0.
    if (!s) return 0;
    while (isBlank(*s)) ++s;
    if (*s == '-') {
        *negative = true;
        ++s;
    }
    int base = 10;
    // The sign is consumed before the prefix, so "-0x10" gives 16 with negative set.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    std::uint64_t v = 0;
    for (;; ++s) {
        int d;
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (base == 16 && *s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
        else if (base == 16 && *s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
        else break;
        // Tested before multiplying, since the product itself could wrap. Once v is at the maximum
        // the test holds for every further digit, so it stays there.
        if (v > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(d)) / std::uint64_t(base))
            v = std::numeric_limits<std::uint64_t>::max();
        else v = v * std::uint64_t(base) + std::uint64_t(d);
    }
    return v;
}

// The walk over one document into a copy of the configuration; a refusal
// stops it and leaves a message.
class Walker {
public:
    // Keeps a reference, so the data must outlive the walker.
    explicit Walker(LdsConfigData& d) : m_d(d) {}

    // A document without Pipe, or with its elements out of order, is no refusal: the walk just
    // ends and the values taken so far stay.
    void walk(const pugi::xml_document& doc) {
        const pugi::xml_node pipe = doc.child("Pipe");
        if (!pipe) return;
        pugi::xml_node e = first(pipe);
        if (!is(e, "ID")) return;
        m_d.pipeId = id(e);
        e = next(e);
        if (!is(e, "bOnOff")) return;
        m_d.pipeOn = flag(e, "Value");
        e = next(e);
        if (!is(e, "ParamLine")) return;
        line(e);
    }

    bool refused() const { return !m_refusal.isEmpty(); }
    const QString& refusal() const { return m_refusal; }

private:
    static pugi::xml_node first(const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) return c;
        return {};
    }
    // Skips text and comments between elements; a null node gives a null node, so stepping past
    // the last element is harmless.
    static pugi::xml_node next(const pugi::xml_node& n) {
        if (!n) return {};
        for (pugi::xml_node c = n.next_sibling(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) return c;
        return {};
    }
    // Finds a child wherever it stands among its siblings, outside the strict order; of several
    // with the same name the first wins.
    static pugi::xml_node childElement(const pugi::xml_node& n, const char* name) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0) return c;
        return {};
    }
    // Being false after a refusal is what makes the "if (!is(...)) return" lines stop the walk as
    // well as check the order.
    bool is(const pugi::xml_node& n, const char* name) const {
        return !refused() && n && std::strcmp(n.name(), name) == 0;
    }
    // Null marks an absent attribute, which callers can tell from one that is present but empty.
    static const char* text(const pugi::xml_node& n, const char* attribute) {
        const pugi::xml_attribute a = n.attribute(attribute);
        return a ? a.value() : nullptr;
    }
    // The first refusal is kept and later ones are dropped, so the message names the earliest
    // cause.
    void refuse(const pugi::xml_node& n, const char* attribute, const QString& why) {
        if (refused()) return;
        m_refusal = QStringLiteral("%1 %2: %3")
                        .arg(QString::fromUtf8(n.path('/').c_str()), QString::fromLatin1(attribute), why);
    }

    // Keeps the low 8 bits: "257" gives 1.
    static std::uint8_t id(const pugi::xml_node& n) { return std::uint8_t(parseUnsigned(text(n, "Value")) & 0xFF); }
    static bool flag(const pugi::xml_node& n, const char* a) { return parseFlag(text(n, a)); }
    // The value is returned even when refused; that does no harm, because Load throws the copy
    // away.
    double real(const pugi::xml_node& n, const char* a) {
        const double v = parseReal(text(n, a));
        if (!std::isfinite(v)) refuse(n, a, QStringLiteral("not a finite number"));
        return v;
    }
    float real32(const pugi::xml_node& n, const char* a) {
        const double v = real(n, a);
        // The range is checked before the cast, as converting a double beyond the float range is
        // undefined. "1e39" is finite as a double and is refused here.
        if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
            refuse(n, a, QStringLiteral("out of the single-precision range"));
        return refused() ? 0.0f : float(v);
    }
    // An absent attribute reads as 0, which is within the range and is accepted.
    std::int32_t order(const pugi::xml_node& n, const char* a) {
        const std::int32_t v = parseSigned(text(n, a));
        if (v < 0 || v > kMaxTransformOrder)
            refuse(n, a, QStringLiteral("%1 is outside 0..%2").arg(v).arg(kMaxTransformOrder));
        return v;
    }

    void line(const pugi::xml_node& paramLine) {
        LdsParamLine& l = m_d.line;
        pugi::xml_node e = first(paramLine);
        if (!is(e, "ID")) return;
        l.id = id(e);
        e = next(e);
        if (!is(e, "bOnOff")) return;
        l.on = flag(e, "Value");
        e = next(e);
        if (!is(e, "NumberSensorsSystem")) return;
        const std::uint32_t count = parseUnsigned(text(e, "Value"));
        // The limit has to come before the resize, or the file would decide how much is allocated.
        // "-1" reads as 4294967295 and is refused too.
        if (count > kMaxStations) {
            refuse(e, "Value", QStringLiteral("%1 stations, at most %2").arg(count).arg(kMaxStations));
            return;
        }
        // Stations from an earlier load keep their values, added ones start with the defaults, and
        // a smaller count drops the tail.
        l.stations.resize(count);
        e = next(e);
        if (is(e, "ConstLine")) constLine(e);
        if (refused()) return;
        // Runs even without a ConstLine element, so the tables are recomputed from the maxTrans
        // kept from before.
        SetMaxTrans(l.constLine.maxTrans);
        for (std::uint32_t n = 0; n < count && !refused(); ++n) {
            // ParamSS_0 fills stations[0], whatever the order in the file; a station without its
            // element keeps its values.
            const std::string name = "ParamSS_" + std::to_string(n);
            if (const pugi::xml_node s = childElement(paramLine, name.c_str())) station(s, l.stations[n]);
        }
        if (const pugi::xml_node t = childElement(paramLine, "ParamTopLevel"); t && !refused()) topLevel(t);
    }

    void SetMaxTrans(float value) {
        if (!(value > 0.0f)) return;
        m_d.line.constLine.maxTrans = value;
        m_d.line.table1.compute(value);
        m_d.line.table2.compute(value);
    }

    void constLine(const pugi::xml_node& c) {
        LdsConstLine& k = m_d.line.constLine;
        pugi::xml_node e = first(c);
        if (!is(e, "SoundSpeed")) return;
        k.soundSpeed = real32(e, "Value_km_c");
        k.soundSpeedUncertainty = real32(e, "Uncertainty_km_c");
        k.soundSpeedTable = flag(e, "bTable");
        e = next(e);
        if (!is(e, "MaxPressure")) return;
        k.maxPressure = real32(e, "Value_MPa");
        e = next(e);
        if (!is(e, "MaxTrans")) return;
        // Stored without touching the tables; line() recomputes them once this section returns.
        k.maxTrans = real32(e, "Value_m3_h");
        e = next(e);
        if (!is(e, "DensityOil")) return;
        k.densityOil = real32(e, "Value_kg_m3");
        e = next(e);
        if (!is(e, "InnerDiameter")) return;
        k.innerDiameter = real32(e, "Value_m");
        e = next(e);
        if (!is(e, "MinDeltaFreqPump")) return;
        k.minDeltaFreqPump = real32(e, "Value_Hz");
        e = next(e);
        if (!is(e, "PressureForDetect")) return;
        k.pressureStart = real32(e, "Value_Start_MPa");
        k.pressureStop = real32(e, "Value_Stop_MPa");
    }

    void station(const pugi::xml_node& s, LdsParamSS& st) {
        pugi::xml_node e = first(s);
        if (!is(e, "ID")) return;
        st.id = id(e);
        e = next(e);
        if (!is(e, "bOnOff")) return;
        st.on = flag(e, "Value");
        e = next(e);
        if (!is(e, "Mileage")) return;
        st.mileage = real32(e, "Value_km");
        e = next(e);
        if (!is(e, "NameFlux")) return;
        const QString name = QString::fromUtf8(text(e, "Value") ? text(e, "Value") : "");
        // The length counts UTF-16 units of the decoded name, not bytes of the file.
        if (name.size() > kMaxChannelName) {
            refuse(e, "Value", QStringLiteral("a channel name of %1 characters, at most %2").arg(name.size()).arg(kMaxChannelName));
            return;
        }
        st.channelName = name;
        e = next(e);
        // ParamHdr must directly follow NameFlux, while ParamPrs is looked up by name and is read
        // even when ParamHdr is absent.
        if (is(e, "ParamHdr")) hdr(e, st.hdr);
        if (const pugi::xml_node p = childElement(s, "ParamPrs"); p && !refused()) prs(p, st.prs);
    }

    void hdr(const pugi::xml_node& h, LdsParamHdr& p) {
        pugi::xml_node e = first(h);
        if (!is(e, "bOnOff")) return;
        p.on = flag(e, "Value");
        e = next(e);
        if (!is(e, "FDWT")) return;
        p.waveletOn = flag(e, "bOnOff");
        if (const char* t = text(e, "type")) {
            // An unknown name leaves the earlier index in place; "db4" gives 4.
            for (std::size_t i = 0; i < kWaveletNames.size(); ++i)
                if (std::strcmp(t, kWaveletNames[i]) == 0) p.wavelet = std::int32_t(i);
        }
        p.waveletLevel = order(e, "level");
        p.waveletAlfa = real32(e, "alfa");
        p.waveletMinBand = real32(e, "minNumBand_Percent");
        p.waveletCalibration = real32(e, "FactorCalibrLine2");
        e = next(e);
        if (!is(e, "FFT")) return;
        p.spectrumOn = flag(e, "bOnOff");
        // As with the wavelet, an unknown or absent type keeps the earlier window.
        if (const char* t = text(e, "type")) {
            if (std::strcmp(t, "Hamming") == 0) p.spectrumWindow = 1;
            else if (std::strcmp(t, "Hann") == 0) p.spectrumWindow = 2;
            else if (std::strcmp(t, "Bartlett") == 0) p.spectrumWindow = 3;
        }
        p.spectrumOrder = order(e, "order");
        p.spectrumAlfa = real32(e, "alfa");
        p.spectrumMinBand = real32(e, "minNumBand_Percent");
        e = next(e);
        if (!is(e, "FOFT")) return;
        p.octaveOn = flag(e, "bOnOff");
        if (const char* t = text(e, "base")) {
            // The number after the slash counts: "1/12" gives 12. Without a slash the earlier base
            // stays.
            if (const char* slash = std::strchr(t, '/')) {
                bool negative = false;
                const char* digits = slash + 1;
                while (isBlank(*digits)) ++digits;
                // decimal only: a "0x" after the slash reads as 0
                const std::uint64_t m = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
                                            ? 0
                                            : parseMagnitude(digits, &negative);
                // Capping at 2^31 makes the signed conversion fit and still leaves large numbers
                // far above kMaxOctaveBase. "1/-3" gives -3 and "1/" gives 0, both refused.
                const std::int64_t v = negative ? -std::int64_t(std::min<std::uint64_t>(m, 1u << 31))
                                                : std::int64_t(std::min<std::uint64_t>(m, 1u << 31));
                if (v < 1 || v > kMaxOctaveBase)
                    refuse(e, "base", QStringLiteral("%1 is outside 1..%2").arg(v).arg(kMaxOctaveBase));
                else p.octaveBase = std::int32_t(v);
            }
        }
        p.octaveMinFreq = real32(e, "minFreq");
        p.octaveAlfa = real32(e, "alfa");
        p.octaveMinBand = real32(e, "minNumBand_Percent");
    }

    void prs(const pugi::xml_node& r, LdsParamPrs& p) {
        pugi::xml_node e = first(r);
        if (!is(e, "bOnOff")) return;
        p.on = flag(e, "Value");
        e = next(e);
        if (!is(e, "Press")) return;
        p.pressureOn = flag(e, "bOnOff");
        p.cutoff = real32(e, "FreqFiltr_Hz");
        p.deltaPressure = real32(e, "DeltaPress_MPa");
        p.calibration = real32(e, "FactorCalibrLine");
    }

    // These times are doubles, so they go through real() and are bound only to be finite, not to
    // the float range.
    void topLevel(const pugi::xml_node& t) {
        LdsParamTopLevel& p = m_d.line.topLevel;
        pugi::xml_node e = first(t);
        if (!is(e, "ParamTimeFiltr")) return;
        p.lifeTime = real(e, "LifeTime_sec");
        p.maxPause = real(e, "MaxPause_sec");
        p.minDuration = real(e, "MinDuration_sec");
        p.timerResultFast = real(e, "TimerResultFast_sec");
        p.timerResultSlow = real(e, "TimerResultSlow_sec");
        p.timeSrmcBefore = real(e, "TimeSRMC_before_sec");
        p.timeSrmcAfter = real(e, "TimeSRMC_after_sec");
        e = next(e);
        if (!is(e, "ParamAcst")) return;
        p.acousticOn = flag(e, "bOnOff");
        e = next(e);
        if (!is(e, "ParamProf")) return;
        p.profileOn = flag(e, "bOnOff");
        e = next(e);
        if (!is(e, "ParamWave")) return;
        p.waveOn = flag(e, "bOnOff");
    }

    // Refers to Load's working copy, which lets the sections write values before the whole file is
    // accepted.
    LdsConfigData& m_d;
    // Empty means not refused; refuse() always puts at least its fixed punctuation in, so the test
    // in refused() is reliable.
    QString m_refusal;
};

} // namespace

// ---- tables and line ------------------------------------------------------------------------------

void LdsLeakTable::compute(float maxTrans) {
    // The percent stays and the value is rebuilt from it, so repeated calls do not add up. 9.0
    // percent of 250 gives 22.5.
    for (LdsLeakEntry& e : entries) e.value = e.percent * maxTrans * 0.01f;
}

LdsLeakTable LdsLeakTable::first() { return makeTable({9.0f, 7.2f, 5.4f, 3.6f, 1.8f}); }
LdsLeakTable LdsLeakTable::second() { return makeTable({20.0f, 20.0f, 15.0f, 10.0f, 6.0f}); }

// Member initialisers have run by now, so a line that was never loaded already has values for the
// default maxTrans: 9 in the first entry of table1, 20 in that of table2.
LdsParamLine::LdsParamLine() {
    table1.compute(constLine.maxTrans);
    table2.compute(constLine.maxTrans);
}

// ---- parsers --------------------------------------------------------------------------------------

std::uint32_t parseUnsigned(const char* text) {
    bool negative = false;
    const std::uint64_t m = parseMagnitude(text, &negative);
    const std::uint32_t v = m > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(m);
    // Unsigned arithmetic wraps by definition: "-1" gives 4294967295.
    return negative ? std::uint32_t(0u - v) : v;
}

std::int32_t parseSigned(const char* text) {
    bool negative = false;
    const std::uint64_t m = parseMagnitude(text, &negative);
    // A magnitude of 2^31 or more is handled apart, because 2^31 does not fit a positive int32
    // that could be negated.
    if (negative) return m >= 0x80000000ull ? std::numeric_limits<std::int32_t>::min() : -std::int32_t(m);
    return m > 0x7FFFFFFFull ? std::numeric_limits<std::int32_t>::max() : std::int32_t(m);
}

double parseReal(const char* text) {
    if (!text) return 0.0;
    // Created once and kept for the whole process. Under a locale with a decimal comma plain
    // strtod would stop at the point and read "1.05" as 1.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    // "inf" and "nan" are valid input to this call as well; real() refuses them.
    const double v = strtod_l(text, &end, c);
    return end == text ? 0.0 : v;   // overflow is infinite, refused by the reader
}

// Leading blanks are not skipped: "true" and "1" are true, " 1" is false.
bool parseFlag(const char* text) {
    if (!text) return false;
    const char c = text[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// ---- LdsConfig ------------------------------------------------------------------------------------

bool LdsConfig::Load(const QString& path) {
    m_messages.clear();
    // The new path is stored before the file is opened, so it remains after a failed load.
    if (!path.isEmpty()) m_path = path;
    m_bLoaded = !m_path.isEmpty();
    if (!m_bLoaded) return false;

    const QString file = kuv::toPosix(m_path);
    QByteArray bytes;
    bool opened = false;
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            opened = true;
            if (f.size() > kMaxFileSize) {
                m_messages << QStringLiteral("%1: %2 bytes, at most %3").arg(m_path).arg(f.size()).arg(kMaxFileSize);
                m_bLoaded = false;
                return false;
            }
            bytes = f.read(kMaxFileSize + 1);
        }
    }
    // Stays empty when the file could not be opened; the walk then finds no Pipe and changes
    // nothing.
    pugi::xml_document doc;
    if (!opened) {
        m_messages << QStringLiteral("%1: the file cannot be opened").arg(m_path);
        m_bLoaded = false;
    } else {
        // On a parse error pugixml keeps the tree built up to that point, which is what the walk
        // below goes through.
        const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
        m_bLoaded = bool(r);
        if (!r)
            m_messages << QStringLiteral("%1: %2 at byte %3")
                              .arg(m_path, QString::fromLatin1(r.description()))
                              .arg(qint64(r.offset));
    }

    // Starting from the current data rather than from defaults carries over what the file does not
    // mention, and working on a copy lets a refusal drop everything at once.
    LdsConfigData next = data;
    Walker w(next);
    w.walk(doc);
    if (w.refused()) {
        m_messages << QStringLiteral("%1 refused: %2").arg(m_path, w.refusal());
        m_bLoaded = false;
        return false;
    }
    // Also reached after a parse error: the values found are taken although the result is false.
    data = std::move(next);
    return m_bLoaded;
}

bool LdsConfig::GetChannelName(std::uint32_t sensorNumber, bool pressure, QString* name) const {
    const auto& s = data.line.stations;
    // Sensor numbers start at 1, so 0 must be turned away before the subtraction below. After a
    // failed load this returns false even when stations are held, and name is left untouched.
    // Sensor 1 with the channel "N" and pressure set gives "N-1S".
    if (!m_bLoaded || s.empty() || sensorNumber < 1 || sensorNumber > s.size() || !name) return false;
    *name = s[sensorNumber - 1].channelName + QStringLiteral("-1") + (pressure ? QStringLiteral("S") : QStringLiteral("D"));
    return true;
}

void LdsConfig::SetMaxTrans(float value) {
    // Written as a negation so that NaN is ignored along with 0 and negative values.
    if (!(value > 0.0f)) return;
    data.line.constLine.maxTrans = value;
    data.line.table1.compute(value);
    data.line.table2.compute(value);
}

} // namespace kuv::lds
