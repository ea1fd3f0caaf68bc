#include "GeneratorSet.h"

#include <QStringList>

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace kuv::synchro {

QString SignalKindName(std::int32_t kind) {
    switch (kind) {
    case Sinus: return QStringLiteral("Синус");
    case Pulse: return QStringLiteral("Импульс");
    case File: return QStringLiteral("Файл");
    case LogFreqMod: return QStringLiteral("ЛогЧМ");
    case RadioPulse: return QStringLiteral("Радиоимпульс");
    default: return QString();
    }
}

bool IsStorableFileName(const QString& name) {
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

bool SetFileName(FileReadParams& file, const QString& name) {
    if (!IsStorableFileName(name)) return false;
    file.name = name;
    return true;
}

namespace {

// "%f" in the C locale whatever the process locale.
QString F(float v) { return QString::asprintf("%f", double(v)); }
QString D(std::int32_t v) { return QString::number(v); }

std::string Ascii(const QString& field) {
    std::string s = field.toStdString();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    s.erase(0, i);
    if (!s.empty() && s[0] == '+' && (s.size() < 2 || s[1] != '-')) s.erase(0, 1);
    return s;
}

// The leading number of the field, as "%f" takes it; false when none.
bool ReadFloat(const QString& field, float& out) {
    const std::string s = Ascii(field);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign decides the limit.
        const bool negative = !s.empty() && s[0] == '-';
        std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        out = tiny ? (negative ? -0.0f : 0.0f) : (negative ? -HUGE_VALF : HUGE_VALF);
        return true;
    }
    out = float(v);
    return true;
}

// The leading integer of the field, as "%d" takes it; false when none or out of range.
bool ReadInt(const QString& field, std::int32_t& out) {
    const std::string s = Ascii(field);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || v < INT_MIN || v > INT_MAX) return false;
    out = std::int32_t(v);
    return true;
}

void ReadFlag(const QString& field, bool& out) {
    std::int32_t v = 0;
    if (ReadInt(field, v)) out = v != 0;
}

} // namespace

QString SynchroGeneratorSet::LineText(int slot) const {
    const int k = ClampSlot(slot);
    const SinusParams& s = sinus[k];
    const PulseParams& p = pulse[k];
    const FileReadParams& f = file[k];
    const LogFreqModParams& w = sweep[k];
    const RadioPulseParams& r = radio[k];
    // A name that would split the line is written empty (SetFileName keeps such names out).
    const QString name = IsStorableFileName(f.name) ? f.name : QString();
    const QStringList fields = {
        D(channel[k]), D(kind[k]),
        F(s.level), F(s.shift), F(s.phase),
        F(p.amplitude), F(p.shift), F(p.porosity), F(p.phase),
        F(f.koeff), F(f.delay), F(f.compression), F(f.startTime), name, D(f.cycle ? 1 : 0),
        F(w.startFrequency), F(w.endFrequency), F(w.level), F(w.speed), F(w.duration), D(w.inversion ? 1 : 0),
        F(r.level), F(r.shift), F(r.fillFrequency), F(r.followFrequency), D(r.count), F(r.addLevel), F(r.addPhase),
    };
    return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString SynchroGeneratorSet::ToText() const {
    QString text;
    for (int k = 0; k < kSlots; ++k) text += LineText(k);
    return text;
}

void SynchroGeneratorSet::FromText(const QString& text) {
    qsizetype pos = 0;
    for (int k = 0; k < kSlots; ++k) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) return;   // a last line without a line feed is ignored
        const QStringList fields = text.mid(pos, end - pos).split(QLatin1Char('\t'));
        pos = end + 1;

        SinusParams& s = sinus[k];
        PulseParams& p = pulse[k];
        FileReadParams& f = file[k];
        LogFreqModParams& w = sweep[k];
        RadioPulseParams& r = radio[k];
        const int n = int(qMin<qsizetype>(fields.size(), 28));
        for (int i = 0; i < n; ++i) {
            // A decimal comma reads as a point; the name is taken as written.
            QString v = fields[i];
            if (i != 13) v.replace(QLatin1Char(','), QLatin1Char('.'));
            switch (i + 1) {
            case 1: ReadInt(v, channel[k]); break;
            case 2: ReadInt(v, kind[k]); break;
            case 3: ReadFloat(v, s.level); break;
            case 4: ReadFloat(v, s.shift); break;
            case 5: ReadFloat(v, s.phase); break;
            case 6: ReadFloat(v, p.amplitude); break;
            case 7: ReadFloat(v, p.shift); break;
            case 8: ReadFloat(v, p.porosity); break;
            case 9: ReadFloat(v, p.phase); break;
            case 10: ReadFloat(v, f.koeff); break;
            case 11: ReadFloat(v, f.delay); break;
            case 12: ReadFloat(v, f.compression); break;
            case 13: ReadFloat(v, f.startTime); break;
            case 14: SetFileName(f, v); break;
            case 15: ReadFlag(v, f.cycle); break;
            case 16: ReadFloat(v, w.startFrequency); break;
            case 17: ReadFloat(v, w.endFrequency); break;
            case 18: ReadFloat(v, w.level); break;
            case 19: ReadFloat(v, w.speed); break;
            case 20: ReadFloat(v, w.duration); break;
            case 21: ReadFlag(v, w.inversion); break;
            case 22: ReadFloat(v, r.level); break;
            case 23: ReadFloat(v, r.shift); break;
            case 24: ReadFloat(v, r.fillFrequency); break;
            case 25: ReadFloat(v, r.followFrequency); break;
            case 26: ReadInt(v, r.count); break;
            case 27: ReadFloat(v, r.addLevel); break;
            case 28: ReadFloat(v, r.addPhase); break;
            }
        }
    }
}

} // namespace kuv::synchro
