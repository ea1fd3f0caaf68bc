#pragma once
// The synchronous generator's whole state: the slots in use, the common
// frequency of the periodic signals and, for each of the 20 slots, the DAC
// output it drives, its signal kind and one record per kind. Every slot keeps
// all five records whatever its kind.
//
// Use:
//   SynchroGeneratorSet set;                     // defaults
//   set.sinus[k].level = 2.0f;                   // pages bind pointers to fields
//   QString text = set.ToText();                 // the GenList text (20 lines)
//   set.FromText(text);                          // reads it back
//   int k = SynchroGeneratorSet::ClampSlot(n);   // outside slot numbers
//   if (!IsKnownKind(set.kind[k])) ...           // never index a table with it
//   if (!SetFileName(set.file[k], name)) ...     // names with control characters refused
//
// Plain value type: copying copies every slot and the file names.
#include <QString>

#include <array>
#include <cstdint>

namespace kuv::synchro {

constexpr int kSlots = 20;

enum SignalKind : std::int32_t {
    Sinus = 0,
    Pulse = 1,
    File = 2,
    LogFreqMod = 3,
    RadioPulse = 4,
};
constexpr int kKinds = 5;

// A stored kind is not validated; it may lie outside 0..4.
inline bool IsKnownKind(std::int32_t kind) { return kind >= 0 && kind < kKinds; }
// "Синус", "Импульс", "Файл", "ЛогЧМ", "Радиоимпульс" (untranslated); empty for an unknown kind.
QString SignalKindName(std::int32_t kind);

struct SinusParams {
    float level = 1.0f;          // V, RMS (peak level * sqrt 2)
    float shift = 0.0f;          // V
    float phase = 0.0f;          // degrees
};

struct PulseParams {
    float amplitude = 1.0f;      // V
    float shift = 0.0f;          // V
    float porosity = 0.5f;       // duty 0..1
    float phase = 0.0f;          // degrees
};

struct LogFreqModParams {
    float level = 1.0f;          // V, RMS
    float startFrequency = 1.0f; // Hz
    float endFrequency = 10.0f;  // Hz, may be below the start
    float duration = 10.0f;      // s
    float speed = 19.93f;        // octaves per minute
    bool inversion = false;
};

struct FileReadParams {
    QString name;                // full path; never holds a control character (SetFileName)
    float koeff = 1.0f;
    bool cycle = false;
    float delay = 0.0f;          // s
    float compression = 0.0f;    // %
    float startTime = 0.0f;      // passed to the program only
};

struct RadioPulseParams {
    float level = 1.0f;          // V, RMS of the fill
    float fillFrequency = 100.0f;  // Hz
    float followFrequency = 10.0f; // Hz
    float shift = 0.0f;          // V
    std::int32_t count = 1;      // fill periods per pulse
    float addLevel = 0.0f;       // V
    float addPhase = 0.0f;       // degrees
};

// A name fit for the GenList text: no control character (tab, line feed, ...).
bool IsStorableFileName(const QString& name);
// Stores the name when it is storable; false (record unchanged) otherwise.
bool SetFileName(FileReadParams& file, const QString& name);

struct SynchroGeneratorSet {
    std::int32_t count = 1;      // slots in use, 1..20 (Quantity)
    float frequency = 1.0f;      // Hz (Frequency)
    std::array<std::int32_t, kSlots> channel{};   // DAC output, 0-based
    std::array<std::int32_t, kSlots> kind{};      // SignalKind, not validated
    std::array<SinusParams, kSlots> sinus{};
    std::array<PulseParams, kSlots> pulse{};
    std::array<LogFreqModParams, kSlots> sweep{};
    std::array<FileReadParams, kSlots> file{};
    std::array<RadioPulseParams, kSlots> radio{};

    // Outside slot numbers: below 0 -> 0, above 19 -> 19.
    static int ClampSlot(long long slot) { return slot < 0 ? 0 : slot >= kSlots ? kSlots - 1 : int(slot); }
    // Quantity: 1..20.
    static std::int32_t ClampCount(long long n) { return n < 1 ? 1 : n > kSlots ? kSlots : std::int32_t(n); }

    // The GenList text: exactly 20 lines of 28 tab-separated fields, each
    // ending in "\n"; floats "%f" with a point. Count and frequency are not in it.
    QString ToText() const;
    // Reads the text into slots 0, 1, ... while whole lines (ending in "\n")
    // remain; a field that does not read keeps its target; "," is read as ".".
    // Values are stored as read (no validation) except file names with a
    // control character, which are refused.
    void FromText(const QString& text);
    // One line of the text (slot clamped), with its "\n".
    QString LineText(int slot) const;
};

} // namespace kuv::synchro
