// Маркер качества: while the project runs, the text of contact 1 goes out on
// contact 3 as a log message, stamped with the date and time and coloured by the
// quality marker of contact 2 (the colour in the record's second word).
#include <TextBlocks.h>
#include <TextModule.h>

#include <kuv/numbers.h>

namespace kuv {

// The two inputs play different parts: contact 2 only stores the marker and sends nothing, contact
// 1 triggers the output. A marker therefore has to arrive before the text it is to colour, and it
// stays in force for all later texts until another one comes. Markers are taken whether or not the
// project runs, so one received beforehand already applies to the first text of the run. The stamp
// settings, the divider and the four colours are read anew for each message, so a change to a
// property shows in the next one.
class CKuvTextLogQualMarkCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    bool GetAddTime() const { return m_bAddTime; }
    void SetAddTime(bool v) { m_bAddTime = v; SetModifiedFlag(); }
    bool GetAddDate() const { return m_bAddDate; }
    void SetAddDate(bool v) { m_bAddDate = v; SetModifiedFlag(); }
    std::int32_t GetNormalColor() const { return m_nNormal; }
    void SetNormalColor(std::int32_t v) { m_nNormal = v; SetModifiedFlag(); }
    std::int32_t GetEventColor() const { return m_nEvent; }
    void SetEventColor(std::int32_t v) { m_nEvent = v; SetModifiedFlag(); }
    std::int32_t GetAlarmColor() const { return m_nAlarm; }
    void SetAlarmColor(std::int32_t v) { m_nAlarm = v; SetModifiedFlag(); }
    std::int32_t GetPerfectColor() const { return m_nPerfect; }
    void SetPerfectColor(std::int32_t v) { m_nPerfect = v; SetModifiedFlag(); }
    QString GetDevider();
    // The property carries the divider's name, as the property grid lists it, while m_sDevider
    // keeps the character itself. That way the message can append it directly.
    void SetDevider(const QString& name) { m_sDevider = m_specials.characterOf(name, QString()); SetModifiedFlag(); }

    std::uint32_t colour() const;

    bool m_bAddTime = true, m_bAddDate = true;
    // Starts at 0, so texts go out in the normal colour until contact 2 delivers a marker.
    std::int32_t m_nMarker = 0;
    // Zero only until the properties are exchanged, where each colour has its own default.
    std::int32_t m_nNormal = 0, m_nEvent = 0, m_nAlarm = 0, m_nPerfect = 0;
    QString m_sDevider;
    // Translates between divider names and characters for GetDevider and SetDevider; filled in
    // OnCreateComponent.
    text::SpecialCharacters m_specials;
    QString m_sMessage;
    ValueRecord m_output;
};

const DispatchTable& CKuvTextLogQualMarkCtrl::staticDispatchTable() {
    using C = CKuvTextLogQualMarkCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextLogQualMark"), {
        property<&C::GetAddTime, &C::SetAddTime>(1, "AddTime")
            .help("True\\False, добавлять или не добавлять метку времени к строке"),
        property<&C::GetAddDate, &C::SetAddDate>(7, "AddDate")
            .help("True\\False, добавлять или не добавлять метку даты к строке"),
        property<&C::GetNormalColor, &C::SetNormalColor>(2, "NormalColor").help("Цвет обычного текста для вывода"),
        property<&C::GetEventColor, &C::SetEventColor>(3, "EventColor")
            .help("Цвет текста в случае возникновения события, требующего внимания оператора"),
        property<&C::GetAlarmColor, &C::SetAlarmColor>(4, "AlarmColor")
            .help("Цвет текста в случае возникновения ошибки или аварии, требующих внимания оператора"),
        property<&C::GetPerfectColor, &C::SetPerfectColor>(5, "PerfectColor")
            .help("Цвет текста, в случае перехода из ошибки в нормально состояние"),
        property<&C::GetDevider, &C::SetDevider>(6, "devider")
            .help("Разделитель: Не добавлять символ; Табуляция; Пробел;"),
    });
    return t;
}

int CKuvTextLogQualMarkCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Маркер качества");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Строка"), QStringLiteral("Входная строка"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_STRING, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Маркер"), QStringLiteral("Маркер качества"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("Сообщение"), QStringLiteral("Входная строка + маркер качества"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, 6, true, false, true);
    AddPropertyManagerContact();
    // Limits the choice of dividers to nothing, a tab or a space, the same three that the
    // property's help text offers.
    m_specials.load(*this, text::SpecialCharacters::Nothing | text::SpecialCharacters::Tab |
                               text::SpecialCharacters::Space);
    m_sDevider.clear();
    m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvTextLogQualMarkCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The texts passed here name the values to the exchange and are separate from the help texts
    // in the dispatch table, although most read the same. Rewording a help text does not call for
    // a change here.
    px.exchange(QStringLiteral("True\\False, добавлять или не добавлять метку времени к строке"), m_bAddTime,
                std::optional<bool>(true));
    px.exchange(QStringLiteral("True\\False, добавлять или не добавлять метку даты к строке"), m_bAddDate,
                std::optional<bool>(true));
    px.exchange(QStringLiteral("Цвет обычного текста для вывода"), m_nNormal, std::optional<std::int32_t>(0xFFFFFF));
    px.exchange(QStringLiteral("Цвет текста в случае возникновения события, требующего внимания оператора"), m_nEvent,
                std::optional<std::int32_t>(0x0FEDFF));
    px.exchange(QStringLiteral("Цвет текста в случае возникновения ошибки или аварии, требующих внимания оператора"),
                m_nAlarm, std::optional<std::int32_t>(0x0000FF));
    px.exchange(QStringLiteral("Цвет текста, в случае перехода из ошибки в нормально состояние"), m_nPerfect,
                std::optional<std::int32_t>(0x00FF00));
    // The character is exchanged, not its name, so the value does not depend on the language in
    // which the names are shown.
    px.exchange(QStringLiteral("Разделитель между временем и строкой"), m_sDevider, std::optional<QString>(QString()));
}

QString CKuvTextLogQualMarkCtrl::GetDevider() { return m_specials.nameResetting(m_sDevider, QString()); }

std::uint32_t CKuvTextLogQualMarkCtrl::colour() const {
    switch (m_nMarker) {
    case 0: return std::uint32_t(m_nNormal);
    case 1: return std::uint32_t(m_nEvent);
    case 2: return std::uint32_t(m_nAlarm);
    case 3: return std::uint32_t(m_nPerfect);
    // Any other marker, a negative one included, gives colour 0 and not the normal colour: with
    // markers 4 or -1 the text still goes out.
    default: return 0;
    }
}

std::int32_t CKuvTextLogQualMarkCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    // Contact 2 carries a float whose bits arrive in the integer parameter, so they are read back
    // as a float first. The fraction is then cut off, not rounded: 1.9 selects the event colour,
    // 2.0 the alarm colour.
    if (pinNum == 2) m_nMarker = x86Trunc(double(bitsFloat(parametr)));
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTextLogQualMarkCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // Texts that arrive while the project is stopped produce no message; they still go to the base
    // below.
    if (pinNum == 1 && m_bRunning && r) {
        // The message: the stamp and the divider (when a stamp is wanted), then the text.
        QString message;
        // A record without text leaves the message empty, with no stamp, and the empty message is
        // still sent.
        if (const QString* s = r->textPointer()) {
            // The divider belongs to the stamp: with date and time both off, the text goes out
            // bare even if a divider is set. With only the time on and a tab chosen, the message
            // is the time, a tab and the text.
            if (m_bAddDate || m_bAddTime) message = text::logStamp(text::localNow(), m_bAddDate, m_bAddTime) + m_sDevider;
            message += *s;
        }
        m_sMessage = message;
        m_output.type = RECORD_TEXT;
        // Taken when the text arrives, so a marker received later does not recolour a message
        // already sent.
        m_output.second = colour();
        InvalidateRect(hwnd());
        // A copy is sent: a partner may send a new text back into this block while it is called.
        ValueRecord out = m_output;
        // Points at the local string, not at m_sMessage, which a nested call would replace while
        // the receiver is still reading. The pointer holds only until this method returns, so it
        // is put into the copy and never into m_output.
        out.payload.pointer = &message;
        SendRefreshDataU(3, m_sHelpString, &out);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvTextLogQualMarkCtrl, "KuvTextLogQualMark", "{0B44ED00-F4FF-4EEC-9919-8BF421F487F7}",
                "{EDB9D460-0B1D-496B-A486-539634AC2137}", "Kuv.TextLogQualMark.1", "Маркер качества", 3, 0)
