/*
 * Drives a signal generator unit from an OLE control whose properties, inputs, send order and
 * saved fields all come from the GeneratorSpec table. Values live in m_unit.params.signal, one per
 * entry of m_spec.params, and a parameter is named throughout by its position there. A property
 * put or an input value is stored first and then goes one of two ways: to the attached unit
 * through SetParam, or, while m_bHosted is set, to a partner window as an event. Starting a run
 * attaches the unit and sends the address and the full signal. The unit's own event leads back to
 * a channel lookup, which is repeated on a timer until the channel is listed.
 */
#include "GeneratorLink.h"

#include <kuv/codepage.h>
#include <kuv/eventlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kuv::generator {

// ---- dispatch ----------------------------------------------------------------------------------------

namespace {

// Upper bound on the thunk pairs instantiated below; a parameter at position 16 or beyond gets no
// dispatch entry.
constexpr int kMaxParams = 16;

// A dispatch entry holds a plain function pointer with no room for a parameter position, so the
// position is baked in as a template argument, one get and one put function for each.
template <int I>
HRESULT getThunk(Dispatchable* self, DispParams& p, Variant* result) {
    if (p.count != 0) return DISP_E_BADPARAMCOUNT;
    auto* c = static_cast<CKuvGeneratorFamilyCtrl*>(self);
    if (result) *result = c->GetParam(I);
    return S_OK;
}

template <int I>
HRESULT putThunk(Dispatchable* self, DispParams& p, Variant*) {
    if (p.count != 1) return DISP_E_BADPARAMCOUNT;
    return static_cast<CKuvGeneratorFamilyCtrl*>(self)->PutParam(I, p.args[0]);
}

// Expands to one get/put pair per position, so element i of the array serves m_spec.params[i].
template <int... I>
constexpr std::array<std::pair<DispEntry::Thunk, DispEntry::Thunk>, sizeof...(I)> thunks(std::integer_sequence<int, I...>) {
    return {std::pair<DispEntry::Thunk, DispEntry::Thunk>{&getThunk<I>, &putThunk<I>}...};
}

// The argument count must match the spec exactly. SetSignal returns nothing, so a call it ignores,
// for instance outside a run, also ends in S_OK.
HRESULT setSignalThunk(Dispatchable* self, DispParams& p, Variant*) {
    auto* c = static_cast<CKuvGeneratorFamilyCtrl*>(self);
    if (p.count != c->m_spec.setSignalArgs.size()) return DISP_E_BADPARAMCOUNT;
    c->SetSignal(p);
    return S_OK;
}

// Named parameters share VT_BSTR with texts: from outside they are read and written by name, while
// the stored value is an integer code.
VARTYPE vtOf(ParamKind k) {
    switch (k) {
    case ParamKind::Float: return VT_R4;
    case ParamKind::Bool: return VT_BOOL;
    default: return VT_BSTR;
    }
}

} // namespace

const DispatchTable& CKuvGeneratorFamilyCtrl::staticDispatchTable() {
    using C = CKuvGeneratorFamilyCtrl;
    // Built once, on the first call, and shared by all instances, so it depends on generatorSpec()
    // alone and not on the state of a control.
    static const DispatchTable t = [] {
        const GeneratorSpec& s = generatorSpec();
        static constexpr auto th = thunks(std::make_integer_sequence<int, kMaxParams>{});
        std::vector<DispEntry> e;
        DispEntry set;
        set.id = 1;
        set.name = QStringLiteral("SetSignal");
        set.isProperty = false;
        set.vt = VT_EMPTY;
        set.paramTypes = s.setSignalTypes;
        for (const char* n : s.setSignalNames) set.paramNames << QString::fromUtf8(n);
        set.helpText = QString::fromUtf8(s.setSignalHelp);
        set.published = !s.setSignalHidden;
        set.call = &setSignalThunk;
        e.push_back(set);
        e.push_back(method<&C::DeleteSignal>(2, QStringLiteral("DeleteSignal")).help(QStringLiteral("Остановить Генератор")));
        for (std::size_t i = 0; i < s.params.size() && i < std::size_t(kMaxParams); ++i) {
            const ParamSpec& p = s.params[i];
            // A parameter with dispatch id 0 gets no property but keeps its position, which is why
            // the thunks are picked by i and not by the number of entries added so far.
            if (p.dispid == 0) continue;
            DispEntry d;
            d.id = p.dispid;
            d.name = QString::fromUtf8(p.name);
            d.isProperty = true;
            d.vt = vtOf(p.kind);
            d.helpText = QString::fromUtf8(p.help);
            d.call = th[i].first;
            d.put = th[i].second;
            e.push_back(d);
        }
        // An id of 0 leaves the property out; the same holds for DeviceType and SerialNumber
        // below.
        if (s.numberId)
            e.push_back(property<&C::GetNumber, &C::SetNumber>(s.numberId, QStringLiteral("Number"))
                            .help(QString::fromUtf8(s.numberHelp)));
        if (s.deviceTypeId)
            e.push_back(property<&C::GetDeviceType, &C::SetDeviceType>(s.deviceTypeId, QStringLiteral("DeviceType"))
                            .help(QString::fromUtf8(s.deviceTypeHelp)));
        if (s.serialId)
            e.push_back(property<&C::GetSerialNumber, &C::SetSerialNumber>(s.serialId, QStringLiteral("SerialNumber"))
                            .help(QString::fromUtf8(s.serialHelp)));
        // In dispatch-id order, as the type library lists them.
        std::stable_sort(e.begin(), e.end(), [](const DispEntry& a, const DispEntry& b) { return a.id < b.id; });
        return DispatchTable(&CKuvBasicOle::staticDispatchTable(), QString::fromUtf8(s.interfaceName), std::move(e));
    }();
    return t;
}

// ---- the control ---------------------------------------------------------------------------------------

CKuvGeneratorFamilyCtrl::CKuvGeneratorFamilyCtrl() : m_spec(generatorSpec()) { InitValues(); }

CKuvGeneratorFamilyCtrl::~CKuvGeneratorFamilyCtrl() = default;

// Sizes the value list to match m_spec.params and loads the defaults. Later code indexes the list
// by parameter position without a range check, so the two lengths must stay the same.
void CKuvGeneratorFamilyCtrl::InitValues() {
    m_unit.params.signal.assign(m_spec.params.size(), ParamValue{});
    for (std::size_t i = 0; i < m_spec.params.size(); ++i) {
        const ParamSpec& p = m_spec.params[i];
        ParamValue& v = m_unit.params.signal[i];
        if (p.kind == ParamKind::Float) v.f = p.def;
        else if (p.kind == ParamKind::Text) v.text = QString::fromUtf8(p.textDef);
        else v.i = std::int32_t(p.def);
    }
}

// Finds the parameter that serves as the on/off flag, the first one marked isOn. The result is -1
// if the spec has none; isOn then reports false and setOn does nothing.
int CKuvGeneratorFamilyCtrl::onParamPosition() const {
    for (std::size_t i = 0; i < m_spec.params.size(); ++i)
        if (m_spec.params[i].isOn) return int(i);
    return -1;
}

bool CKuvGeneratorFamilyCtrl::isOn() const {
    const int p = onParamPosition();
    return p >= 0 && value(p).i != 0;
}

void CKuvGeneratorFamilyCtrl::setOn(bool on) {
    const int p = onParamPosition();
    if (p >= 0) value(p).i = on ? 1 : 0;
}

// Creates the window, then the contacts, the unit's parent link and the translated names. A failed
// OnCreate ends it with -1 before any contact is added.
int CKuvGeneratorFamilyCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QString::fromUtf8(m_spec.title);
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // Contact 1 is the output; announceChannel sends on it, and OnChangeGenParam looks for links
    // that start from it.
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Выход - канал генератора"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, m_spec.outputValueKind, true, true, true);
    const std::size_t n = m_spec.inputs.size();
    for (std::size_t k = 0; k < n; ++k) {
        const InputSpec& in = m_spec.inputs[k];
        std::int32_t type = IN_SIGNAL, valueKind = VALUE_FLOAT;
        if (in.kind == InputKind::Bool) {
            type = IN_BOOL;
            valueKind = VALUE_LONG;
        } else if (in.kind == InputKind::TextRecord || in.kind == InputKind::NamedRecord) {
            type = IN_STRING;
            valueKind = VALUE_TEXT;
        }
        // Inputs are spread evenly down the left edge: three of them sit at 0.25, 0.5 and 0.75 of
        // the height.
        AddContact(in.number, QString::fromUtf8(in.caption), QString::fromUtf8(in.description), 0.0f,
                   float(k + 1) / float(n + 1), CONTACT_INPUT, type, valueKind, in.flag1, false, true);
    }
    AddPropertyManagerContact();
    m_unit.SetUnitName(QStringLiteral("DAC_OCX"));
    m_unit.SetParent(hwnd(), this);
    m_sGeneratorWord = Translate(QStringLiteral("Генератор"));
    // One list per parameter, in the order of the spec's names, so that an index into the
    // translated list is also the stored code. DecodeNamed and NamedText rely on this.
    m_translatedNames.assign(m_spec.params.size(), QStringList());
    for (std::size_t i = 0; i < m_spec.params.size(); ++i)
        for (const char* name : m_spec.params[i].names) m_translatedNames[i] << Translate(QString::fromUtf8(name));
    SetQueue(5);
    return 0;
}

// Stops the channel retry and destroys the unit's window while this control's own window handle
// can still be used, then hands over to the base class.
void CKuvGeneratorFamilyCtrl::OnClose() {
    if (hwnd()) KillTimer(hwnd(), kChannelTimer);
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    m_unit.m_pAttached = nullptr;
    CKuvBasicOle::OnClose();
}

LRESULT CKuvGeneratorFamilyCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        GeneratorNumberMenu();
        return 1;
    case WM_KUV_SERVICE_MODE:
        if (m_unit.isWindow()) m_unit.SetServiceMode(std::int16_t(w));
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(w);
        // Commands outside the menu's id range fall through to the base class.
        if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
            OnMenuCommand(id);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// The base class runs first, and m_bRunning is read after it. A start attaches the unit and brings
// it up to date; a stop detaches it. While hosted, a start leaves the unit alone.
LRESULT CKuvGeneratorFamilyCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        if (m_bHosted) return r;
        m_bUnitStarted = true;
        if (m_unit.Attach(1)) {
            // The unit has just been attached, so the address is marked pending even if it has not
            // changed since the last run; GeneratorSendParams then sends it ahead of the signal.
            m_unit.params.addressPending = 1;
            GeneratorSendParams();
            m_unit.SetServiceMode(0);
        }
    } else {
        // A unit attached at this run's start is detached also when hosting began meanwhile.
        if (m_unit.isWindow() && (!m_bHosted || m_bUnitStarted)) m_unit.Attach(0);
        m_bUnitStarted = false;
    }
    return r;
}

// Event 1 from a source in the unit id range triggers a fresh look at the channel the unit
// reports.
void CKuvGeneratorFamilyCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (id == 1 && sourceId >= kFirstUnitId && sourceId <= kLastUnitId) GeneratorQueryUnit();
}

void CKuvGeneratorFamilyCtrl::OnTimer(std::uintptr_t id) {
    if (id == kChannelTimer) {
        // Hosting may have begun after the timer was set; the search is then dropped. Otherwise
        // the timer keeps running until the channel is found, and it is stopped before the
        // announcement.
        if (m_bHosted) KillTimer(hwnd(), kChannelTimer);
        else if (const auto found = findChannel(m_sChannelText)) {
            KillTimer(hwnd(), kChannelTimer);
            announceChannel(*found);
        }
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- sends -------------------------------------------------------------------------------------------

void CKuvGeneratorFamilyCtrl::GeneratorSendAddress() {
    GeneratorParams& g = m_unit.params;
    if (!UnitReady() || !g.addressPending) return;
    if (g.deviceAddress > 0) m_unit.SetParam(125, double(g.deviceAddress));
    else m_unit.SetParam(126, double(g.number));
    g.addressPending = 0;
}

// Sends the whole state: a pending address first, then the signal.
void CKuvGeneratorFamilyCtrl::GeneratorSendParams() {
    if (!UnitReady()) return;
    GeneratorParams& g = m_unit.params;
    if (g.addressPending) {
        if (g.deviceAddress > 0) m_unit.SetParam(125, double(g.deviceAddress));
        else m_unit.SetParam(126, double(g.number));
        // Where the spec does not clear the flag, the address stays pending and goes out again
        // ahead of each later full send, until GeneratorSendAddress clears it.
        if (m_spec.clearsAddressAfterSend) g.addressPending = 0;
    }
    SendSignal();
}

// Sends the kind code, then the steps in the order the spec lists them, and the on or off pair
// last, so the unit has its values before it is switched. It does not test UnitReady for the plain
// parameters; callers do that first.
void CKuvGeneratorFamilyCtrl::SendSignal() {
    m_unit.SetParam(0, double(kindCode()));
    const int slot = currentSlot();
    for (const SendStep& s : m_spec.fullSend) {
        switch (s.kind) {
        case SendStep::Param: {
            const ParamSpec& p = paramSpec(s.param);
            if (p.kind == ParamKind::Text) {
                SendTextParam(s.param);
                break;
            }
            const std::int32_t index = p.index[slot];
            // A negative index means the parameter is not sent in the current slot; the step is
            // skipped and the rest go on.
            if (index < 0) break;
            const double v = p.kind == ParamKind::Float ? double(value(s.param).f) : double(value(s.param).i);
            if (std::isfinite(v)) m_unit.SetParam(index, v);
            break;
        }
        case SendStep::Value:
            m_unit.SetParam(s.index, s.value);
            break;
        case SendStep::Derived: {
            // A step without a derive function gives NaN, and the finite test below then drops it
            // like any other unusable result.
            const double v = s.derive ? s.derive(m_unit.params) : std::nan("");
            if (std::isfinite(v)) m_unit.SetParam(s.index, v);
            break;
        }
        }
    }
    if (isOn()) {
        m_unit.SetParam(256, 0.0);
        m_unit.SetParam(255, 0.0);
    } else {
        m_unit.SetParam(128, 0.0);
        m_unit.SetParam(127, 0.0);
    }
}

// Sends 256 then 255 for on, 128 then 127 for off, the same pairs that end a full send.
void CKuvGeneratorFamilyCtrl::SendOnPair(bool on) {
    if (!UnitReady()) return;
    m_unit.SetParam(on ? 256 : 128, 0.0);
    m_unit.SetParam(on ? 255 : 127, 0.0);
}

// Sends one parameter after a change, with the same index and finite rules as SendSignal. If the
// unit is not ready nothing goes out, but the value is already stored and is part of the next full
// send.
void CKuvGeneratorFamilyCtrl::SendParam(int p) {
    if (!UnitReady()) return;
    const ParamSpec& s = paramSpec(p);
    // The on/off flag has no value of its own to send; it becomes the switching pair.
    if (s.isOn) {
        SendOnPair(value(p).i != 0);
        return;
    }
    if (s.kind == ParamKind::Text) {
        SendTextParam(p);
        return;
    }
    const std::int32_t index = s.index[currentSlot()];
    if (index < 0) return;
    const double v = s.kind == ParamKind::Float ? double(value(p).f) : double(value(p).i);
    if (std::isfinite(v)) m_unit.SetParam(index, v);
}

void CKuvGeneratorFamilyCtrl::SendTextParam(int p) {
    if (!UnitReady()) return;
    const std::int32_t index = paramSpec(p).index[currentSlot()];
    if (index < 0) return;
    const QString text = UnitText(p);
    const QByteArray bytes = toAnsi(text);
    // Converts the text back and compares: if a character has no place in the ANSI code page, the
    // round trip differs, and the text is reported instead of being sent altered.
    if (fromAnsi(bytes) != text) {
        ReportRefusedText(p, text);
        return;
    }
    m_unit.SetParamAnsi(index, bytes.constData());
}

QString CKuvGeneratorFamilyCtrl::UnitText(int p) const { return value(p).text; }

// The flag is true when FireHosted asks and false for a record input or a resend; this
// implementation gives the stored text in either case.
QString CKuvGeneratorFamilyCtrl::HostText(int p, bool) const { return value(p).text; }

void CKuvGeneratorFamilyCtrl::ReportRefusedText(int, const QString& text) {
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                {moduleName() + QStringLiteral(": ") + Translate(QStringLiteral("Текст не передан генератору: ")) +
                 text});
}

// Events carry a single float, so flags become 1 or 0 and named values their code. A text gives 0
// and travels in the event's text argument.
float CKuvGeneratorFamilyCtrl::HostValue(int p) const {
    const ParamSpec& s = paramSpec(p);
    switch (s.kind) {
    case ParamKind::Float: return value(p).f;
    case ParamKind::Bool: return value(p).i != 0 ? 1.0f : 0.0f;
    case ParamKind::Named: return float(value(p).i);
    case ParamKind::Text: return 0.0f;
    }
    return 0.0f;
}

void CKuvGeneratorFamilyCtrl::FireCode(HWND target, std::int32_t code, float v, const QString& text) {
    fireEvent(kEventInvokeComponent, std::int32_t(target), code, v, text);
}

// Sends the parameter to the current host target under the code of the current slot; kNoCode means
// the partner is not told about it there.
void CKuvGeneratorFamilyCtrl::FireHosted(int p) {
    const std::int32_t code = paramSpec(p).code[currentSlot()];
    if (code == kNoCode) return;
    const QString text = paramSpec(p).kind == ParamKind::Text ? HostText(p, true) : QString();
    FireCode(m_hHostTarget, code, HostValue(p), text);
}

// The one switch between the two destinations: the partner while hosted, otherwise the unit.
// Callers store the new value first, because both paths read it back from the value list.
void CKuvGeneratorFamilyCtrl::Forward(int p) {
    if (m_bHosted) FireHosted(p);
    else SendParam(p);
}

// ---- puts --------------------------------------------------------------------------------------------

void CKuvGeneratorFamilyCtrl::PutFloat(int p, float v) {
    // Only a change is passed on, but the control is marked modified on every put; the other Put
    // methods do the same.
    if (FloatPutChanges(value(p).f, v)) {
        value(p).f = v;
        Forward(p);
    }
    SetModifiedFlag();
}

void CKuvGeneratorFamilyCtrl::PutBool(int p, bool v) {
    const std::int32_t flag = v ? 1 : 0;
    if (value(p).i != flag) {
        value(p).i = flag;
        Forward(p);
    }
    SetModifiedFlag();
}

// Turns a name into its position in the list. Once the translated list has been filled only
// translated names match; before that the spec's own names are used. Unknown text gives 0, the
// first name.
std::int32_t CKuvGeneratorFamilyCtrl::DecodeNamed(int p, const QString& text) const {
    if (std::size_t(p) < m_translatedNames.size() && !m_translatedNames[std::size_t(p)].isEmpty()) {
        const qsizetype i = m_translatedNames[std::size_t(p)].indexOf(text);
        return i >= 0 ? std::int32_t(i) : 0;
    }
    const auto& names = paramSpec(p).names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == QString::fromUtf8(names[i])) return std::int32_t(i);
    return 0;
}

// Gives the name of the stored code and repairs the code on the way, so reading can change the
// value: with three names, a stored 5 becomes 0 and the first name is returned. Numeric inputs and
// loaded properties can bring in such codes.
QString CKuvGeneratorFamilyCtrl::NamedText(int p) {
    const auto& names = paramSpec(p).names;
    std::int32_t& code = value(p).i;
    if (code < 0 || std::size_t(code) >= names.size()) code = 0;
    if (names.empty()) return {};
    if (std::size_t(p) < m_translatedNames.size() && std::size_t(code) < std::size_t(m_translatedNames[std::size_t(p)].size()))
        return m_translatedNames[std::size_t(p)][code];
    return QString::fromUtf8(names[std::size_t(code)]);
}

void CKuvGeneratorFamilyCtrl::PutNamed(int p, const QString& text) {
    const std::int32_t code = DecodeNamed(p, text);
    if (value(p).i != code) {
        value(p).i = code;
        Forward(p);
    }
    SetModifiedFlag();
}

void CKuvGeneratorFamilyCtrl::PutText(int p, const QString& text) {
    if (value(p).text != text) {
        value(p).text = text;
        Forward(p);
    }
    SetModifiedFlag();
}

Variant CKuvGeneratorFamilyCtrl::GetParam(int p) {
    // The cast turns a negative position into a huge one, so this single test rejects both ends of
    // the range.
    if (std::size_t(p) >= m_spec.params.size()) return {};
    switch (paramSpec(p).kind) {
    case ParamKind::Float: return Variant(value(p).f);
    case ParamKind::Bool: return Variant(value(p).i != 0);
    case ParamKind::Named: return Variant(NamedText(p));
    case ParamKind::Text: return Variant(value(p).text);
    }
    return {};
}

HRESULT CKuvGeneratorFamilyCtrl::PutParam(int p, const Variant& v) {
    if (std::size_t(p) >= m_spec.params.size()) return DISP_E_MEMBERNOTFOUND;
    const ParamKind kind = paramSpec(p).kind;
    Variant c;
    // The value is converted to the kind's type before anything is stored; if that fails, the
    // error goes back to the caller and the parameter keeps its value.
    const HRESULT hr = VariantChangeType(&c, v, 0, vtOf(kind));
    if (FAILED(hr)) return hr;
    switch (kind) {
    case ParamKind::Float: PutFloat(p, c.r4()); break;
    case ParamKind::Bool: PutBool(p, c.boolVal() != 0); break;
    case ParamKind::Named: PutNamed(p, c.bstr()); break;
    case ParamKind::Text: PutText(p, c.bstr()); break;
    }
    return S_OK;
}

// Derives the device address from number, serial and device code, and marks it pending if it
// differs from the last one. It sends nothing itself.
void CKuvGeneratorFamilyCtrl::RecomputeAddress() {
    GeneratorParams& g = m_unit.params;
    const std::int64_t a = DeviceAddress(g.number, m_nSerial, m_nDeviceCode);
    if (a != g.deviceAddress) {
        g.deviceAddress = a;
        g.addressPending = 1;
    }
}

// Unlike the device type and serial setters, this one sends a pending address at once. While
// hosted the number is left as it is.
void CKuvGeneratorFamilyCtrl::SetNumber(std::int32_t n) {
    if (!m_bHosted) {
        m_unit.params.number = n;
        RecomputeAddress();
        GeneratorSendAddress();
    }
    SetModifiedFlag();
}

void CKuvGeneratorFamilyCtrl::SetDeviceType(const QString& text) {
    // Text that matches no device type keeps the previous code.
    if (const auto code = DeviceTypeCode(text)) m_nDeviceCode = *code;
    RecomputeAddress();
    SetModifiedFlag();
}

void CKuvGeneratorFamilyCtrl::SetSerialNumber(std::int32_t serial) {
    m_nSerial = serial;
    RecomputeAddress();
    SetModifiedFlag();
}

// ---- SetSignal, DeleteSignal ----------------------------------------------------------------------------

void CKuvGeneratorFamilyCtrl::SetSignal(DispParams& args) {
    if (!m_bRunning || m_bHosted || !UnitReady()) return;
    // Convert every argument first: an unusable one changes nothing.
    std::vector<ParamValue> values;
    for (std::size_t k = 0; k < m_spec.setSignalArgs.size() && k < args.count; ++k) {
        const int p = m_spec.setSignalArgs[k];
        // Starts from the present value, so an argument that is converted but not finite leaves
        // the old number in place and the call still goes on.
        ParamValue v = value(p);
        const Variant& a = args.args[k];
        switch (paramSpec(p).kind) {
        case ParamKind::Float: {
            Variant c;
            if (FAILED(VariantChangeType(&c, a, 0, VT_R4))) return;
            if (std::isfinite(c.r4())) v.f = c.r4();
            break;
        }
        case ParamKind::Bool: {
            Variant c;
            // Converted as a number, so any nonzero value, such as the -1 of a VARIANT true, is
            // stored as 1.
            if (FAILED(VariantChangeType(&c, a, 0, VT_R8))) return;
            v.i = c.r8() != 0 ? 1 : 0;
            break;
        }
        case ParamKind::Named:
            // A string, passed directly or by reference, is looked up as a name; anything else is
            // taken as the numeric code.
            if ((a.vt() & ~VT_BYREF) == VT_BSTR) {
                v.i = DecodeNamed(p, a.toString());
            } else {
                Variant c;
                if (FAILED(VariantChangeType(&c, a, 0, VT_R8))) return;
                v.i = UnitSafeCode(c.r8());
            }
            break;
        case ParamKind::Text: {
            Variant c;
            if (FAILED(VariantChangeType(&c, a, 0, VT_BSTR))) return;
            v.text = c.bstr();
            break;
        }
        }
        values.push_back(v);
    }
    for (std::size_t k = 0; k < values.size(); ++k) value(m_spec.setSignalArgs[k]) = values[k];
    // Set after the arguments are stored, so the signal goes on even if one of them was the on/off
    // flag with a zero.
    setOn(true);
    GeneratorSendParams();
}

// Clears the flag, so a later full send keeps the signal off, and sends 127 alone without the 128
// that precedes it in SendOnPair.
void CKuvGeneratorFamilyCtrl::DeleteSignal() {
    if (!m_bRunning || m_bHosted || !UnitReady()) return;
    setOn(false);
    m_unit.SetParam(127, 0.0);
}

// ---- inputs -----------------------------------------------------------------------------------------

std::int32_t CKuvGeneratorFamilyCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    for (const InputSpec& in : m_spec.inputs) {
        if (in.number != pinNum) continue;
        // Record inputs get their values through RefreshDataU, so a plain value arriving on such a
        // contact is left to the base class.
        if (in.kind == InputKind::TextRecord || in.kind == InputKind::NamedRecord) break;
        bool ok = false;
        const float f = ContactFloat(parametr, parametrType, helpString, &ok);
        if (!ok || !std::isfinite(f)) break;   // nothing usable: nothing stored or sent
        ParamValue& v = value(in.param);
        switch (in.kind) {
        case InputKind::Float: v.f = f; break;
        // A long is stored as it came, so 5 stays 5; other types are reduced to 1 or 0.
        case InputKind::Bool: v.i = parametrType == VT_KUV_LONG ? parametr : (f != 0 ? 1 : 0); break;
        case InputKind::IntFromFloat: v.i = UnitSafeCode(f); break;
        default: break;
        }
        // There is no comparison with the old value here: each usable input value is passed on,
        // even a repeated one.
        if (m_bHosted) FireHosted(in.param);
        else SendParam(in.param);
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvGeneratorFamilyCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    for (const InputSpec& in : m_spec.inputs) {
        if (in.number != pinNum) continue;
        const ValueRecord* r = record.as<const ValueRecord>();
        // Null when there is no record or the record carries no text.
        const QString* text = r ? r->textPointer() : nullptr;
        if (in.kind == InputKind::TextRecord) {
            if (text) {
                value(in.param).text = *text;
                if (m_bHosted) {
                    const std::int32_t code = paramSpec(in.param).code[currentSlot()];
                    // Sent directly and not through FireHosted, because the text is asked for with
                    // the false flag.
                    if (code != kNoCode) FireCode(m_hHostTarget, code, 0.0f, HostText(in.param, false));
                } else {
                    SendParam(in.param);
                }
            }
        } else if (in.kind == InputKind::NamedRecord) {
            if (text) value(in.param).i = DecodeNamed(in.param, *text);
            // Passed on even if the record had no text; the stored code is then sent again
            // unchanged.
            Forward(in.param);
        }
        break;
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- hosted mode -------------------------------------------------------------------------------------

std::int32_t CKuvGeneratorFamilyCtrl::OnChangeGenParam(std::int32_t code, float v, const QString& text) {
    if (code != kCodeHosted) {
        OnOtherGenCode(code, v, text);
        return 0;
    }
    m_bHosted = UnitSafeCode(v);
    if (!m_bHosted) {
        m_hHostTarget = 0;
        return 0;
    }
    // The matching links first: the partners' answers may change the link list.
    std::vector<std::pair<HWND, int>> targets;
    for (const ContactLink& l : m_links) {
        if (l.ownContact != 1) continue;
        // The position of the partner's contact in superContacts becomes the route, which selects
        // the column of event codes in HostedResend.
        for (std::size_t r = 0; r < m_spec.superContacts.size(); ++r)
            if (l.partnerContact == m_spec.superContacts[r]) targets.emplace_back(l.partnerWnd, int(r));
    }
    for (const auto& [wnd, route] : targets) {
        HostedResend(wnd, route);
        // Each partner gets the resend, but the last one in the list remains the target of later
        // changes: with two matching links, FireHosted reaches the second.
        m_hHostTarget = wnd;
    }
    return 0;
}

bool CKuvGeneratorFamilyCtrl::OnOtherGenCode(std::int32_t, float, const QString&) { return false; }

// Fires the parameters listed in m_spec.resend, in that order. The code column comes from the
// route, 0 or 1, and not from the current slot; a larger route uses column 0.
void CKuvGeneratorFamilyCtrl::HostedResend(HWND partner, int route) {
    for (int p : m_spec.resend) {
        const ParamSpec& s = paramSpec(p);
        const std::int32_t code = s.code[std::size_t(route) < 2 ? route : 0];
        if (code == kNoCode) continue;
        FireCode(partner, code, HostValue(p), s.kind == ParamKind::Text ? HostText(p, false) : QString());
    }
}

// ---- channel report -------------------------------------------------------------------------------------

std::optional<std::int32_t> CKuvGeneratorFamilyCtrl::findChannel(const QString& text) const {
    return FindChannelId(channelSetup().requestedChannels, text);
}

// Sends the channel text with a closing semicolon together with its id on output contact 1.
void CKuvGeneratorFamilyCtrl::announceChannel(std::int32_t id) {
    SendRefreshData(1, m_sChannelText + QLatin1Char(';'), id, VT_KUV_TEXT2);
}

// Reads the channel text from the unit and announces it if it is listed; if not, the timer is
// started and OnTimer repeats the search with the text saved here. No text leaves the saved one
// and a running timer as they are.
void CKuvGeneratorFamilyCtrl::GeneratorQueryUnit() {
    if (m_bHosted) return;
    const auto text = ReportedChannelText(m_unit, m_sGeneratorWord);
    if (!text) return;
    m_sChannelText = *text;
    if (const auto found = findChannel(m_sChannelText)) {
        KillTimer(hwnd(), kChannelTimer);
        announceChannel(*found);
    } else {
        SetTimer(hwnd(), kChannelTimer, kChannelRetryMs);
    }
}

// ---- number menu --------------------------------------------------------------------------------------

void CKuvGeneratorFamilyCtrl::GeneratorNumberMenu() {
    if (m_bHosted) return;
    m_menu = Menu();
    std::int32_t checked = m_unit.params.number;
    const std::int32_t count = GeneratorCount(*this);
    // Limits the check mark to the last item, so number 7 with 4 generators marks index 3; the
    // stored number itself does not change.
    if (checked >= count) checked = count - 1;
    m_nCheckedIndex = checked;
    // The menu is kept in a member because OnMenuCommand takes the chosen item's text from it.
    m_menu = GeneratorMenu(count, checked, m_sGeneratorWord);
    TrackNumberMenu(*this, m_menu);
}

void CKuvGeneratorFamilyCtrl::OnMenuCommand(UINT id) {
    // Item ids run from 1001 (number 0); the choice is taken as a Number put.
    if (m_bHosted || id <= kFirstMenuCommand || id > kLastMenuCommand) return;
    const std::int32_t n = std::int32_t(id) - 1001;
    m_nCheckedIndex = n;
    // The channel text comes from the menu item, or is put together if the item is not found: id
    // 1003 gives number 2 and a text ending in 3, since labels count from 1.
    if (const MenuItem* item = m_menu.find(id)) m_sChannelText = item->text;
    else m_sChannelText = m_sGeneratorWord + QLatin1Char(' ') + QString::number(n + 1);
    SetNumber(n);
}

// ---- persistence -----------------------------------------------------------------------------------------

void CKuvGeneratorFamilyCtrl::OnResetState() { CKuvBasicOle::OnResetState(); }

// Loads and saves through the same calls, in the order of the spec, and skips entries whose
// version gate is not reached. An entry without a default passes nullopt to the exchange.
void CKuvGeneratorFamilyCtrl::ExchangeOwnProperties(PropExchange& px) {
    for (const PersistSpec& ps : m_spec.persisted) {
        if (!versionsReach(ps.gate)) continue;
        const QString name = QString::fromUtf8(ps.name);
        // The number and the serial have reserved target values because they are not in the
        // parameter list; they must be handled before the range check below.
        if (ps.target == kPersistNumber || ps.target == kPersistSerial) {
            std::int32_t& field = ps.target == kPersistNumber ? m_unit.params.number : m_nSerial;
            px.exchange<std::int32_t>(name, field, ps.def ? std::optional<std::int32_t>(std::int32_t(*ps.def))
                                                          : std::nullopt);
            continue;
        }
        if (ps.target < 0 || std::size_t(ps.target) >= m_spec.params.size()) continue;
        ParamValue& v = value(ps.target);
        switch (paramSpec(ps.target).kind) {
        case ParamKind::Float:
            px.exchange<float>(name, v.f, ps.def ? std::optional<float>(float(*ps.def)) : std::nullopt);
            break;
        case ParamKind::Bool: {
            bool b = v.i != 0;
            px.exchange<bool>(name, b, ps.def ? std::optional<bool>(*ps.def != 0) : std::nullopt);
            // Written back only when loading: a flag input may have stored a long such as 5, and
            // saving must not reduce it to 1.
            if (!px.isSaving()) v.i = b ? 1 : 0;
            break;
        }
        case ParamKind::Named:
            px.exchange<std::int32_t>(name, v.i, ps.def ? std::optional<std::int32_t>(std::int32_t(*ps.def))
                                                        : std::nullopt);
            break;
        case ParamKind::Text:
            px.exchange<QString>(name, v.text, ps.textDef ? std::optional<QString>(QString::fromUtf8(ps.textDef))
                                                          : std::nullopt);
            break;
        }
    }
    // The address is derived, not exchanged here, so it is worked out once number and serial have
    // their loaded values.
    RecomputeAddress();
}

} // namespace kuv::generator
