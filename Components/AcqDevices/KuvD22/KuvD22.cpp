// Kuv D22: the settings of the D22 device through KADC: current input channel,
// channel gain, ADC and DAC rates, the serial number (at every run-mode change) and the
// data-server channel of the current input.
#include <KadcSettingsFamily.h>

namespace kuv {

namespace {

const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_D22, "Kuv D22", "Kuv D22 - настройка параметров", 0x10000, /*timerAtEveryRunChange*/ true, /*gainTolerance*/ 0.05, /*rows*/ 6.0f,
};

} // namespace

class CKuvD22Ctrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvD22Ctrl() : CKadcSettingsCtrl(kTraits) {}
};

const DispatchTable& CKuvD22Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvD22"),
                                 kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>());
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvD22Ctrl, "KuvD22", "{48823B39-FCC4-4406-9247-61787D8C7697}", "{DD148706-7EC7-4668-9963-D0CF90E3D734}", "Kuv.KuvD22.1", "Kuv D22", 1, 0)
