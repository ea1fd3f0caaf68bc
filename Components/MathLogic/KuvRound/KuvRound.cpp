// Округление: rounds the input to Precision digits after the point by one of four methods.
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {
// Scales the input by a power of ten, rounds it to a whole number by the chosen method and scales
// it back. An input on pin 1 goes through compute and leaves on pin 2 as a float. The method is
// held as an index shared by the name table, the saved properties and the switch in compute.
// Changing precision or method sends nothing; it applies from the next input.
constexpr int kMethods = 4;
// The position is the method's code, which is saved with the scheme and used as a case label in
// compute. Reordering the names would change the meaning of saved schemes.
const char* const kMethodNames[kMethods] = {"округление", "в большую сторону", "в меньшую сторону",
                                            "отсечение дробной части"};
} // namespace

class CKuvRoundCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t GetPrecision() const { return m_precision; }
    // Out-of-range requests are pulled to the nearest limit: 9 becomes 6 and -1 becomes 0.
    void SetPrecision(std::int32_t v) { m_precision = std::clamp(v, 0, 6); SetModifiedFlag(); }
    QString GetMethod();
    void SetMethod(const QString& name);

    void compute();

    double m_result = 0;
    double m_input = 0;
    std::int32_t m_precision = 0;
    std::int32_t m_method = 0;
    QString m_methodNames[kMethods];
};

const DispatchTable& CKuvRoundCtrl::staticDispatchTable() {
    using C = CKuvRoundCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRound"), {
        property<&C::GetPrecision, &C::SetPrecision>(1, "Precision")
            .help("Количество знаков после запятой (точность округления)"),
        property<&C::GetMethod, &C::SetMethod>(2, "Method")
            .help("Метод округления:округление;в большую сторону;в меньшую сторону;отсечение дробной части;"),
    });
    return t;
}

int CKuvRoundCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Округление");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается операнд"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выходе округленное число"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // GetMethod and SetMethod work with these translated names, so a method can be chosen by name
    // only after this loop has run.
    for (int i = 0; i < kMethods; ++i) m_methodNames[i] = Translate(QString::fromUtf8(kMethodNames[i]));
    return 0;
}

void CKuvRoundCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // Stored values are taken as they are (the setter's bounds do not apply).
    px.exchange(QStringLiteral("Количество знаков после запятой"), m_precision, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Метод округления"), m_method, std::optional<std::int32_t>(0));
}

QString CKuvRoundCtrl::GetMethod() {
    // A stored index may lie outside the table. Reading the name then also resets the method
    // itself to plain rounding.
    if (m_method < 0 || m_method >= kMethods) m_method = 0;
    return m_methodNames[m_method];
}

void CKuvRoundCtrl::SetMethod(const QString& name) {
    // A name that matches none of the translated ones selects plain rounding; the comparison is
    // exact, including case.
    m_method = 0;
    for (int i = 0; i < kMethods; ++i) {
        if (name == m_methodNames[i]) {
            m_method = i;
            break;
        }
    }
    SetModifiedFlag();
}

void CKuvRoundCtrl::compute() {
    if (m_precision < 0) return;               // only a stored precision can be negative: keep the result
    const double scale = std::pow(10.0, double(m_precision));
    // With precision 2, 2.375 becomes 237.5: methods 0 and 1 give 2.38, methods 2 and 3 give 2.37.
    // For -2.375 only method 2 gives -2.38, the others -2.37.
    const double b = m_input * scale;
    double rounded = 0;
    switch (m_method) {
    // Halves away from zero for positive values only: -2.7 gives -2. Out of the
    // 64-bit range (and NaN) the conversion gives the x86 result.
    case 0: rounded = double(x86Trunc64(b + 0.5)); break;
    case 1: rounded = std::ceil(b); break;
    case 2: rounded = std::floor(b); break;
    case 3: rounded = std::trunc(b); break;
    // An index outside the table leaves rounded at zero, so the result is 0 until GetMethod or
    // SetMethod corrects it.
    default: break;
    }
    m_result = rounded / scale;
}

std::int32_t CKuvRoundCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        m_input = double(bitsFloat(parametr));
        compute();
        // Sent even when compute returned early, in which case the previous result is repeated.
        SendFloat(2, float(m_result));
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRoundCtrl, "KuvRound", "{70A93E56-3D8A-4498-811B-27BC1C633DB4}",
                     "{718E5D81-5751-4ECD-AB6A-9528D8AB49C8}", "Kuv.Round.1", "Округление", 1, 0)
