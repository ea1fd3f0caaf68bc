// Kuv D21: the settings of the D21 device through KADC: current input channel,
// channel gain, ADC and DAC rates, the serial number (at every run-mode change) and the
// data-server channel of the current input.
#include <KadcSettingsFamily.h>

namespace kuv {

namespace {

const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_D21, "Kuv D21", "Kuv D21 - настройка параметров", 0x10000, /*timerAtEveryRunChange*/ true, /*gainTolerance*/ 0.05, /*rows*/ 6.0f,
};

} // namespace

class CKuvD21Ctrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvD21Ctrl() : CKadcSettingsCtrl(kTraits) {}
};

const DispatchTable& CKuvD21Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvD21"),
                                 kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>());
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvD21Ctrl, "KuvD21", "{1EB96CB7-D8F9-45CA-A162-FB17BF6BB30C}", "{C33D79EA-C279-490A-BFC2-C865D88CB134}", "Kuv.KuvD21.1", "Kuv D21", 1, 0)
