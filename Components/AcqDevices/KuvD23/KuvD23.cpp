// Kuv D23: the settings of the D23 device through KADC: current input channel,
// channel gain, ADC and DAC rates, the serial number (at every run-mode change) and the
// data-server channel of the current input.
#include <KadcSettingsFamily.h>

namespace kuv {

namespace {

const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_D23, "Kuv D23", "Kuv D23 - настройка параметров", 0x10000, /*timerAtEveryRunChange*/ true, /*gainTolerance*/ 0.05, /*rows*/ 6.0f,
};

} // namespace

class CKuvD23Ctrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvD23Ctrl() : CKadcSettingsCtrl(kTraits) {}
};

const DispatchTable& CKuvD23Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvD23"),
                                 kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>());
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvD23Ctrl, "KuvD23", "{6E75A13B-18FB-46CD-A741-873B5C99573F}", "{29424A84-7979-4A54-B3FA-943CD005D604}", "Kuv.KuvD23.1", "Kuv D23", 1, 0)
