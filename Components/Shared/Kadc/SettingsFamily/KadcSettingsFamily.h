#pragma once
// The ADC/DAC settings components' common control: one KADC device of one type
// code; the current input channel, a channel's gain and the ADC and DAC rates
// through KADC; the device's serial number at contact 5; the data-server
// channel of the current input at contact 9; the settings sheet. The members
// (Mx2, D21, D22, D23, Mx4/Mx8 and the D10) differ only in their traits and,
// for the D10, in the hooks below.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <KadcClient.h>
#include <KadcSettingsSheet.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kuv::kadc {

struct KadcSettingsTraits {
    std::int32_t type;            // KADC type code of every call
    const char* displayName;      // display name and default caption
    const char* sheetCaption;
    std::uint32_t version;        // version word of the property exchange
    bool timerAtEveryRunChange;   // false: timer 1 only when entering run
    double gainTolerance;         // relative tolerance of a taken gain (0.05; the D10 0.2)
    float rows;                   // contacts' y positions are row / rows
};

// Bounds of what the device reports.
constexpr std::int32_t kMaxListEntries = 100;
constexpr std::int32_t kMaxChannels = 100;
constexpr std::int32_t kGainRepeatLimit = 10;
constexpr std::int32_t kMaxServerChannels = 65536;

// Entry e matches v when |e - v| <= 5e-5 |e + v|.
bool listMatch(double e, double v);
// The last index whose entry matches v, or -1.
std::int32_t lastMatch(const std::vector<double>& list, double v);
// The channel number of a contact value: the float truncated toward zero;
// nullopt for a value that is no finite number within the 32-bit range.
std::optional<std::int32_t> truncatedNumber(float v);
// Reads one list of the library (0 first, then 1 next until a result other
// than 0), at most kMaxListEntries values.
using ListCall = std::int32_t (KadcLibrary::*)(std::int32_t, std::int32_t, std::int32_t, double*);
bool readList(KadcLibrary& lib, ListCall call, std::int32_t t, std::int32_t n, std::vector<double>& out);

class CKadcSettingsCtrl : public CKuvBasicOle {
public:
    static constexpr std::uintptr_t kSerialTimer = 1;
    static constexpr std::uintptr_t kPollTimer = 2;
    static constexpr UINT kTimerMs = 100;

    explicit CKadcSettingsCtrl(const KadcSettingsTraits& traits);
    ~CKadcSettingsCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return m_traits.version; }
    void DoPropExchange(PropExchange& px) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- dispatch members ----
    double GetAmplify(std::int32_t channel);
    void SetAmplify(std::int32_t channel, double gain);
    double GetFreqADC();
    void SetFreqADC(double rate);
    double GetFreqDAC();
    void SetFreqDAC(double rate);

    // Empties the lists and reads them again from the device.
    void RefreshDeviceParameters();
    // Shows the settings sheet modally; 1.
    LRESULT OnShowSettings();
    KadcSettingsSheet& sheet() { return *m_sheet; }
    const KadcSettingsTraits& traits() const { return m_traits; }

    std::int32_t m_nDevice = 0;
    std::int32_t m_nChannel = 1;
    std::int32_t m_nChannelCount = 0;
    std::vector<double> m_aFreqADC, m_aFreqDAC, m_aGain;
    std::vector<std::int32_t> m_aChannelGain;
    std::int32_t m_nFreqADCIndex = 0;
    std::int32_t m_nFreqDACIndex = 0;

protected:
    // The device is open after the lists were read (the D10 reads its settings).
    virtual void ReadDeviceExtras(KadcLibrary&) {}
    // Contacts after 1 to 10 and before the property-manager contact.
    virtual void AddExtraContacts() {}
    // Window creation's last step.
    virtual void OnCreated() {}
    KadcLibrary& lib() { return library(); }
    // Whether the device opened, and whether it carried out a call (its result); the user is
    // told when not (the library, the open, the call named by what), and when it works again.
    bool Opened(const KadcOpen& open);
    bool Took(const KadcOpen& open, std::int32_t result, const QString& what);
    DeviceUse m_use{moduleName()};
    float row(float k) const { return k / m_traits.rows; }
    void AddOwnContact(std::int32_t number, const char* name, const char* description, float x, float y,
                       std::int32_t kind, std::int32_t type, std::int32_t valueKind, bool flag1, bool flag2);

    CDFlux m_flux;

private:
    std::int32_t FindGainIndex(double gain) const;
    void UpdateChannelGainIndex(std::int32_t channel, double taken);
    double ChannelGain(std::int32_t channel) const;
    void SendServerChannelName();
    void FillControls();
    void OnDeviceChosen(int index);
    void OnChannelChosen(int index);

    KadcSettingsTraits m_traits;
    std::unique_ptr<KadcSettingsSheet> m_sheet;
};

// The dispatch entries every member shares (DISPIDs 1 to 3; AboutBox is the base's).
template <class C>
std::vector<DispEntry> kadcSettingsEntries() {
    return {
        property<&C::GetAmplify, &C::SetAmplify>(1, "Amplify").help(QStringLiteral("Коэффициент усиления по каналу")),
        property<&C::GetFreqADC, &C::SetFreqADC>(2, "FreqADC").help(QStringLiteral("Частота дискретизации АЦП")),
        property<&C::GetFreqDAC, &C::SetFreqDAC>(3, "FreqDAC").help(QStringLiteral("Частота дискретизации ЦАП")),
    };
}

} // namespace kuv::kadc
