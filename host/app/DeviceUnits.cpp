/*
 * Keeps a record of settings for each registered component and mirrors those records into the
 * measuring programs behind the unit and client windows that Create makes. Register appends a
 * record with starting values, OnSettingEvent changes it and, during a run, passes the change on,
 * and ConfigureDeviceUnits starts the programs that have records and sends them their settings.
 * Results return through OnUnitEvent, which finds the record they belong to and calls a member of
 * that component's window. Positions in the record lists take part in the numbering in both
 * directions, so list order matters. Filter and formula records are kept apart, with units of
 * their own.
 */
#include "DeviceUnits.h"

#include <UnitPrograms.h>

#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv {

namespace {

constexpr std::uint32_t kLogCode = 0xC0020008u;
constexpr qsizetype kGpsRecordBytes = 312;     // what a synchronisation component copies

// One parameter that a fresh record starts with. Register copies these into the record, and for
// kind 'T' it ignores the initial value and stores an empty text.
struct Param {
    std::int32_t number;
    char kind;        // 'L' long, 'F' float, 'B' flag (0 or 1), 'T' text
    double initial;
};

// The rows are indexed by Program, so they must stay in the order of its enumerators. Order inside
// a row has no effect, because Register files the values under their parameter numbers. The table
// is static, so the returned reference stays valid.
const std::vector<Param>& paramsOf(CDeviceUnits::Program p) {
    static const std::vector<Param> table[CDeviceUnits::kPrograms] = {
        {{0, 'L', -1}, {1, 'L', 0}},
        {{0, 'L', -1}, {1, 'L', 0}, {2, 'L', 0}, {3, 'L', 0}},
        {{0, 'L', 0}, {1, 'L', 1}, {2, 'L', 0}, {3, 'L', 0}},
        {{0, 'L', -1}, {7, 'L', 0}, {2, 'L', 0}, {1, 'L', 0}},
        {{0, 'T', 0}, {1, 'T', 0}, {2, 'L', 9600}},
        {{3, 'F', 1.0}, {28, 'L', 0}, {4, 'L', 2}, {10, 'L', 1}, {11, 'L', 2}, {14, 'L', 1},
         {CDeviceUnits::kSpectrumEnable, 'L', 0}, {1, 'L', 0}, {8, 'L', 0}, {27, 'F', 0}, {20, 'L', 0},
         {21, 'L', 0}, {22, 'F', 100.0}, {13, 'L', 2}, {9, 'L', 0}, {0, 'L', 0}},
        {{8, 'B', 0}, {3, 'B', 1}, {9, 'B', 0}, {10, 'B', 0}, {2, 'B', 0}, {15, 'B', 0}, {0, 'L', 0}, {1, 'L', 0},
         {16, 'L', 0}, {17, 'L', 0}, {5, 'F', 0}, {4, 'F', 0}, {12, 'F', 0}, {13, 'F', 0}, {11, 'F', 0},
         {6, 'T', 0}, {7, 'T', 0}},
    };
    return table[p];
}

// A setting event: the program, the parameter, its kind and whether it is stored / sent.
struct Setting {
    // Event ids are unique in the table; OnSettingEvent stops at the first match.
    DISPID event;
    CDeviceUnits::Program program;
    std::int32_t parameter;
    char kind;        // as above; 'A' the enable switch, 'Y' a flag kept as its low byte
    // When false, the value is passed on during a run but not kept in the record, so a later start
    // cannot send it again. Only kind 'L' looks at this flag.
    bool store = true;
};

// Synchronization is absent here because OnSettingEvent handles its events 180 to 182 before it
// searches this table.
const std::vector<Setting>& settings() {
    using P = CDeviceUnits;
    static const std::vector<Setting> table = {
        {166, P::VoltmeterDC, 1, 'L'}, {167, P::VoltmeterDC, 0, 'L'},
        {169, P::Vibrometer, 1, 'L'}, {170, P::Vibrometer, 0, 'L'}, {171, P::Vibrometer, 2, 'L'},
        {172, P::Vibrometer, 7, 'L'},
        {174, P::VoltmeterAC, 1, 'L'}, {175, P::VoltmeterAC, 0, 'L'}, {176, P::VoltmeterAC, 2, 'L'},
        {177, P::VoltmeterAC, 3, 'L'},
        {184, P::Spectrum, 3, 'F'}, {185, P::Spectrum, 1, 'L'}, {186, P::Spectrum, 22, 'F'},
        {187, P::Spectrum, 4, 'L'}, {188, P::Spectrum, 10, 'L'}, {189, P::Spectrum, 11, 'L'},
        {190, P::Spectrum, 14, 'L'}, {191, P::Spectrum, 8, 'L'}, {192, P::Spectrum, 13, 'L'},
        {193, P::Spectrum, 0, 'L'}, {194, P::Spectrum, P::kSpectrumEnable, 'A'}, {195, P::Spectrum, 20, 'Y'},
        {196, P::Spectrum, 21, 'Y'}, {197, P::Spectrum, 9, 'Y'}, {215, P::Spectrum, 27, 'F'},
        {216, P::Spectrum, 28, 'L'},
        {199, P::Wattmeter, 2, 'L'}, {200, P::Wattmeter, 0, 'L'}, {201, P::Wattmeter, 1, 'L'},
        {218, P::Tensometer, 0, 'L'}, {219, P::Tensometer, 1, 'L'}, {220, P::Tensometer, 2, 'B'},
        {221, P::Tensometer, 3, 'B'}, {222, P::Tensometer, 4, 'F'}, {223, P::Tensometer, 5, 'F'},
        {224, P::Tensometer, 7, 'T'}, {225, P::Tensometer, 6, 'T'}, {226, P::Tensometer, 8, 'B'},
        {227, P::Tensometer, 9, 'B'}, {228, P::Tensometer, 10, 'B'}, {229, P::Tensometer, 11, 'F'},
        {230, P::Tensometer, 12, 'F'}, {231, P::Tensometer, 13, 'F'}, {232, P::Tensometer, 14, 'L', false},
        {233, P::Tensometer, 15, 'B'}, {234, P::Tensometer, 16, 'L'}, {235, P::Tensometer, 17, 'L'},
    };
    return table;
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN, infinities and values
// outside the 32-bit range, such as 3e9, give the smallest int32, since converting them directly
// would be undefined behaviour.
std::int32_t truncated(double x) {
    if (!std::isfinite(x) || x >= 2147483648.0 || x < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(x);
}

} // namespace

// A parameter the record does not hold reads as 0. Using find instead of the index operator keeps
// the lookup from inserting an entry, which a const method could not do.
double CDeviceUnits::Record::number(std::int32_t p) const {
    auto it = numbers.find(p);
    return it == numbers.end() ? 0 : it->second;
}

QString CDeviceUnits::Record::text(std::int32_t p) const {
    auto it = texts.find(p);
    return it == texts.end() ? QString() : it->second;
}

CDeviceUnits::CDeviceUnits() = default;
CDeviceUnits::~CDeviceUnits() { Destroy(); }

// Order must match the Program enumerators, as in the name and label tables below. There is no
// range check, so p must be a real program and not kPrograms.
int CDeviceUnits::ControlIdOf(Program p) {
    static const int ids[kPrograms] = {kVoltmeterDCId, kVoltmeterACId, kWattmeterId,    kVibrometerId,
                                       kSynchronizationId, kSpectrumId, kTensometerId};
    return ids[p];
}

// The inverse of ControlIdOf, found by searching its table. It gives -1 for an id that belongs to
// no measuring program, and callers must test for that before casting to Program.
int CDeviceUnits::ProgramOf(int controlId) {
    for (int p = 0; p < kPrograms; ++p)
        if (ControlIdOf(Program(p)) == controlId) return p;
    return -1;
}

// This name is what configure hands to StartProgram or Attach, while Label is used for the log
// text.
QString CDeviceUnits::ProgramName(Program p) {
    static const char* names[kPrograms] = {unit::kVoltmeterDC,      unit::kVoltmeterAC,        unit::kWattmeter,
                                           unit::kVibrometerUnit,   unit::kSynchronization,    unit::kNarrowBandSpectrum,
                                           unit::kTensometer};
    return QString::fromLatin1(names[p]);
}

QString CDeviceUnits::Label(Program p) {
    static const char* labels[kPrograms] = {"VoltmeterDC", "VoltmeterAC",  "Wattmeter", "Vibrometer",
                                            "Synchronization", "Spectrum", "Tensometer"};
    return QString::fromLatin1(labels[p]);
}

// For Vibrometer this returns a client that Create gives no window, because that program works
// through m_vibrometerUnit instead.
CDUnitCln& CDeviceUnits::client(Program p) { return m_clients[p]; }

bool CDeviceUnits::Create(HWND parent, IEventSink* sink, int* failedId) {
    // The unit flag tells which of the two pointers is set; the other one is null and must not be
    // followed.
    struct Step {
        int id;
        bool unit;
        CDUnit* u;
        CDUnitCln* c;
    };
    const Step steps[] = {
        {kFilterId, true, &m_filterUnit, nullptr},
        {kFormulaId, true, &m_formulaUnit, nullptr},
        {kWattmeterId, false, nullptr, &m_clients[Wattmeter]},
        {kVoltmeterDCId, false, nullptr, &m_clients[VoltmeterDC]},
        {kVibrometerId, true, &m_vibrometerUnit, nullptr},
        {kVoltmeterACId, false, nullptr, &m_clients[VoltmeterAC]},
        {kSynchronizationId, false, nullptr, &m_clients[Synchronization]},
        {kSpectrumId, false, nullptr, &m_clients[Spectrum]},
        {kTensometerId, false, nullptr, &m_clients[Tensometer]},
    };
    // Creation stops at the first failure and reports that control's id if the caller asked for
    // it. Windows made before the failure stay until Destroy runs.
    for (const Step& s : steps) {
        const bool ok = s.unit ? s.u->Create(parent, s.id, sink) : s.c->Create(parent, s.id, sink);
        if (!ok) {
            if (failedId) *failedId = s.id;
            return false;
        }
    }
    return true;
}

void CDeviceUnits::Destroy() {
    m_filterUnit.DestroyWindow();
    m_formulaUnit.DestroyWindow();
    m_vibrometerUnit.DestroyWindow();
    for (CDUnitCln& c : m_clients) c.DestroyWindow();
}

// ---- filter and formula units --------------------------------------------------------------------

void CDeviceUnits::sendFilterField(int n, int field) {
    // An index outside the list is ignored, so callers need not check it.
    if (n < 0 || std::size_t(n) >= m_filters.size()) return;
    const FilterRecord& r = m_filters[std::size_t(n)];
    // Each filter gets a block of parameter numbers by position: record 0 starts at 10, record 1
    // at 20. Fields 1 to 8 land on base + 0 to base + 7, and the name on base + 9. For example,
    // field 6 of record 1 is sent as parameter 25 and takes its value from floats[1].
    const std::int32_t base = 10 * (n + 1);
    switch (field) {
    case 0: m_filterUnit.SetParamString(base + 9, r.name, 0.0); return;
    case 1: case 2: m_filterUnit.SetParam(base + field - 1, r.longs[field - 1]); return;
    case 3: case 5: case 7: m_filterUnit.SetParam(base + field - 1, r.flags[(field - 3) / 2]); return;
    case 4: case 6: case 8: m_filterUnit.SetParam(base + field - 1, r.floats[(field - 4) / 2]); return;
    case 9: m_filterUnit.SetParam(base + 1002, r.flags[3]); return;
    case 10: m_filterUnit.SetParam(base + 1003, r.floats[3]); return;
    case 11: m_filterUnit.SetParam(base + 1005, r.last); return;
    default: return;
    }
}

void CDeviceUnits::SendFilterRecord(int n) {
    for (int k = 1; k <= 8; ++k) sendFilterField(n, k);
    sendFilterField(n, 0);
}

// Mode 0 adds a record, mode 1 removes one and mode 2 sends a single field of an existing record.
// The field argument matters only in mode 2.
void CDeviceUnits::UpdateFilterUnit(std::int32_t identifier, int mode, int field) {
    if (mode == 0) {
        FilterRecord r;
        r.identifier = identifier;
        m_filters.push_back(r);
        // The first filter attaches and runs the unit; later ones only raise the count held in
        // parameter 0. The new record's fields are not sent here but follow through mode 2 as they
        // are set.
        if (m_filters.size() == 1) {
            m_filterUnit.Attach(QString::fromLatin1(unit::kFilterUnit));
            m_filterUnit.SetParam(0, 1.0);
            m_filterUnit.Run(0);
        } else {
            m_filterUnit.SetParam(0, double(m_filters.size()));
        }
    } else if (mode == 1) {
        // With a single record left, removal detaches the unit instead of announcing a count of
        // zero.
        if (m_filters.size() == 1) {
            m_filterUnit.Detach();
            m_filters.clear();
            return;
        }
        for (auto it = m_filters.begin(); it != m_filters.end(); ++it)
            if (it->identifier == identifier) {
                m_filters.erase(it);
                break;
            }
        // Parameter numbers follow list position, so erasing a record shifts the ones after it.
        // The new count goes out first, then the records are sent again under their new numbers.
        m_filterUnit.SetParam(0, double(m_filters.size()));
        for (int n = 0; n < int(m_filters.size()); ++n) SendFilterRecord(n);
    } else if (mode == 2) {
        for (int n = 0; n < int(m_filters.size()); ++n)
            if (m_filters[std::size_t(n)].identifier == identifier) {
                sendFilterField(n, field);
                return;
            }
    }
}

// Stores the new value first and then has mode 2 send it, because sendFilterField reads from the
// record and not from the arguments. An unknown field is neither stored nor sent. The result is
// the number of filters, whether or not the identifier was found.
std::int32_t CDeviceUnits::OnFilterParamChanged(std::int32_t identifier, std::int32_t field, float x,
                                                const QString& t) {
    for (std::size_t n = 0; n < m_filters.size(); ++n) {
        FilterRecord& r = m_filters[n];
        if (r.identifier != identifier) continue;
        bool known = true;
        switch (field) {
        case 0: r.name = t; break;
        case 1: case 2: r.longs[field - 1] = truncated(x); break;
        // The odd fields 3, 5, 7 and 9 map to flags 0 to 3, and the even fields 4 to 10 map to
        // floats 0 to 3 in the same way. Field 7, for instance, gives (7 - 3) / 2 = 2.
        case 3: case 5: case 7: case 9: r.flags[(field - 3) / 2] = x != 0 ? 1 : 0; break;
        case 4: case 6: case 8: case 10: r.floats[(field - 4) / 2] = x; break;
        case 11: r.last = x; break;
        default: known = false; break;
        }
        if (known) UpdateFilterUnit(identifier, 2, field);
    }
    return std::int32_t(m_filters.size());
}

void CDeviceUnits::sendFormulaField(int n, int field) {
    if (n < 0 || std::size_t(n) >= m_formulas.size()) return;
    const FormulaRecord& r = m_formulas[std::size_t(n)];
    // Here the field number is added unchanged to the record's block, unlike for filters: field 5
    // of record 2 becomes parameter 35.
    const std::int32_t p = 10 * (n + 1) + field;
    switch (field) {
    case 0: m_formulaUnit.SetParamString(p, r.text0, 0.0); return;
    case 1: m_formulaUnit.SetParamString(p, r.text1, 0.0); return;
    case 2: m_formulaUnit.SetParam(p, r.f2); return;
    case 3: m_formulaUnit.SetParam(p, r.f3); return;
    case 4: m_formulaUnit.SetParamString(p, r.text4, 0.0); return;
    case 5: m_formulaUnit.SetParam(p, r.f5); return;
    case 6: m_formulaUnit.SetParam(p, r.f6); return;
    default: return;
    }
}

void CDeviceUnits::SendFormulaRecord(int n) {
    for (int k = 0; k <= 6; ++k) sendFormulaField(n, k);
}

// Uses the same three modes as UpdateFilterUnit, with the same renumbering after a removal. It
// does not take m_formulaLock itself; OnFormulaParamChanged calls it with the lock already held.
void CDeviceUnits::UpdateFormulaUnit(std::int32_t identifier, int mode, int field) {
    if (mode == 0) {
        FormulaRecord r;
        r.identifier = identifier;
        m_formulas.push_back(r);
        if (m_formulas.size() == 1) {
            m_formulaUnit.Attach(QString::fromLatin1(unit::kFormulaUnit));
            m_formulaUnit.SetParam(0, 1.0);
            m_formulaUnit.Run(0);
        } else {
            m_formulaUnit.SetParam(0, double(m_formulas.size()));
        }
    } else if (mode == 1) {
        if (m_formulas.size() == 1) {
            m_formulaUnit.Detach();
            m_formulas.clear();
            return;
        }
        for (auto it = m_formulas.begin(); it != m_formulas.end(); ++it)
            if (it->identifier == identifier) {
                m_formulas.erase(it);
                break;
            }
        m_formulaUnit.SetParam(0, double(m_formulas.size()));
        for (int n = 0; n < int(m_formulas.size()); ++n) SendFormulaRecord(n);
    } else if (mode == 2) {
        for (int n = 0; n < int(m_formulas.size()); ++n)
            if (m_formulas[std::size_t(n)].identifier == identifier) {
                sendFormulaField(n, field);
                return;
            }
    }
}

void CDeviceUnits::OnFormulaParamChanged(std::int32_t identifier, std::int32_t field, float x, const QString& t) {
    // Held over both the change and the sending, so that formulas() cannot copy a record halfway
    // through an update.
    std::lock_guard lock(m_formulaLock);
    for (FormulaRecord& r : m_formulas) {
        if (r.identifier != identifier) continue;
        bool known = true;
        switch (field) {
        case 0: r.text0 = t; break;
        case 1: r.text1 = t; break;
        case 2: r.f2 = x; break;
        case 3: r.f3 = x; break;
        case 4: r.text4 = t; break;
        case 5: r.f5 = x; break;
        case 6: r.f6 = x; break;
        default: known = false; break;
        }
        if (known) UpdateFormulaUnit(identifier, 2, field);
    }
}

// Returns a copy made under the lock, so the caller can walk through it without holding the lock.
std::vector<CDeviceUnits::FormulaRecord> CDeviceUnits::formulas() const {
    std::lock_guard lock(m_formulaLock);
    return m_formulas;
}

// ---- records of the measuring programs --------------------------------------------------------

int CDeviceUnits::RegistrationProgram(DISPID event) {
    switch (event) {
    case 165: return VoltmeterDC;
    case 168: return Vibrometer;
    case 173: return VoltmeterAC;
    case 179: return Synchronization;
    case 183: return Spectrum;
    case 198: return Wattmeter;
    case 217: return Tensometer;
    default: return -1;
    }
}

// The record goes to the end of its list, and its position there becomes the index used for
// settings and results. The instance number is kept beside it and serves to address Tensometer
// records.
void CDeviceUnits::Register(Program p, std::int32_t window, std::int32_t instance) {
    Record r;
    r.window = window;
    r.instance = instance;
    for (const Param& q : paramsOf(p)) {
        // Float values are narrowed to float before they are stored, so an initial value has the
        // same precision as one that arrives later through OnSettingEvent.
        if (q.kind == 'T') r.texts[q.number] = QString();
        else r.numbers[q.number] = q.kind == 'F' ? double(float(q.initial)) : q.initial;
    }
    m_records[p].push_back(std::move(r));
}

// The result says whether the event is a known setting, not whether it took effect: an index
// outside the list or a stopped run still gives true. Only an id that matches no setting gives
// false.
bool CDeviceUnits::OnSettingEvent(DISPID event, std::int32_t index, const Variant& value, std::int32_t window) {
    // An unset isRunning callback counts as not running, so values are then stored without being
    // sent.
    const bool running = isRunning && isRunning();
    if (event >= 180 && event <= 182) {
        std::vector<Record>& list = m_records[Synchronization];
        if (index < 0 || std::size_t(index) >= list.size()) return true;
        Record& r = list[std::size_t(index)];
        CDUnitCln& c = m_clients[Synchronization];
        if (event == 180) r.texts[0] = value.toString();
        // Event 180 only stores its text; event 181 stores the second text and then sends both
        // together.
        if (event == 181) {
            r.texts[1] = value.toString();
            if (running && c.isWindow()) {
                c.SetParamText(0, r.text(0));
                c.SetParamText(1, r.text(1));
            }
        }
        // This program is not given a record index through parameter -2. Text 0 goes out ahead of
        // the value instead.
        if (event == 182 && running && c.isWindow()) {
            c.SetParamText(0, r.text(0));
            c.SetParamLong(2, value.toInt());
        }
        return true;
    }
    for (const Setting& s : settings()) {
        if (s.event != event) continue;
        std::vector<Record>& list = m_records[s.program];
        // When a window is given, it takes precedence over the index: if the record at the index
        // belongs to another window, the record is looked up by window. With index 0 but the
        // window of record 2, the index becomes 2. A window of 0 leaves the index as it came.
        if (window != 0 && (index < 0 || std::size_t(index) >= list.size() || list[std::size_t(index)].window != window)) {
            const auto own = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.window == window; });
            if (own != list.end()) index = std::int32_t(own - list.begin());
        }
        if (index < 0 || std::size_t(index) >= list.size()) return true;
        Record& r = list[std::size_t(index)];
        std::int32_t parameter = s.parameter;
        std::int32_t sent = 0;
        switch (s.kind) {
        case 'F': r.numbers[parameter] = value.toFloat(); break;
        case 'T': r.texts[parameter] = value.toString(); break;
        case 'B': r.numbers[parameter] = value.toInt() != 0 ? 1 : 0; break;
        case 'Y':
            // The spectrum's flags keep their low byte only (true = -1 becomes 255).
            sent = value.toInt() & 0xFF;
            r.numbers[parameter] = sent;
            break;
        case 'A': {
            const std::int32_t low = value.toInt() & 0xFF;
            r.numbers[parameter] = low;
            // The switch is stored under kSpectrumEnable but sent under one of two other numbers.
            // A value of -1 has the low byte 255, so 255 is stored and sent as parameter 255; a
            // value of 0 is sent as parameter 127.
            parameter = low != 0 ? 255 : 127;
            sent = low;
            break;
        }
        default:
            if (s.store) r.numbers[parameter] = value.toInt();
            break;
        }
        // Outside a run the record alone is updated; configure passes the stored settings on at
        // the next start.
        if (!running) return true;
        if (s.program == Vibrometer) {
            if (!m_vibrometerUnit.isWindow()) return true;
            // Parameter -2 selects the record that the following parameters apply to, so it must
            // be sent first.
            m_vibrometerUnit.SetParam(-2, double(index));
            m_vibrometerUnit.SetParam(parameter, double(value.toInt()));
            return true;
        }
        CDUnitCln& c = m_clients[s.program];
        if (!c.isWindow()) return true;
        c.SetParamLong(-2, index);
        switch (s.kind) {
        case 'F': c.SetParamFloat(parameter, value.toFloat()); break;
        case 'T': c.SetParamText(parameter, value.toString()); break;
        case 'A':
        case 'Y': c.SetParamLong(parameter, sent); break;
        default: c.SetParamLong(parameter, value.toInt()); break;
        }
        return true;
    }
    return false;
}

// ---- run start and stop -----------------------------------------------------------------------------

void CDeviceUnits::sendRecords(Program p, bool restart) {
    std::vector<Record>& list = m_records[p];
    CDUnitCln& c = m_clients[p];
    const std::int32_t count = std::int32_t(list.size());
    switch (p) {
    case VoltmeterDC:
    case VoltmeterAC:
    case Wattmeter:
        c.SetParamLong(-1, count);
        for (std::int32_t n = 0; n < count; ++n) {
            const Record& r = list[std::size_t(n)];
            c.SetParamLong(-2, n);
            // VoltmeterDC records hold parameters 0 and 1 only, the other two programs 0 to 3.
            const int last = p == VoltmeterDC ? 1 : 3;
            for (int k = 0; k <= last; ++k) c.SetParamLong(k, std::int32_t(r.number(k)));
        }
        return;
    case Vibrometer:
        m_vibrometerUnit.SetParam(-1, double(count));
        for (std::int32_t n = 0; n < count; ++n) {
            const Record& r = list[std::size_t(n)];
            m_vibrometerUnit.SetParam(-2, double(n));
            for (int k : {0, 1, 2, 7}) m_vibrometerUnit.SetParam(k, r.number(k));
        }
        return;
    case Synchronization:
        for (const Record& r : list) {
            c.SetParamText(0, r.text(0));
            c.SetParamText(1, r.text(1));
            c.SetParamLong(2, std::int32_t(r.number(2)));
        }
        return;
    case Spectrum:
        c.SetParamLong(-1, count);
        for (std::int32_t n = 0; n < count; ++n) {
            const Record& r = list[std::size_t(n)];
            c.SetParamLong(-2, n);
            c.SetParamLong(26, 0);
            c.SetParamLong(0, std::int32_t(r.number(0)));
            c.SetParamLong(1, std::int32_t(r.number(1)));
            c.SetParamFloat(3, float(r.number(3)));
            c.SetParamLong(4, std::int32_t(r.number(4)));
            // Parameters 27 and 8 are alternatives: a nonzero 27 is sent in place of 8. The
            // comparison is made after narrowing to float, so it tests the value that would really
            // be sent.
            if (float(r.number(27)) != 0.0f) c.SetParamFloat(27, float(r.number(27)));
            else c.SetParamLong(8, std::int32_t(r.number(8)));
            for (int k : {10, 11, 13, 14, 20, 21}) c.SetParamLong(k, std::int32_t(r.number(k)));
            c.SetParamFloat(22, float(r.number(22)));
            c.SetParamLong(28, std::int32_t(r.number(28)));
            // The switch comes last, after the record's other parameters have been set. The choice
            // of number matches OnSettingEvent, but the value sent here is 0 in both cases.
            c.SetParamLong((std::int32_t(r.number(kSpectrumEnable)) & 0xFF) ? 255 : 127, 0);
        }
        return;
    case Tensometer:
        c.SetParamLong(-1, count);
        // The buffer is reserved on a normal start only; a restart goes on using the one already
        // there. The size is asked for after the count has been sent.
        if (!restart) {
            std::uint32_t size = 24;
            c.GetMaxResultSize(&size);
            m_results[p].Reserve(size);
        }
        for (const Record& r : list) {
            // On a restart each record is only selected and has its parameter 0 set to 0, while a
            // normal start sends the stored parameters.
            if (restart) {
                c.SetParamLong(-2, r.instance);
                c.SetParamLong(0, 0);
            } else {
                SendTensometerRecord(r);
            }
        }
        return;
    default:
        return;
    }
}

// Starts one program and sends its records. With restart set, the old connection is dropped first
// and the result buffer is left as it was. Nothing happens when the program has no records or its
// window does not exist.
void CDeviceUnits::configure(Program p, bool restart) {
    if (m_records[p].empty()) return;
    if (p == Vibrometer) {
        if (!m_vibrometerUnit.isWindow()) return;
        if (restart) m_vibrometerUnit.Detach();
        m_vibrometerUnit.Attach(ProgramName(p));
        sendRecords(p, restart);
        return;
    }
    CDUnitCln& c = m_clients[p];
    if (!c.isWindow()) return;
    if (restart) c.StopProgram();
    c.StartProgram(ProgramName(p));
    if (p == Tensometer) c.ShowProgram(0);
    // The argument is the value the size starts with; whatever size holds after GetMaxResultSize
    // is what gets reserved.
    auto sizeBuffer = [&](std::uint32_t in) {
        if (restart) return;
        std::uint32_t size = in;
        c.GetMaxResultSize(&size);
        m_results[p].Reserve(size);
    };
    if (p == VoltmeterDC) {
        // The count goes out before the size is requested here, whereas VoltmeterAC and Wattmeter
        // ask for the size first and leave the count to sendRecords.
        c.SetParamLong(-1, std::int32_t(m_records[p].size()));
        sizeBuffer(24);
        const std::vector<Record>& list = m_records[p];
        for (std::int32_t n = 0; n < std::int32_t(list.size()); ++n) {
            c.SetParamLong(-2, n);
            c.SetParamLong(0, std::int32_t(list[std::size_t(n)].number(0)));
            c.SetParamLong(1, std::int32_t(list[std::size_t(n)].number(1)));
        }
        return;
    }
    if (p == VoltmeterAC || p == Wattmeter) sizeBuffer(24);
    if (p == Synchronization) sizeBuffer(0);
    sendRecords(p, restart);
}

void CDeviceUnits::ConfigureDeviceUnits() {
    for (Program p : {VoltmeterDC, VoltmeterAC, Wattmeter, Vibrometer, Synchronization, Spectrum, Tensometer})
        configure(p, false);
}

void CDeviceUnits::SendTensometerRecord(const Record& r) {
    CDUnitCln& c = m_clients[Tensometer];
    auto L = [&](int k) { c.SetParamLong(k, std::int32_t(r.number(k))); };
    auto F = [&](int k) { c.SetParamFloat(k, float(r.number(k))); };
    // The record is selected by the instance number given at registration, not by its position in
    // the list.
    c.SetParamLong(-2, r.instance);
    // The comma operator works from left to right, so the parameters go out in the order written.
    // Number 14 is left out because its setting is not stored.
    L(0), L(1), L(2), L(3);
    F(4), F(5);
    c.SetParamText(7, r.text(7));
    c.SetParamText(6, r.text(6));
    L(8), L(9), L(10);
    F(11), F(12), F(13);
    L(15), L(16), L(17);
}

// Only programs with records are stopped, since configure does not start the others. The records
// themselves stay, so ConfigureDeviceUnits can start the same set again.
void CDeviceUnits::StopDeviceUnits() {
    auto stop = [&](Program p) {
        if (!m_records[p].empty()) m_clients[p].StopProgram();
    };
    stop(VoltmeterDC);
    stop(VoltmeterAC);
    if (!m_records[Vibrometer].empty()) m_vibrometerUnit.Detach();
    stop(Wattmeter);
    stop(Synchronization);
    stop(Spectrum);
    stop(Tensometer);
}

// Sends parameter 0 alone, again selecting each record by position first; parameter 1 is left as
// the program has it.
void CDeviceUnits::ResendDcMeterRecords() {
    const std::vector<Record>& list = m_records[VoltmeterDC];
    CDUnitCln& c = m_clients[VoltmeterDC];
    for (std::int32_t n = 0; n < std::int32_t(list.size()); ++n) {
        c.SetParamLong(-2, n);
        c.SetParamLong(0, std::int32_t(list[std::size_t(n)].number(0)));
    }
}

// ---- results and lost connections ---------------------------------------------------------------------

bool CDeviceUnits::callComponent(std::int32_t window, DISPID id, std::vector<Variant> args) {
    Control* c = dynamic_cast<Control*>(windowFromHandle(HWND(window)));
    if (!c || !IsWindow(HWND(window))) return false;
    DispParams p{args.data(), unsigned(args.size())};
    Variant r;
    try {
        return SUCCEEDED(c->Invoke(id, DISPATCH_METHOD, p, &r));
    } catch (...) {
        return false;
    }
}

// Event 2 reports a lost connection and event 1 a result; other ids are ignored. The Vibrometer
// delivers its values through GetState, the other programs through OnResult.
void CDeviceUnits::OnUnitEvent(int controlId, DISPID id, DispParams& params) {
    if (id == 2) {
        OnConnectionLost(controlId);
        return;
    }
    if (id != 1) return;
    if (controlId == kVibrometerId) {
        // The index starts at -1, so if GetState leaves it untouched the range check below drops
        // the result.
        std::int32_t count = 3, index = -1;
        float values[3] = {0, 0, 0};
        if (m_vibrometerUnit.GetState(&count, values, &index, 3) < 0) return;
        const std::vector<Record>& list = m_records[Vibrometer];
        if (index < 0 || std::size_t(index) >= list.size()) return;
        callComponent(list[std::size_t(index)].window, 6, {Variant(values[0]), Variant(values[1]), Variant(values[2])});
        return;
    }
    const int p = ProgramOf(controlId);
    if (p >= 0 && p != Vibrometer) OnResult(Program(p));
}

// Reads one result into the program's own buffer and passes it to the component it belongs to.
// Results with an unexpected type, code or record number are dropped silently.
void CDeviceUnits::OnResult(Program p) {
    CDUnitCln& c = m_clients[p];
    CUnitResult& r = m_results[p];
    if (c.ReadNextResult(&r) != 0) return;
    const std::vector<Record>& list = m_records[p];
    const std::int32_t code = r.code();
    auto record = [&](std::int32_t n) -> const Record* {
        return n >= 0 && std::size_t(n) < list.size() ? &list[std::size_t(n)] : nullptr;
    };
    // The component receives 16 bytes whatever the size of the result: longer data is cut and
    // shorter data is filled up with zeros.
    auto payload16 = [&](std::uint8_t (&out)[16]) {
        std::memset(out, 0, sizeof out);
        if (r.data) std::memcpy(out, r.data, std::min<std::uint32_t>(r.size, 16));
    };
    switch (p) {
    case VoltmeterDC:
    case VoltmeterAC:
    case Tensometer: {
        // The code is the record's position times the scale, plus 1. For Tensometer, 2001 leaves
        // the remainder 1 and gives record 2; for the voltmeters, 201 does the same.
        const std::int32_t scale = p == Tensometer ? 1000 : 100;
        if (r.type != 10 || code % scale != 1) return;
        const Record* rec = record(code / scale);
        if (!rec) return;
        std::uint8_t bytes[16];
        payload16(bytes);
        const DISPID member = p == VoltmeterDC ? 4 : p == VoltmeterAC ? 10 : 13;
        callComponent(rec->window, member, {Variant::fromPointer(bytes)});
        return;
    }
    case Wattmeter: {
        if (r.type != 15 || code % 100 != 1 || code / 100 >= 2 * std::int32_t(list.size())) return;
        // Codes advance by two steps of 100 per record. With two records, code 301 passes the
        // limit (3 is below 4) and gives (3 - 1) / 2 = record 1, while 101 gives record 0.
        const Record* rec = record((code / 100 - 1) / 2);
        // A payload over 24 bytes is dropped because the copy below uses its full size and would
        // run past the array. A shorter one keeps zeros at its end.
        if (!rec || r.size > 24) return;
        std::uint8_t bytes[24] = {};
        if (r.data) std::memcpy(bytes, r.data, r.size);
        callComponent(rec->window, 10, {Variant::fromPointer(bytes)});
        return;
    }
    case Synchronization: {
        if (r.type != 15 || !r.data) return;
        // The payload starts with the port name (at most 128 UTF-16 characters).
        const std::uint32_t textBytes = std::min<std::uint32_t>(r.size, 256);
        // The extra element is a terminator, so fromUtf16 stops even when the name fills all 128
        // characters.
        std::vector<char16_t> chars(textBytes / 2 + 1, u'\0');
        // Dividing and multiplying by 2 drops an odd last byte: 5 bytes give 2 characters and a
        // copy of 4 bytes.
        std::memcpy(chars.data(), r.data, textBytes / 2 * 2);
        const QString text = QString::fromUtf16(chars.data());
        // The component copies a whole 312-byte record: a shorter one is padded with zeros.
        QByteArray copy(static_cast<const char*>(r.data), qsizetype(r.size));
        if (copy.size() < kGpsRecordBytes) copy.append(QByteArray(kGpsRecordBytes - copy.size(), '\0'));
        // The loop runs over a copy of the list, because a called component could register or
        // clear records and so invalidate the iterators. Each record whose text 0 equals the port
        // name gets the result.
        for (const Record& rec : std::vector<Record>(list))
            if (rec.text(0) == text) callComponent(rec.window, 4, {Variant::fromPointer(copy.constData())});
        return;
    }
    case Spectrum: {
        if (r.type != 13 || code % 100 != 1) return;
        const Record* rec = record(code / 100);
        if (!rec) return;
        // The descriptor points into this vector, so the vector must outlive both the read and the
        // call to the component.
        std::vector<float> values(r.count);
        unit::ArrayDescriptor d;
        d.data = values.data();
        if (r.GetArrayWithHeader(&d) != 0) return;
        callComponent(rec->window, 15, {Variant(std::int32_t(r.count)), Variant::fromPointer(&d)});
        return;
    }
    default:
        return;
    }
}

// Formula is handled first because it is not a measuring program and ProgramOf would not find it.
// The loss is logged even when there are no records to send again.
void CDeviceUnits::OnConnectionLost(int controlId) {
    const QString lost = LoadTranslatedString(IDS_UNIT_CONNECTION_LOST) + QLatin1Char(' ');
    if (controlId == kFormulaId) {
        if (log) log(1, kLogCode, lost + QStringLiteral("Formula"));
        // Taken before the list is tested and held until the last record is sent, so the count and
        // the records that follow it agree.
        std::lock_guard lock(m_formulaLock);
        if (m_formulas.empty()) return;
        m_formulaUnit.Detach();
        m_formulaUnit.Attach(QString::fromLatin1(unit::kFormulaUnit));
        // Announces the number of formulas to the newly attached unit before their records follow,
        // as after a removal.
        m_formulaUnit.SetParam(0, double(m_formulas.size()));
        for (int n = 0; n < int(m_formulas.size()); ++n) SendFormulaRecord(n);
        return;
    }
    const int p = ProgramOf(controlId);
    if (p < 0) return;
    if (log) log(1, kLogCode, lost + Label(Program(p)));
    configure(Program(p), true);
}

// Measuring programs are not stopped here, only their records are dropped. StopDeviceUnits skips
// programs without records, so it has to run before this method to have any effect.
void CDeviceUnits::Clear() {
    if (!m_filters.empty()) m_filterUnit.Detach();
    m_filters.clear();
    {
        // The inner block releases the lock before the other record lists are cleared, as it
        // covers the formulas only.
        std::lock_guard lock(m_formulaLock);
        if (!m_formulas.empty()) m_formulaUnit.Detach();
        m_formulas.clear();
    }
    for (auto& list : m_records) list.clear();
}

} // namespace kuv
