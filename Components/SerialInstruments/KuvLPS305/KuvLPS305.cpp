// Источник питания LPS-305: two adjustable channels and a third one that is
// off, 3.3 or 5 V, over a COM port (2400 8N1). Commands end with CR LF and are
// acknowledged with "OK"; a query's value comes as a line before its "OK".
#include <ComponentModule.h>
#include <PsuReplies.h>
#include <SerialPsuCtrl.h>

#include <kuv/numbers.h>

namespace kuv {

using kuvserial::fixed;
using kuvserial::psu::clampSetting;

class CKuvLPS305Ctrl : public CSerialPsuCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame's threads read members of this class: they end before those go.
    ~CKuvLPS305Ctrl() override { m_frame.stop(); }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // What the start-up thread sends.
        if (w && !m_frame.running())
            m_sStart = {VoltageCommand(0), VoltageCommand(1), CurrentCommand(0),
                        CurrentCommand(1), OutputCommand(),   DigitalCommand()};
        return CSerialPsuCtrl::OnRunMode(w, l);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetVoltage1() const { return m_fVoltage[0]; }
    void SetVoltage1(float v) { SetVoltage(0, v); SetModifiedFlag(); }
    float GetVoltage2() const { return m_fVoltage[1]; }
    void SetVoltage2(float v) { SetVoltage(1, v); SetModifiedFlag(); }
    float GetCurrent1() const { return m_fCurrent[0]; }
    void SetCurrent1(float v) { SetCurrent(0, v); SetModifiedFlag(); }
    float GetCurrent2() const { return m_fCurrent[1]; }
    void SetCurrent2(float v) { SetCurrent(1, v); SetModifiedFlag(); }
    QString GetDigitalVoltage() {
        if (m_nDigital < 0 || m_nDigital > 2) m_nDigital = 0;
        if (m_nDigital == 1) return QStringLiteral("3.3 ") + m_sUnit;
        if (m_nDigital == 2) return QStringLiteral("5 ") + m_sUnit;
        return m_sOff;
    }
    void SetDigitalVoltage(const QString& text) {
        m_nDigital = text == QStringLiteral("3.3 ") + m_sUnit ? 1 : text == QStringLiteral("5 ") + m_sUnit ? 2 : 0;
        Queue(DigitalCommand(), QStringLiteral("VDD"));
        SetModifiedFlag();
    }
    bool GetOutputStatus() const { return m_bOutput; }
    void SetOutputStatus(bool on) { SetOutput(on); SetModifiedFlag(); }

protected:
    kuvserial::LineSettings RunLine() const override { return {2400, 0, 8, 0}; }
    void StopWrites() override { WriteAndPause(QStringLiteral("OUT0\r\n")); }

private:
    QString VoltageCommand(int ch) const {
        return QStringLiteral("VSET%1 %2\r\n").arg(ch + 1).arg(fixed(m_fVoltage[ch], 2));
    }
    QString CurrentCommand(int ch) const {
        return QStringLiteral("ISET%1 %2\r\n").arg(ch + 1).arg(fixed(m_fCurrent[ch], 3));
    }
    QString OutputCommand() const { return csprintf("OUT%d\r\n", m_bOutput ? 1 : 0); }
    QString DigitalCommand() const {
        return m_nDigital == 0 ? QStringLiteral("VDD0\r\n")
               : m_nDigital == 1 ? QStringLiteral("VDD3\r\n")
                                 : QStringLiteral("VDD5\r\n");
    }
    void SetVoltage(int ch, float v) {
        m_fVoltage[ch] = clampSetting(v, 0.0f, 32.0f, m_fVoltage[ch]);
        Queue(VoltageCommand(ch), QStringLiteral("VSET%1").arg(ch + 1));
    }
    void SetCurrent(int ch, float v) {
        m_fCurrent[ch] = clampSetting(v, 0.0f, 3.0f, m_fCurrent[ch]);
        Queue(CurrentCommand(ch), QStringLiteral("ISET%1").arg(ch + 1));
    }
    void SetOutput(bool on) {
        m_bOutput = on;
        Queue(OutputCommand(), QStringLiteral("OUT"));
    }
    // The start-up thread: the reader first, then each setting with a pause after it.
    void Startup(kuvserial::PollingFrame& f) {
        StartReadingSoon();
        if (!f.sleep(100)) return;
        for (const QString& s : m_sStart) {
            f.write(s);
            if (!f.sleep(100)) return;
        }
    }
    void OnReply(const QByteArray& reply, int step) {
        if (step < 0 || step >= 4) {
            m_frame.setStep(0);
            return;
        }
        m_frame.setStep(step + 1);
        float v = 0;
        if (!kuvserial::psu::lpsValue(reply, &v)) return;
        m_fMeasured[step] = v;
        SendFloat(6 + step, v);
    }

    float m_fVoltage[2] = {0, 0};
    float m_fCurrent[2] = {0, 0};
    std::int32_t m_nDigital = 0;
    bool m_bOutput = false;
    float m_fMeasured[4] = {0, 0, 0, 0};
    QString m_sUnit = QStringLiteral("В");
    QString m_sOff = QStringLiteral("Откл.");
    QStringList m_sStart;
};

const DispatchTable& CKuvLPS305Ctrl::staticDispatchTable() {
    using C = CKuvLPS305Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLPS305"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с источником питания"),
        property<&C::GetVoltage1, &C::SetVoltage1>(2, "Voltage1")
            .help("Значение выходного напряжения источника питания по первому каналу, В"),
        property<&C::GetCurrent1, &C::SetCurrent1>(3, "Current1")
            .help("Значение выходного тока источника питания по первому каналу, А"),
        property<&C::GetVoltage2, &C::SetVoltage2>(4, "Voltage2")
            .help("Значение выходного напряжения источника питания по второму каналу, В"),
        property<&C::GetCurrent2, &C::SetCurrent2>(5, "Current2")
            .help("Значение выходного тока источника питания по второму каналу, А"),
        property<&C::GetDigitalVoltage, &C::SetDigitalVoltage>(6, "DigitalVoltage")
            .help("Значение выходного напряжения источника питания по третьему каналу:3.3 В;5 В;"),
        property<&C::GetOutputStatus, &C::SetOutputStatus>(7, "OutputStatus").help("Состояние работы источника питания"),
    });
    return t;
}

int CKuvLPS305Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания LPS-305");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    const float sixth = 1.0f / 6.0f;
    AddContact(1, QStringLiteral("Вых. напр.1"),
               QStringLiteral("Значение выходного напряжения источника питания по первому каналу, В"), 0, sixth,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Вых. ток 1"),
               QStringLiteral("Значение выходного тока источника питания по первому каналу, А"), 0, 2 * sixth,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вых. напр.2"),
               QStringLiteral("Значение выходного напряжения источника питания по второму каналу, В"), 0, 3 * sixth,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Вых. ток 2"),
               QStringLiteral("Значение выходного тока источника питания по второму каналу, А"), 0, 4 * sixth,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(5, QStringLiteral("Вкл/выкл"), QStringLiteral("Состояние работы источника питания"), 0, 5 * sixth,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Тек. напр.1"),
               QStringLiteral("Текущее значение выходного напряжения источника питания по первому каналу"), 1, 0.2f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Тек. ток 1"),
               QStringLiteral("Текущее значение выходного тока источника питания по первому каналу"), 1, 0.4f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(8, QStringLiteral("Тек. напр.2"),
               QStringLiteral("Текущее значение выходного напряжения источника питания по второму каналу"), 1, 0.6f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(9, QStringLiteral("Тек. ток 2"),
               QStringLiteral("Текущее значение выходного тока источника питания по второму каналу"), 1, 0.8f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    kuvserial::PollingHooks hooks;
    hooks.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    hooks.queries = {QStringLiteral("VOUT1\r\n"), QStringLiteral("IOUT1\r\n"), QStringLiteral("VOUT2\r\n"),
                     QStringLiteral("IOUT2\r\n"), QStringLiteral("STATUS\r\n")};
    hooks.check = &kuvserial::psu::lpsCheck;
    hooks.reply = [this](const QByteArray& reply, int step) { OnReply(reply, step); };
    AttachPort(std::move(hooks));
    m_sUnit = LoadTranslatedString(3);
    m_sOff = LoadTranslatedString(4);
    return 0;
}

std::int32_t CKuvLPS305Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: SetVoltage(0, bitsFloat(parametr)); break;
    case 2: SetCurrent(0, bitsFloat(parametr)); break;
    case 3: SetVoltage(1, bitsFloat(parametr)); break;
    case 4: SetCurrent(1, bitsFloat(parametr)); break;
    case 5: SetOutput(parametr != 0); break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvLPS305"), "{0A072223-E593-4E62-A4F2-4C8C53C5FB6C}",
        ::kuv::componentClass<kuv::CKuvLPS305Ctrl>("{89928DC0-1458-4668-9DAF-06D552208689}",
                                                    QStringLiteral("Kuv.LPS305.1"),
                                                    QStringLiteral("Источник питания LPS-305"), 1, 0,
                                                    QStringLiteral("KuvLPS305")),
        {{3, QStringLiteral("В")}, {4, QStringLiteral("Откл.")}});
    return def;
}
