// The data server's configuration: the built-in channel set and the JSON file.
#include <Flux.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv::flux {

// Produces the server's configuration, either from a JSON file or from a fixed set of simulated
// channels. load is the entry: a file that is absent, unreadable or not a JSON object leads to
// builtIn, while fromJson otherwise keeps what it can and collects the rest as problem texts.
// number and integer convert single values and parseSource builds the signal generators, calling
// itself for sums. The error text can therefore come with a usable configuration taken from the
// file.
FluxConfig FluxConfig::builtIn() {
    FluxConfig c;
    const QString group = QStringLiteral("SIM-16 №0001");
    // Mind the order of the arguments: the upper level comes before the lower one. The remaining
    // fields are the same for all channels added here.
    auto add = [&](const QString& name, const QString& unit, double f, float max, float min, float ref,
                   std::shared_ptr<FluxSource> source) {
        FluxChannelConfig ch;
        ch.name = name;
        ch.unit = unit;
        ch.frequency = f;
        ch.maxLevel = max;
        ch.minLevel = min;
        ch.reference = ref;
        ch.group = group;
        ch.deviceType = 1;
        ch.deviceNumber = 1;
        ch.source = std::move(source);
        c.channels.push_back(ch);
    };
    add(QStringLiteral("Синус 10 Гц"), QStringLiteral("В"), 1000, 10, -10, 1e-6f, makeSine(10, 1));
    add(QStringLiteral("Синус 50 Гц"), QStringLiteral("мВ"), 5000, 1000, -1000, 1e-3f, makeSine(50, 100, 30));
    // The arguments are frequency, amplitude, phase and offset, as parseSource passes them: a 160
    // Hz sine of amplitude 0.5 raised by 0.1.
    add(QStringLiteral("Синус 160 Гц"), QStringLiteral("g"), 10000, 5, -5, 1e-6f, makeSine(160, 0.5, 0, 0.1));
    add(QStringLiteral("Шум"), QStringLiteral("В"), 1000, 10, -10, 1e-6f, makeNoise(0.1));
    // Period 1, width 0.1, high level 5; the low level is left to its default.
    add(QStringLiteral("Импульсы"), QStringLiteral("В"), 1000, 10, -10, 1e-6f, makePulse(1.0, 0.1, 5.0));
    add(QStringLiteral("Счётчик"), QStringLiteral("имп."), 100, 1e6f, 0, 1, makeCounter(1, 1e6));
    c.digitalPorts = {FluxDigitalPort{0, 16, 0}, FluxDigitalPort{1, 8, 0}};
    return c;
}

QString FluxConfig::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable is treated like an unset one, as the XDG rules ask.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kuvview/flux.json");
}

namespace {

// A number, or "nan", "inf", "-inf" as text; def when absent or not a number.
double number(const QJsonValue& v, double def, bool* ok = nullptr) {
    // An absent or null value counts as good and yields def; ok turns false only for a value of
    // the wrong kind. Callers that pass no ok get the default silently.
    if (ok) *ok = true;
    if (v.isUndefined() || v.isNull()) return def;
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        // JSON has no literals for these values, hence the text forms. They count as good, so
        // callers that need a finite number test for it themselves.
        if (s == u"nan") return std::numeric_limits<double>::quiet_NaN();
        if (s == u"inf" || s == u"+inf") return std::numeric_limits<double>::infinity();
        if (s == u"-inf") return -std::numeric_limits<double>::infinity();
    }
    if (ok) *ok = false;
    return def;
}

std::int32_t integer(const QJsonValue& v, std::int32_t def, bool* ok) {
    bool good = true;
    const double d = number(v, def, &good);
    // ok is only ever set to false here, so the caller must start it at true. The range spans
    // signed and unsigned 32-bit numbers, and fractions are refused.
    if (!good || !std::isfinite(d) || d < -2147483648.0 || d > 4294967295.0 || d != std::floor(d)) {
        *ok = false;
        return def;
    }
    // Identifiers and status words may be written as unsigned 32-bit numbers.
    return std::int32_t(std::uint32_t(std::int64_t(d)));
}

// Clamped because converting a negative or too large double to an unsigned integer is undefined;
// 9.0e18 fits in 64 bits. So -5 gives 0, 2.7 gives 2, and NaN or an infinity gives 1.
std::uint64_t seedOf(double v) { return std::isfinite(v) ? std::uint64_t(std::clamp(v, 0.0, 9.0e18)) : 1; }

// Returns null with the reason in error, which must not be null. One bad part fails the whole
// array, and its reason is the one reported.
std::shared_ptr<FluxSource> parseSource(const QJsonValue& v, QString* error) {
    if (v.isArray()) {
        std::vector<std::shared_ptr<FluxSource>> parts;
        for (const QJsonValue& p : v.toArray()) {
            auto s = parseSource(p, error);
            if (!s) return nullptr;
            parts.push_back(std::move(s));
        }
        return makeSum(std::move(parts));
    }
    if (!v.isObject()) {
        *error = QStringLiteral("a source must be an object or an array of them");
        return nullptr;
    }
    const QJsonObject o = v.toObject();
    const QString kind = o.value(u"kind").toString().toLower();
    // A parameter that is missing or not a number takes the default without a message, so a bare
    // {"kind": "sine"} is a valid source with frequency and amplitude 1.
    auto num = [&](const char* key, double def) { return number(o.value(QLatin1String(key)), def); };
    if (kind == u"sine")
        return makeSine(num("frequency", 1), num("amplitude", 1), num("phase", 0), num("offset", 0));
    if (kind == u"noise") return makeNoise(num("sigma", 1), num("mean", 0), seedOf(num("seed", 1)));
    if (kind == u"pulse")
        return makePulse(num("period", 1), num("width", 0.5), num("high", 1), num("low", 0), num("delay", 0));
    if (kind == u"burst")
        return makeBurst(num("frequency", 1), num("amplitude", 1), num("delay", 0), num("duration", 1),
                         num("period", 0), num("phase", 0));
    if (kind == u"counter") return makeCounter(num("step", 1), num("modulo", 0), num("start", 0));
    if (kind == u"constant") return makeConstant(num("value", 0));
    *error = QStringLiteral("unknown source kind \"%1\"").arg(kind);
    return nullptr;
}

// Says that the built-in channels are used; load ends both of its failure messages with it.
QString builtInUsed() { return QStringLiteral("используются встроенные каналы"); }

} // namespace

// Gives no result only when the text is not JSON or its top level is not an object. Otherwise the
// configuration comes back even with problems, which are joined into error; an empty error means
// none were found.
std::optional<FluxConfig> FluxConfig::fromJson(const QByteArray& json, QString* error) {
    QStringList problems;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError
                         ? QStringLiteral("not JSON (%1 at line %2, offset %3)")
                               .arg(pe.errorString())
                               .arg(json.left(pe.offset).count('\n') + 1)
                               .arg(pe.offset)
                         : QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    FluxConfig c;
    bool ok = true;
    // An absent key or a bad value leaves the field's default in place. The range is tested after
    // conversion, so 4294967295 arrives as -1 and fails a lower bound of 0.
    auto setting = [&](const char* key, std::int32_t* field, std::int32_t lo, std::int32_t hi) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (v.isUndefined()) return;
        bool good = true;
        const std::int32_t x = integer(v, *field, &good);
        if (!good || x < lo || x > hi)
            problems << QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(lo).arg(hi);
        else
            *field = x;
    };
    setting("instance", &c.instance, 0, 0x7FFFFFFF);
    setting("bufferLength", &c.bufferLength, 16, 1 << 26);
    setting("decades", &c.decades, 1, 8);
    setting("dacOutputs", &c.dacOutputs, 0, 1024);

    // A missing or non-array value reads as an empty array, so the loop simply does not run.
    const QJsonArray channels = root.value(u"channels").toArray();
    for (int i = 0; i < channels.size(); ++i) {
        // The number is the position in the file, from 0. After a skipped entry it differs from
        // the position in c.channels.
        const QString where = QStringLiteral("channel %1").arg(i);
        if (!channels[i].isObject()) {
            problems << where + QStringLiteral(": not an object, skipped");
            continue;
        }
        const QJsonObject o = channels[i].toObject();
        FluxChannelConfig ch;
        ch.name = o.value(u"name").toString();
        if (ch.name.isEmpty()) {
            problems << where + QStringLiteral(": no name, skipped");
            continue;
        }
        // number resets ok on entry, so a bad channel does not spoil the next. The finite test is
        // still needed, as "nan" and "inf" pass as numbers.
        ch.frequency = number(o.value(u"frequency"), ch.frequency, &ok);
        if (!ok || !std::isfinite(ch.frequency) || ch.frequency <= 0) {
            problems << where + QStringLiteral(" \"%1\": the frequency must be a number above 0, skipped").arg(ch.name);
            continue;
        }
        ch.unit = o.value(u"unit").toString();
        ch.group = o.value(u"group").toString();
        ch.infoFile = o.value(u"infoFile").toString();
        ch.maxLevel = float(number(o.value(u"maxLevel"), ch.maxLevel));
        ch.minLevel = float(number(o.value(u"minLevel"), ch.minLevel));
        ch.reference = float(number(o.value(u"reference"), ch.reference));
        ch.offset = float(number(o.value(u"offset"), ch.offset));
        ch.sensitivity = float(number(o.value(u"sensitivity"), ch.sensitivity));
        // Unlike a bad name or frequency, a bad whole number costs only that field: it keeps its
        // default and the channel stays.
        auto intField = [&](const char* key, std::int32_t* field) {
            bool good = true;
            const std::int32_t x = integer(o.value(QLatin1String(key)), *field, &good);
            if (good) *field = x;
            else problems << where + QStringLiteral(" \"%1\": \"%2\" is not a whole number").arg(ch.name, key);
        };
        intField("id", &ch.id);
        intField("deviceType", &ch.deviceType);
        intField("deviceNumber", &ch.deviceNumber);
        intField("sourceKind", &ch.sourceKind);
        intField("state", &ch.state);
        intField("status", &ch.status);
        const QJsonValue src = o.value(u"source");
        if (!src.isUndefined()) {
            QString why;
            ch.source = parseSource(src, &why);
            // The channel is kept with a null source. Leaving the source out does the same without
            // a message.
            if (!ch.source) problems << where + QStringLiteral(" \"%1\": %2; the channel gives zeros").arg(ch.name, why);
        }
        c.channels.push_back(ch);
    }
    const QJsonArray ports = root.value(u"digitalPorts").toArray();
    for (int i = 0; i < ports.size(); ++i) {
        const QJsonObject o = ports[i].toObject();
        FluxDigitalPort p;
        bool g1 = true, g2 = true, g3 = true;
        // The defaults make {} a port numbered by its position, with 16 pins and no inputs set. An
        // entry that is not an object reads as {} too.
        p.device = integer(o.value(u"device"), i, &g1);
        p.pins = integer(o.value(u"pins"), 16, &g2);
        // Passing through the signed type keeps all 32 bits: 4294967295 becomes -1 and then
        // 0xFFFFFFFF again.
        p.input = std::uint32_t(integer(o.value(u"input"), 0, &g3));
        if (!g1 || !g2 || !g3 || p.pins < 0 || p.pins > 32) {
            problems << QStringLiteral("digital port %1: device, pins (0 to 32) and input must be whole numbers, skipped").arg(i);
            continue;
        }
        c.digitalPorts.push_back(p);
    }
    if (error) *error = problems.join(QStringLiteral("; "));
    return c;
}

FluxConfig FluxConfig::load(const QString& path, QString* error) {
    if (error) error->clear();
    QFile f(path);
    // An absent file is a normal case, so error stays empty.
    if (!f.exists()) return builtIn();
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2; %3").arg(path, f.errorString(), builtInUsed());
        return builtIn();
    }
    QString why;
    // The reasons go into a local string because the caller may pass no error pointer.
    std::optional<FluxConfig> c = fromJson(f.readAll(), &why);
    if (!c) {
        if (error) *error = QStringLiteral("%1: %2; %3").arg(path, why, builtInUsed());
        return builtIn();
    }
    // Here the file's own configuration is in use, so the message lacks the built-in note.
    if (error && !why.isEmpty()) *error = path + QStringLiteral(": ") + why;
    return *c;
}

} // namespace kuv::flux
