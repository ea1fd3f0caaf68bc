/*
 * Wraps the data-server control: creates it from its ProgID, forwards operations to it by dispatch
 * id, and writes failures to the event log. The operations go through callLong, callFloat,
 * callDouble or callText, which check the window and turn a missing window or a failed call into a
 * fixed answer. Create has to succeed before an operation can reach the server; CreateFluxControl
 * joins it with Connect and the reporting. releaseFlux runs the other way: disconnect, destroy the
 * window, drop the object. The stored parent outlives the control, because a report is written
 * only while a parent window exists.
 */
#include "CDFlux.h"

#include <KuvDictionary.h>

#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <QFileInfo>

#include <dlfcn.h>

namespace kuv {

namespace {

constexpr DWORD kFluxEventId = 0xC0020008u;
const QString kSection = QStringLiteral("Rill.ocx");

// The file name of the module this copy of the wrapper is compiled into.
QString ownModuleName() {
    // dladdr looks up the module that holds this function's own address, so code built into a
    // shared library gets the library's name and not that of the host program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownModuleName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName().left(260);
    return {};
}

// Works in two steps: the first call looks the text up and yields the length, the second fetches
// the result. Any answer other than 2, then 0, gives back the original text, so a missing
// translation still leaves a readable message.
QString translate(const QString& text) {
    int length = 0;
    if (kdTranslate(text, kSection, nullptr, &length) != 2) return text;
    QString out;
    if (kdGetResultTranslate(&out, length) != 0) return text;
    return out;
}

} // namespace

// The order is fixed: messageText(n) reads entry n - 1, and the reports below pick their texts by
// number (2, 4, 5 and 8). Insert or move a text and those numbers must follow.
CDFlux::CDFlux()
    : m_texts{
          QStringLiteral("Не было подключения к серверу"),
          QStringLiteral("Сервер не загружен на компьютере"),
          QStringLiteral("К серверу подключено слишком много программ"),
          QStringLiteral("На компьютере не загружается сервер"),
          QStringLiteral("Мало оперативной памяти или дискового пространства"),
          QStringLiteral("Номер канала меньше нуля"),
          QStringLiteral("Номер канала больше максимально возможного значения"),
          QStringLiteral("Невозможно создать экземпляр компонента Server"),
      } {}

CDFlux::~CDFlux() { DestroyControl(); }

bool CDFlux::Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                    IEventSink* sink) {
    DestroyControl();
    // Stored before anything can fail, since ReportFluxEvent falls back on it when there is no
    // control window.
    m_parent = parent;
    m_createError.clear();
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(QString::fromUtf16(flux::FLUX_PROGID), &clsid))) {
        m_createError = QStringLiteral("%1 is not registered").arg(QString::fromUtf16(flux::FLUX_PROGID));
        return false;
    }
    ComPtr<Control> c;
    if (FAILED(CreateControl(clsid, style, rect, parent, id, sink, &c, &m_createError))) return false;
    if (!windowName.isEmpty()) SetWindowText(c->hwnd(), windowName);
    m_control = c;
    // The handle is kept beside the control; hwnd() and isWindow() answer from this copy, so it
    // must change together with m_control.
    m_hwnd = c->hwnd();
    return true;
}

// Does nothing without a control, so Create, releaseFlux and the destructor can all call it, in
// any order. m_parent is left as it was.
void CDFlux::DestroyControl() {
    if (!m_control) return;
    m_control->Advise(nullptr, 0);
    // The window may already be gone, for instance destroyed along with its parent; the control
    // reference is still released below.
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    m_control.reset();
    m_hwnd = 0;
}

// FLUX_NO_WINDOW stands for both a missing window and a failed dispatch, and is also the fallback
// handed to the conversion. A caller cannot tell these apart by the result alone.
template <class... A>
std::int32_t CDFlux::callLong(DISPID id, A&&... args) {
    if (!isWindow()) return flux::FLUX_NO_WINDOW;
    Variant r;
    if (FAILED(callMethod(m_control.get(), id, &r, std::forward<A>(args)...))) return flux::FLUX_NO_WINDOW;
    return r.toInt(flux::FLUX_NO_WINDOW);
}

template <class... A>
float CDFlux::callFloat(DISPID id, A&&... args) {
    if (!isWindow()) return float(flux::FLUX_NO_WINDOW);
    Variant r;
    if (FAILED(callMethod(m_control.get(), id, &r, std::forward<A>(args)...))) return float(flux::FLUX_NO_WINDOW);
    return r.toFloat(float(flux::FLUX_NO_WINDOW));
}

template <class... A>
double CDFlux::callDouble(DISPID id, A&&... args) {
    if (!isWindow()) return double(flux::FLUX_NO_WINDOW);
    Variant r;
    if (FAILED(callMethod(m_control.get(), id, &r, std::forward<A>(args)...))) return double(flux::FLUX_NO_WINDOW);
    return r.toDouble(double(flux::FLUX_NO_WINDOW));
}

// An empty text can mean no window, a failed call or a channel whose text really is empty.
QString CDFlux::callText(DISPID id, std::int32_t channel) {
    if (!isWindow()) return {};
    Variant r;
    if (FAILED(callMethod(m_control.get(), id, &r, channel))) return {};
    return r.toString();
}

using namespace flux;

std::int32_t CDFlux::Connect() { return callLong(FLUX_CONNECT); }
std::int32_t CDFlux::Disconnect() { return callLong(FLUX_DISCONNECT); }
float CDFlux::GetChannelFrequency(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_FREQUENCY, channel); }
std::int32_t CDFlux::GetBufferSize() { return callLong(FLUX_GET_BUFFER_SIZE); }
std::int32_t CDFlux::GetChannelCount() { return callLong(FLUX_GET_CHANNEL_COUNT); }
QString CDFlux::GetChannelName(std::int32_t channel) { return callText(FLUX_GET_CHANNEL_NAME, channel); }
QString CDFlux::GetChannelUnit(std::int32_t channel) { return callText(FLUX_GET_CHANNEL_UNIT, channel); }
float CDFlux::GetChannelMaxLevel(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_MAX_LEVEL, channel); }
float CDFlux::GetChannelMinLevel(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_MIN_LEVEL, channel); }
float CDFlux::GetChannelReference(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_REFERENCE, channel); }
float CDFlux::GetCurrentLevel(std::int32_t channel) { return callFloat(FLUX_GET_CURRENT_LEVEL, channel); }
std::int32_t CDFlux::GetChannelDeviceType(std::int32_t channel) { return callLong(FLUX_GET_CHANNEL_DEVICE_TYPE, channel); }
std::int32_t CDFlux::GetChannelDeviceNumber(std::int32_t channel) {
    return callLong(FLUX_GET_CHANNEL_DEVICE_NUMBER, channel);
}
std::int32_t CDFlux::Poll(std::int32_t channel) { return callLong(FLUX_POLL, channel); }
double CDFlux::GetChannelTime(std::int32_t channel) { return callDouble(FLUX_GET_CHANNEL_TIME, channel); }

// The buffer goes as a bare address, so it must have room for count floats until the call returns.
// Example: at a rate of 10000, decade 2 means 100 samples a second, and a count of 500 covers the
// five seconds up to time.
std::int32_t CDFlux::GetChannelData(std::int32_t channel, std::int32_t decade, double time, std::int32_t count,
                                    float* buffer) {
    return callLong(FLUX_GET_CHANNEL_DATA, channel, decade, time, count, Address(buffer));
}

std::int32_t CDFlux::PutChannelData(std::int32_t slot, double time, std::int32_t count, const float* buffer) {
    return callLong(FLUX_PUT_CHANNEL_DATA, slot, time, count, Address(buffer));
}

std::int32_t CDFlux::ReleaseOutputChannels() { return callLong(FLUX_RELEASE_OUTPUT_CHANNELS); }
std::int32_t CDFlux::ReserveOutputChannels(std::int32_t count) { return callLong(FLUX_RESERVE_OUTPUT_CHANNELS, count); }
float CDFlux::GetChannelOffset(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_OFFSET, channel); }
QString CDFlux::GetChannelInfoFile(std::int32_t channel) { return callText(FLUX_GET_CHANNEL_INFO_FILE, channel); }

std::int32_t CDFlux::CreateOutputChannel(std::int32_t slot, QString* name, QString* unit, float frequency,
                                         float maxLevel, float minLevel, float reference) {
    // Local empty texts take the place of null pointers, so the control gets a valid reference
    // either way. A text the caller did supply is passed itself, not as a copy.
    QString n = name ? *name : QString();
    QString u = unit ? *unit : QString();
    return callLong(FLUX_CREATE_OUTPUT_CHANNEL, slot, name ? name : &n, unit ? unit : &u, frequency, maxLevel,
                    minLevel, reference);
}

std::int32_t CDFlux::SetDigitalDirection(std::int32_t device, std::int32_t mask) {
    return callLong(FLUX_SET_DIGITAL_DIRECTION, device, mask);
}
std::int32_t CDFlux::GetDigitalDirection(std::int32_t device) { return callLong(FLUX_GET_DIGITAL_DIRECTION, device); }
std::int32_t CDFlux::GetDigitalInput(std::int32_t device) { return callLong(FLUX_GET_DIGITAL_INPUT, device); }
std::int32_t CDFlux::GetDigitalOutput(std::int32_t device) { return callLong(FLUX_GET_DIGITAL_OUTPUT, device); }
std::int32_t CDFlux::SetDigitalOutput(std::int32_t device, std::int32_t word) {
    return callLong(FLUX_SET_DIGITAL_OUTPUT, device, word);
}
std::int32_t CDFlux::GetDacOutputCount() { return callLong(FLUX_GET_DAC_OUTPUT_COUNT); }
std::int32_t CDFlux::GetInstanceNumber() { return callLong(FLUX_GET_INSTANCE_NUMBER); }

std::int32_t CDFlux::GetChannelId(std::int32_t channel, std::int32_t* id) {
    // The control writes into a local, which reaches the caller only on FLUX_OK. After any other
    // result *id keeps its old value, and a null id is allowed.
    std::int32_t value = id ? *id : 0;
    const std::int32_t r = callLong(FLUX_GET_CHANNEL_ID, channel, &value);
    if (r == FLUX_OK && id) *id = value;
    return r;
}

std::int32_t CDFlux::GetOutputChannelId(std::int32_t slot, std::int32_t* id) {
    std::int32_t value = id ? *id : 0;
    const std::int32_t r = callLong(FLUX_GET_OUTPUT_CHANNEL_ID, slot, &value);
    if (r == FLUX_OK && id) *id = value;
    return r;
}

float CDFlux::GetChannelSensitivity(std::int32_t channel) { return callFloat(FLUX_GET_CHANNEL_SENSITIVITY, channel); }
double CDFlux::GetStartTime() { return callDouble(FLUX_GET_START_TIME); }
double CDFlux::GetServerTime() { return callDouble(FLUX_GET_SERVER_TIME); }
QString CDFlux::GetChannelGroupName(std::int32_t channel) { return callText(FLUX_GET_CHANNEL_GROUP_NAME, channel); }
std::int32_t CDFlux::GetDigitalPinCount(std::int32_t device) { return callLong(FLUX_GET_DIGITAL_PIN_COUNT, device); }
std::int32_t CDFlux::GetChannelSourceKind(std::int32_t channel) {
    return callLong(FLUX_GET_CHANNEL_SOURCE_KIND, channel);
}
std::int32_t CDFlux::GetBufferLength(std::int32_t decade) { return callLong(FLUX_GET_BUFFER_LENGTH, decade); }

std::int32_t CDFlux::SetIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode) {
    return callLong(FLUX_SET_ICP_POWER, device, channel, mode);
}

std::int32_t CDFlux::GetEventWindowInfo(std::int32_t channel, double* time, std::int32_t* count, std::int32_t* id) {
    // Checked here as well as in callLong, so that without a window the caller's variables are not
    // touched at all.
    if (!isWindow()) return FLUX_NO_WINDOW;
    double t = time ? *time : 0;
    std::int32_t n = count ? *count : 0, i = id ? *id : 0;
    const std::int32_t r = callLong(FLUX_GET_EVENT_WINDOW_INFO, channel, &t, &n, &i);
    // Unlike in GetChannelId, the values are copied back whatever the result. The locals start
    // from the caller's values, so whatever the control leaves unwritten comes back unchanged.
    if (time) *time = t;
    if (count) *count = n;
    if (id) *id = i;
    return r;
}

std::int32_t CDFlux::GetEventWindow(std::int32_t channel, std::int32_t id, double* time, std::int32_t* count,
                                    float* buffer) {
    if (!isWindow()) return FLUX_NO_WINDOW;
    double t = time ? *time : 0;
    // A null count is passed on as a capacity of 0. Otherwise *count must not exceed the floats
    // that buffer can hold.
    std::int32_t n = count ? *count : 0;
    const std::int32_t r = callLong(FLUX_GET_EVENT_WINDOW, channel, id, &t, &n, Address(buffer));
    if (time) *time = t;
    if (count) *count = n;
    return r;
}

// The key is filled in place through its address, with no local copy in between as in the calls
// above.
std::int32_t CDFlux::QueryChannel(std::int32_t channel, FluxChannelKey* key) {
    return callLong(FLUX_QUERY_CHANNEL, channel, Address(key));
}

std::int32_t CDFlux::GetChannelRecord(std::int32_t channel, void* record, std::uint32_t size) {
    return callLong(FLUX_GET_CHANNEL_RECORD, channel, Address(record), size);
}

std::int32_t CDFlux::GetChannelStatus(std::int32_t channel) { return callLong(FLUX_GET_CHANNEL_STATUS, channel); }

std::int32_t CDFlux::FindChannelByIdentifier(std::int32_t id) {
    // Without a window the count is -101, so the loop does not run and the answer is -1.
    const std::int32_t n = GetChannelCount();
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t channelId = 0;
        // A channel whose identifier cannot be read is skipped, and the first match wins: with
        // identifiers 7, 12, 12 a search for 12 gives position 1.
        if (GetChannelId(i, &channelId) == FLUX_OK && channelId == id) return i;
    }
    return -1;
}

QString CDFlux::messageText(int number) const {
    // Numbers count from 1, so 2 reads m_texts[1]; 0 or 9 gives an empty text instead of reading
    // outside the array.
    return number >= 1 && number <= 8 ? translate(m_texts[number - 1]) : QString();
}

// ---- creation and error reports ---------------------------------------------------------------------

bool CreateFluxControl(CDFlux& wrapper, HWND parent, IEventSink* sink) {
    if (wrapper.Create(QString(), WS_CHILD, QRect(0, 0, 0, 0), parent, 0, sink)) {
        const std::int32_t r = wrapper.Connect();
        // A failed connect is only reported; the function still returns true because the control
        // exists. Callers that need the server must ask for its state themselves.
        if (r != FLUX_OK) ReportFluxError(wrapper, r, parent);
        return true;
    }
    // No attempt is made to register the control.
    wrapper.m_parent = parent;
    wrapper.m_sBuffer = wrapper.messageText(8);
    // Relies on m_parent being set just above: there is no control window to ask for its parent.
    ReportFluxEvent(wrapper, wrapper.m_sBuffer);
    return false;
}

void ReportFluxError(CDFlux& wrapper, std::int32_t result, HWND parent) {
    int text = 0;
    // Several results share one text: -7 and -3 both give text 5. The default, which takes in
    // FLUX_OK and -101, returns before m_sBuffer is changed, so the last message stays there.
    switch (result) {
    case -8: case -4: case -1: text = 2; break;
    case -2: text = 4; break;
    case -7: case -3: text = 5; break;
    default: return;
    }
    wrapper.m_sBuffer = wrapper.messageText(text);
    // The parent's title goes in front here and the module name in ReportFluxEvent, so the record
    // reads module, title, message.
    ReportFluxEvent(wrapper, GetWindowText(parent) + QStringLiteral(": ") + wrapper.m_sBuffer);
}

void ReportFluxEvent(CDFlux& wrapper, const QString& text) {
    // The parent the control was (or was to be) created in: a failed creation is reported too.
    const HWND parent = wrapper.isWindow() ? GetParent(wrapper.hwnd()) : wrapper.m_parent;
    if (!parent || !IsWindow(parent)) return;
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, kFluxEventId,
                {ownModuleName() + QStringLiteral(": ") + text});
}

void releaseFlux(std::unique_ptr<CDFlux>& flux) {
    if (!flux) return;
    // Disconnect is itself a call through the control's window, so it has to come before
    // DestroyControl. An empty pointer is ignored, and flux is empty afterwards, so a second
    // release does nothing.
    if (flux->isWindow()) flux->Disconnect();
    flux->DestroyControl();
    flux.reset();
}

} // namespace kuv
