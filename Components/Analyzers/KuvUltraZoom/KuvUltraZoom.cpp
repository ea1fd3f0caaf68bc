// Спектр со сверхразрешением: the front-end of the super-resolution spectrum
// program. It picks a channel, keeps the analysis settings, starts the program
// at run start, forwards the five arrays it answers and logs two structures:
// the configuration at each run start and, for every spectrum, the points
// around the centre frequency.
#include "UltraZoomRecords.h"
#include "UltraZoomStructures.h"

#include <ComponentModule.h>
#include <FrontEndInputs.h>
#include <KuvBasicLogger.h>

#include <kuv/codepage.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kuv {

KUV_STRUCTURE_DEFINITION(1001, ultrazoom::kResultDefinition);
KUV_STRUCTURE_DEFINITION(1002, ultrazoom::kConfigDefinition);

namespace {

// The same number serves in two separate id spaces: here the event source id given to the client,
// below a window timer id. They do not collide.
constexpr int kClientId = 1705;
constexpr std::uintptr_t kRestartTimer = 1705;
constexpr UINT kRestartPauseMs = 500;
constexpr std::uint32_t kConfigType = 0x10072;
// The fields written by WriteConfigStructure end at byte 80, so they stay inside this size.
constexpr std::uint32_t kConfigSize = 88;
using ultrazoom::kMaxValues;
// The largest record read at all; one that is read but does not fit the outputs is dropped.
constexpr std::uint32_t kMaxRecordBytes = 64u << 20;
const QString kProgramName = QStringLiteral("UltraZoom.exe");
// The position in this table is the resolution code sent to the program and logged: "0.1" is 0,
// "0.01" is 3, "0.001" is 6.
const char* const kResolutions[] = {"0.1", "0.05", "0.025", "0.01", "0.005", "0.0025", "0.001"};

// PARAM_APPLY carries no setting. It is sent after the others, both at start and on a channel
// change during the run.
enum : std::int32_t { PARAM_CHANNEL = 0, PARAM_F0 = 2, PARAM_BAND = 3, PARAM_RESOLUTION = 4, PARAM_TIME = 5,
                      PARAM_APPLY = 17 };

struct UltraZoomSettings {
    std::uint8_t resolution = 0;   // the last byte read of its 32-bit word
    std::uint8_t unused[3] = {};
    float f0 = 1.0f;
    float band = 0.1f;
    float timeView = 10.0f;
    std::int32_t channel = 0;
    std::uint32_t updateCode = 1;
    std::uint32_t channelId[4] = {};
};


// Copies bytes, so the offset needs no alignment. The argument's type sets the width of the field:
// a std::uint8_t writes one byte, hence the explicit casts at some calls.
template <class T>
void put(std::uint8_t* base, std::size_t offset, const T& v) {
    std::memcpy(base + offset, &v, sizeof v);
}

} // namespace

class CKuvUltraZoomCtrl final : public CKuvBasicLogger, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void DrawInBuffer(Address image) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // The map is built once and shared by all instances; this is passed at dispatch. Event 1
    // announces a result and event 2 asks for a restart. The source id must equal the one given to
    // the client's Create.
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        static const EventSinkMap<CKuvUltraZoomCtrl> sinks = {
            onEvent<&CKuvUltraZoomCtrl::OnUnitResult>(1, kClientId),
            onEvent<&CKuvUltraZoomCtrl::OnProgramRestart>(2, kClientId)};
        sinks.dispatch(this, sourceId, id, params);
    }

    bool GetActivate() const { return m_active != 0; }
    void SetActivate(bool on);
    float GetFreqF0() const { return shown().f0; }
    // Setters write the edited copy alone, and getters read through shown(). If a run started with
    // 1 Hz and 50 is set meanwhile, the property still reads 1 until StartAndConfigure takes the
    // edited copy over.
    void SetFreqF0(float v) { m_edited.f0 = v; SetModifiedFlag(); }
    float GetFreqBand() const { return shown().band; }
    void SetFreqBand(float v) { m_edited.band = v; SetModifiedFlag(); }
    float GetTimeView() const { return shown().timeView; }
    void SetTimeView(float v) { m_edited.timeView = v; SetModifiedFlag(); }
    QString GetTypeResolution() const {
        const std::uint8_t i = shown().resolution;
        // Codes 1 to 6 pick their own word; 0 and anything above 6 give the first, so the index
        // cannot leave the table of seven.
        return QString::fromLatin1(kResolutions[i >= 1 && i <= 6 ? i : 0]);
    }
    void SetTypeResolution(const QString& v);

    void OnUnitResult();
    void OnProgramRestart();

private:
    // During a run the values in force are shown, otherwise the ones being edited.
    const UltraZoomSettings& shown() const { return m_bRunning ? m_applied : m_edited; }
    std::int32_t FindChannelIndex(const QString& name) const;
    void StartAndConfigure();
    void StopProgram();
    void WriteConfigStructure();
    void OnSpectrum();
    void WriteResultStructure(double time);

    std::int16_t m_active = -1;
    // Points in the logged result: 101 points take 96 + 8 * 101 = 904 bytes, with the centre
    // frequency at point 50.
    std::int32_t m_resultPoints = 101;
    // The last information block received. It gives the sizes by which the later records are
    // checked and split, so it has to arrive before them; until then ns and nc are 0.
    ultrazoom::Info m_info;
    // m_edited holds what the user sets, m_applied what the program was last started with. A
    // channel change is written to both.
    UltraZoomSettings m_applied, m_edited;
    // Opened once in OnCreateComponent and reused for each run. The alignment is for the KuvHeader
    // pointer laid over the bytes.
    alignas(8) std::uint8_t m_config[kConfigSize] = {};
    std::vector<std::uint64_t> m_resultStructure;   // 8-byte words: the structure's alignment
    bool m_resultBuilt = false;
    std::vector<float> m_samples;
    float* m_spectrum = nullptr;
    float* m_amplitude = nullptr;
    float* m_phase = nullptr;
    float* m_average = nullptr;
    float* m_series = nullptr;
    CUnitResult m_result;
    // Null before OnCreateComponent and after OnClose, which is why the methods test it before
    // use.
    std::unique_ptr<CDUnitCln> m_client;
};

const DispatchTable& CKuvUltraZoomCtrl::staticDispatchTable() {
    using C = CKuvUltraZoomCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvUltraZoom"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Состояние работы"),
        property<&C::GetFreqF0, &C::SetFreqF0>(2, "FreqF0").help("Центральная частота, Гц"),
        property<&C::GetFreqBand, &C::SetFreqBand>(3, "FreqBand").help("Полоса частот, Гц"),
        property<&C::GetTimeView, &C::SetTimeView>(4, "TimeView").help("Время отображения, с"),
        property<&C::GetTypeResolution, &C::SetTypeResolution>(5, "TypeResolution")
            .help("Тип частотного разрешения:0.1;0.05;0.025;0.01;0.005;0.0025;0.001;"),
    });
    return t;
}

int CKuvUltraZoomCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Спектр со сверхразрешением");
    if (CKuvBasicLogger::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, 5, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Спектр"), QStringLiteral("Текущие данные со спектром"), 1.0f, 1.0f / 6.0f,
               CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Амплитуда"), QStringLiteral("Текущие данные амплитуды центральной частоты"), 1.0f,
               1.0f / 3.0f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Изм. фазы"), QStringLiteral("Текущие данные изменения фазы центральной частоты"),
               1.0f, 0.5f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(6, QStringLiteral("Среднее"), QStringLiteral("Текущие данные амплитуды усреднённого сигнала"), 1.0f,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Част. ряд"), QStringLiteral("Данные частотного ряда"), 1.0f, 5.0f / 6.0f,
               CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // Lent by the design view; private ones elsewhere (never null).
    m_spectrum = AllocSharedBuffer();
    m_amplitude = AllocSharedBuffer();
    m_phase = AllocSharedBuffer();
    m_average = AllocSharedBuffer();
    m_series = AllocSharedBuffer();
    m_edited = UltraZoomSettings{};
    m_applied = m_edited;
    m_client = std::make_unique<CDUnitCln>();
    m_client->Create(hwnd(), kClientId, this);
    auto* config = reinterpret_cast<KuvHeader*>(m_config);
    // The header is opened once; later writes fill in fields and close it again. Byte 40 holds 1
    // and bytes 44 to 59 the channel id, the same places as in the result structure.
    if (ktOpenStructure(config, kConfigType, kConfigSize) == KT_OK) {
        put(m_config, 40, std::uint32_t(1));
        std::memset(m_config + 44, 0, 16);
    }
    return 0;
}

void CKuvUltraZoomCtrl::OnClose() {
    // The program stops with its component; then the base's close.
    KillTimer(hwnd(), kRestartTimer);
    // The program is stopped while the client still exists, then the client's window goes, then
    // the object. An event handler that runs after this finds a null pointer and returns.
    if (m_client) {
        m_client->StopProgram();
        m_client->DestroyWindow();
        m_client.reset();
    }
    CKuvBasicLogger::OnClose();
}

LRESULT CKuvUltraZoomCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Painting is finished here and is not passed on to the base, even when there is no painter.
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter()) {
            QRect r;
            GetClientRect(hwnd(), &r);
            DrawBlockFace(*p, r);
        }
        return 0;
    }
    return CKuvBasicLogger::windowProc(msg, w, l);
}

void CKuvUltraZoomCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // Without a page or with an empty block nothing is drawn; the position and size are those of
    // the block on the page.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

void CKuvUltraZoomCtrl::SetActivate(bool on) {
    const std::int16_t v = on ? -1 : 0;
    // Setting the same state again does not restart a running program, and outside a run the state
    // is just stored.
    if (v != m_active && m_bRunning) {
        if (on) StartAndConfigure();
        else StopProgram();
    }
    m_active = v;
    SetModifiedFlag();
}

void CKuvUltraZoomCtrl::SetTypeResolution(const QString& v) {
    const QString word = v.trimmed();
    std::uint8_t index = 0;
    // The word is compared with the translated table, as the user sees it. A word that matches
    // none leaves index 0, that is "0.1".
    for (std::uint8_t i = 0; i < 7; ++i)
        if (word == Translate(QString::fromLatin1(kResolutions[i])).trimmed()) index = i;
    m_edited.resolution = index;
    SetModifiedFlag();
}

// Gives the position in the list of requested channels, which is the number the program gets. Of
// equal names the first wins; an unknown name gives -1.
std::int32_t CKuvUltraZoomCtrl::FindChannelIndex(const QString& name) const {
    const auto& list = channelSetup().requestedChannels;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return std::int32_t(i);
    return -1;
}

void CKuvUltraZoomCtrl::StopProgram() {
    // A pending restart is cancelled too, otherwise the timer would start the program again after
    // this stop.
    KillTimer(hwnd(), kRestartTimer);
    if (m_client) m_client->StopProgram();
}

// The common start for run start, activation and the restart timer. The program is started first,
// then gets its settings, and the apply parameter closes the list.
void CKuvUltraZoomCtrl::StartAndConfigure() {
    KillTimer(hwnd(), kRestartTimer);
    // From here the edited values are in force. The copy is made before the client test, so the
    // configuration record and the getters agree with it in any case.
    m_applied = m_edited;
    if (!m_client) return;
    m_client->StartProgram(kProgramName);
    m_client->SetParamLong(PARAM_CHANNEL, m_applied.channel);
    m_client->SetParamFloat(PARAM_F0, m_applied.f0);
    m_client->SetParamFloat(PARAM_BAND, m_applied.band);
    m_client->SetParamLong(PARAM_RESOLUTION, m_applied.resolution);
    const float t = m_applied.timeView;
    // The program takes whole seconds: 10.7 becomes 10. Converting a float outside the integer
    // range is undefined, so the value is held within 2e9 either way, and an infinity or NaN is
    // sent as 0.
    m_client->SetParamLong(PARAM_TIME, std::isfinite(t) ? std::int32_t(std::clamp(std::trunc(t), -2e9f, 2e9f)) : 0);
    m_client->SetParamLong(PARAM_APPLY, 17);
}

LRESULT CKuvUltraZoomCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicLogger::OnRunMode(w, l);   // makes the logger client at the first run start
    if (!m_bRunning) {
        StopProgram();
        return 0;
    }
    StartAndConfigure();
    auto* config = reinterpret_cast<KuvHeader*>(m_config);
    const SKuvLoggerStructureId& id = loggerId();
    // The program and module ids go into the header before WriteConfigStructure, because that
    // method closes the structure and hands it over.
    ktSetProgramValuesInHeader(config, id.programId, id.programNumber, true);
    ktSetModuleValuesInHeader(config, id.moduleId, id.moduleInstance, true);
    WriteConfigStructure();
    return 0;
}

void CKuvUltraZoomCtrl::WriteConfigStructure() {
    CKuvLoggerClient* client = loggerClient();
    if (!client) return;
    // Fields are copied one by one since the record's order differs from UltraZoomSettings: the
    // display time comes before the centre frequency and band. The resolution takes one byte at
    // 60, and the next field starts at 64.
    std::memcpy(m_config + 44, m_applied.channelId, 16);
    put(m_config, 60, m_applied.resolution);
    put(m_config, 64, m_applied.updateCode);
    put(m_config, 68, m_applied.timeView);
    put(m_config, 72, m_applied.f0);
    put(m_config, 76, m_applied.band);
    auto* config = reinterpret_cast<KuvHeader*>(m_config);
    // The time is stamped and the structure closed after the fields are in. If either step fails,
    // nothing is written.
    if (ktSetStructureCurrentTimeUTC(config) != KT_OK || ktCloseStructure(config) != KT_OK) return;
    try {
        client->writeStructureToBuff(config);
    } catch (...) {
        // the logger's trouble is not the analysis's
    }
}

void CKuvUltraZoomCtrl::OnProgramRestart() {
    // This also cancels a restart already waiting, so a second request within the pause begins a
    // new full 500 ms.
    StopProgram();
    // The pause before the new start runs on a timer, not on the window thread's time.
    if (m_bRunning) SetTimer(hwnd(), kRestartTimer, kRestartPauseMs);
}

void CKuvUltraZoomCtrl::OnTimer(std::uintptr_t id) {
    if (id != kRestartTimer) {
        CKuvBasicLogger::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so this makes it fire once.
    KillTimer(hwnd(), kRestartTimer);
    // The run may have ended during the pause.
    if (m_bRunning) StartAndConfigure();
}

std::int32_t CKuvUltraZoomCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // The channel comes by name, in the text form alone; other types on this contact go just to
    // the base.
    if (pinNum == 1 && parametrType == VT_KUV_TEXT2) {
        QString name = helpString;
        // One closing semicolon is dropped, so "A1;" is looked up as "A1".
        if (name.endsWith(QLatin1Char(';'))) name.chop(1);
        const std::int32_t index = FindChannelIndex(name);
        if (index != m_applied.channel) {
            // Both copies change, or the next start would bring the old channel back from
            // m_edited.
            m_applied.channel = m_edited.channel = index;
            // The stored ids belong to the former channel. They are cleared so that records are
            // not logged under it; the next information block brings the id used for results.
            std::memset(m_applied.channelId, 0, sizeof m_applied.channelId);
            std::memset(m_edited.channelId, 0, sizeof m_edited.channelId);
            std::memset(m_info.channelId, 0, sizeof m_info.channelId);
            if (m_bRunning && m_client) {
                m_client->SetParamLong(PARAM_CHANNEL, index);
                m_client->SetParamLong(PARAM_APPLY, 17);
            }
        }
    } else if (pinNum == 2) {
        // Goes through SetActivate, so a repeated equal signal does not start the program anew.
        SetActivate(analyzers::NonzeroValue(parametr, parametrType));
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Takes one record and sorts it by its code together with its data type: information, frequency
// series or spectrum. A pair that matches none is read and ignored.
void CKuvUltraZoomCtrl::OnUnitResult() {
    if (!m_client) return;
    std::uint32_t size = 0;
    // The size is asked first so that the buffer can be refused or reserved before any data is
    // taken.
    if (m_client->GetResultSize(&size) != 0) return;
    if (size > kMaxRecordBytes) {
        m_client->SkipResult();   // too large to take: dropped, the next still comes
        return;
    }
    if (m_result.Reserve(size) != 0) return;
    if (m_client->ReadResult(&m_result) != 0) return;
    const std::int32_t code = m_result.code();
    if (code == 0 && m_result.type == 15) {
        // A block without a nonzero size word leaves m_info as it was, so the previous sizes stay
        // in force.
        ultrazoom::ReadInfo(m_result, &m_info);
    } else if (code == 1 && m_result.type == 7) {
        // The smallest limit wins: with ns = 1000 but a record of 2400 bytes, 600 floats are
        // copied. At 0 the copy is skipped and an empty array is still sent.
        const std::uint32_t n = ultrazoom::SeriesCount(m_result, m_info);
        if (n) std::memcpy(m_series, m_result.data, std::size_t(n) * 4);
        SendRefreshData2(7, m_sHelpString, m_series, std::int32_t(n));
    } else if (code == 2 && m_result.type == 13) {
        OnSpectrum();
    }
}

void CKuvUltraZoomCtrl::OnSpectrum() {
    double time = 0;
    // A record that does not match the last information block is dropped whole: no output changes
    // and nothing is logged.
    if (!ultrazoom::ReadSpectrum(m_result, m_info, m_samples, &time)) return;
    const std::size_t ns = m_info.ns, nc = m_info.nc;
    const float* v = m_samples.data();
    // The parts follow one another. With ns = 100 and nc = 20 there are 241 floats: spectrum 0 to
    // 100, average 101 to 200, amplitudes 201 to 220, phase changes 221 to 240. ReadSpectrum has
    // checked that each part fits its output buffer.
    std::memcpy(m_spectrum, v, (ns + 1) * 4);
    std::memcpy(m_average, v + ns + 1, ns * 4);
    std::memcpy(m_amplitude, v + 2 * ns + 1, nc * 4);
    std::memcpy(m_phase, v + 2 * ns + 1 + nc, nc * 4);
    SendRefreshData2(3, QStringLiteral("LineGramma_new"), m_spectrum, std::int32_t(ns + 1));
    SendRefreshData2(6, QStringLiteral("Signal_aver"), m_average, std::int32_t(ns));
    SendRefreshData2(4, QStringLiteral("Ampl_f0"), m_amplitude, std::int32_t(nc));
    SendRefreshData2(5, QStringLiteral("dPhase_f0"), m_phase, std::int32_t(nc));
    // The first of the ns + 1 values is left out. Of the 100 remaining in the example, BuildResult
    // takes index 51 as the centre and gives it the frequency f0.
    m_resultBuilt = ultrazoom::BuildResult(m_resultStructure, m_spectrum + 1, std::uint32_t(ns), m_resultPoints,
                                           m_info.f0, m_info.step);
    WriteResultStructure(time);
}

void CKuvUltraZoomCtrl::WriteResultStructure(double time) {
    CKuvLoggerClient* client = loggerClient();
    // When the build failed, the vector may be empty or hold an earlier result, so its bytes must
    // not be touched.
    if (!client || !m_resultBuilt) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(m_resultStructure.data());
    auto* s = reinterpret_cast<KuvHeader*>(bytes);
    put(bytes, 40, std::uint32_t(1));
    std::memcpy(bytes + 44, m_info.channelId, 16);
    // At most 15 bytes go into a cleared field of 16, so a zero always ends the text. The field
    // ends at byte 76, before the maximum that BuildResult stored at 80.
    const QByteArray unit = toAnsi(ultrazoom::InfoUnit(m_info)).left(15);
    std::memset(bytes + 60, 0, 16);
    std::memcpy(bytes + 60, unit.constData(), std::size_t(unit.size()));
    const SKuvLoggerStructureId& id = loggerId();
    // The time is the one from the spectrum record, set as local time, while the configuration is
    // stamped with the current time in UTC. Any failing step from here on leaves the structure
    // unwritten.
    if (ktSetStructureTimeLocal(s, time) != KT_OK) return;
    if (ktSetProgramValuesInHeader(s, id.programId, id.programNumber, true) != KT_OK) return;
    if (ktSetModuleValuesInHeader(s, id.moduleId, id.moduleInstance, true) != KT_OK) return;
    if (ktCloseStructure(s) != KT_OK) return;
    try {
        client->writeStructureToBuff(s);
    } catch (...) {
        // the logger's trouble is not the analysis's
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvUltraZoomCtrl, "KuvUltraZoom", "{0A84BEBB-7420-4E1A-8623-4AAE571C70B9}",
                     "{0F6E95A8-CD17-41D6-8FA9-0FFCD665F2A2}", "Kuv.UltraZoom.1", "Спектр со сверхразрешением", 1, 0)
