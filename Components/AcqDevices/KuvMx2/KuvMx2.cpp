// Kuv Mx2: the settings of the Mx2 module through KADC: current input channel,
// channel gain, ADC and DAC rates, the serial number (at every run-mode change) and the
// data-server channel of the current input.
#include <KadcSettingsFamily.h>

namespace kuv {

namespace {

const kadc::KadcSettingsTraits kTraits = {
    KADC_TYPE_MXX_U2, "Kuv Mx2", "Kuv Mx2 - настройка параметров", 0x30000, /*timerAtEveryRunChange*/ true, /*gainTolerance*/ 0.05, /*rows*/ 6.0f,
};

} // namespace

class CKuvMx2Ctrl final : public kadc::CKadcSettingsCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvMx2Ctrl() : CKadcSettingsCtrl(kTraits) {}
};

const DispatchTable& CKuvMx2Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMx2"),
                                 kadc::kadcSettingsEntries<kadc::CKadcSettingsCtrl>());
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvMx2Ctrl, "KuvMx2", "{5B943036-7B74-472E-95E2-49757E144C05}", "{E8AF7B3F-28AD-4A85-8BA1-732FDF732F58}", "Kuv.KuvMx2.1", "Kuv Mx2", 1, 0)
