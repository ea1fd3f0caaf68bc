// Калибровка устройств: corrects the calibration constants of one ADC and one
// DAC channel of a device by the ratio of a reference voltmeter's RMS to the
// channel's (or the generator's) RMS and by the DC offset, stores the
// calibration in the device or restores its defaults.
#include <ComponentModule.h>
#include <KadcClient.h>

#include <kuv/commdlg.h>


#include <cmath>

namespace kuv {

using namespace kuv::kadc;

namespace {

// Converts a pin's float to an integer without the undefined behaviour that a plain cast has for
// NaN or for values outside the 32-bit range. NaN gives 0, too large or too small values stick at
// the limits, and the rest drop their fraction, so 2.9 becomes 2.
std::int32_t truncated(float v) {
    if (std::isnan(v)) return 0;
    // As a float this literal rounds up to 2147483648, so the test catches exactly the values that
    // no longer fit; the largest float below it, 2147483520, still converts.
    if (v >= 2147483647.0f) return 2147483647;
    // The minimum is spelled as a subtraction because 2147483648 does not fit in a 32-bit int
    // literal.
    if (v <= -2147483648.0f) return std::int32_t(-2147483647 - 1);
    return std::int32_t(v);
}

} // namespace

namespace {

// The corrected constants; false (nothing to write) when a divisor is 0 or the result is not finite.
bool CalibratedFactor(double k, float referenceRms, float channelRms, bool otherWay, std::int32_t bits, double* out) {
    // The ratio is applied to the old constant k, so equal RMS values leave it as it was. With k =
    // 1, reference 1010 and channel 1000, the usual branch gives 1.01 and the otherWay branch
    // about 0.990. On failure *out is not touched.
    double r = 0;
    if (otherWay) {
        if (referenceRms == 0.0f) return false;
        r = k * double(channelRms / referenceRms);
    } else {
        if (channelRms == 0.0f) return false;
        // The scale is 2^(bits-1), for example 8388608 for 24 bits. The clamp keeps the exponent
        // within 0..63 even when bits is 0. The scale and the 1000 are both divided out again in
        // the next line, so the result is k * reference / channel apart from rounding.
        const double scale = std::ldexp(1.0, std::clamp(bits, 1, 64) - 1);
        r = (double(referenceRms / channelRms) * (scale * k * 1000.0)) / 1000.0 / scale;
    }
    // Catches an overflowed ratio as well as NaN or infinity that arrived through a pin or through
    // k.
    if (!std::isfinite(r)) return false;
    *out = r;
    return true;
}

} // namespace

// Input pins only fill the fields below; nothing reaches a device until a command pin fires.
// RefreshData then calls CalibrateAdc, CalibrateDac or StoreOrDefaults, each of which opens the
// selected device for that one operation. Probe builds the device list that the index and both
// channel numbers are clamped against.
class CKuvDeviceCalibrationCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetDevice() const { return m_nDevice; }
    void SetDevice(std::int32_t v) {
        // The limit is the size of the list left by the last Probe, so the same number can give a
        // different index before and after probing.
        m_nDevice = clampDeviceIndex(v, m_devices.size());
        SetModifiedFlag();
    }

private:
    // What Probe learned about one device. The calibration methods take their decisions from these
    // flags and do not test the device type again.
    struct DeviceS {
        std::int32_t type = 0;
        std::int32_t number = 0;
        QString name;
        std::int32_t revision = 0;
        std::int32_t adcEnabled = 0, adcChannels = 0, adcBits = 0;
        std::int32_t dacEnabled = 0, dacChannels = 0, dacBits = 0;
        bool hasAdc = false, hasDac = false;
        // Tells whether the additive constant is calibrated; where it is false, an offset of 0 is
        // written.
        bool adcAdditive = false, dacAdditive = false;
        // Allows the inverted ratio in CalibratedFactor, which is then used only if the channel's
        // gain or attenuation differs from 1.
        bool adcGainRule = false, dacAttenRule = false;
    };
    void Probe();
    void ShowDeviceMenu();
    const DeviceS* Current() const;
    std::int32_t ClampChannel(std::int32_t channel, bool adc) const;
    void CalibrateAdc();
    void CalibrateDac();
    void StoreOrDefaults(bool store);

    std::vector<DeviceS> m_devices;
    DeviceUse m_use{QStringLiteral("KuvDeviceCalibration")};
    std::int32_t m_nDevice = 0;
    // Channel numbers are 1-based here, as on the pins; the calibration methods subtract 1 for the
    // library.
    std::int32_t m_nAdcChannel = 1;
    // RMS values and offsets are in millivolts. The equal defaults give a ratio of 1, so a command
    // that comes before any measurement keeps the multiplicative constant.
    float m_fAdcReference = 1000.0f, m_fAdcChannel = 1000.0f, m_fAdcOffset = 0.0f;
    std::int32_t m_nDacChannel = 1;
    float m_fDacReference = 1000.0f, m_fDacGenerator = 1000.0f, m_fDacOffset = 0.0f;
};

const DispatchTable& CKuvDeviceCalibrationCtrl::staticDispatchTable() {
    using C = CKuvDeviceCalibrationCtrl;
    // Built once on first use and chained to the base class table, so the inherited properties
    // stay reachable. Automation clients may bind to id 1, so it should stay with Device.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDeviceCalibration"), {
        property<&C::GetDevice, &C::SetDevice>(1, "Device").help("Порядковый номер устройства начиная с 0"),
    });
    return t;
}

void CKuvDeviceCalibrationCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Devices are looked up when properties are loaded or reset; saving does not touch the
    // hardware.
    if (px.isLoading() || px.isResetting()) Probe();
}

int CKuvDeviceCalibrationCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Калибровка устройств");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct In {
        const char* name;
        const char* description;
        std::int32_t type, kind;
    };
    // The position in this table sets the pin number: row 0 is pin 1. RefreshData switches on
    // those numbers, so a row that is moved or inserted changes the meaning of the pins after it.
    static const In inputs[] = {
        {"Канал АЦП", "Порядковый номер канала АЦП", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ вольт.", "СКЗ, измеренное образцовым вольтметром для канала АЦП, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ кан.", "СКЗ калибруемого канала АЦП, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"Смещ. кан.", "Смещение постоянной составляющей канала АЦП, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"Установка", "Установка откалиброванного значения для канала АЦП", IN_BOOL, VALUE_LONG},
        {"Канал ЦАП", "Порядковый номер канала ЦАП", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ вольт.", "СКЗ, измеренное образцовым вольтметром для канала ЦАП, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ кан.", "СКЗ, выставленное на генераторе, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"Смещ. кан.", "Смещение постоянной составляющей канала ЦАП, мВ", IN_SIGNAL, VALUE_FLOAT},
        {"Установка", "Установка откалиброванного значения для канала ЦАП", IN_BOOL, VALUE_LONG},
        {"Сохранение", "Сохранение калибровки", IN_BOOL, VALUE_LONG},
        {"Сброс", "Сброс откалиброванных значений", IN_BOOL, VALUE_LONG},
    };
    // The literal 12 has to match the table. Dividing by 13 spreads the pins evenly with a gap at
    // both ends, from 1/13 to 12/13.
    for (int i = 0; i < 12; ++i)
        AddContact(i + 1, QString::fromUtf8(inputs[i].name), QString::fromUtf8(inputs[i].description), 0.0f,
                   float(i + 1) / 13.0f, CONTACT_INPUT, inputs[i].type, inputs[i].kind, true, false, true);
    static const char* const outputs[][2] = {
        {"Конст. АЦП", "Мультипликативная калибровочная константа АЦП"},
        {"Смещ. АЦП", "Аддитивная калибровочная константа АЦП"},
        {"Конст. ЦАП", "Мультипликативная калибровочная константа ЦАП"},
        {"Смещ. ЦАП", "Аддитивная калибровочная константа ЦАП"},
    };
    // Outputs continue the numbering as 13..16, the numbers the calibration methods pass to
    // SendFloat, and sit at 0.2, 0.4, 0.6 and 0.8.
    for (int i = 0; i < 4; ++i)
        AddContact(13 + i, QString::fromUtf8(outputs[i][0]), QString::fromUtf8(outputs[i][1]), 1.0f,
                   0.2f * float(i + 1), CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvDeviceCalibrationCtrl::OnClose() {
    CKuvBasicOle::OnClose();
}

// Rebuilds the list from scratch, at property load and again whenever a device is added or
// removed, then fits the selection to what was found.
void CKuvDeviceCalibrationCtrl::Probe() {
    m_devices.clear();
    ProbeKadcDevices(kProbeCalibrationFirstType, kProbeCalibrationLastNumber,
                     [this](KadcLibrary& lib, const KadcDeviceId& id) {
        DeviceS d;
        d.type = id.type;
        d.number = id.number;
        d.name = id.display;
        // The revision has to be read before the DAC block, which derives dacAttenRule from it.
        lib.KGetRevisionDSP(id.type, id.number, &d.revision);
        lib.KGetEnableADC(id.type, id.number, &d.adcEnabled);
        if (d.adcEnabled) {
            lib.KGetQuantityChannelADC(id.type, id.number, &d.adcChannels);
            lib.KGetBitsADC(id.type, id.number, &d.adcBits);
            d.hasAdc = true;
            if (id.type == KADC_TYPE_M60) {
                d.adcAdditive = true;
            } else if (id.type == KADC_TYPE_MXX_U2 || (id.type == KADC_TYPE_M50 && d.adcBits == 32)) {
                // On KADC_TYPE_M50 both ADC flags depend on a 32-bit ADC, while KADC_TYPE_M60 gets
                // the additive constant without the gain rule.
                d.adcAdditive = true;
                d.adcGainRule = true;
            }
        }
        lib.KGetEnableDAC(id.type, id.number, &d.dacEnabled);
        if (d.dacEnabled) {
            lib.KGetQuantityChannelDAC(id.type, id.number, &d.dacChannels);
            lib.KGetBitsDAC(id.type, id.number, &d.dacBits);
            d.hasDac = true;
            if (id.type == KADC_TYPE_MXX_U2) {
                d.dacAdditive = true;
                d.dacAttenRule = d.revision < 3;
            } else if (id.type == KADC_TYPE_M60 || (id.type == KADC_TYPE_M50 && d.adcBits > 16)) {
                d.dacAdditive = true;
            }
        }
        m_devices.push_back(d);
    });
    // With no devices the index and channels keep their values, so the selection survives until a
    // later probe finds something to clamp it to.
    if (m_devices.empty()) return;
    // The index goes first, because ClampChannel takes its limits from the device it selects.
    m_nDevice = clampDeviceIndex(m_nDevice, m_devices.size());
    m_nAdcChannel = ClampChannel(m_nAdcChannel, true);
    m_nDacChannel = ClampChannel(m_nDacChannel, false);
}

std::int32_t CKuvDeviceCalibrationCtrl::ClampChannel(std::int32_t channel, bool adc) const {
    const DeviceS* d = Current();
    if (!d) return channel;
    // With 8 channels, 0 becomes 1 and 12 becomes 8. The upper limit is applied last, so a device
    // with no channels of that kind gives 0.
    return std::min(std::max(channel, 1), adc ? d->adcChannels : d->dacChannels);
}

const CKuvDeviceCalibrationCtrl::DeviceS* CKuvDeviceCalibrationCtrl::Current() const {
    return deviceAt(m_devices, m_nDevice);
}

void CKuvDeviceCalibrationCtrl::ShowDeviceMenu() {
    if (m_devices.empty()) return;
    // Both stay 0 if no handler fills them in, and the menu position is then not shifted.
    std::int32_t vertical = 0, horizontal = 0;
    fireEvent(EVENT_KUV_GET_SCROLL_POSITION, &vertical, &horizontal);
    // The anchor is the component's lower left corner, moved from scrolled to visible coordinates:
    // left 300 with a horizontal scroll of 40 gives 260.
    trackDeviceMenu(hwnd(), m_hParentWnd, QPoint(m_nLeft - horizontal, m_nTop + m_nHeight - vertical),
                    deviceNames(m_devices), m_nDevice);
}

// Reads the channel's present constants from the device, corrects them and writes them back. Since
// k and b are read anew each time, repeating the command with the same inputs applies the
// correction again on top of what the device then reports, for example 1.01 and then 1.0201.
void CKuvDeviceCalibrationCtrl::CalibrateAdc() {
    const DeviceS* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d || !d->hasAdc) return;
    const std::int32_t c = m_nAdcChannel - 1;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);   // closed whatever follows
    if (!m_use.opened(GetCaption(), open)) return;
    double gain = 0, k = 0, b = 0;
    // Both reads must succeed before anything is written, because the new constants are built from
    // the old ones.
    if (lib.KGetInputGainAdc(d->type, d->number, c, &gain) != KADC_OK ||
        lib.KGetCalibrDataADC(d->type, d->number, c, &k, &b) != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не выдало калибровку АЦП, канал %1").arg(m_nAdcChannel));
        return;
    }
    double factor = 0;
    if (!CalibratedFactor(k, m_fAdcReference, m_fAdcChannel, gain != 1.0 && d->adcGainRule, d->adcBits, &factor)) {
        m_use.failed(GetCaption(), QStringLiteral("калибровка АЦП не вычисляется из этих значений, канал %1").arg(m_nAdcChannel));
        return;
    }
    // The measured offset is in millivolts and b is scaled by 1000 to match, so 5 mV with b =
    // 0.002 gives 0.007. A device without the additive constant gets 0 whatever the pin holds.
    const double offset = d->adcAdditive ? (double(m_fAdcOffset) + b * 1000.0) / 1000.0 : 0.0;
    if (lib.KSetCalibrDataADC(d->type, d->number, c, factor, offset) != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не приняло калибровку АЦП, канал %1").arg(m_nAdcChannel));
        return;
    }
    // Closes the device before the results go out on the pins, so whatever reacts to them does not
    // run while it is held open here.
    open.close();
    m_use.worked(GetCaption());
    // Reached only after the device accepted the constants, so a failed attempt leaves the output
    // pins as they were.
    SendFloat(13, float(factor));
    SendFloat(14, float(offset));
}

// Same sequence as CalibrateAdc, with the RMS set on the generator in place of the channel's
// measured RMS.
void CKuvDeviceCalibrationCtrl::CalibrateDac() {
    const DeviceS* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d || !d->hasDac) return;
    const std::int32_t c = m_nDacChannel - 1;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return;
    double atten = 0, k = 0, b = 0;
    if (lib.KGetAttenDAC(d->type, d->number, c, &atten) != KADC_OK ||
        lib.KGetCalibrDataDAC(d->type, d->number, c, &k, &b) != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не выдало калибровку ЦАП, канал %1").arg(m_nDacChannel));
        return;
    }
    double factor = 0;
    // With k = 1, reference 990 and generator 1000 the factor is 0.99; where the attenuation rule
    // applies, the ratio is turned over and gives about 1.0101.
    if (!CalibratedFactor(k, m_fDacReference, m_fDacGenerator, atten != 1.0 && d->dacAttenRule, d->dacBits, &factor)) {
        m_use.failed(GetCaption(), QStringLiteral("калибровка ЦАП не вычисляется из этих значений, канал %1").arg(m_nDacChannel));
        return;
    }
    const double offset = d->dacAdditive ? (double(m_fDacOffset) + b * 1000.0) / 1000.0 : 0.0;
    if (lib.KSetCalibrDataDAC(d->type, d->number, c, factor, offset) != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не приняло калибровку ЦАП, канал %1").arg(m_nDacChannel));
        return;
    }
    open.close();
    m_use.worked(GetCaption());
    SendFloat(15, float(factor));
    SendFloat(16, float(offset));
}

// Acts on the whole device, not on the selected channel. Calibrating does not call this, so
// storing needs its own command, and the output pins are not refreshed after a return to defaults.
void CKuvDeviceCalibrationCtrl::StoreOrDefaults(bool store) {
    const DeviceS* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d) return;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return;
    const std::int32_t r = store ? lib.KSaveCalibrData(d->type, d->number) : lib.KSetDefaultCalibrData(d->type, d->number);
    if (r != KADC_OK) {
        m_use.failed(GetCaption(), store ? QStringLiteral("устройство не сохранило калибровку (код %1)").arg(r)
                                         : QStringLiteral("устройство не вернуло калибровку по умолчанию (код %1)").arg(r));
        return;
    }
    m_use.worked(GetCaption());
}

LRESULT CKuvDeviceCalibrationCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_DEVICE_ADDED:
    case WM_KUV_DEVICE_REMOVED:
        Probe();
        return 0;
    case WM_KUV_SHOW_SETTINGS:
        ShowDeviceMenu();
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(w);
        // Ids in this range are consumed even when they match no device; other commands go on to
        // the base class.
        if (id >= 1000 && id <= 1100) {
            if (const int index = DeviceMenu::indexOf(id, int(m_devices.size())); index >= 0) {
                // Needs no clamping, since indexOf is given the list size and a negative result
                // has been ruled out.
                m_nDevice = index;
                SetModifiedFlag();
            }
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvDeviceCalibrationCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, std::int32_t parametr,
                                                   std::int32_t parametrType) {
    // The argument carries raw 32 bits. Value pins read them as a float, while command pins only
    // test the integer for nonzero.
    const float v = bitsFloat(parametr);
    // A return to 0 triggers nothing, but each nonzero call runs the command again. While
    // m_bOperateView is set, commands are ignored and values are still stored.
    const bool command = parametr != 0 && !m_bOperateView;
    switch (pinNum) {
    case 1:
        // Without devices there is no limit to apply, so the requested number is kept and Probe
        // clamps it once a device appears.
        m_nAdcChannel = m_devices.empty() ? truncated(v) : ClampChannel(truncated(v), true);
        break;
    case 2: m_fAdcReference = v; break;
    case 3: m_fAdcChannel = v; break;
    case 4: m_fAdcOffset = v; break;
    case 5:
        if (command) CalibrateAdc();
        break;
    case 6:
        m_nDacChannel = m_devices.empty() ? truncated(v) : ClampChannel(truncated(v), false);
        break;
    case 7: m_fDacReference = v; break;
    case 8: m_fDacGenerator = v; break;
    case 9: m_fDacOffset = v; break;
    case 10:
        if (command) CalibrateDac();
        break;
    case 11:
        if (command) StoreOrDefaults(true);
        break;
    case 12:
        if (command) StoreOrDefaults(false);
        break;
    default:
        break;
    }
    // Every pin, handled above or not, is also passed to the base class.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

// Containers and scripts find a COM component by identifiers like these, so changing them would
// cut off existing users.
KUV_COMPONENT_MODULE(kuv::CKuvDeviceCalibrationCtrl, "KuvDeviceCalibration", "{8358676A-D320-4745-A712-0AB4FDBE0166}", "{BC49DF12-70E0-45AE-942C-283D0F7159A0}",
                     "Kuv.DeviceCalibration.1", "Калибровка устройств", 1, 0)
