// Гидроуклон: the deviations of the hydraulic gradient at n control points,
// each through two low-pass filters of different cut-offs; the per-point
// difference of the two goes out as an array. The reset input re-primes the
// filters on the next array.
#include <ComponentModule.h>
#include <HydroslopeFilter.h>
#include <KuvBasicOle.h>

#include <kuv/protocol.h>

#include <algorithm>

namespace kuv {

// Thin shell around m_filter: the properties set it up, an accepted array on contact 1 goes
// through Process into m_out and leaves on contact 3, and a 1 on contact 2 makes the filter start
// its history again. The filter state itself is kept in m_filter, not here.
class CKuvLdsHydroslopeCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    std::int32_t GetPointsNumber() const { return m_filter.PointsNumber(); }
    void SetPointsNumber(std::int32_t v) {
        // The value goes to the filter as it comes, with no range check at this level.
        // RefreshData2 compares each array's length with what PointsNumber() returns afterwards,
        // so changing this property also changes which arrays are accepted.
        m_filter.SetPointsNumber(v);
        SetModifiedFlag();
    }
    // The property is single precision while the filter takes and returns double, so a value read
    // back is rounded to float.
    float GetCutoffFrequency1() const { return float(m_filter.CutoffFrequency1()); }
    void SetCutoffFrequency1(float v) {
        m_filter.SetCutoffFrequency1(double(v));
        SetModifiedFlag();
    }
    float GetCutoffFrequency2() const { return float(m_filter.CutoffFrequency2()); }
    void SetCutoffFrequency2(float v) {
        m_filter.SetCutoffFrequency2(double(v));
        SetModifiedFlag();
    }
    float GetInputFrequency() const { return float(m_filter.InputFrequency()); }
    void SetInputFrequency(float v) {
        m_filter.SetInputFrequency(double(v));
        SetModifiedFlag();
    }

private:
    lds::CHydroslopeFilter m_filter;
    // Null until OnCreateComponent has run to its end, which is why RefreshData2 tests it before
    // filtering.
    float* m_out = nullptr;
};

// Chains to the base class's table, so the inherited properties stay reachable next to the four
// added here. The table is a function static, built on the first call and shared by all instances.
const DispatchTable& CKuvLdsHydroslopeCtrl::staticDispatchTable() {
    using C = CKuvLdsHydroslopeCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLdsHydroslope"), {
        property<&C::GetPointsNumber, &C::SetPointsNumber>(1, "PointsNumber").help("Количество контрольных точек"),
        property<&C::GetCutoffFrequency1, &C::SetCutoffFrequency1>(2, "CutoffFrequency1")
            .help("Частота среза первого фильтра НЧ"),
        property<&C::GetCutoffFrequency2, &C::SetCutoffFrequency2>(3, "CutoffFrequency2")
            .help("Частота среза второго фильтра НЧ"),
        property<&C::GetInputFrequency, &C::SetInputFrequency>(4, "InputFrequency")
            .help("Частота дискретизации входных данных"),
    });
    return t;
}

// Returns -1 as soon as the base class fails to create, before a contact is added or the buffer
// allocated; m_out then stays null and arrays are not filtered.
int CKuvLdsHydroslopeCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Дельта-гидроуклона");
    if (CKuvBasicOle::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers are what ties this method to the rest: RefreshData2 takes arrays on 1,
    // RefreshData takes the reset on 2, and results are sent on 3. Renumbering one here means
    // changing the matching test or send call. Inputs sit at horizontal position 0, the output at
    // 1.
    AddContact(1, QStringLiteral("Отклонения"), QStringLiteral("Массив текущих значений отклонений гидроуклона"), 0.0f,
               1.0f / 3, CONTACT_INPUT, IN_PARRAY, 101, true, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Сброс предыстории фильтров"), 0.0f, 2.0f / 3, CONTACT_INPUT,
               IN_BOOL, 0, true, false, true);
    AddContact(3, QStringLiteral("Дельта"), QStringLiteral("Разность результатов фильтрации"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddPropertyManagerContact();
    m_out = AllocSharedBuffer();
    return 0;
}

// Acts on the level, not on a change: each call that brings a long 1 on contact 2 re-primes the
// filters, so a source repeating 1 re-primes them every time. A 0 or a value of another type
// leaves them alone.
std::int32_t CKuvLdsHydroslopeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 2 && parametrType == VT_KUV_LONG && parametr == 1) m_filter.Reprime();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Filters and sends within the same call. With 5 points set, an array of 5 floats is processed and
// 5 differences go out, while one of 4 or 6 is ignored without touching the filters. Nothing is
// sent when Process returns false.
std::int32_t CKuvLdsHydroslopeCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address data, std::int32_t count,
                                                 std::int32_t kind) {
    // Only an array of exactly the point count is taken (at most 20 values read).
    if (pinNum == 1 && kind == ARRAY_FLOAT && data && m_out && count > 0 && count == m_filter.PointsNumber() &&
        m_filter.Process(data.as<const float>(), count, m_out))
        SendRefreshData2(3, m_sHelpString, m_out, count);
    // The base class gets the call whether or not the array was accepted, and its result is the
    // one returned.
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

} // namespace kuv

// The definition is built once, on first use. It ties the control class to its identifiers and
// registered name.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvLdsHydroslope"), "{4CA1AA37-C205-4219-A357-3E5ADBDEB425}",
        ::kuv::componentClass<kuv::CKuvLdsHydroslopeCtrl>("{53F10C10-D040-4DE9-BC68-785B79FAD069}",
                                                          QStringLiteral("Kuv.LdsHydroslope.1"),
                                                          QStringLiteral("Гидроуклон"), 1, 0,
                                                          QStringLiteral("KuvLdsHydroslope")),
        {});
    return def;
}
