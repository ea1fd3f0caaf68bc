// Синусоидальный сигнал: a sine on one of the two sine slots of a generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {
// The values are positions in s.params, so both orders must stay the same: Offset is 2 and stands
// for the third entry, the one published as "Shift".
enum Param { Frequency, Level, Offset, On };
constexpr std::int32_t kFirstSlot = 1;    // also the signal-kind code
// Both codes go to unit parameter 0 to pick a slot, and they match slots 1 and 8, which
// KuvGeneratorAll fills for its two sine inputs.
constexpr std::int32_t kSecondSlot = 8;
} // namespace

const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGenerator";
        s.title = "Синусоидальный сигнал";
        s.interfaceName = "_DKuvGenerator";
        s.version = 0x30001;
        s.kindCode = kFirstSlot;
        s.outputValueKind = 5;
        s.clearsAddressAfterSend = true;
        // For the floats the last two numbers are the unit parameter index and the code
        // KuvGeneratorAll receives; slot2 gives the same pair for the second sine. Frequency uses
        // 1 and 0, or 20 and 36, and must agree with entries 1 and 8 of slotTable there.
        s.params = {
            floatParam("Frequency", 3, "Частота сигнала, Гц", 100.0f, 1, 0).slot2(20, 36),
            floatParam("Level", 4, "Уровень сигнала, В", 1.0f, 2, 1).slot2(21, 37),
            floatParam("Shift", 5, "Смещение сигнала, В", 0.0f, 5, 2).slot2(22, 38),
            onParam(6, 3).slot2(kOnPair, 39),
        };
        s.numberId = 7;
        s.deviceTypeId = 9;
        s.serialId = 10;
        s.setSignalArgs = {Frequency, Level, Offset};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4};
        s.setSignalNames = {"Frequency", "Level", "smeshenie"};
        s.setSignalHelp = "Частота, Уровень, Смещение";
        s.inputs = {
            {2, "Частота", "Частота синусоидального сигнала", InputKind::Float, Frequency, true},
            {3, "Уровень", "Уровень синусоидального сигнала", InputKind::Float, Level, true},
            {4, "Смещен.", "Смещение синусоидального сигнала", InputKind::Float, Offset, true},
            {5, "Вкл/Выкл", "Включение генератора", InputKind::Bool, On, true},
        };
        s.resend = {Frequency, Level, Offset, On};
        // Inputs of KuvGeneratorAll that host this component.
        s.superContacts = {2, 9};
        s.persisted = {
            {"Включен ли сигнал", On, 0x10000, 0.0},
            {"Частота сигнала", Frequency, 0x10000, 100.0},
            {"Уровень сигнала", Level, 0x10000, 1.0},
            {"Смещение сигнала", Offset, 0x10000, 0.0},
            {"Номер генератора", kPersistNumber, 0x10000, 0.0},
            {"Серийный номер устройства", kPersistSerial, 0x30001, 0.0},
        };
        return s;
    }();
    return spec;
}

// The sine: the family control with the slot of its own.
class CKuvGeneratorCtrl : public CKuvGeneratorFamilyCtrl {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t m_nSlot = kFirstSlot;

    int currentSlot() const override { return m_nSlot == kSecondSlot ? 1 : 0; }
    std::int32_t kindCode() const override { return m_nSlot; }

    QString GetSinusNumber() const { return m_nSlot == kFirstSlot ? QStringLiteral("1") : QStringLiteral("2"); }
    void SetSinusNumber(const QString& text) {
        // A hosted generator gets its slot through OnOtherGenCode, so the text is ignored then.
        if (!m_bHosted) {
            // Any text other than "1", an empty one included, selects the second slot.
            m_nSlot = text == QLatin1String("1") ? kFirstSlot : kSecondSlot;
            SendSlotSelection();
        }
        SetModifiedFlag();
    }

    // The other slot off, then the own slot selected and on.
    void SendSlotSelection() {
        if (!UnitReady()) return;
        const std::int32_t other = m_nSlot == kFirstSlot ? kSecondSlot : kFirstSlot;
        // Parameters 128 and 256 act on the slot last written to parameter 0, so the order
        // matters. For the first sine the unit gets 0=8, 128, 0=1, 256.
        m_unit.SetParam(0, double(other));
        m_unit.SetParam(128, 0.0);
        m_unit.SetParam(0, double(m_nSlot));
        m_unit.SetParam(256, 0.0);
    }

    void SendSignal() override {
        SendSlotSelection();
        const int slot = currentSlot();
        // The slot picks the index: Level goes to parameter 2 for the first sine and to 21 for the
        // second.
        for (int p : {Frequency, Level, Offset}) m_unit.SetParam(paramSpec(p).index[slot], double(value(p).f));
        const bool on = isOn();
        m_unit.SetParam(on ? 255 : 127, 0.0);
        m_unit.SetParam(0, double(m_nSlot));
        // SendSlotSelection has already sent 256, so a signal that is off needs this closing 128.
        m_unit.SetParam(on ? 256 : 128, 0.0);
    }

    bool OnOtherGenCode(std::int32_t code, float v, const QString&) override {
        if (code != kCodeSineSlot) return false;
        // KuvGeneratorAll sends 1 from contact 2 and 2 from contact 9: 1 equals the reference and
        // gives slot 1, 2 differs and gives slot 8.
        m_nSlot = FloatPutChanges(1.0f, v) ? kSecondSlot : kFirstSlot;
        return true;
    }

    void ExchangeOwnProperties(PropExchange& px) override {
        CKuvGeneratorFamilyCtrl::ExchangeOwnProperties(px);
        // With older data the exchange is skipped and m_nSlot keeps its value.
        if (versionsReach(0x30001)) px.exchange<std::int32_t>(QStringLiteral("Сигнал"), m_nSlot, kFirstSlot);
        if (m_nSlot != kSecondSlot) m_nSlot = kFirstSlot;   // a stored value that is no slot
    }
};

const DispatchTable& CKuvGeneratorCtrl::staticDispatchTable() {
    using C = CKuvGeneratorCtrl;
    // Id 8 is the one the spec leaves free between numberId 7 and deviceTypeId 9.
    static const DispatchTable t(&CKuvGeneratorFamilyCtrl::staticDispatchTable(), QStringLiteral("_DKuvGenerator"),
                                 {property<&C::GetSinusNumber, &C::SetSinusNumber>(8, QStringLiteral("SinusNumber"))
                                      .help(QStringLiteral("Номер синусоидального сигнала:1;2;"))});
    return t;
}

} // namespace kuv::generator

// KuvGeneratorAll compares this ProgID before hosting a generator on inputs 2 and 9, so a change
// here must be made in kInputs too.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorCtrl, "KuvGenerator", "{073CCA26-01A0-47FA-BAB4-F73524353AFB}",
                     "{084AFE1E-B4DD-4AAC-AC7F-AE8689B3541F}", "Kuv.GeneratorSinus.1", "Синусоидальный сигнал", 1, 0)
