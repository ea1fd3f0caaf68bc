// Синхронизация массива: the pulses of the sampled signal on contact 1, edges
// by a level with a hysteresis width; the widest pulse, every edge duration or
// the number of edges of the chosen direction, in samples, on contact 2.
#include "PulseAnalysis.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

namespace kuv {

// Keeps the array from contact 1 and hands it, with the four settings, to pulses::analyse, sending
// each value that comes back on contact 2. A new array and a changed setting lead to the same
// Calculate, the latter only while the project runs.
class CKuvArrayAnalyzerSynchroCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The choices stand in the order of pulses::Direction, because the chosen index is passed on
    // as that number.
    static constexpr const char* kTypeHelp =
        "Тип синхронизации при обработке массива с помощью синхронизации:По нарастающему фронту;"
        "По ниспадающему фронту;";
    // Likewise in the order of pulses::Quantity: pulse width, edge duration, edge count.
    static constexpr const char* kMethodHelp =
        "Вариант искомой величины при обработке массива с помощью синхронизации:Ширина импульса;"
        "Длительность фронта;Количество фронтов";

    CKuvArrayAnalyzerSynchroCtrl() : CKuvArrayBlock(blockSpec(), 1) {
        addChoice(m_direction);
        addChoice(m_quantity);
    }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Синхронизация массива";
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив", 0.5f, true),
                          floatOutputContact(2, "Число(Yn)", "Выходное значение", 0.5f)};
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // The analysis runs only when KeepArriving returns true, and on the array it has kept; the
        // notice after it is given in either case.
        if (KeepArriving(pinNum, data, count, kind)) Calculate();
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

    QString GetSynchroType() { return m_direction.text(); }
    void SetSynchroType(const QString& text) { m_direction.select(text); Changed(); }
    float GetSynchroLevel() const { return m_fLevel; }
    void SetSynchroLevel(float v) { m_fLevel = v; Changed(); }
    float GetSynchroWidth() const { return m_fWidth; }
    void SetSynchroWidth(float v) { m_fWidth = v; Changed(); }
    QString GetSynchroMethod() { return m_quantity.text(); }
    void SetSynchroMethod(const QString& text) { m_quantity.select(text); Changed(); }

protected:
    // Sets the same two choices as the member initialisers below, so both places have to agree.
    void OnBlockCreated() override {
        m_direction.setIndex(pulses::Rising);
        m_quantity.setIndex(pulses::PulseWidth);
    }

    // With level 0.5 and width 0.2 an edge needs a sample above 0.6 or below 0.4. For {0, 1, 1, 1,
    // 0} and rising edges the signal rises at index 1 and falls at 4, so the pulse width is 3 and
    // the edge count 1.
    void Calculate() override {
        const ArrayInput& p = input(0);
        // The number of sends depends on the quantity: at most one for the pulse width, one for
        // each measurable edge for the duration, and exactly one for the count, even when it is 0.
        // An empty array sends nothing.
        for (float v : pulses::analyse(p.data(), p.count(), m_direction.index(), m_quantity.index(), m_fLevel, m_fWidth))
            SendFloat(2, v);
    }

private:
    // A setter analyses the kept array again while the project runs.
    void Changed() {
        RecalculateWhenRunning();
        // The block is marked as modified whether or not the project runs.
        SetModifiedFlag();
    }

    ChoiceProperty m_direction{kTypeHelp, pulses::Rising};
    ChoiceProperty m_quantity{kMethodHelp, pulses::PulseWidth};
    // With a width of 0 both thresholds equal the level, so there is no hysteresis, and a sample
    // equal to the level changes nothing.
    float m_fLevel = 0;
    float m_fWidth = 0;
};

const DispatchTable& CKuvArrayAnalyzerSynchroCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerSynchroCtrl;
    // The persist defaults of 0 for level and width match the members' starting values.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerSynchro"), {
        property<&C::GetSynchroType, &C::SetSynchroType>(1, "SynchroType").help(QString::fromUtf8(kTypeHelp)),
        property<&C::GetSynchroLevel, &C::SetSynchroLevel>(2, "SynchroLevel")
            .libname("SynchroLev")
            .help("Уровень синхронизации при обработке массива с помощью синхронизации")
            .persist("Порог синхронизации", Variant(0.0f)),
        property<&C::GetSynchroWidth, &C::SetSynchroWidth>(3, "SynchroWidth")
            .libname("SynchroWid")
            .help("Ширина уровня синхронизации при обработке массива с помощью синхронизации")
            .persist("Ширина порога синхронизации", Variant(0.0f)),
        property<&C::GetSynchroMethod, &C::SetSynchroMethod>(4, "SynchroMethod")
            .libname("SynchroMeth")
            .help(QString::fromUtf8(kMethodHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerSynchroCtrl, "KuvArrayAnalyzerSynchro",
                 "{AEB978E7-DBFE-4253-BC03-437341C46155}", "{98EBFDDD-5DC9-4C0C-A6A0-3FFDC1EF3C42}",
                 "Kuv.ArrayAnalyzerCtrlSynchro.1", "Синхронизация массива")
