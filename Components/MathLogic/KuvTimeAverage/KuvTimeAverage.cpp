// Усреднение по времени: every AverageTime seconds of a run, the mean or the
// root mean square of the values received in that period.
#include <ComponentModule.h>

#include <kuv/numbers.h>
#include <kuv/window.h>

#include <algorithm>
#include <cmath>

namespace kuv {

// Averages a stream of floats over fixed periods of a run. RefreshData adds the values from
// contact 1 to running sums; OnTimer turns the sums into a mean or a root mean square, empties
// them and sends the result on contact 2. A window timer sets the pace: OnRunMode starts and stops
// it, and SetAverageTime restarts it during a run. The sums are shared by these handlers, so a
// change of run mode also discards a partly filled period.
class CKuvTimeAverageCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::uintptr_t kTimer = 1;

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetAverageTime() const { return m_averageTime; }
    void SetAverageTime(float seconds);
    QString GetAverageType();
    void SetAverageType(const QString& name);

    float m_averageTime = 0;
    float m_average = 0;
    std::int32_t m_averageType = 0;      // 0 arithmetic mean, 1 root mean square
    QString m_meanName;
    QString m_rmsName;

private:
    // The values of the current period, kept as their running sums in arrival
    // order (the same float additions as summing the list at the end).
    struct Samples {
        float sum = 0;
        float sumOfSquares = 0;
        std::uint64_t count = 0;
    };
    void startTimer();
    void clearSamples() { m_samples = Samples{}; }

    Samples m_samples;
};

namespace {
// The period as SetTimer takes it: the float product truncated to an integer
// (x86 result for NaN and out of range) passed as an unsigned count, which the
// timer limits to 0x7FFFFFFF ms as Windows does.
UINT timerPeriod(float seconds) {
    // 2.5 s gives 2500 ms. A time of -1 s gives -1000, which reads as 4294966296 when unsigned and
    // is cut to 0x7FFFFFFF.
    const std::uint32_t ms = std::uint32_t(x86Trunc(double(seconds * 1000.0f)));
    return std::min<std::uint32_t>(ms, 0x7FFFFFFFu);
}
} // namespace

const DispatchTable& CKuvTimeAverageCtrl::staticDispatchTable() {
    using C = CKuvTimeAverageCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTimeAverage"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Время усреднения, с")
            .persist(QStringLiteral("Время усреднения"), Variant(1.0f)),
        property<&C::GetAverageType, &C::SetAverageType>(2, "AverageType").help("Тип усредненного значения:САЗ;СКЗ;"),
    });
    return t;
}

int CKuvTimeAverageCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Усреднение");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("Усредняемые данные"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Среднее"), QStringLiteral("Усредненное значение"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("Время усреднения"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_meanName = Translate(QStringLiteral("САЗ"));
    m_rmsName = Translate(QStringLiteral("СКЗ"));
    if (versionsReach(0x10000)) m_averageType = 0;
    return 0;
}

void CKuvTimeAverageCtrl::startTimer() { SetTimer(hwnd(), kTimer, timerPeriod(m_averageTime)); }

void CKuvTimeAverageCtrl::SetAverageTime(float seconds) {
    m_averageTime = seconds;
    // Outside a run the new time is just stored, and OnRunMode uses it at the next start. During a
    // run the period begins again, but the samples gathered so far are kept and count towards it.
    if (m_bRunning && hwnd()) {
        KillTimer(hwnd(), kTimer);
        startTimer();
    }
    SetModifiedFlag();
}

QString CKuvTimeAverageCtrl::GetAverageType() {
    if (m_averageType == 1) return m_rmsName;
    // A value other than 1 is written back as 0, so OnTimer finds one of its two known types; this
    // is why the getter is not const.
    m_averageType = 0;
    return m_meanName;
}

void CKuvTimeAverageCtrl::SetAverageType(const QString& name) {
    // A name that differs from the translated RMS name selects the arithmetic mean, so an unknown
    // name is not rejected.
    m_averageType = name == m_rmsName ? 1 : 0;
    SetModifiedFlag();
}

LRESULT CKuvTimeAverageCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    clearSamples();
    if (m_bRunning) startTimer();
    else KillTimer(hwnd(), kTimer);
    return 0;
}

void CKuvTimeAverageCtrl::OnTimer(std::uintptr_t id) {
    // A period without values sends nothing and leaves m_average as it was, which also keeps the
    // divisions below from dividing by zero.
    if (id == kTimer && m_samples.count > 0) {
        const float n = float(m_samples.count);
        m_average = 0;
        if (m_averageType == 0) m_average = m_samples.sum / n;
        else if (m_averageType == 1) m_average = float(std::sqrt(double(m_samples.sumOfSquares / n)));
        // Emptied before the send, so a value that comes back to contact 1 as a result of it
        // counts towards the next period instead of being wiped.
        clearSamples();
        SendFloat(2, m_average);
    }
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvTimeAverageCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: {
        const float v = bitsFloat(parametr);
        m_samples.sum += v;
        m_samples.sumOfSquares += v * v;
        ++m_samples.count;
        break;
    }
    case 3:
        // Goes through the property setter so that a time received during a run also restarts the
        // timer.
        SetAverageTime(bitsFloat(parametr));
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTimeAverageCtrl, "KuvTimeAverage", "{4BC066FF-A5A7-4E0D-802C-1754673550E9}",
                     "{7179E71E-2DBE-4244-AA41-AFEBA93977E6}", "Kuv.TimeAverage.1", "Усреднение по времени", 1, 0)
