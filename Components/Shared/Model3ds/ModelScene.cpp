/*
 * Turns sensor values into colours, spreads them over the flat face-corner arrays, and reads and
 * writes the info XML. RebuildSpots fills the spot list of each corner and ColourPass turns those
 * lists into colours, so a change of sensors or radius shows only after both have run in that
 * order. MeasureScene supplies the diagonal that scales the spot radius. Both info readers end in
 * readDocument, which works on copies and hands them over at the end; both writers share
 * buildDocument, so text and file have the same content.
 */
#include "ModelScene.h"

#include <XmlDocument.h>

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kuv {

// Multiplying by 5 cuts 0..1 into five bands, in each of which one channel moves and the other two
// stay fixed. For t = 0.3, s is 1.5, which is band 1: green is k(0.5) = 180 and blue 255, packed
// as 0xFFB400.
std::uint32_t ValueToColour(double t) {
    if (!(t == t)) return 0x0000FF;
    const double s = 5.0 * t;
    // The square root makes a channel rise fast at the start of its band. The factor 255.9 lets r
    // = 1 floor to exactly 255, and the cap holds anything above that in one byte.
    auto k = [](double r) -> std::uint32_t {
        if (!(r > 0)) return 0;
        double v = std::floor(255.9 * std::sqrt(r));
        return std::uint32_t(std::min(v, 255.0));
    };
    auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); };
    if (s < 0) return rgb(0, 0, 0);
    // The comparison comes before the cast because converting a double too large for int is
    // undefined; such values, infinity included, land in the red default.
    switch (s < 5 ? int(s) : 5) {
    case 0: return rgb(0, 0, k(s));
    case 1: return rgb(0, k(s - 1), 255);
    case 2: return rgb(0, 255, k(3 - s));
    case 3: return rgb(k(s - 3), 255, 0);
    case 4: return rgb(255, k(5 - s), 0);
    default: return rgb(255, 0, 0);
    }
}

// A box with edges 3, 4 and 12 gives E = 6.33 and G = 13.
SceneMeasures MeasureScene(const DrawArrays& a) {
    const float dx = a.maximum[0] - a.minimum[0], dy = a.maximum[1] - a.minimum[1], dz = a.maximum[2] - a.minimum[2];
    SceneMeasures m;
    m.E = (std::fabs(dx) + std::fabs(dy) + std::fabs(dz)) / 3.0f;
    m.G = std::sqrt(dx * dx + dy * dy + dz * dz);
    return m;
}

// Needs three positions and one spot entry for each of the n corners. The covered flag is set here
// and not cleared, so a corner that has left every spot keeps it with an empty list, and
// ColourPass then paints that corner white.
void RebuildSpots(DrawArrays& a, const std::vector<ModelSensor>& sensors, std::int32_t spotPercent, bool allSensors,
                  float G, const std::atomic<bool>& run) {
    const float radius = float(spotPercent) * G / 100.0f;
    // The flag is polled once per corner, so a stop leaves earlier corners with new lists and
    // later ones with their old lists.
    for (std::size_t c = 0; c < a.n && run.load(std::memory_order_relaxed); ++c) {
        SpotList& spot = a.spots[c];
        spot.sensors.clear();
        const float* p = &a.positions[c * 3];
        for (std::size_t s = 0; s < sensors.size(); ++s) {
            const float dx = p[0] - sensors[s].x, dy = p[1] - sensors[s].y, dz = p[2] - sensors[s].z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (allSensors || d <= radius) {
                spot.sensors.push_back(std::int32_t(s));
                spot.covered = 1;
            }
        }
    }
}

void ColourPass(DrawArrays& a, const std::vector<ModelSensor>& sensors, const std::atomic<bool>& run) {
    for (std::size_t c = 0; c < a.n && run.load(std::memory_order_relaxed); ++c) {
        const SpotList& spot = a.spots[c];
        // A corner no sensor has reached yet keeps the colour already in the array.
        if (!spot.covered) continue;
        float r = 1, g = 1, b = 1;
        if (!sensors.empty()) {
            r = g = b = 0;
            std::size_t used = 0;
            for (std::int32_t s : spot.sensors) {
                // Lists hold indices into the table they were built from. If the table has shrunk
                // since, stale indices are skipped and not counted in the mean.
                if (s < 0 || std::size_t(s) >= sensors.size()) continue;
                const std::uint32_t w = sensors[std::size_t(s)].colour;
                r += float(w & 0xFF) / 255.0f;
                g += float((w >> 8) & 0xFF) / 255.0f;
                b += float((w >> 16) & 0xFF) / 255.0f;
                ++used;
            }
            if (used) {
                r /= float(used);
                g /= float(used);
                b /= float(used);
            }
            // Covers both a mean that is really black and a list with no usable sensor. A red and
            // a blue sensor together give (0.5, 0, 0.5) and are left alone.
            if (r == 0 && g == 0 && b == 0) r = g = b = 1;
        }
        a.colours[c * 3] = r;
        a.colours[c * 3 + 1] = g;
        a.colours[c * 3 + 2] = b;
    }
}

namespace {
// The sign is taken by hand because from_chars refuses a leading plus. Parsing stops at the first
// character that does not fit, so "12.5mm" gives 12.5 whatever the locale. Text without a number,
// a value out of range and the words "inf" and "nan" all give 0.
template <class T>
T decimalPrefix(const QString& text) {
    const QByteArray b = text.trimmed().toLatin1();
    const char* p = b.constData();
    const char* end = p + b.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    T v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return negative ? -v : v;
}
} // namespace

double DecimalPrefix(const QString& text) {
    return decimalPrefix<double>(text);
}
// Parsing straight to float rounds once; going through double would round twice.
float DecimalPrefixFloat(const QString& text) {
    return decimalPrefix<float>(text);
}

namespace {

// Entry i is row i / 3, column i % 3, the layout of ModelInfo::rotation. Reader and writer share
// the table, so its order must stay in step with that array.
const char* const kRotNames[9] = {"RotM00", "RotM01", "RotM02", "RotM10", "RotM11",
                                  "RotM12", "RotM20", "RotM21", "RotM22"};

InfoRead readDocument(CXmlDocument& doc, ModelInfo& info, std::vector<ModelSensor>& sensors,
                      std::vector<ModelLight>& lights, QString* error) {
    XmlNode root = doc.GetLastChild();
    XmlNode first = doc.GetFirstChild(root);
    // Comments and text before the first element are passed over.
    while (first && doc.GetNodeName(first).isEmpty()) first = doc.GetNextSibling(first);
    if (!root || doc.GetNodeName(first) != QLatin1String("Info")) {
        if (error) *error = QStringLiteral("the first element of the root is not \"Info\"");
        return InfoRead::NotInfo;
    }
    // Starting from the caller's values is what lets a missing attribute keep its old setting. An
    // attribute that is present but empty sets 0.
    ModelInfo next = info;
    QString v;
    auto field = [&](const char* name, float& out) {
        if (doc.GetAttribute(first, QLatin1String(name), v)) out = DecimalPrefixFloat(v);
    };
    field("xCoord", next.offset[0]);
    field("yCoord", next.offset[1]);
    field("zCoord", next.offset[2]);
    field("PercentDepth", next.depth);
    // Written as a negated test so that a NaN carried in from the caller also becomes 1.
    if (!(next.depth >= 1)) next.depth = 1;
    field("gRotateX", next.rotateX);
    field("gRotateY", next.rotateY);
    for (int i = 0; i < 9; ++i) field(kRotNames[i], next.rotation[i]);

    std::vector<ModelSensor> s;
    std::vector<ModelLight> l;
    auto coord = [&](XmlNode e, const char* name) -> float {
        QString t;
        if (doc.GetAttribute(e, QLatin1String(name), t) && !t.isEmpty()) return DecimalPrefixFloat(t);
        return 0.0f;
    };
    // The walk starts again at the first child; "Info" matches neither tag and falls through.
    // Table order is file order, as the "number" attribute is not read. Sensors keep the default
    // colour and value, since only the coordinates are taken.
    for (XmlNode e = doc.GetFirstChild(root); e; e = doc.GetNextSibling(e)) {
        const QString name = doc.GetNodeName(e);
        if (name == QLatin1String("Sensor") && s.size() < kMaxInfoEntries) {
            ModelSensor m;
            m.x = coord(e, "xCoord");
            m.y = coord(e, "yCoord");
            m.z = coord(e, "zCoord");
            s.push_back(m);
        } else if (name == QLatin1String("Light") && l.size() < kMaxInfoEntries) {
            l.push_back({coord(e, "xCoord"), coord(e, "yCoord"), coord(e, "zCoord")});
        }
    }
    // Nothing of the caller's is touched before this point, so the NotInfo return above leaves all
    // three arguments as they were.
    info = next;
    sensors = std::move(s);
    lights = std::move(l);
    return InfoRead::Read;
}

} // namespace

InfoRead ReadInfoBytes(const QByteArray& bytes, ModelInfo& info, std::vector<ModelSensor>& sensors,
                       std::vector<ModelLight>& lights, QString* error) {
    CXmlDocument doc;
    if (!doc.LoadBytes(bytes.constData(), std::size_t(bytes.size()))) {
        if (error) *error = doc.LastError();
        return InfoRead::NotXml;
    }
    return readDocument(doc, info, sensors, lights, error);
}

InfoRead ReadInfoFile(const QString& path, ModelInfo& info, std::vector<ModelSensor>& sensors,
                      std::vector<ModelLight>& lights, QString* error) {
    // Tested before parsing so that a missing file can be told from a malformed one. A directory
    // counts as missing too.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (error) *error = QStringLiteral("%1: no such file").arg(path);
        return InfoRead::Missing;
    }
    CXmlDocument doc;
    if (!doc.Load(path)) {
        if (error) *error = doc.LastError();
        return InfoRead::NotXml;
    }
    InfoRead r = readDocument(doc, info, sensors, lights, error);
    // Here the only result besides Read is NotInfo, whose text does not yet name the file.
    if (r != InfoRead::Read && error) *error = QStringLiteral("%1: %2").arg(path, *error);
    return r;
}

namespace {

// The &= does not short-circuit: later calls still run after a failure, and one failed step makes
// the whole result false.
bool buildDocument(CXmlDocument& doc, const ModelInfo& info, const std::vector<ModelSensor>& sensors,
                   const std::vector<ModelLight>& lights) {
    if (!doc.Create(QStringLiteral("Model"))) return false;
    XmlNode root = doc.GetLastChild();
    XmlNode e = doc.AddChild(root, QStringLiteral("Info"));
    bool ok = bool(e);
    ok &= doc.SetAttribute(e, QStringLiteral("xCoord"), info.offset[0]);
    ok &= doc.SetAttribute(e, QStringLiteral("yCoord"), info.offset[1]);
    ok &= doc.SetAttribute(e, QStringLiteral("zCoord"), info.offset[2]);
    ok &= doc.SetAttribute(e, QStringLiteral("PercentDepth"), info.depth);
    ok &= doc.SetAttribute(e, QStringLiteral("gRotateX"), info.rotateX);
    ok &= doc.SetAttribute(e, QStringLiteral("gRotateY"), info.rotateY);
    for (int i = 0; i < 9; ++i) ok &= doc.SetAttribute(e, QLatin1String(kRotNames[i]), info.rotation[i]);
    // Numbers start at 1, so sensors[0] is written as number 1. Colour and value are not stored.
    auto item = [&](const char* tag, std::uint32_t number, float x, float y, float z) {
        XmlNode n = doc.AddChild(root, QLatin1String(tag));
        ok &= bool(n);
        ok &= doc.SetAttribute(n, QStringLiteral("number"), number);
        ok &= doc.SetAttribute(n, QStringLiteral("xCoord"), x);
        ok &= doc.SetAttribute(n, QStringLiteral("yCoord"), y);
        ok &= doc.SetAttribute(n, QStringLiteral("zCoord"), z);
    };
    for (std::size_t i = 0; i < sensors.size(); ++i)
        item("Sensor", std::uint32_t(i + 1), sensors[i].x, sensors[i].y, sensors[i].z);
    for (std::size_t i = 0; i < lights.size(); ++i)
        item("Light", std::uint32_t(i + 1), lights[i].x, lights[i].y, lights[i].z);
    return ok;
}

} // namespace

QByteArray InfoFileText(const ModelInfo& info, const std::vector<ModelSensor>& sensors,
                        const std::vector<ModelLight>& lights) {
    CXmlDocument doc;
    if (!buildDocument(doc, info, sensors, lights)) return {};
    return doc.SaveToBytes();
}

bool WriteInfoFile(const QString& path, const ModelInfo& info, const std::vector<ModelSensor>& sensors,
                   const std::vector<ModelLight>& lights, QString* error) {
    if (path.isEmpty()) return false;
    CXmlDocument doc;
    // Save runs only after a complete build, so a half-built document does not reach the file. The
    // fallback text serves failures for which the document has no message.
    if (!buildDocument(doc, info, sensors, lights) || !doc.Save(path)) {
        if (error) *error = doc.LastError().isEmpty() ? QStringLiteral("%1: not written").arg(path) : doc.LastError();
        return false;
    }
    return true;
}

} // namespace kuv
