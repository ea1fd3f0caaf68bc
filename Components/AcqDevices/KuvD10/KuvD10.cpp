// Kuv D10: the D10 measuring device (sound level meter, vibration meter or
// recorder). The ADC/DAC settings of the common control, and over the command
// channel the device's own settings (mode, computed value, filter, sensor
// profile) and its measured value.
#include <D10Block.h>
#include <KadcSettingsFamily.h>

#include <array>

namespace kuv {

namespace {

// Keeps the D10's mode, computed value, filter and sensor profile as codes in the control and
// exposes them to the project as texts. A property setter turns its text into a code, stores it
// and, if the code changed, has ApplySettingsChange read the device's settings block, replace the
// matching fields and write the block back. The block is then read again, so the members follow
// what the device reports. A separate path answers an integer 1 on contact 11 by reading the
// measured value and sending it on contact 12. Opening the device, ADC and DAC settings and error
// reporting rest on the shared base control and its helpers.
const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_D10, "Kuv D10", "Kuv D10 - настройка параметров", 0x30000, /*timerAtEveryRunChange*/ true,
    /*gainTolerance*/ 0.2, /*rows*/ 7.0f,
};

// Texts of the computed value by code (14 to 16 have none).
const std::array<const char*, 20> kTypeCalc = {
    "PEAK", "RMS", "DC", "P-P", "RMS-MAX", "RMS-MIN", "SLOW", "S-MAX", "S-MIN", "FAST",
    "F-MAX", "F-MIN", "IMP", "I-MAX", "", "", "", "LEQ", "PEAK-MAX", "AMP",
};
// Code 19 is "AMP"; SetTypeCalc falls back to it for a text it does not find.
constexpr std::int32_t kTypeCalcOther = 19;

// The position in this table is the code written to the device, so the order must not change.
// Codes 0 to 20 are accepted in vibration meter mode and 21 to 23 in sound level meter mode.
const std::array<const char*, 24> kFilters = {
    "HP1", "HP3", "HP10", "Vel1", "Vel3", "Vel10", "MFV", "Dil1", "Dil3", "Dil10", "Wb", "Wc",
    "Wd",  "We",  "Wj",   "Wk",   "Wm",   "Fk",    "Fm",  "Wh",   "Fh",   "A",    "C",  "LIN",
};
// Code 23 is "LIN", the result for an unknown filter text.
constexpr std::int32_t kFilterOther = 23;
// The two limits must stay adjacent (20 and 21): ApplySettingsChange clamps with one or the other
// depending on the mode.
constexpr std::int32_t kFirstSoundFilter = 21;
constexpr std::int32_t kLastVibrationFilter = 20;

const char* const kModeNames[3] = {"Шумомер", "Виброметр", "Регистратор"};

// A code outside 0 to 23 gives an empty text instead of reading past the table.
QString filterText(std::int32_t code) {
    if (code < 0 || code >= std::int32_t(kFilters.size())) return {};
    return QString::fromLatin1(kFilters[std::size_t(code)]);
}

// Searches through filterText, so a text returned by GetFltrNM for a valid code maps back to that
// same code.
std::int32_t filterCode(const QString& text) {
    for (std::int32_t i = 0; i < std::int32_t(kFilters.size()); ++i)
        if (filterText(i) == text) return i;
    return kFilterOther;
}

} // namespace

class CKuvD10Ctrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvD10Ctrl() : CKadcSettingsCtrl(kTraits) {}

    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetTypeCalc() const;
    void SetTypeCalc(const QString& text);
    QString GetFltrNM() const { return filterText(m_nFilter); }
    void SetFltrNM(const QString& text);
    QString GetDevice() const;
    void SetDevice(const QString& text);
    QString GetSensor();
    void SetSensor(const QString& text);

    // Codes rather than texts: m_nTypeCalc indexes kTypeCalc, m_nFilter indexes kFilters,
    // m_nDeviceMode indexes m_modeNames. m_nProfile counts from 0 while the Sensor text counts
    // from 1.
    std::int32_t m_nTypeCalc = 0;
    std::int32_t m_nFilter = 0;
    std::int32_t m_nDeviceMode = 0;
    std::int32_t m_nProfile = 0;
    // Translated mode names. OnCreated must fill them before GetDevice or SetDevice can work with
    // real words.
    QString m_modeNames[3];

protected:
    void ReadDeviceExtras(kadc::KadcLibrary& lib) override;
    void AddExtraContacts() override;
    void OnCreated() override;

private:
    // Tells ApplySettingsChange which member has just been set and so which fields of the block to
    // replace.
    enum class Change { TypeCalc, Filter, Mode, Profile };
    void ApplySettingsChange(Change change);
    void RequestMeasuredValue();
    void TakeSettings(const kadc::D10Block& block);
    QString ProfileWord();
};

const DispatchTable& CKuvD10Ctrl::staticDispatchTable() {
    using C = CKuvD10Ctrl;
    // The common settings entries are copied into this table and the D10's four are added behind
    // them, which is why the parent passed below is CKuvBasicOle's table.
    std::vector<DispEntry> entries = kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>();
    entries.push_back(property<&C::GetTypeCalc, &C::SetTypeCalc>(4, "TypeCalc")
                          .help(QStringLiteral("Тип вычисляемых величин:PEAK;RMS;DC;P-P;RMS-MAX;RMS-MIN;SLOW;S-MAX;"
                                               "S-MIN;FAST;F-MAX;F-MIN;IMP;I-MAX;LEQ;PEAK-MAX;AMP;")));
    entries.push_back(property<&C::GetFltrNM, &C::SetFltrNM>(5, "FltrNM")
                          .help(QStringLiteral("Фильтр:HP1;HP3;HP10;Vel1;Vel3;Vel10;MFV;Dil1;Dil3;Dil10;Wb;Wc;Wd;We;"
                                               "Wj;Wk;Wm;Fk;Fm;Wh;Fh;A;C;LIN;")));
    entries.push_back(property<&C::GetDevice, &C::SetDevice>(6, "Device")
                          .help(QStringLiteral("Устройство:Шумомер;Виброметр;Регистратор;")));
    entries.push_back(property<&C::GetSensor, &C::SetSensor>(7, "Sensor")
                          .help(QStringLiteral(
                              "Профиль датчика:Профиль 1;Профиль 2;Профиль 3;Профиль 4;Профиль 5;")));
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvD10"), std::move(entries));
    return t;
}

void CKuvD10Ctrl::ExchangeOwnProperties(PropExchange& px) {
    CKadcSettingsCtrl::ExchangeOwnProperties(px);
    // When the version check fails, the three codes keep the values they already hold. The profile
    // is not exchanged here; it comes from the device's block or from SetSensor.
    if (!versionsReach(0x30000)) return;
    px.exchange(QStringLiteral("Тип вычисляемых величин"), m_nTypeCalc, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Фильтр шумомера"), m_nFilter, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Тип устройства"), m_nDeviceMode, std::optional<std::int32_t>(0));
}

// Numbers 11 and 12 are repeated in RefreshData and RequestMeasuredValue and must be changed
// together with them.
void CKuvD10Ctrl::AddExtraContacts() {
    AddOwnContact(11, "Запрос", "Запрос измеренного значения", 0.0f, row(6), CONTACT_INPUT, IN_BOOL, VALUE_LONG, true,
                  false);
    AddOwnContact(12, "Значение", "Измеренное значение", 1.0f, row(6), CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                  true);
}

void CKuvD10Ctrl::OnCreated() {
    for (int i = 0; i < 3; ++i) m_modeNames[i] = Translate(QString::fromUtf8(kModeNames[i]));
}

void CKuvD10Ctrl::TakeSettings(const kadc::D10Block& block) {
    // Starts from the current members, so a setting that takeD10Settings does not fill in keeps
    // its old value.
    kadc::D10Settings s;
    s.typeCalc = m_nTypeCalc;
    s.filter = m_nFilter;
    s.mode = m_nDeviceMode;
    s.profile = m_nProfile;
    kadc::takeD10Settings(block, s);
    m_nTypeCalc = s.typeCalc;
    m_nFilter = s.filter;
    m_nDeviceMode = s.mode;
    m_nProfile = s.profile;
}

void CKuvD10Ctrl::ReadDeviceExtras(kadc::KadcLibrary& lib) {
    // Does not open the device itself, unlike ApplySettingsChange. If the exchange gives no block,
    // the members stay as they were.
    if (const auto block = kadc::d10Exchange(lib, m_nDevice, kadc::D10_CMD_READ_SETTINGS)) TakeSettings(*block);
}

// The setter must store the new code before calling, because the value is taken from the member.
// On a failed open, read or write the function returns early and the member keeps the requested
// code.
void CKuvD10Ctrl::ApplySettingsChange(Change change) {
    kadc::KadcLibrary& k = lib();
    kadc::KadcOpen open(k, KADC_TYPE_D10, m_nDevice);
    if (!Opened(open)) return;
    // The whole block is written back later, so it is read fresh here; otherwise stale values
    // would overwrite settings that were not meant to change.
    auto block = kadc::d10Exchange(k, m_nDevice, kadc::D10_CMD_READ_SETTINGS);
    if (!block) {
        m_use.failed(GetCaption(), QStringLiteral("настройки устройства не читаются"));
        return;
    }
    kadc::D10Block& b = *block;
    switch (change) {
    case Change::TypeCalc: kadc::setD10Field(b, kadc::kD10TypeCalc, std::int16_t(m_nTypeCalc)); break;
    case Change::Filter:
        if (m_nDeviceMode == 0) {
            // Sound level meter mode: "Wb" (10) is raised to 21, so "A" is what gets written, and
            // the vibration field is cleared.
            m_nFilter = std::max(m_nFilter, kFirstSoundFilter);
            kadc::setD10Field(b, kadc::kD10FilterSound, std::int16_t(m_nFilter));
            kadc::setD10Field(b, kadc::kD10FilterVibration, 0);
        } else if (m_nDeviceMode == 1) {
            // Vibration meter mode: "LIN" (23) is lowered to 20, so "Fh" is what gets written, and
            // the sound field is cleared.
            m_nFilter = std::min(m_nFilter, kLastVibrationFilter);
            kadc::setD10Field(b, kadc::kD10FilterVibration, std::int16_t(m_nFilter));
            kadc::setD10Field(b, kadc::kD10FilterSound, 0);
        } else {
            kadc::setD10Field(b, kadc::kD10FilterVibration, 0);
            kadc::setD10Field(b, kadc::kD10FilterSound, 0);
        }
        break;
    // Just the mode field changes; the filter and profile fields go back as they were read.
    case Change::Mode: kadc::setD10Field(b, kadc::kD10Mode, std::int16_t(m_nDeviceMode)); break;
    case Change::Profile:
        // The profile of the mode the block holds; a block with no such mode gets none.
        if (const auto at = kadc::d10ProfileOffset(kadc::d10Field(b, kadc::kD10Mode)))
            kadc::setD10Field(b, *at, std::int16_t(m_nProfile));
        break;
    }
    if (!kadc::d10Write(k, m_nDevice, b)) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не приняло настройки"));
        return;
    }
    m_use.worked(GetCaption());
    // Reading back picks up whatever the device made of the request. If that read fails, the block
    // just written stands in for it.
    const auto back = kadc::d10Exchange(k, m_nDevice, kadc::D10_CMD_READ_SETTINGS);
    TakeSettings(back ? *back : b);
}

void CKuvD10Ctrl::RequestMeasuredValue() {
    kadc::KadcLibrary& k = lib();
    kadc::KadcOpen open(k, KADC_TYPE_D10, m_nDevice);
    if (!Opened(open)) return;
    if (const auto block = kadc::d10Exchange(k, m_nDevice, kadc::D10_CMD_READ_VALUE)) {
        m_use.worked(GetCaption());
        // Contact 12 gets a value only after a successful read; a failure is reported and nothing
        // is sent.
        SendFloat(12, kadc::d10Value(*block));
    } else {
        m_use.failed(GetCaption(), QStringLiteral("измеренное значение не читается"));
    }
}

std::int32_t CKuvD10Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    // Only the integer 1 asks (a float 1.0 has other bits).
    if (pinNum == 11 && parametr == 1) RequestMeasuredValue();
    // The base class sees the call for contact 11 too, after the measured value has gone out.
    return CKadcSettingsCtrl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

QString CKuvD10Ctrl::GetTypeCalc() const {
    // Codes 14 to 16 also read as an empty text, because their table entries are empty.
    if (m_nTypeCalc < 0 || m_nTypeCalc >= std::int32_t(kTypeCalc.size())) return {};
    return QString::fromLatin1(kTypeCalc[std::size_t(m_nTypeCalc)]);
}

void CKuvD10Ctrl::SetTypeCalc(const QString& text) {
    std::int32_t code = kTypeCalcOther;
    // Empty table entries are skipped, so an empty text becomes 19 ("AMP") and not 14. "RMS"
    // becomes 1.
    for (std::int32_t i = 0; i < std::int32_t(kTypeCalc.size()); ++i)
        if (kTypeCalc[std::size_t(i)][0] && text == QLatin1String(kTypeCalc[std::size_t(i)])) {
            code = i;
            break;
        }
    const std::int32_t old = m_nTypeCalc;
    m_nTypeCalc = code;
    SetModifiedFlag();
    // Setting the same value again marks the project modified but causes no exchange with the
    // device.
    if (code != old) ApplySettingsChange(Change::TypeCalc);
}

void CKuvD10Ctrl::SetFltrNM(const QString& text) {
    const std::int32_t code = filterCode(text);
    const std::int32_t old = m_nFilter;
    // This code may be replaced at once: ApplySettingsChange limits it to the range of the current
    // mode.
    m_nFilter = code;
    SetModifiedFlag();
    if (code != old) ApplySettingsChange(Change::Filter);
}

QString CKuvD10Ctrl::GetDevice() const {
    if (m_nDeviceMode == 1) return m_modeNames[1];
    if (m_nDeviceMode == 2) return m_modeNames[2];
    // A mode other than 1 or 2 reads as the first name, matching SetDevice, which maps unknown
    // text to mode 0.
    return m_modeNames[0];
}

void CKuvD10Ctrl::SetDevice(const QString& text) {
    std::int32_t mode = 0;
    for (std::int32_t i = 0; i < 3; ++i)
        if (text == m_modeNames[i]) {
            mode = i;
            break;
        }
    const std::int32_t old = m_nDeviceMode;
    m_nDeviceMode = mode;
    SetModifiedFlag();
    if (mode != old) ApplySettingsChange(Change::Mode);
}

// GetSensor and SetSensor must use the same translated word, or a text that was read could not be
// set again.
QString CKuvD10Ctrl::ProfileWord() { return TranslateKeepBlanks(QString(), QStringLiteral("Профиль")); }

QString CKuvD10Ctrl::GetSensor() { return ProfileWord() + QString::asprintf(" %d", m_nProfile + 1); }

void CKuvD10Ctrl::SetSensor(const QString& text) {
    SetModifiedFlag();
    // "<word> <number>": anything else leaves the profile as it is.
    const QString word = ProfileWord() + QLatin1Char(' ');
    if (!text.startsWith(word)) return;
    QString rest = text.mid(word.size());
    // An optional sign and the digits after it are taken and the rest is ignored: "3 abc" gives 3
    // and stores profile 2. With no digits toInt fails and nothing changes.
    int digits = 0;
    if (digits < rest.size() && (rest[digits] == QLatin1Char('-') || rest[digits] == QLatin1Char('+'))) ++digits;
    while (digits < rest.size() && rest[digits].isDigit()) ++digits;
    bool ok = false;
    const int number = rest.left(digits).toInt(&ok);
    // The profile is stored as number - 1 and written as 16 bits; the lower limit -32767 gives
    // -32768, which still fits.
    if (!ok || number < -32767 || number > 32767) return;
    if (number == m_nProfile + 1) return;
    m_nProfile = number - 1;
    ApplySettingsChange(Change::Profile);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvD10Ctrl, "KuvD10", "{7621663D-C614-40BD-9C60-559C712A03CD}",
                     "{56623129-8537-4C77-897D-82BEEC23F702}", "Kuv.KuvD10.1", "Kuv D10", 1, 0)
