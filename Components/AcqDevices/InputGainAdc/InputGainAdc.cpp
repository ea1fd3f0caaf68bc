// Kuv Mx4/Mx8: the settings of the Mx4 and Mx8 modules through KADC: current input channel,
// channel gain, ADC and DAC rates, the serial number (when the run starts) and the
// data-server channel of the current input.
#include <KadcSettingsFamily.h>

namespace kuv {

namespace {

const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_M50, "Kuv Mx4/Mx8", "Kuv Mx8 - настройка параметров", 0x10000, /*timerAtEveryRunChange*/ false, /*gainTolerance*/ 0.05, /*rows*/ 6.0f,
};

} // namespace

class CInputGainAdcCtrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CInputGainAdcCtrl() : CKadcSettingsCtrl(kTraits) {}
};

const DispatchTable& CInputGainAdcCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DInputGainAdc"),
                                 kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>());
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CInputGainAdcCtrl, "InputGainAdc", "{EBD48E18-6618-489D-AED5-003AF36671AD}", "{48E9E5C7-5752-45E5-AAF6-6CD3DB67EEDA}", "Kuv.Kuv_Mx4Mx8.1", "Kuv Mx4/Mx8", 1, 0)
