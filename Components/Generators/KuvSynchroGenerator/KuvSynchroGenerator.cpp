// Синхронный генератор: keeps a set of up to 20 generator slots and hands it to
// the "SynchroChanDAC" unit at run start; while running it forwards the
// common frequency, switching on and off and every change made through its
// dispatch members, each group closed by parameter 256. Its outputs tell
// linked components which DAC output each slot drives. It draws nothing.
#include "GeneratorDialog.h"
#include "GeneratorSet.h"

#include <ComponentModule.h>
#include <Units.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

namespace kuv {

using synchro::SynchroGeneratorSet;

namespace {
constexpr int kUnitId = 1001;
// The name that m_unit attaches to at each run start.
const QString kUnitName = QStringLiteral("SynchroChanDAC");
const QString kTitle = QStringLiteral("Синхронный генератор");

// The parameter numbers the unit receives. Names without a value count up from the one before, so
// P_FILE_START is 35 and P_RADIO_ADD_PHASE is 56; a name inserted inside a group would shift the
// later numbers of that group. The record parameters carry no slot number, so P_SLOT has to go out
// before them.
enum Param : std::int32_t {
    P_COUNT = 0, P_FREQUENCY = 1, P_SLOT = 2, P_CHANNEL = 3, P_KIND = 4,
    P_SIN_LEVEL = 10, P_SIN_SHIFT, P_SIN_PHASE,
    P_PULSE_AMPLITUDE = 20, P_PULSE_SHIFT, P_PULSE_POROSITY, P_PULSE_PHASE,
    P_FILE_NAME = 30, P_FILE_KOEFF, P_FILE_DELAY, P_FILE_COMPRESSION, P_FILE_CYCLE, P_FILE_START,
    P_SWEEP_LEVEL = 40, P_SWEEP_START, P_SWEEP_END, P_SWEEP_DURATION, P_SWEEP_SPEED, P_SWEEP_INVERSION,
    P_RADIO_LEVEL = 50, P_RADIO_FILL, P_RADIO_FOLLOW, P_RADIO_SHIFT, P_RADIO_COUNT, P_RADIO_ADD_LEVEL,
    P_RADIO_ADD_PHASE,
    P_OFF = 127, P_ON = 255, P_END_BATCH = 256,
};

// Writes an error entry under the KUV source, with the component's name in front so that the entry
// can be traced back to it.
void ReportModuleEvent(const QString& text) {
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                {QStringLiteral("KuvSynchroGenerator: ") + text});
}
} // namespace

// Contacts and slots share one numbering: contacts 1 and 2 are the inputs, and slot k has output
// contact k + 3. m_set holds the state whether running or not; the unit gets the used slots at run
// start and single groups after that. m_unit is null before OnCreateComponent and after OnClose,
// so code that may run at those times tests it first.
class CKuvSynchroGeneratorCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t value, std::int32_t type) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    // The unit is created with this object as its event sink, but its events change nothing here.
    void OnEvent(std::int32_t, DISPID, DispParams&) override {}

    const SynchroGeneratorSet& set() const { return m_set; }

    // ---- dispatch members ----
    std::int32_t GetQuantity() const { return m_set.count; }
    void SetQuantity(std::int32_t n);
    float GetFrequency() const { return m_set.frequency; }
    void SetFrequency(float f);
    QString GetGenList() const { return m_set.ToText(); }
    void SetGenList(const QString& text);
    // The stored number comes back as it is, even outside 0..4. The slot is clamped, so asking for
    // slot 25 reads slot 19.
    std::int32_t GetSignalType(std::int32_t n) const { return m_set.kind[slot(n)]; }
    void SetSignalType(std::int32_t n, std::int32_t kind);
    void SetSinusParameters(std::int32_t n, float level, float shift, float phase);
    void SetPulseParameters(std::int32_t n, float amplitude, float shift, float porosity, float phase);
    void SetFileParameters(std::int32_t n, const QString& name, float koeff, float delay, float compression,
                           std::int32_t cycle, float startTime);
    void SetRadioPulseParameters(std::int32_t n, float level, float fill, float follow, float shift,
                                 std::int32_t quantity, float addLevel, float addPhase);

    // Record picks one of the set's arrays and Field a member of its element: with &S::sinus and
    // &SinusParams::level, slot 2 reads m_set.sinus[2].level. Number is not used for reading; it
    // keeps the parameter list equal to the setter's.
    template <auto Record, auto Field, std::int32_t Number>
    auto GetSlotField(std::int32_t n) const {
        return (m_set.*Record)[slot(n)].*Field;
    }
    // Stores one field, then, only while running, sends it as a group of its own. Writing 2.0 to
    // the sine level of slot 25 stores it in slot 19 and sends 2 = 19, 10 = 2.0, 256 = 0. When not
    // running, the stored value waits for RunStart.
    template <auto Record, auto Field, std::int32_t Number, class T>
    void SetSlotField(std::int32_t n, T v) {
        const int k = slot(n);
        (m_set.*Record)[k].*Field = v;
        SetModifiedFlag();
        if (!m_bRunning) return;
        SendParam(P_SLOT, k);
        SendParam(Number, double(v));
        SendParam(P_END_BATCH, 0.0);
    }
    // Fixes the value type, so that the method's address can be given to the dispatch table; with
    // T left open it could not be resolved there.
    template <auto Record, auto Field, std::int32_t Number>
    void SetSlotFloat(std::int32_t n, float v) { SetSlotField<Record, Field, Number>(n, v); }
    // The same for 32-bit integer fields, used for the radio pulse's period count.
    template <auto Record, auto Field, std::int32_t Number>
    void SetSlotLong(std::int32_t n, std::int32_t v) { SetSlotField<Record, Field, Number>(n, v); }

private:
    // Slot numbers from callers pass through here before they index an array: -3 becomes 0 and 20
    // becomes 19.
    static int slot(std::int32_t n) { return SynchroGeneratorSet::ClampSlot(n); }
    void AddInputs();
    void RebuildContacts();
    void SendParam(std::int32_t number, double value);
    void SendSlot(int k);
    void RunStart();
    void TakeFrequency(double f);
    void TakeSwitch(bool on);
    LRESULT OnShowSettings();

    // Owned from OnCreateComponent to OnClose. It is attached only while running.
    std::unique_ptr<CDUnit> m_unit;
    // Changed by the dispatch setters, by the frequency input and, as a whole, by the settings
    // dialog.
    SynchroGeneratorSet m_set;
};

// Builds the table once, on the first call, on top of the base class's table. Clients bind to
// members by id and name, so both must stay exactly as they are, spelling included. SignalType and
// the members with ids 9 to 22 take a slot number as their index.
const DispatchTable& CKuvSynchroGeneratorCtrl::staticDispatchTable() {
    using C = CKuvSynchroGeneratorCtrl;
    using S = SynchroGeneratorSet;
    using synchro::SinusParams;
    using synchro::PulseParams;
    using synchro::RadioPulseParams;
// Makes the getter and setter from the same record, field and parameter number, so the two cannot
// drift apart. The parameter number must belong to the field: a wrong one compiles, stores
// correctly and still sends the value under another parameter.
#define KUV_SLOT_FLOAT(id, name, rec, field, number, text)                                                         \
    property<&C::GetSlotField<&S::rec, &field, number>, &C::SetSlotFloat<&S::rec, &field, number>>(id, name)       \
        .help(text)
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSynchroGenerator"), {
        property<&C::GetQuantity, &C::SetQuantity>(1, "Quantity").help("Количество каналов синхронного генератора"),
        property<&C::GetFrequency, &C::SetFrequency>(2, "Frequency")
            .help("Частота периодического сигнала синхронного генератора, Гц"),
        property<&C::GetGenList, &C::SetGenList>(3, "GenList").help("Параметры синхронного генератора"),
        property<&C::GetSignalType, &C::SetSignalType>(4, "SignalType")
            .help("Установка типа сигнала синхронного генератора"),
        method<&C::SetSinusParameters>(5, "SetSinusParameters")
            .help("Установка параметров синусоидального сигнала синхронного генератора"),
        method<&C::SetPulseParameters>(6, "SetPulseParameters").help("Установка параметров импульсного сигнала"),
        method<&C::SetFileParameters>(7, "SetFileParameters").help("Установка параметров сигнала из файла"),
        method<&C::SetRadioPulseParameters>(8, "SetRadioPulseParameters")
            .help("Установка параметров радиоимпульсного сигнала"),
        KUV_SLOT_FLOAT(9, "SinusLevel", sinus, SinusParams::level, P_SIN_LEVEL,
                       "Установка уровня синусоидального сигнала синхронного генератора, В"),
        KUV_SLOT_FLOAT(10, "SinusShift", sinus, SinusParams::shift, P_SIN_SHIFT,
                       "Установка смещения синусоидального сигнала синхронного генератора, В"),
        KUV_SLOT_FLOAT(11, "SinusPhase", sinus, SinusParams::phase, P_SIN_PHASE,
                       "Установка фазы синусоидального сигнала синхронного генератора, °"),
        KUV_SLOT_FLOAT(12, "PulseAmplitude", pulse, PulseParams::amplitude, P_PULSE_AMPLITUDE,
                       "Установка амплитуды импульсного сигнала синхронного генератора, В"),
        KUV_SLOT_FLOAT(13, "PulseShift", pulse, PulseParams::shift, P_PULSE_SHIFT,
                       "Установка смещения импульсного сигнала синхронного генератора, В"),
        KUV_SLOT_FLOAT(14, "PulsePorosity", pulse, PulseParams::porosity, P_PULSE_POROSITY,
                       "Установка скважности импульсного сигнала синхронного генератора"),
        KUV_SLOT_FLOAT(15, "PulsePhase", pulse, PulseParams::phase, P_PULSE_PHASE,
                       "Установка фазы импульсного сигнала синхронного генератора, °"),
        KUV_SLOT_FLOAT(16, "RadioPulseLevel", radio, RadioPulseParams::level, P_RADIO_LEVEL,
                       "Установка уровня радиоимпульсного сигнала, В"),
        KUV_SLOT_FLOAT(17, "RadioPulseFillFrequensy", radio, RadioPulseParams::fillFrequency, P_RADIO_FILL,
                       "Установка частоты заполнения радиоимпульсного сигнала, Гц"),
        KUV_SLOT_FLOAT(18, "RadioPulseFollowFrequency", radio, RadioPulseParams::followFrequency, P_RADIO_FOLLOW,
                       "Установка частоты следования радиоимпульсного сигнала, Гц"),
        KUV_SLOT_FLOAT(19, "RadioPulseShift", radio, RadioPulseParams::shift, P_RADIO_SHIFT,
                       "Установка смещения радиоимпульсного сигнала, В"),
        property<&C::GetSlotField<&S::radio, &RadioPulseParams::count, P_RADIO_COUNT>,
                 &C::SetSlotLong<&S::radio, &RadioPulseParams::count, P_RADIO_COUNT>>(20, "RadioPulseQuantity")
            .help("Установка количества импульсов радиоимпульсного сигнала"),
        KUV_SLOT_FLOAT(21, "RadioPulseAddLevel", radio, RadioPulseParams::addLevel, P_RADIO_ADD_LEVEL,
                       "Установка уровня дополнительного импульса радиоимпульсного сигнала, В"),
        KUV_SLOT_FLOAT(22, "RadioPulseAddPhase", radio, RadioPulseParams::addPhase, P_RADIO_ADD_PHASE,
                       "Установка фазы дополнительного импульса радиоимпульсного сигнала, °"),
    });
#undef KUV_SLOT_FLOAT
    return t;
}

// ---- creation, contacts, close ----------------------------------------------------------------------------

void CKuvSynchroGeneratorCtrl::AddInputs() {
    // Called for creation and again for each rebuild, so both give the inputs the same numbers and
    // places. It must run before outputs are added, as those start at 3.
    AddContact(1, QStringLiteral("Частота"), QStringLiteral("Частота периодического сигнала"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_SIGNAL, 1, true, false, true);
    AddContact(2, QStringLiteral("Вкл/выкл"), QStringLiteral("Управление состоянием работы синхронного генератора"),
               0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL, 0, true, false, true);
}

// Creates the window, the contacts for one slot and the unit, in that order, because the unit's
// window needs hwnd() as its parent. If the base creation fails, it returns -1 with no unit made.
int CKuvSynchroGeneratorCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (OnCreate(kTitle) == -1) return -1;
    SetIndexedCaption(kTitle);
    AddInputs();
    // The single output stands at half height, the same place RebuildContacts computes for one
    // slot: 1 / (1 + 1).
    AddContact(3, QStringLiteral("Канал 1"), QStringLiteral("Канал генератора"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 0, true, true, true);
    m_unit = std::make_unique<CDUnit>();
    // The rectangle is empty, so the unit's window takes no room in the component.
    m_unit->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kUnitId, this);
    return 0;
}

// Takes the unit down while the component's own window is still there to be its parent, then lets
// the base class close. The pointer is reset, so a late call to SendParam or OnRunMode finds null
// and does nothing.
void CKuvSynchroGeneratorCtrl::OnClose() {
    if (m_unit) {
        // A component closed while running leaves no unit attached.
        if (m_bRunning) m_unit->Detach();
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

// Makes the contact list match m_set.count: two inputs, then one output for each slot. Contact
// numbers run from 1 without gaps, so the size of the old list is also its highest number; it must
// be read before the list is cleared.
void CKuvSynchroGeneratorCtrl::RebuildContacts() {
    const std::int32_t oldCount = std::int32_t(m_contacts.size());
    m_contacts.clear();
    AddInputs();
    const std::int32_t n = m_set.count;
    const QString name = Translate(QStringLiteral("канал "));
    const QString description = Translate(QStringLiteral("Канал генератора"));
    // Spreads the outputs evenly over the height: with three slots they stand at 0.25, 0.5 and
    // 0.75.
    for (std::int32_t i = 1; i <= n; ++i)
        AddContact(i + 2, name + QString::number(i), description + QString::number(i), 1.0f,
                   float(i) / float(n + 1), CONTACT_OUTPUT, OUT_POLYSIGNAL, 0, true, true, false);
    // 16 pixels a slot plus 20. One slot gets 52, the height of two, so that the smallest
    // component still has room for both inputs; 20 slots give 340.
    const std::int32_t height = n <= 1 ? 52 : 16 * n + 20;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // Withdraws the numbers that no longer exist. Going from 5 slots to 2, oldCount is 7 and
    // contacts 5, 6 and 7 go. When the count grows or stays the same, the loop does not run.
    for (std::int32_t number = n + 3; number <= oldCount; ++number) WithdrawContact(number);
    // Comes last, when the contact list and the height are final.
    OnGetContacts(0, 0);
}

// ---- unit traffic -------------------------------------------------------------------------------------------

void CKuvSynchroGeneratorCtrl::SendParam(std::int32_t number, double value) {
    // A value that is not a number would reach the program as garbage: it is not sent.
    if (!m_unit || !std::isfinite(value)) return;
    m_unit->SetParam(number, value);
}

// Sends everything stored for one slot, all five records whatever its kind, so a later change of
// kind alone finds its parameters already sent. P_SLOT must stay first. There is no P_END_BATCH
// here: the caller closes the group. k indexes the arrays unchecked and must lie within 0..19.
void CKuvSynchroGeneratorCtrl::SendSlot(int k) {
    const auto& s = m_set.sinus[k];
    const auto& p = m_set.pulse[k];
    const auto& f = m_set.file[k];
    const auto& w = m_set.sweep[k];
    const auto& r = m_set.radio[k];
    SendParam(P_SLOT, k);
    SendParam(P_CHANNEL, m_set.channel[k]);
    SendParam(P_KIND, m_set.kind[k]);
    // The first element names std::pair to fix the list's type as Param and float; the bare braces
    // after it convert to that type. Integer and bool fields are therefore sent outside these
    // lists.
    for (auto [n, v] : {std::pair{P_SIN_LEVEL, s.level}, {P_SIN_SHIFT, s.shift}, {P_SIN_PHASE, s.phase},
                        {P_PULSE_AMPLITUDE, p.amplitude}, {P_PULSE_SHIFT, p.shift},
                        {P_PULSE_POROSITY, p.porosity}, {P_PULSE_PHASE, p.phase}})
        SendParam(n, v);
    // An empty name means no file was chosen; it is left out and the other file parameters still
    // go.
    if (!f.name.isEmpty() && m_unit) m_unit->SetParamString(P_FILE_NAME, f.name, 0.0);
    SendParam(P_FILE_KOEFF, f.koeff);
    SendParam(P_FILE_DELAY, f.delay);
    SendParam(P_FILE_COMPRESSION, f.compression);
    SendParam(P_FILE_CYCLE, f.cycle ? 1.0 : 0.0);
    SendParam(P_FILE_START, f.startTime);
    for (auto [n, v] : {std::pair{P_SWEEP_LEVEL, w.level}, {P_SWEEP_START, w.startFrequency},
                        {P_SWEEP_END, w.endFrequency}, {P_SWEEP_DURATION, w.duration}, {P_SWEEP_SPEED, w.speed}})
        SendParam(n, v);
    SendParam(P_SWEEP_INVERSION, w.inversion ? 1.0 : 0.0);
    SendParam(P_RADIO_LEVEL, r.level);
    SendParam(P_RADIO_FILL, r.fillFrequency);
    SendParam(P_RADIO_FOLLOW, r.followFrequency);
    SendParam(P_RADIO_SHIFT, r.shift);
    SendParam(P_RADIO_COUNT, r.count);
    SendParam(P_RADIO_ADD_LEVEL, r.addLevel);
    SendParam(P_RADIO_ADD_PHASE, r.addPhase);
}

// Hands the whole state to the unit. Attaching comes first, as the parameters need a unit to
// receive them; count, frequency and the used slots then go as one group with a single
// P_END_BATCH. Neither P_ON nor P_OFF is sent here: those come from input 2.
void CKuvSynchroGeneratorCtrl::RunStart() {
    if (!m_unit) return;
    m_unit->Attach(kUnitName);
    m_unit->SetServiceMode(0);
    SendParam(P_COUNT, m_set.count);
    SendParam(P_FREQUENCY, m_set.frequency);
    for (int k = 0; k < m_set.count; ++k) SendSlot(k);
    SendParam(P_END_BATCH, 0.0);
    // Tells each output's linked components which DAC output its slot drives. Channels are stored
    // from 0 and shown from 1, so slot 0 with channel 4 sends "Генератор 5;" on contact 3,
    // followed by the help string.
    for (int k = 0; k < m_set.count; ++k)
        SendRefreshData(k + 3, QString::asprintf("Генератор %d;", m_set.channel[k] + 1) + m_sHelpString, 0,
                        VT_KUV_LONG);
}

// The base class handles the mode change first, and m_bRunning is read only after that. Reading it
// earlier could attach or detach on the old mode.
LRESULT CKuvSynchroGeneratorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_unit) return 0;
    if (m_bRunning) RunStart();
    else m_unit->Detach();
    return 0;
}

LRESULT CKuvSynchroGeneratorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE) {
        // Only the low 16 bits count, taken as a signed number: 0xFFFF becomes -1.
        if (m_unit) m_unit->SetServiceMode(std::int16_t(w & 0xFFFF));
        return 0;
    }
    if (msg == WM_KUV_SHOW_SETTINGS) return OnShowSettings();
    return CKuvBasicOle::windowProc(msg, w, l);
}

// The dialog edits a copy of the set; OK hands it back, Cancel keeps the set. Nothing goes to the
// unit: a change made while running reaches the program at the next run start.
LRESULT CKuvSynchroGeneratorCtrl::OnShowSettings() {
    synchro::CGeneratorSettings dialog;
    dialog.Set() = m_set;
    std::int32_t* dacOutputs = dialog.DacCount();
    *dacOutputs = 0;
    // The answer is written through the pointer into the dialog's own counter. It was set to 0
    // before, so it stays 0 when nobody answers.
    fireEvent(EVENT_KUV_GET_MAX_QUAN_DAC, dacOutputs);
    if (dialog.DoModal(hwnd()) == IDOK) {
        m_set = dialog.Set();
        SetModifiedFlag();
    }
    return 1;
}

// ---- inputs -------------------------------------------------------------------------------------------------

void CKuvSynchroGeneratorCtrl::TakeFrequency(double f) {
    m_set.frequency = float(f);
    SendParam(P_FREQUENCY, m_set.frequency);
    SendParam(P_END_BATCH, 0.0);
}

// The choice lies in the parameter number, 255 or 127; the value sent with it is always 0.
void CKuvSynchroGeneratorCtrl::TakeSwitch(bool on) { SendParam(on ? P_ON : P_OFF, 0.0); }

// Takes links to inputs 1 and 2 while running; whatever happens here, the base class gets the call
// as well. A value of an unknown type, or a text that is not a number, changes nothing. Text is
// read with a decimal point, so "50.5" is taken and "50,5" is not.
std::int32_t CKuvSynchroGeneratorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, std::int32_t value,
                                                   std::int32_t type) {
    if (m_bRunning && (pinNum == 1 || pinNum == 2)) {
        // The value by its type: a long as its number, a float as its value, a text when it reads as one.
        double v = 0;
        bool known = true;
        if (type == VT_KUV_LONG) v = value;
        else if (type == VT_KUV_FLOAT || type == VT_KUV_FLOAT_BAD || type == VT_KUV_FLOAT_UNCERTAIN)
            v = bitsFloat(value);
        else if (type == VT_KUV_TEXT || type == VT_KUV_TEXT2) v = helpString.trimmed().toDouble(&known);
        else known = false;
        if (known) {
            if (pinNum == 1) TakeFrequency(v);
            else TakeSwitch(v != 0);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, value, type);
}

// The same two inputs for values that arrive as doubles. Other types are left to the base class.
// For the switch, any value but 0 means on, negative ones included.
std::int32_t CKuvSynchroGeneratorCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum,
                                                    const QString& helpString, double value, std::int32_t type) {
    if (m_bRunning && (type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN)) {
        if (pinNum == 1) TakeFrequency(value);
        else if (pinNum == 2) TakeSwitch(value != 0);
    }
    return CKuvBasicOle::RefreshData5(sourceWnd, pinNum, helpString, value, type);
}

// ---- dispatch members ---------------------------------------------------------------------------------------

void CKuvSynchroGeneratorCtrl::SetQuantity(std::int32_t n) {
    m_set.count = SynchroGeneratorSet::ClampCount(n);
    SetModifiedFlag();
    if (!hwnd()) return;
    RebuildContacts();
    FireWindowGeometry();
}

// The frequency is common to all slots, so its group has no P_SLOT.
void CKuvSynchroGeneratorCtrl::SetFrequency(float f) {
    m_set.frequency = f;
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_FREQUENCY, f);
    SendParam(P_END_BATCH, 0.0);
}

// A text with fewer than 20 whole lines changes only the first slots, and a field that does not
// read keeps its value. Quantity and frequency are not in the text and stay as they are. Nothing
// is sent from here; RunStart sends the new values.
void CKuvSynchroGeneratorCtrl::SetGenList(const QString& text) {
    m_set.FromText(text);
    SetModifiedFlag();
}

// The kind is stored and sent without a check, so code that uses it as an index must ask
// IsKnownKind first.
void CKuvSynchroGeneratorCtrl::SetSignalType(std::int32_t n, std::int32_t kind) {
    const int k = slot(n);
    m_set.kind[k] = kind;
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_SLOT, k);
    SendParam(P_KIND, kind);
    SendParam(P_END_BATCH, 0.0);
}

void CKuvSynchroGeneratorCtrl::SetSinusParameters(std::int32_t n, float level, float shift, float phase) {
    const int k = slot(n);
    // Filled by position: the order must follow the fields of SinusParams. All are floats, so
    // swapping two of them there would still compile and mix up the values.
    m_set.sinus[k] = {level, shift, phase};
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_SLOT, k);
    SendParam(P_SIN_LEVEL, level);
    SendParam(P_SIN_SHIFT, shift);
    SendParam(P_SIN_PHASE, phase);
    SendParam(P_END_BATCH, 0.0);
}

void CKuvSynchroGeneratorCtrl::SetPulseParameters(std::int32_t n, float amplitude, float shift, float porosity,
                                                  float phase) {
    const int k = slot(n);
    // Filled by position as well, in the order of PulseParams.
    m_set.pulse[k] = {amplitude, shift, porosity, phase};
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_SLOT, k);
    SendParam(P_PULSE_AMPLITUDE, amplitude);
    SendParam(P_PULSE_SHIFT, shift);
    SendParam(P_PULSE_POROSITY, porosity);
    SendParam(P_PULSE_PHASE, phase);
    SendParam(P_END_BATCH, 0.0);
}

// Replaces the slot's file record as far as it is acceptable. A refused name does not stop the
// call: the other values are stored, and while running the old name goes out again with them. An
// empty name is accepted and clears the stored one, but is not sent.
void CKuvSynchroGeneratorCtrl::SetFileParameters(std::int32_t n, const QString& name, float koeff, float delay,
                                                 float compression, std::int32_t cycle, float startTime) {
    const int k = slot(n);
    auto& f = m_set.file[k];
    // A name with a control character would break the stored list: it is refused, the old one kept.
    if (!synchro::SetFileName(f, name))
        ReportModuleEvent(Translate(QStringLiteral("Имя файла содержит управляющие символы и не принято")));
    f.koeff = koeff;
    f.delay = delay;
    f.compression = compression;
    // Any value but 0 means on, so -1 is stored as true and sent as 1.
    f.cycle = cycle != 0;
    f.startTime = startTime;
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_SLOT, k);
    if (!f.name.isEmpty() && m_unit) m_unit->SetParamString(P_FILE_NAME, f.name, 0.0);
    SendParam(P_FILE_KOEFF, koeff);
    SendParam(P_FILE_DELAY, delay);
    SendParam(P_FILE_COMPRESSION, compression);
    SendParam(P_FILE_CYCLE, f.cycle ? 1.0 : 0.0);
    SendParam(P_FILE_START, startTime);
    SendParam(P_END_BATCH, 0.0);
}

void CKuvSynchroGeneratorCtrl::SetRadioPulseParameters(std::int32_t n, float level, float fill, float follow,
                                                       float shift, std::int32_t quantity, float addLevel,
                                                       float addPhase) {
    const int k = slot(n);
    // Filled by position, in the order of RadioPulseParams: the shift stands after both
    // frequencies and before the count.
    m_set.radio[k] = {level, fill, follow, shift, quantity, addLevel, addPhase};
    SetModifiedFlag();
    if (!m_bRunning) return;
    SendParam(P_SLOT, k);
    SendParam(P_RADIO_LEVEL, level);
    SendParam(P_RADIO_FILL, fill);
    SendParam(P_RADIO_FOLLOW, follow);
    SendParam(P_RADIO_SHIFT, shift);
    SendParam(P_RADIO_COUNT, quantity);
    SendParam(P_RADIO_ADD_LEVEL, addLevel);
    SendParam(P_RADIO_ADD_PHASE, addPhase);
    SendParam(P_END_BATCH, 0.0);
}

} // namespace kuv

// The definition is built once and returned by reference to every caller. Clients find the
// component by its class id and its program name, so changing either would cut off documents and
// scripts that use it.
KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvSynchroGenerator"), "{F18EC802-CD08-4FE8-9813-12CC5159BB93}",
        kuv::componentClass<kuv::CKuvSynchroGeneratorCtrl>("{8CD1261A-EB53-4B99-A2E5-924992EFB6EF}", QStringLiteral("Kuv.SynchroGenerator.1"),
                                                           QStringLiteral("Синхронный генератор"), 1, 0,
                                                           QStringLiteral("KuvSynchroGenerator")));
    return def;
}
