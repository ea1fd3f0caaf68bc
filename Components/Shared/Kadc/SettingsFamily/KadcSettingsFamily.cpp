// The ADC/DAC settings components' common control.
#include "KadcSettingsFamily.h"

#include <kuv/window.h>

#include <QComboBox>

#include <cmath>

namespace kuv::kadc {

// The bound grows with both values, so for near-equal ones it is about one part in ten thousand.
// Against an entry of 10000, 10001 matches (1 against 5e-5 * 20001 = 1.00005) and 10002 does not
// (2 against 1.0001). Two zeros match because the comparison admits equality; a NaN matches
// nothing.
bool listMatch(double e, double v) { return std::fabs(e - v) <= 5e-5 * std::fabs(e + v); }

// The scan does not stop at a hit, so among entries that lie within the tolerance of each other
// the later one wins. An empty list gives -1, which callers take as "keep the index you had".
std::int32_t lastMatch(const std::vector<double>& list, double v) {
    std::int32_t found = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (listMatch(list[i], v)) found = std::int32_t(i);
    return found;
}

// The range is tested before the conversion because casting an out-of-range or non-finite value to
// an integer is undefined in C++. The fraction is dropped toward zero: 2.9 gives 2 and -0.5 gives
// 0.
std::optional<std::int32_t> truncatedNumber(float v) {
    if (!std::isfinite(v) || v >= 2147483648.0f || v <= -2147483649.0f) return std::nullopt;
    return std::int32_t(std::trunc(double(v)));
}

// Only a failure of the first call counts as failure; a later one is the normal end of the list.
// Values are appended, so the caller clears out beforehand, as RefreshDeviceParameters does.
bool readList(KadcLibrary& lib, ListCall call, std::int32_t t, std::int32_t n, std::vector<double>& out) {
    double v = 0.0;
    if ((lib.*call)(t, n, KADC_LIST_FIRST, &v) != KADC_OK) return false;
    out.push_back(v);
    // The cap also ends the loop for a library that keeps answering KADC_OK.
    while (std::int32_t(out.size()) < kMaxListEntries) {
        v = 0.0;
        if ((lib.*call)(t, n, KADC_LIST_NEXT, &v) != KADC_OK) break;
        out.push_back(v);
    }
    return true;
}

CKadcSettingsCtrl::CKadcSettingsCtrl(const KadcSettingsTraits& traits)
    : m_traits(traits),
      m_sheet(std::make_unique<KadcSettingsSheet>(QString::fromUtf8(traits.sheetCaption),
                                                  QStringLiteral("Используемое устройство"))) {
    // The callbacks capture this, which holds because the control owns the sheet. Parameters are
    // read before the lists are filled, since FillControls shows only what the members hold.
    m_sheet->onInit = [this] {
        RefreshDeviceParameters();
        FillControls();
    };
    m_sheet->onDeviceChosen = [this](int index) { OnDeviceChosen(index); };
    m_sheet->onChannelChosen = [this](int index) { OnChannelChosen(index); };
}

CKadcSettingsCtrl::~CKadcSettingsCtrl() = default;

void CKadcSettingsCtrl::AddOwnContact(std::int32_t number, const char* name, const char* description, float x, float y,
                                      std::int32_t kind, std::int32_t type, std::int32_t valueKind, bool flag1,
                                      bool flag2) {
    AddContact(number, QString::fromUtf8(name), QString::fromUtf8(description), x, y, kind, type, valueKind, flag1,
               flag2, true);
}

// A failed base creation returns before any contact or timer exists. The contact numbers tie the
// parts together: RefreshData switches on inputs 1 to 4 and 10, and results go out on 5 to 9, so a
// number changed here must change there too.
int CKadcSettingsCtrl::OnCreateComponent() {
    const QString title = QString::fromUtf8(m_traits.displayName);
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddOwnContact(1, "Канал", "Установка текущего канала", 0.0f, row(1), CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
                  false);
    AddOwnContact(2, "КУ", "Установка усиления канала", 0.0f, row(2), CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
                  false);
    AddOwnContact(3, "Ч. АЦП", "Установка частоты дискретизации АЦП", 0.0f, row(3), CONTACT_INPUT, IN_SIGNAL,
                  VALUE_FLOAT, false, false);
    AddOwnContact(4, "Ч. ЦАП", "Установка частоты дискретизации ЦАП", 0.0f, row(4), CONTACT_INPUT, IN_SIGNAL,
                  VALUE_FLOAT, false, false);
    AddOwnContact(5, "Номер", "Номер устройства", 1.0f, row(1), CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
    AddOwnContact(6, "КУ", "Коэффициент усиления по текущему каналу", 1.0f, row(2), CONTACT_OUTPUT, OUT_SIGNAL,
                  VALUE_FLOAT, true, true);
    AddOwnContact(7, "Ч. АЦП", "Текущая частота дискретизации АЦП", 1.0f, row(3), CONTACT_OUTPUT, OUT_SIGNAL,
                  VALUE_FLOAT, true, true);
    AddOwnContact(8, "Ч. ЦАП", "Текущая частота дискретизации ЦАП", 1.0f, row(4), CONTACT_OUTPUT, OUT_SIGNAL,
                  VALUE_FLOAT, true, true);
    AddOwnContact(9, "Канал", "Выбранный канал анализатора", 1.0f, row(5), CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true,
                  true);
    AddOwnContact(10, "Reset", "Обновление параметров устройства", 0.0f, row(5), CONTACT_INPUT, IN_BOOL, VALUE_LONG,
                  true, false);
    AddExtraContacts();
    AddPropertyManagerContact();
    CreateFluxControl(m_flux, hwnd());
    // Started after the flux control is created, since each tick of this timer polls it.
    SetTimer(hwnd(), kPollTimer, kTimerMs);
    OnCreated();
    return 0;
}

// The timers stop first, so that no new tick is set up for a flux control that is about to be
// destroyed. Disconnect is asked for only while that control has a window.
void CKadcSettingsCtrl::OnClose() {
    KillTimer(hwnd(), kSerialTimer);
    KillTimer(hwnd(), kPollTimer);
    if (m_flux.isWindow()) m_flux.Disconnect();
    m_flux.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKadcSettingsCtrl::DoPropExchange(PropExchange& px) {
    CKuvBasicOle::DoPropExchange(px);
    // A load can bring another device number, so the lists are read again after the base exchange.
    // Saving leaves the device alone.
    if (!px.isSaving()) RefreshDeviceParameters();
}

void CKadcSettingsCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The text is the key under which the device number is exchanged; with a different text,
    // values saved under this one would not be found.
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Номер сигнального процессора"), m_nDevice, std::optional<std::int32_t>(0));
}

LRESULT CKadcSettingsCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) return OnShowSettings();
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKadcSettingsCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    // Setting a timer whose id is already running restarts it, so quick run changes lead to one
    // serial reading after the last of them, not several.
    if (m_traits.timerAtEveryRunChange || w == 1) SetTimer(hwnd(), kSerialTimer, kTimerMs);
    return r;
}

void CKadcSettingsCtrl::OnTimer(std::uintptr_t id) {
    if (id == kSerialTimer) {
        // Killed on its first tick, which makes it a one-shot; a run change or contact 10 arms it
        // again.
        KillTimer(hwnd(), kSerialTimer);
        KadcOpen open(lib(), m_traits.type, m_nDevice);
        if (Opened(open)) {
            m_use.worked(GetCaption());
            // Starting from zero makes a call that delivers nothing send nothing, as only a
            // positive number goes to contact 5, and only in run.
            std::int32_t serial = 0;
            lib().KGetSerialNumberDSP(m_traits.type, m_nDevice, &serial);
            if (m_bRunning && serial > 0) SendFloat(5, float(serial));
        }
    } else if (id == kPollTimer) {
        if (m_flux.isWindow()) m_flux.Poll(0);
    }
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKadcSettingsCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // The integer parameter carries the bit pattern of a float, so it is reinterpreted here, not
    // converted.
    const float value = bitsFloat(parametr);
    switch (pinNum) {
    case 1: {
        const auto channel = truncatedNumber(value);
        // Channels count from 1 here, so 0.9 truncates to 0 and is ignored. While no channel count
        // has been read, every number is refused and the current channel stays. The break still
        // leads to the base handler.
        if (!channel || *channel < 1 || *channel > m_nChannelCount) break;
        m_nChannel = *channel;
        if (!m_aGain.empty()) SendFloat(6, float(ChannelGain(m_nChannel)));
        SendServerChannelName();
        break;
    }
    case 2:
        // The gain goes to the channel last chosen through contact 1, or channel 1 before that.
        // Contact 6 then reports the gain recorded for the channel, which can differ from the one
        // asked for; contacts 3 and 4 report their rates the same way.
        SetAmplify(m_nChannel, double(value));
        if (!m_aGain.empty()) SendFloat(6, float(ChannelGain(m_nChannel)));
        break;
    case 3:
        SetFreqADC(double(value));
        if (!m_aFreqADC.empty()) SendFloat(7, float(GetFreqADC()));
        break;
    case 4:
        SetFreqDAC(double(value));
        if (!m_aFreqDAC.empty()) SendFloat(8, float(GetFreqDAC()));
        break;
    case 10:
        // The arriving value is not looked at: any message on this contact rereads the device and
        // arms the serial timer.
        RefreshDeviceParameters();
        SetTimer(hwnd(), kSerialTimer, kTimerMs);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Finds the current input by counting the server channels that belong to this type and device.
// With channel 2 and server entries other, ours, other, ours, the entry at index 3 is sent. This
// relies on the server listing a device's channels in input order without gaps. With too few
// matching entries nothing is sent.
void CKadcSettingsCtrl::SendServerChannelName() {
    if (!m_flux.isWindow()) return;
    const std::int32_t count = std::min(std::max(m_flux.GetChannelCount(), 0), kMaxServerChannels);
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (m_flux.GetChannelDeviceType(i) != m_traits.type || m_flux.GetChannelDeviceNumber(i) != m_nDevice) continue;
        if (++k == m_nChannel) {
            SendRefreshData(9, m_flux.GetChannelName(i) + QLatin1Char(';'), 0, VT_KUV_TEXT2);
            return;
        }
    }
}

// ---- gains and rates -----------------------------------------------------------------------

double CKadcSettingsCtrl::ChannelGain(std::int32_t channel) const {
    // The count and the gain vector are checked separately because they can disagree: when the
    // device does not open, RefreshDeviceParameters empties the vector but keeps the old count.
    // Zero stands for an unknown gain.
    if (channel < 1 || channel > m_nChannelCount || std::size_t(channel) > m_aChannelGain.size()) return 0.0;
    const std::int32_t index = m_aChannelGain[std::size_t(channel - 1)];
    if (index < 0 || std::size_t(index) >= m_aGain.size()) return 0.0;
    return m_aGain[std::size_t(index)];
}

double CKadcSettingsCtrl::GetAmplify(std::int32_t channel) { return ChannelGain(channel); }

// Uses the narrow list tolerance and stops at the first hit; SetAmplify needs only to know whether
// the gain is listed.
std::int32_t CKadcSettingsCtrl::FindGainIndex(double gain) const {
    for (std::size_t i = 0; i < m_aGain.size(); ++i)
        if (listMatch(m_aGain[i], gain)) return std::int32_t(i);
    return -1;
}

// Compares with the wider tolerance of the traits, as a taken gain may be off its nominal value.
// With 0.05 and the list 1, 10, 100, a taken 9.7 selects index 1, since 0.5 > 0.3. The last
// fitting entry wins, a zero entry never fits, and without a fit the old index stays.
void CKadcSettingsCtrl::UpdateChannelGainIndex(std::int32_t channel, double taken) {
    if (channel < 1 || std::size_t(channel) > m_aChannelGain.size()) return;
    const double tol = m_traits.gainTolerance;
    for (std::size_t i = 0; i < m_aGain.size(); ++i) {
        const double g = m_aGain[i];
        if (tol * g > std::fabs(g - taken)) m_aChannelGain[std::size_t(channel - 1)] = std::int32_t(i);
    }
}

void CKadcSettingsCtrl::SetAmplify(std::int32_t channel, double gain) {
    if (channel >= 1 && channel <= m_nChannelCount) {
        const std::int32_t t = m_traits.type;
        KadcOpen open(lib(), t, m_nDevice);
        double taken = 0.0;
        // The library counts channels from 0, this class from 1. The 0 used when the open failed
        // is never judged, because Took looks at the open first.
        const std::int32_t r = open.ok() ? lib().KSetInputGainAdc(t, m_nDevice, channel - 1, gain, &taken) : 0;
        if (Took(open, r, QStringLiteral("усиление канала %1").arg(channel))) {
            if (taken > 0.0) {
                UpdateChannelGainIndex(channel, taken);
                const double tol = m_traits.gainTolerance;
                // A listed gain the device does not take at once is asked for again, a bounded number of times.
                if (FindGainIndex(gain) >= 0) {
                    // With gain 10 and tolerance 0.05, a taken 1 is asked again (9 > 0.5) and a
                    // taken 9.8 ends the loop (0.2). Clearing taken before each call lets one that
                    // delivers nothing end it too. An unlisted gain gets no repeats, as the device
                    // may never come near it.
                    for (std::int32_t k = 0; k < kGainRepeatLimit && std::fabs(taken - gain) > tol * gain; ++k) {
                        taken = 0.0;
                        lib().KSetInputGainAdc(t, m_nDevice, channel - 1, gain, &taken);
                        if (!(taken > 0.0)) break;
                        UpdateChannelGainIndex(channel, taken);
                    }
                }
            }
        }
    }
    SetModifiedFlag();
}

double CKadcSettingsCtrl::GetFreqADC() {
    // The index outlives a refresh while the list is rebuilt, so it can point past a shorter or
    // empty list; 0.0 is returned then.
    if (m_nFreqADCIndex < 0 || std::size_t(m_nFreqADCIndex) >= m_aFreqADC.size()) return 0.0;
    return m_aFreqADC[std::size_t(m_nFreqADCIndex)];
}

double CKadcSettingsCtrl::GetFreqDAC() {
    if (m_nFreqDACIndex < 0 || std::size_t(m_nFreqDACIndex) >= m_aFreqDAC.size()) return 0.0;
    return m_aFreqDAC[std::size_t(m_nFreqDACIndex)];
}

void CKadcSettingsCtrl::SetFreqADC(double rate) {
    KadcOpen open(lib(), m_traits.type, m_nDevice);
    double taken = 0.0;
    const std::int32_t r = open.ok() ? lib().KSetFreqADC(m_traits.type, m_nDevice, rate, &taken) : 0;
    if (Took(open, r, QStringLiteral("частоту АЦП"))) {
        // The index follows the rate the device reports as taken, not the one requested. If that
        // rate is not in the list, the previous index stays.
        const std::int32_t i = lastMatch(m_aFreqADC, taken);
        if (i >= 0) m_nFreqADCIndex = i;
    }
    SetModifiedFlag();
}

void CKadcSettingsCtrl::SetFreqDAC(double rate) {
    KadcOpen open(lib(), m_traits.type, m_nDevice);
    double taken = 0.0;
    const std::int32_t r = open.ok() ? lib().KSetFreqDAC(m_traits.type, m_nDevice, rate, &taken) : 0;
    if (Took(open, r, QStringLiteral("частоту ЦАП"))) {
        const std::int32_t i = lastMatch(m_aFreqDAC, taken);
        if (i >= 0) m_nFreqDACIndex = i;
    }
    SetModifiedFlag();
}

bool CKadcSettingsCtrl::Opened(const KadcOpen& open) {
    // Properties loaded before the window exists have no caption to name yet: the first
    // use after creation tells what is wrong.
    const bool tell = IsWindow(hwnd());
    // Tested before the open, so that a missing library is named as the cause and not the device.
    if (!lib().isLoaded()) {
        if (tell) m_use.failed(GetCaption(), deviceUnusableReason(lib(), 0, 0));
        return false;
    }
    return tell ? m_use.opened(GetCaption(), open) : open.ok();
}

// The result means something only if the device opened, hence the order of the tests. Success is
// reported as well, which lets m_use announce that the device works again.
bool CKadcSettingsCtrl::Took(const KadcOpen& open, std::int32_t result, const QString& what) {
    if (!Opened(open)) return false;
    if (result != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не приняло %1 (код %2)").arg(what).arg(result));
        return false;
    }
    m_use.worked(GetCaption());
    return true;
}

// Everything is cleared before the open, so a device that does not open leaves empty lists, not
// those of the previous device. The rate indexes and the channel count are kept.
void CKadcSettingsCtrl::RefreshDeviceParameters() {
    m_aFreqADC.clear();
    m_aFreqDAC.clear();
    m_aGain.clear();
    m_aChannelGain.clear();
    const std::int32_t t = m_traits.type, n = m_nDevice;
    KadcOpen open(lib(), t, n);
    if (!Opened(open)) return;
    KadcLibrary& k = lib();
    if (readList(k, &KadcLibrary::KGetListFreqADC, t, n, m_aFreqADC)) {
        double current = 0.0;
        if (k.KGetFreqADC(t, n, &current) == KADC_OK) {
            const std::int32_t i = lastMatch(m_aFreqADC, current);
            if (i >= 0) m_nFreqADCIndex = i;
        }
    }
    if (readList(k, &KadcLibrary::KGetListFreqDAC, t, n, m_aFreqDAC)) {
        double current = 0.0;
        if (k.KGetFreqDAC(t, n, &current) == KADC_OK) {
            const std::int32_t i = lastMatch(m_aFreqDAC, current);
            if (i >= 0) m_nFreqDACIndex = i;
        }
    }
    // Must precede the channel loop below, whose indexes point into this list. If it cannot be
    // read, no gain matches and ChannelGain returns 0.0.
    readList(k, &KadcLibrary::KGetListInputGainAdc, t, n, m_aGain);
    std::int32_t count = 0;
    if (k.KGetQuantityChannelADC(t, n, &count) == KADC_OK) m_nChannelCount = std::clamp(count, 0, kMaxChannels);
    // Each channel starts at gain index 0, which remains when its gain cannot be read or matches
    // no entry.
    m_aChannelGain.assign(std::size_t(std::max(m_nChannelCount, 0)), 0);
    for (std::int32_t c = 0; c < m_nChannelCount; ++c) {
        double gain = 0.0;
        if (k.KGetInputGainAdc(t, n, c, &gain) != KADC_OK) continue;
        const std::int32_t i = lastMatch(m_aGain, gain);
        if (i >= 0) m_aChannelGain[std::size_t(c)] = i;
    }
    // Called while open is still in scope, as the hook counts on an open device.
    ReadDeviceExtras(k);
}

// ---- the settings sheet ------------------------------------------------------------------------

LRESULT CKadcSettingsCtrl::OnShowSettings() {
    m_sheet->run(hwnd());
    return 1;
}

void CKadcSettingsCtrl::FillControls() {
    KadcSettingsSheet& s = *m_sheet;
    // The position in the device list serves as the device number, here and in OnDeviceChosen.
    s.setItems(KadcSettingsSheet::kDevices, displayTexts(ProbeKadcType(m_traits.type, {}, lib())), m_nDevice);
    auto texts = [](const std::vector<double>& list) {
        QStringList out;
        for (double v : list) out << formatListValue(v);
        return out;
    };
    s.setItems(KadcSettingsSheet::kAdcRates, texts(m_aFreqADC), m_nFreqADCIndex);
    s.setItems(KadcSettingsSheet::kDacRates, texts(m_aFreqDAC), m_nFreqDACIndex);
    QStringList channels;
    for (std::int32_t c = 1; c <= m_nChannelCount; ++c) channels << QString::asprintf("%d", c);
    s.setItems(KadcSettingsSheet::kChannels, channels, 0);
    // The channel list was just set to its first item, so the gain shown is that of the first
    // channel, whatever m_nChannel is; -1 is passed when no channel gains are known.
    s.setItems(KadcSettingsSheet::kGains, texts(m_aGain), m_aChannelGain.empty() ? -1 : m_aChannelGain.front());
}

void CKadcSettingsCtrl::OnDeviceChosen(int index) {
    // The number must change before the refresh, which reads the device it names, and the refresh
    // must come before the sheet is filled.
    m_nDevice = index;
    SetModifiedFlag();
    RefreshDeviceParameters();
    FillControls();
}

// Only moves the gain list to the gain recorded for that channel. Here index counts from 0, and
// neither m_nChannel nor the device changes.
void CKadcSettingsCtrl::OnChannelChosen(int index) {
    if (m_aChannelGain.empty() || index < 0 || std::size_t(index) >= m_aChannelGain.size()) return;
    QComboBox* gains = m_sheet->list(KadcSettingsSheet::kGains);
    const int gi = m_aChannelGain[std::size_t(index)];
    if (gains && gi >= 0 && gi < gains->count()) gains->setCurrentIndex(gi);
}

} // namespace kuv::kadc
