// Информация о дате: on a pulse on contact 1 the local date and time go out in
// parts: day, month, month name, year, the date, a shifted date and the time.
#include <TextBlocks.h>
#include <TextModule.h>

#include <algorithm>

namespace kuv {

class CKuvDateCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetDeclination() const { return m_nDeclination != 0; }
    void SetDeclination(bool v) { m_nDeclination = v ? 1 : 0; SetModifiedFlag(); }
    std::int32_t GetAddMonth() const { return m_nAddMonth; }
    void SetAddMonth(std::int32_t v) { m_nAddMonth = std::clamp(v, 0, 11); SetModifiedFlag(); }
    std::int32_t GetAddYear() const { return m_nAddYear; }
    void SetAddYear(std::int32_t v) { m_nAddYear = std::max(v, 0); SetModifiedFlag(); }

    void sendDate(const LocalTimeFields& now);

    float m_fDay = 0, m_fMonth = 0, m_fYear = 0;
    QString m_sMonth, m_sDate, m_sShifted, m_sTime;
    std::int32_t m_nDeclination = 0;
    std::int32_t m_nAddMonth = 0;
    std::int32_t m_nAddYear = 0;
};

const DispatchTable& CKuvDateCtrl::staticDispatchTable() {
    using C = CKuvDateCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDate"), {
        property<&C::GetDeclination, &C::SetDeclination>(1, "Declination").help("Склонение месяцев"),
        property<&C::GetAddMonth, &C::SetAddMonth>(2, "AddMonth").help("Количество месяцев для расчета следующей даты"),
        property<&C::GetAddYear, &C::SetAddYear>(3, "AddYear").help("Количество лет для расчета следующей даты"),
    });
    return t;
}

int CKuvDateCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Информация о дате");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс для отправки даты"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    struct Output { const char* name; const char* description; std::int32_t type, kind; };
    static const Output outputs[] = {
        {"Число", "Число", OUT_SIGNAL, VALUE_FLOAT},
        {"Месяц", "Месяц (численное значение)", OUT_SIGNAL, VALUE_FLOAT},
        {"Месяц", "Месяц (строковое значение)", OUT_STRING, VALUE_TEXT},
        {"Год", "Год", OUT_SIGNAL, VALUE_FLOAT},
        {"Тек. дата", "Текущая дата", OUT_STRING, VALUE_TEXT},
        {"Сл. дата", "Дата с учетом сдвига", OUT_STRING, VALUE_TEXT},
        {"Время", "Текущее время", OUT_STRING, VALUE_TEXT},
    };
    std::int32_t number = 2;
    for (const Output& o : outputs) {
        AddContact(number, QString::fromUtf8(o.name), QString::fromUtf8(o.description), 1.0f,
                   float(number - 1) * 0.125f, CONTACT_OUTPUT, o.type, o.kind, true, true, true);
        ++number;
    }
    AddPropertyManagerContact();
    return 0;
}

void CKuvDateCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Склонение месяцев"), m_nDeclination, std::optional<std::int32_t>(0));
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Количество месяцев для вычисления следующей даты"), m_nAddMonth,
                    std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Количество лет для вычисления следующей даты"), m_nAddYear,
                    std::optional<std::int32_t>(0));
        m_nAddMonth = std::clamp(m_nAddMonth, 0, 11);
        m_nAddYear = std::max(m_nAddYear, 0);
    }
}

void CKuvDateCtrl::sendDate(const LocalTimeFields& now) {
    m_fDay = float(now.day);
    m_fMonth = float(now.month);
    m_fYear = float(now.year);
    m_sMonth = text::monthName(now.month, m_nDeclination != 0);
    m_sDate = text::dateText(now.day, now.month, now.year);
    const text::CalendarDate shifted = text::shiftDate(now.day, now.month, now.year, m_nAddMonth, m_nAddYear);
    m_sShifted = text::dateText(shifted.day, shifted.month, shifted.year);
    m_sTime = text::timeText(now.hour, now.minute, now.second);
    // Copies: a partner may pulse this block again while it is called.
    const QString month = m_sMonth, date = m_sDate, next = m_sShifted, time = m_sTime;
    ValueRecord records[4];
    SendRefreshData(2, m_sHelpString, floatBits(m_fDay), VT_KUV_FLOAT);
    SendRefreshData(3, m_sHelpString, floatBits(m_fMonth), VT_KUV_FLOAT);
    text::sendTextRecord(*this, 4, month, records[0]);
    SendRefreshData(5, m_sHelpString, floatBits(m_fYear), VT_KUV_FLOAT);
    text::sendTextRecord(*this, 6, date, records[1]);
    text::sendTextRecord(*this, 7, next, records[2]);
    text::sendTextRecord(*this, 8, time, records[3]);
}

std::int32_t CKuvDateCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && parametr == 1) sendDate(text::localNow());
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvDateCtrl, "KuvDate", "{DD9E1D7F-E587-4C17-973E-79056F8E4465}",
                "{FCE173F2-31E2-4BFD-9B6C-1973AE9D116C}", "Kuv.Date.1", "Информация о дате", 3, 0)
