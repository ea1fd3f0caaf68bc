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

// The file name's field (a record, so that reading it goes through SetFileName).
template <class File>
struct NameField {
    File& file;
};

// The 28 fields of a slot's line in their order: channel, kind, the sine, pulse,
// file, sweep and radio-pulse records.
template <class Set, class Visit>
void VisitLine(Set& set, int k, Visit&& v) {
    auto& s = set.sinus[std::size_t(k)];
    auto& p = set.pulse[std::size_t(k)];
    auto& f = set.file[std::size_t(k)];
    auto& w = set.sweep[std::size_t(k)];
    auto& r = set.radio[std::size_t(k)];
    v(set.channel[std::size_t(k)]); v(set.kind[std::size_t(k)]);
    v(s.level); v(s.shift); v(s.phase);
    v(p.amplitude); v(p.shift); v(p.porosity); v(p.phase);
    v(f.koeff); v(f.delay); v(f.compression); v(f.startTime); v(NameField<decltype(f)>{f}); v(f.cycle);
    v(w.startFrequency); v(w.endFrequency); v(w.level); v(w.speed); v(w.duration); v(w.inversion);
    v(r.level); v(r.shift); v(r.fillFrequency); v(r.followFrequency); v(r.count); v(r.addLevel); v(r.addPhase);
}

struct WriteField {
    QStringList& out;
    void operator()(std::int32_t v) const { out.push_back(D(v)); }
    void operator()(float v) const { out.push_back(F(v)); }
    void operator()(bool v) const { out.push_back(D(v ? 1 : 0)); }
    // A name that would split the line is written empty (SetFileName keeps such names out).
    void operator()(NameField<const FileReadParams&> n) const {
        out.push_back(IsStorableFileName(n.file.name) ? n.file.name : QString());
    }
};

// A decimal comma reads as a point; the name is taken as written.
QString Decimal(QString v) { return v.replace(QLatin1Char(','), QLatin1Char('.')); }

struct ReadField {
    const QString& text;
    void operator()(std::int32_t& v) const { ReadInt(Decimal(text), v); }
    void operator()(float& v) const { ReadFloat(Decimal(text), v); }
    void operator()(bool& v) const { ReadFlag(Decimal(text), v); }
    void operator()(NameField<FileReadParams&> n) const { SetFileName(n.file, text); }
};

} // namespace

QString SynchroGeneratorSet::LineText(int slot) const {
    QStringList fields;
    VisitLine(*this, ClampSlot(slot), WriteField{fields});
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

        // Fields beyond the 28th are ignored, missing ones keep their targets.
        const int n = int(qMin<qsizetype>(fields.size(), 28));
        int i = 0;
        VisitLine(*this, k, [&](auto&& field) {
            if (i < n) ReadField{fields[i]}(field);
            ++i;
        });
    }
}

} // namespace kuv::synchro
