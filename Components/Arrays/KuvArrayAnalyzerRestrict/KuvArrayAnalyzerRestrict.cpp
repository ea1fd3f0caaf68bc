// Ограничение массива: elements clipped to Level ± LevelWidth / 2; with "Уровень" the
// clipped values (and values within 5e-5 of a bound) become Level.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <cmath>

namespace kuv {

// Clips each array to a band around a level through the Transform hook, and can then replace the
// elements lying on the band's edges by the level itself. The three properties set the band and
// the kind of replacement; level and width recalculate at once while the project runs.
class CKuvArrayAnalyzerRestrictCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The position of a choice is its index: Transform compares it with 1, the second choice, so
    // the order matters.
    static constexpr const char* kChangeTypeHelp = "Вид замены:Экстремум;Уровень;";

    CKuvArrayAnalyzerRestrictCtrl() : CKuvArrayMapCtrl(blockSpec()) { addChoice(m_changeType); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = elementwiseSpec("Ограничение массива", {.persistFrom = 0x30000});
        return s;
    }

    float GetLevel() const { return m_level; }
    void SetLevel(float v) { m_level = v; RecalculateWhenRunning(); SetModifiedFlag(); }
    float GetLevelWidth() const { return m_width; }
    void SetLevelWidth(float v) { m_width = v; RecalculateWhenRunning(); SetModifiedFlag(); }
    QString GetChangeType() const { return m_changeType.text(); }
    void SetChangeType(const QString& text) { m_changeType.select(text); SetModifiedFlag(); }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        // Level 0 and width 1 give the band -0.5 to 0.5.
        const float hi = m_level + m_width * 0.5f;
        const float lo = m_level - m_width * 0.5f;
        // This call also fills y from x; the next one works in place on y and so has to come
        // second.
        ippsThreshold_32f(x, y, n, hi, ippCmpGreater);
        ippsThreshold_32f_I(y, n, lo, ippCmpLess);
        if (m_changeType.index() == 1) {
            // The tolerance is relative to the bound. For a bound of 0.5, y = 0.49996 passes
            // (about 5e-5 against 4e-5) and becomes Level, while 0.4999 (5e-5 against 1e-4) stays.
            for (const float bound : {hi, lo})
                for (std::int32_t i = 0; i < n; ++i)
                    if (std::fabs(y[i] + bound) * 5e-5f >= std::fabs(y[i] - bound)) y[i] = m_level;
        }
        return n;
    }

private:
    // The starting level and width equal the defaults given to persist in the dispatch table;
    // change them together.
    float m_level = 0.0f;
    float m_width = 1.0f;
    ChoiceProperty m_changeType{kChangeTypeHelp};
};

const DispatchTable& CKuvArrayAnalyzerRestrictCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerRestrictCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerRestrict"), {
        property<&C::GetLevel, &C::SetLevel>(1, "Level").help("Уровень").persist("Уровень", Variant(0.0f)),
        property<&C::GetLevelWidth, &C::SetLevelWidth>(2, "LevelWidth")
            .help("Ширина уровня")
            .persist("Ширина уровня", Variant(1.0f)),
        property<&C::GetChangeType, &C::SetChangeType>(3, "ChangeType").help(QString::fromUtf8(kChangeTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerRestrictCtrl, "KuvArrayAnalyzerRestrict",
                 "{8DD93E79-4357-420D-9172-408E9664AD55}", "{1B7BC36B-5F0A-484D-936E-05886EF2AA5C}",
                 "Kuv.ArrayAnalyzerRestrict.1", "Ограничение массива")
