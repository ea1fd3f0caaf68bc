// Случайное число: a uniformly distributed float on each pulse.
#include <ComponentModule.h>

#include <boost/random/random_device.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <cmath>
#include <memory>
#include <optional>

namespace kuv {

// Draws a number when pin 1 receives a pulse and sends it on pin 2. RefreshData recognises the
// pulse and Draw does the work from the two bounds and the random device opened in the
// constructor. Draw returns an empty optional when it can't produce a number, and in that case no
// message leaves the block. Changing a bound draws nothing by itself; it affects the next pulse.
class CKuvRandomFloatCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvRandomFloatCtrl();

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    bool GetActivate() const { return m_activate != 0; }
    void SetActivate(bool v) {
        // Stored in the automation form of a boolean, where true is -1.
        m_activate = v ? -1 : 0;
        SetModifiedFlag();
    }
    float GetMinimum() const { return m_minimum; }
    void SetMinimum(float v) {
        m_minimum = v;
        SetModifiedFlag();
    }
    float GetMaximum() const { return m_maximum; }
    void SetMaximum(float v) {
        m_maximum = v;
        SetModifiedFlag();
    }

private:
    // One number from [min, max); none when a bound is not finite.
    std::optional<float> Draw();

    std::int16_t m_activate = 0;
    float m_minimum = -1.0f;
    float m_maximum = 1.0f;
    // Null if the device could not be opened; Draw tests for this before using it.
    std::unique_ptr<boost::random::random_device> m_source;
};

const DispatchTable& CKuvRandomFloatCtrl::staticDispatchTable() {
    using C = CKuvRandomFloatCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRandomFloat"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Состояние работы генератора случайных чисел"),
        property<&C::GetMinimum, &C::SetMinimum>(2, "MinimumOfDistribution").help("Минимальное значение распределения"),
        property<&C::GetMaximum, &C::SetMaximum>(3, "MaximumOfDistribution").help("Максимальное значение распределения"),
    });
    return t;
}

CKuvRandomFloatCtrl::CKuvRandomFloatCtrl() {
    try {
        // Opening the system's random source can throw. Catching it here lets the block still be
        // created and placed in a scheme.
        m_source = std::make_unique<boost::random::random_device>();
    } catch (const std::exception&) {
        // No random source: pulses draw nothing.
    }
}

int CKuvRandomFloatCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Случайное число");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс для генерации нового числа"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выходе случайное число"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::optional<float> CKuvRandomFloatCtrl::Draw() {
    // Copies, so that swapping reversed bounds leaves the properties as the user entered them.
    float lo = m_minimum, hi = m_maximum;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !m_source) return std::nullopt;
    // The distribution needs lo < hi (else it never returns): reversed bounds
    // are taken the other way round, equal bounds give that value.
    if (lo > hi) std::swap(lo, hi);
    // Returns without reading the random source.
    if (lo == hi) return lo;
    try {
        // Two finite bounds can still be too far apart: from -3e38 to 3e38 the span is 6e38, above
        // the largest float of about 3.4e38, so hi - lo becomes infinite and the draw moves to
        // double.
        if (std::isfinite(hi - lo)) return boost::random::uniform_real_distribution<float>(lo, hi)(*m_source);
        // The span overflows a float: drawn in double.
        const float v = float(boost::random::uniform_real_distribution<double>(lo, hi)(*m_source));
        // Narrowing a double just below hi can round it up to hi. Stepping to the next float
        // towards lo keeps the upper bound excluded.
        return v < hi ? v : std::nextafter(hi, lo);
    } catch (const std::exception&) {
        // Reading the device may fail as well; the pulse then passes without output.
        return std::nullopt;
    }
}

std::int32_t CKuvRandomFloatCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    // Only the exact word 1 triggers a draw. A zero, or another non-zero word such as -1, goes
    // just to the base class.
    if (pinNum == 1 && parametr == 1) {
        if (const std::optional<float> v = Draw()) SendRefreshData(2, m_sHelpString, floatBits(*v), VT_KUV_FLOAT);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvRandomFloatCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    // A pull is not answered with a number. It only asks for the pulse input if that is still
    // unknown, and a 1 arriving in reply draws through RefreshData.
    if (!m_contacts.empty() && !m_contacts[0].hasValue) RequestContactData(0);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRandomFloatCtrl, "KuvRandomFloat", "{40E88C5E-20A1-4D89-BCF5-C21BBDEB4A8F}",
                     "{1C1764A8-3135-4A7B-BCFD-14EBD0793458}", "Kuv.RandomFloat.1", "Случайное число", 1, 0)
