// Конвертер (DATE - строка): a DATE on contact 1 goes out on contact 2 as the
// local date and time with the chosen precision of seconds, or as the time alone.
#include <TextModule.h>

#include <KuvTime.h>

#include <QImage>
#include <QPainter>

#include <kuv/numbers.h>

#include <charconv>
#include <cmath>

namespace kuv {

class CKuvConverterDATEtoStrCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kTextLength = 32;

    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void DrawInBuffer(Address image) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;

    float GetPrecision() const { return float(m_dPrecision); }
    void SetPrecision(float v);
    bool GetNeedData() const { return m_bNeedData; }
    void SetNeedData(bool v) { m_bNeedData = v; SetModifiedFlag(); }

    QString convert(double date) const;

    double m_dPrecision = 0.01;
    bool m_bNeedData = true;
    QString m_sResult;
    ValueRecord m_output;
};

const DispatchTable& CKuvConverterDATEtoStrCtrl::staticDispatchTable() {
    using C = CKuvConverterDATEtoStrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvConverterDATEtoStr"), {
        property<&C::GetPrecision, &C::SetPrecision>(1, "Precision").help("Точность преобразования, сек"),
        property<&C::GetNeedData, &C::SetNeedData>(2, "NeedData").help("Выдача даты в строке"),
    });
    return t;
}

int CKuvConverterDATEtoStrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (DATE - строка)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("DATE"), QStringLiteral("Дата и время в формате DATE"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_DOUBLE, VT_KUV_DOUBLE, false, false, true);
    AddContact(2, QStringLiteral("Строка"), QStringLiteral("Дата и время с заданной точностью"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    m_sResult.reserve(kTextLength);
    m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvConverterDATEtoStrCtrl::SetPrecision(float v) {
    // The decimal the float stands for (0.01f is 0.0099999998 as a double).
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    *end = 0;
    double p = cStrToD(text, nullptr);
    if (!(p >= 1e-6)) p = 1e-6;
    else if (p > 1.0) p = 1.0;
    m_dPrecision = p;
    SetModifiedFlag();
}

QString CKuvConverterDATEtoStrCtrl::convert(double date) const {
    // Dates the time class cannot hold (before 100-01-01, after 9999-12-31, NaN) give no text.
    if (!(date >= -657434.0 && date < 2958466.0)) return {};
    const CKuvTime time(date);
    QChar buffer[kTextLength];
    time.ConvertToString(buffer, kTextLength, m_dPrecision, nullptr, !m_bNeedData);
    qsizetype n = 0;
    while (n < kTextLength && buffer[n] != QChar(0)) ++n;
    return QString(buffer, n);
}

std::int32_t CKuvConverterDATEtoStrCtrl::RefreshData5(std::int32_t, std::int32_t pinNum, const QString&, double value,
                                                      std::int32_t type) {
    if (pinNum != 1 || type != VT_KUV_DOUBLE) return 0;
    m_sResult = convert(value);
    // A copy is sent: a partner may send a new date back into this block while it is called.
    const QString sending = m_sResult;
    ValueRecord record = m_output;
    record.payload.pointer = &sending;
    SendRefreshDataU(2, m_sHelpString, &record);
    return 0;
}

LRESULT CKuvConverterDATEtoStrCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter()) {
            QRect r;
            GetClientRect(hwnd(), &r);
            DrawBlockFace(*p, r);
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvConverterDATEtoStrCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvConverterDATEtoStrCtrl, "KuvConverterDATEtoStr", "{FD355B0B-E6B4-480B-8CD3-797C7B8E07CF}",
                "{84D7BB15-FA77-4F0B-ACCA-148A21241EB0}", "Kuv.ConverterDATEtoStr.1", "Конвертер (DATE - строка)", 1, 0)
