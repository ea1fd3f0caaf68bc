// Калибратор: the front end of the measuring program's unit "Calibr", which
// calibrates an ADC and a DAC channel against a reference voltmeter. The
// channels and RMS values come from methods and contacts; the component sends
// them at run start and on every change, and passes the commands (take over
// the adjustment, save or clear the constants) to the unit.
#include <ComponentModule.h>
#include <Units.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>


namespace kuv {

namespace {
constexpr char kUnitName[] = "Calibr";
// Parameters 1 to 8 have the same numbers as contacts 1 to 8, while contacts 9 and 10 map to 255
// and 127. The methods' dispatch ids follow another order: id 2 is the DAC channel, but parameter
// 2 is the ADC reference.
enum : std::int32_t {
    P_ADC_CHANNEL = 1, P_ADC_REFERENCE = 2, P_ADC_MEASURED = 3, P_ADC_ADJUST = 4, P_DAC_CHANNEL = 5,
    P_DAC_REFERENCE = 6, P_DAC_LEVEL = 7, P_DAC_ADJUST = 8, P_SAVE = 255, P_CLEAR = 127
};

} // namespace

// Methods and input contacts meet in the same setters: RefreshData decodes a contact's value and
// calls the method a script would call. Values are stored and passed on by Store, and at the start
// of a run SendParamsToUnit sends all six again. The four commands are passed on without being
// stored, so one given while the unit isn't attached is not repeated later.
class CKuvCalibrCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    // Nothing is exchanged here: this class saves no channels or RMS values, and a new object
    // starts from the defaults below.
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // The types of the parameter and the member have to agree in these setters, because Store
    // deduces T from both. An integer passed for a double member would not compile.
    void SetChannelADC(std::int32_t c) { Store(m_nAdcChannel, c, P_ADC_CHANNEL); }
    void SetChannelDAC(std::int32_t c) { Store(m_nDacChannel, c, P_DAC_CHANNEL); }
    void SetExemplaryValueADC(double v) { Store(m_dAdcReference, v, P_ADC_REFERENCE); }
    void SetExemplaryValueDAC(double v) { Store(m_dDacReference, v, P_DAC_REFERENCE); }
    void SetRealValueADC(double v) { Store(m_dAdcMeasured, v, P_ADC_MEASURED); }
    void SetRealValueDAC(double v) { Store(m_dDacLevel, v, P_DAC_LEVEL); }
    // The adjustment carries no value of its own, so 0.0 is sent. The values have to be given
    // before it, as the unit works from those it already has.
    void SetAdjustmentADC() { m_unit.SetParam(P_ADC_ADJUST, 0.0); }
    void SetAdjustmentDAC() { m_unit.SetParam(P_DAC_ADJUST, 0.0); }
    void SaveAdjustment() { m_unit.SetParam(P_SAVE, 0.0); }
    void ResetAdjustment() { m_unit.SetParam(P_CLEAR, 0.0); }

private:
    // Stored always; reaches the unit only while it is attached (a run).
    template <class T>
    void Store(T& member, T v, std::int32_t param) {
        member = v;
        // The unit takes each value as a double, so channel 3 goes out as 3.0.
        m_unit.SetParam(param, double(v));
    }
    void SendParamsToUnit();

    CsetParamS m_unit;
    // Both channels start at 1 and the RMS values at 1000.0, in mV according to the methods' help
    // texts. A run started before anything is set sends these values.
    std::int32_t m_nAdcChannel = 1, m_nDacChannel = 1;
    double m_dAdcReference = 1000.0, m_dAdcMeasured = 1000.0, m_dDacReference = 1000.0, m_dDacLevel = 1000.0;
};

const DispatchTable& CKuvCalibrCtrl::staticDispatchTable() {
    using C = CKuvCalibrCtrl;
    // Ids 1 to 10 are the numbers callers bind to. They are independent of the contact numbers
    // used in RefreshData, so neither set can be derived from the other.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCalibr"), {
        method<&C::SetChannelADC>(1, "SetChannelADC").params({"channel"}).help("Установить номер калибруемого канала АЦП"),
        method<&C::SetChannelDAC>(2, "SetChannelDAC").params({"channel"}).help("Установить номер калибруемого канала ЦАП"),
        method<&C::SetExemplaryValueADC>(3, "SetExemplaryValueADC").params({"value"})
            .help("Установить значение СКЗ образцового вольтметра АЦП, мВ"),
        method<&C::SetExemplaryValueDAC>(4, "SetExemplaryValueDAC").params({"value"})
            .help("Установить значение СКЗ образцового вольтметра ЦАП, мВ"),
        method<&C::SetRealValueADC>(5, "SetRealValueADC").params({"value"})
            .help("Установить значение СКЗ калибруемого канала АЦП, мВ"),
        method<&C::SetRealValueDAC>(6, "SetRealValueDAC").params({"value"})
            .help("Установить значение СКЗ калибруемого канала ЦАП, мВ"),
        method<&C::SetAdjustmentADC>(7, "SetAdjustmentADC").help("Установить текущее смещение АЦП, мВ"),
        method<&C::SetAdjustmentDAC>(8, "SetAdjustmentDAC").help("Установить текущее смещение ЦАП, мВ"),
        method<&C::SaveAdjustment>(9, "SaveAdjustment").help("Сохранить в приборе калибровочные константы"),
        method<&C::ResetAdjustment>(10, "ResetAdjustment").help("Обнулить в приборе калибровочные константы"),
    });
    return t;
}

int CKuvCalibrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Калибратор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        const char* name;
        const char* description;
        std::int32_t type, kind;
    };
    // The position of a row gives its contact number, which the switch in RefreshData relies on. A
    // row put in the middle would shift every contact after it.
    const Pin pins[] = {
        {"Канал АЦП", "Номер канала АЦП", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ вольт.", "CКЗ образцового вольтметра", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ кан.", "СКЗ калибруемого канала", IN_SIGNAL, VALUE_FLOAT},
        {"Установка", "Установка откалиброванного значения", IN_BOOL, VALUE_LONG},
        {"Канал ЦАП", "Номер канала ЦАП", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ вольт.", "СКЗ образцового вольтметра", IN_SIGNAL, VALUE_FLOAT},
        {"СКЗ кан.", "Уровень генератора", IN_SIGNAL, VALUE_FLOAT},
        {"Установка", "Установка откалиброванного значения", IN_BOOL, VALUE_LONG},
        {"Сохранение", "Сохранение калибровки", IN_BOOL, VALUE_LONG},
        {"Сброс", "Сброс откалиброванных значений", IN_BOOL, VALUE_LONG},
    };
    std::int32_t n = 0;
    for (const Pin& p : pins) {
        // Raised before use, so numbers run from 1 to 10 and heights from 1/11 to 10/11, which
        // leaves a margin at both ends.
        ++n;
        AddContact(n, QString::fromUtf8(p.name), QString::fromUtf8(p.description), 0.0f, float(n) / 11, CONTACT_INPUT,
                   p.type, p.kind, true, false, true);
    }
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    // No event sink is given, as this component only sends to the unit and handles no reports from
    // it.
    m_unit.SetParent(hwnd());
    SetQueue(20);
    return 0;
}

void CKuvCalibrCtrl::OnClose() {
    // The unit's window may not exist yet, hence the test. It is destroyed before the base closes
    // the component.
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

// Brings a newly attached unit up to date with everything set before the run. The four commands
// are left out on purpose of the sequence: sending them here would adjust, save or clear constants
// at every start.
void CKuvCalibrCtrl::SendParamsToUnit() {
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(P_ADC_CHANNEL, m_nAdcChannel);
    m_unit.SetParam(P_ADC_REFERENCE, m_dAdcReference);
    m_unit.SetParam(P_ADC_MEASURED, m_dAdcMeasured);
    m_unit.SetParam(P_DAC_CHANNEL, m_nDacChannel);
    m_unit.SetParam(P_DAC_REFERENCE, m_dDacReference);
    m_unit.SetParam(P_DAC_LEVEL, m_dDacLevel);
}

LRESULT CKuvCalibrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Attach is called for each change of mode, also when a run ends, because it stands left of
    // the test for 1. The values are sent before Run, so the unit has them when it begins.
    if (m_unit.Attach(int(w)) && w == 1) {
        SendParamsToUnit();
        m_unit.Run(1);
    }
    return 0;
}

std::int32_t CKuvCalibrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // The contact carries a float inside an integer, so the bits are reinterpreted and not
    // converted: 0x447A0000 gives 1000.0. For the command contacts this value is computed but not
    // used.
    const double value = double(bitsFloat(parametr));
    switch (pinNum) {
    // Channel numbers arrive as floats as well: 0x40400000 is 3.0 and selects channel 3. No range
    // is checked here; the number is stored and sent as it comes.
    case 1: SetChannelADC(x86Trunc(bitsFloat(parametr))); break;
    case 2: SetExemplaryValueADC(value); break;
    case 3: SetRealValueADC(value); break;
    case 5: SetChannelDAC(x86Trunc(bitsFloat(parametr))); break;
    case 6: SetExemplaryValueDAC(value); break;
    case 7: SetRealValueDAC(value); break;
    // The commands act on the integer 1 only (a float 1.0 does not).
    case 4: if (parametr == 1) SetAdjustmentADC(); break;
    case 8: if (parametr == 1) SetAdjustmentDAC(); break;
    // Acts on each refresh with the value 1 and not on a change, so repeated ones send the command
    // again.
    case 9: if (parametr == 1) SaveAdjustment(); break;
    case 10: if (parametr == 1) ResetAdjustment(); break;
    default: break;
    }
    // The base receives every refresh, including those handled above, and its result is the one
    // returned.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCalibrCtrl, "KuvCalibr", "{72F4C107-4646-4FAC-83D7-7E547FB17008}",
                     "{2D9A36F3-645E-4F61-A43C-2E1C740FE62F}", "Kuv.Calibr.1", "Калибратор", 1, 0)
