// Источник питания MCA 750-3000: one channel up to 3000 V and 0.75 A over a
// COM port (9600 8N1, LF) with one-letter commands. Each measurement first
// selects the quantity ("N0" voltage, "N1" current) and then asks for it ("?");
// replies end with their unit ("VN", "AN").
#include <ComponentModule.h>
#include <PsuReplies.h>
#include <SerialPsuCtrl.h>

#include <kuv/numbers.h>

namespace kuv {

using kuvserial::fixed;
using kuvserial::psu::clampSetting;

// Voltage, current and the output switch arrive by two routes, the properties and the contact
// inputs, and both end in the same private setters, which store the value and queue its command.
// The polling frame calls Startup once per run, then Pass repeatedly, and hands replies to
// OnReply. The frame's step says which quantity is measured: 0 voltage, 1 current.
class CKuvPwrSupplyCtrl : public CSerialPsuCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame's threads read members of this class: they end before those go.
    ~CKuvPwrSupplyCtrl() override { m_frame.stop(); }
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetVoltage() const { return m_fVoltage; }
    // Only the property route marks the document as modified; RefreshData calls SetVoltageValue
    // directly, so a value from a contact leaves the flag alone.
    void SetVoltage(float v) { SetVoltageValue(v); SetModifiedFlag(); }
    float GetCurrent() const { return m_fCurrent; }
    void SetCurrent(float v) { SetCurrentValue(v); SetModifiedFlag(); }
    bool GetOutputStatus() const { return m_bOutput; }
    void SetOutputStatus(bool on) { SetOutput(on); SetModifiedFlag(); }

protected:
    kuvserial::LineSettings RunLine() const override { return {9600, 0, 8, 0}; }
    // m_bOutput is not touched here, so a supply that was on when the run stopped is switched on
    // again by the next run start.
    void StopWrites() override {
        WriteAndPause(QStringLiteral("f0\n"));
        WriteAndPause(QStringLiteral("=\n"));
    }

private:
    QString VoltageCommand() const { return QStringLiteral("u%1\n").arg(fixed(m_fVoltage, 6)); }
    QString CurrentCommand() const { return QStringLiteral("i%1\n").arg(fixed(m_fCurrent, 6)); }
    QString OutputCommand() const { return csprintf("f%d\n", m_bOutput ? 1 : 0); }
    // The field is updated before the command is built, so the queued text carries the limited
    // value: a request for 3500 goes out as 3000.
    void SetVoltageValue(float v) {
        m_fVoltage = clampSetting(v, 0.0f, 3000.0f, m_fVoltage);
        Queue(VoltageCommand(), QStringLiteral("u"));
    }
    void SetCurrentValue(float v) {
        m_fCurrent = clampSetting(v, 0.0f, 0.75f, m_fCurrent);
        Queue(CurrentCommand(), QStringLiteral("i"));
    }
    void SetOutput(bool on) {
        m_bOutput = on;
        Queue(OutputCommand(), QStringLiteral("f"));
    }
    // Sends voltage, current and output in that order, 100 ms apart, so the output is switched
    // only after its settings were sent.
    void Startup(kuvserial::PollingFrame& f) {
        for (const QString& s : {m_sStart[0], m_sStart[1], m_sStart[2]}) {
            f.write(s);
            // A sleep that returns false ends the start-up at once: the remaining texts are not
            // sent and reading is not requested.
            if (!f.sleep(100)) return;
        }
        StartReadingSoon();
    }
    // Queued commands first; a measurement selects its quantity, then asks.
    std::uint64_t Pass(kuvserial::PollingFrame& f) {
        const std::uint64_t tick = f.config().tickMs;
        // The order of the tests matters: sendQueuedCommand() acts as well as answers, and it is
        // reached only when no quiet pass is due and no reply is awaited. A pass that sends a
        // command asks for no measurement.
        if (f.takeQuietPass() || f.awaiting() || f.sendQueuedCommand()) return tick;
        // Any step other than 1 counts as voltage, the same split as the else branch of OnReply.
        const int step = f.step() == 1 ? 1 : 0;
        f.write(step == 0 ? QStringLiteral("N0\n") : QStringLiteral("N1\n"));
        // The supply gets 100 ms to take the selection before it is asked; if the sleep is cut
        // short, no query goes out.
        if (!f.sleep(100)) return tick;
        f.sendQuery(QStringLiteral("?\n"));
        return tick;
    }
    // The step moves on before the reply is parsed, so a refused reply does not hold up the cycle:
    // after an unreadable voltage reply at step 0, the next measurement is the current at step 1.
    void OnReply(const QByteArray& reply, int step) {
        float v = 0;
        if (step == 1) {
            m_frame.setStep(0);
            if (!kuvserial::psu::mcaValue(reply, 1, &v)) {
                m_frame.refuseReply();
                return;
            }
            m_fMeasuredCurrent = v;
            SendFloat(5, v);
        } else {
            m_frame.setStep(1);
            if (!kuvserial::psu::mcaValue(reply, 0, &v)) {
                m_frame.refuseReply();
                return;
            }
            m_fMeasuredVoltage = v;
            SendFloat(4, v);
        }
    }

public:
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // The start-up thread sends these texts of the run start.
        if (w && !m_frame.running()) {
            m_sStart[0] = VoltageCommand();
            m_sStart[1] = CurrentCommand();
            m_sStart[2] = OutputCommand();
        }
        return CSerialPsuCtrl::OnRunMode(w, l);
    }

private:
    // A component whose settings were never changed starts with zero voltage, zero current and the
    // output off.
    float m_fVoltage = 0, m_fCurrent = 0;
    bool m_bOutput = false;
    float m_fMeasuredVoltage = 0, m_fMeasuredCurrent = 0;
    QString m_sStart[3];
};

const DispatchTable& CKuvPwrSupplyCtrl::staticDispatchTable() {
    using C = CKuvPwrSupplyCtrl;
    // Property ids are not contact numbers: voltage is property 2 but contact 1, and property 4 is
    // the output switch while contact 4 is the measured voltage.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPwrSupply"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с источником питания"),
        property<&C::GetVoltage, &C::SetVoltage>(2, "Voltage").help("Значение выходного напряжения источника питания, В"),
        property<&C::GetCurrent, &C::SetCurrent>(3, "Current").help("Значение выходного тока источника питания, А"),
        property<&C::GetOutputStatus, &C::SetOutputStatus>(4, "OutputStatus").help("Состояние работы источника питания"),
    });
    return t;
}

int CKuvPwrSupplyCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания MCA 750-3000");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // Contact numbers are tied to the code: inputs 1 to 3 are the cases of RefreshData, outputs 4
    // and 5 the targets of SendFloat in OnReply.
    AddContact(1, QStringLiteral("Вых. напр."), QStringLiteral("Значение выходного напряжения источника питания, В"),
               0, 0.25f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Вых. ток "), QStringLiteral("Значение выходного тока источника питания, А"), 0, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Состояние работы источника питания"), 0, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Тек. напр."),
               QStringLiteral("Текущее значение выходного напряжения источника питания, В"), 1, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Тек. ток"), QStringLiteral("Текущее значение выходного тока источника питания, А"), 1,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    kuvserial::PollingHooks hooks;
    hooks.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    hooks.pass = [this](kuvserial::PollingFrame& f) { return Pass(f); };
    hooks.check = &kuvserial::psu::mcaCheck;
    hooks.reply = [this](const QByteArray& reply, int step) { OnReply(reply, step); };
    AttachPort(std::move(hooks));
    return 0;
}

std::int32_t CKuvPwrSupplyCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: SetVoltageValue(bitsFloat(parametr)); break;
    case 2: SetCurrentValue(bitsFloat(parametr)); break;
    case 3: SetOutput(parametr != 0); break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPwrSupplyCtrl, "KuvPwrSupply", "{32D38269-2BA6-4C4A-A312-56C0CCD091B7}",
                     "{C7823814-4830-4436-8D9E-5450C908BE35}", "KuvPwrSupplyCtrl.1", "Источник питания MCA 750-3000",
                     1, 0)
