// Фильтрация массива: every float array of contact 1 goes through a Butterworth
// band filter (high-pass at fMin, low-pass at fMax, at the sampling rate
// frequency) and, by the filter type, one or two integrations wrapped in
// DC-removing stages; the result goes out on contact 2. The delay lines carry
// over from array to array (consecutive arrays are one signal) and start from
// zero whenever a filter is designed again.
#include <ArrayBlocks.h>
#include <ComponentModule.h>
#include <IirFiltr.h>
#include <IirFiltrSmartInt.h>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    enum : int { Linear = 0, Integrating = 1, Integrating2 = 2 };

    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()), m_band(&m_fFrequency) {
        m_chain.SetParameter(&m_fFrequency);
    }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Фильтрация массива";
            r.version = 0x30002;
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив для фильтрации", 0.5f),
                          arrayOutputContact(2, "F{ Y }", "Отфильтрованный массив", 0.5f)};
            r.resultBuffers = 1;
            r.forgetOnRunMode = true;
            return r;
        }();
        return s;
    }

    LRESULT OnRunMode(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = CKuvArrayMapCtrl::OnRunMode(wParam, lParam);
        ConfigureBand();
        if (TypeIndex(m_sFilterType) < 0) m_sFilterType = m_typeTexts[Linear];
        ConfigureChain();
        return r;
    }

    float GetFMax() const { return m_fMax; }
    void SetFMax(float v) {
        m_fMax = v;
        SetModifiedFlag();
        if (!m_bRunning) return;
        ConfigureBand();
        Calculate();
    }
    float GetFMin() const { return m_fMin; }
    void SetFMin(float v) {
        m_fMin = v;
        SetModifiedFlag();
        if (!m_bRunning) return;
        ConfigureBand();
        Calculate();
    }
    float GetFrequency() const { return m_fFrequency; }
    // Both filters are designed again for the new rate as at run start, so a
    // section that a rate not above 0 left unusable comes back with a valid one.
    void SetFrequency(float v) {
        m_fFrequency = v;
        SetModifiedFlag();
        if (!m_bRunning) return;
        ConfigureBand();
        ConfigureChain();
        Calculate();
    }
    QString GetFilterType() const { return m_sFilterType; }
    void SetFilterType(const QString& text) {
        m_sFilterType = text;
        SetModifiedFlag();
        if (!m_bRunning) return;
        ConfigureChain();
        Calculate();
    }

    const CIirFiltrBand& band() const { return m_band; }
    const CIirFiltrSmartInt& chain() const { return m_chain; }

protected:
    void OnBlockCreated() override {
        m_typeTexts[Linear] = Translate(QStringLiteral("линейный"));
        m_typeTexts[Integrating] = Translate(QStringLiteral("интегрирующий"));
        m_typeTexts[Integrating2] = Translate(QStringLiteral("интегрирующий 2"));
        m_sFilterType = m_typeTexts[Linear];
    }

    // Band filter into y, then the integrations in place. A band filter that is
    // not ready sends nothing (the buffer would hold an older result).
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        if (!m_band.Filter(x, y, n)) return -1;
        const int type = TypeIndex(m_sFilterType);
        if (type == Integrating || type == Integrating2)
            m_chain.Filter(y, y, n);   // a chain that is not ready leaves the band-filtered array
        else if (type < 0)
            m_sFilterType = m_typeTexts[Linear];
        return n;
    }

private:
    int TypeIndex(const QString& text) const {
        for (int i = 0; i < 3; ++i)
            if (text == m_typeTexts[i]) return i;
        return -1;
    }

    // Series when fMax > fMin, else parallel (a band-stop below fMin and above fMax).
    void ConfigureBand() {
        m_band.SetBand(m_fMin, m_fMax);
        m_band.SetKind(m_fMax > m_fMin ? IIR_BANDPASS : IIR_BANDSTOP);
    }

    // No integration for the linear type and for a text that is none of the three.
    void ConfigureChain() {
        const int type = TypeIndex(m_sFilterType);
        m_chain.Configure(type == Integrating ? 1 : type == Integrating2 ? 2 : 0);
    }

    float m_fMax = 100.0f;
    float m_fMin = 10.0f;
    float m_fFrequency = 25000.0f;   // both filters read the rate here
    QString m_sFilterType;
    QString m_typeTexts[3];
    CIirFiltrBand m_band;
    CIirFiltrSmartInt m_chain;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetFMax, &C::SetFMax>(1, "fMax").help("Частота среза ФНЧ, Гц"),
        property<&C::GetFMin, &C::SetFMin>(2, "fMin").help("Частота среза ФВЧ, Гц"),
        property<&C::GetFrequency, &C::SetFrequency>(3, "frequency").help("Частота дискретизации исходного сигнала, Гц"),
        property<&C::GetFilterType, &C::SetFilterType>(4, "filterType")
            .help("Тип фильтра:линейный;интегрирующий;интегрирующий 2;"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerInv", "{0064CE28-8781-45CA-9C8D-6A97FD424BDC}",
                     "{DFE06041-07D9-4A31-BC2B-9D8846F2A0FC}", "Kuv.ArrayAnalyzerLPF.1", "Фильтрация массива", 1, 0)
