/*
 * Keeps the set points, the output switch and the last measurements of a two-channel supply and
 * ties them to the component's contacts. A setting comes from an input contact or a property, is
 * stored (voltages and currents limited first) and then offered to the queue, which takes it only
 * during a run; otherwise just the stored value changes. Replies go the other way: OnReply reads
 * one, moves the query cycle on and sends the value to an output contact. A derived class supplies
 * the command texts and voltage limits, and has to call AddChannelContacts and pass the replies to
 * OnReply itself.
 */
#pragma once
// The two-channel serial supplies: two adjustable channels and the output
// switch, their five input contacts and four measured outputs, and the query
// cycle of four values (the fifth query, the status, only completes it).
// The instrument gives the commands and the voltage limit of a channel.
#include <PsuReplies.h>
#include <SerialPsuCtrl.h>

namespace kuv {

class CTwoChannelPsuCtrl : public CSerialPsuCtrl {
public:
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Pins 1-4 carry a float as bits inside the integer, while pin 5 is a plain number where
        // nonzero means on. Unlike the property setters, this path does not set the modified flag.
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

    float GetVoltage1() const { return m_fVoltage[0]; }
    void SetVoltage1(float v) { SetVoltage(0, v); SetModifiedFlag(); }
    float GetVoltage2() const { return m_fVoltage[1]; }
    void SetVoltage2(float v) { SetVoltage(1, v); SetModifiedFlag(); }
    float GetCurrent1() const { return m_fCurrent[0]; }
    void SetCurrent1(float v) { SetCurrent(0, v); SetModifiedFlag(); }
    float GetCurrent2() const { return m_fCurrent[1]; }
    void SetCurrent2(float v) { SetCurrent(1, v); SetModifiedFlag(); }
    bool GetOutputStatus() const { return m_bOutput; }
    void SetOutputStatus(bool on) { SetOutput(on); SetModifiedFlag(); }

protected:
    // The command methods get no value, only the zero-based channel. They are called after the new
    // setting is stored, so an override builds its text from the fields below.
    virtual QString VoltageCommand(int ch) const = 0;
    virtual QString CurrentCommand(int ch) const = 0;
    virtual QString OutputCommand() const = 0;
    virtual float MaxVoltage(int ch) const = 0;

    void SetVoltage(int ch, float v) {
        // With a limit of 30, a request for 35 stores 30 and -1 stores 0. NaN keeps the old value,
        // and the command for that value is still queued.
        m_fVoltage[ch] = kuvserial::psu::clampSetting(v, 0.0f, MaxVoltage(ch), m_fVoltage[ch]);
        // The key names the quantity and the channel (channel 0 gives "VSET1"), so a newer voltage
        // can replace only an older voltage of the same channel.
        Queue(VoltageCommand(ch), QStringLiteral("VSET%1").arg(ch + 1));
    }
    void SetCurrent(int ch, float v) {
        // The 3.0 limit holds for both channels; unlike the voltage limit, a derived class cannot
        // change it.
        m_fCurrent[ch] = kuvserial::psu::clampSetting(v, 0.0f, 3.0f, m_fCurrent[ch]);
        Queue(CurrentCommand(ch), QStringLiteral("ISET%1").arg(ch + 1));
    }
    void SetOutput(bool on) {
        m_bOutput = on;
        Queue(OutputCommand(), QStringLiteral("OUT"));
    }

    // Contacts 1-9, after OnCreate.
    void AddChannelContacts() {
        // Five inputs are spaced by sixths and four outputs by fifths. The numbers are fixed by
        // other code: 1-5 must match the cases in RefreshData, and 6-9 the sum 6 + step in
        // OnReply.
        const float sixth = 1.0f / 6.0f;
        AddContact(1, QStringLiteral("Вых. напр.1"),
                   QStringLiteral("Значение выходного напряжения источника питания по первому каналу, В"), 0, sixth,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Вых. ток 1"),
                   QStringLiteral("Значение выходного тока источника питания по первому каналу, А"), 0, 2 * sixth,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(3, QStringLiteral("Вых. напр.2"),
                   QStringLiteral("Значение выходного напряжения источника питания по второму каналу, В"), 0,
                   3 * sixth, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(4, QStringLiteral("Вых. ток 2"),
                   QStringLiteral("Значение выходного тока источника питания по второму каналу, А"), 0, 4 * sixth,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(5, QStringLiteral("Вкл/выкл"), QStringLiteral("Состояние работы источника питания"), 0, 5 * sixth,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
        AddContact(6, QStringLiteral("Тек. напр.1"),
                   QStringLiteral("Текущее значение выходного напряжения источника питания по первому каналу"), 1,
                   0.2f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        AddContact(7, QStringLiteral("Тек. ток 1"),
                   QStringLiteral("Текущее значение выходного тока источника питания по первому каналу"), 1, 0.4f,
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        AddContact(8, QStringLiteral("Тек. напр.2"),
                   QStringLiteral("Текущее значение выходного напряжения источника питания по второму каналу"), 1,
                   0.6f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        AddContact(9, QStringLiteral("Тек. ток 2"),
                   QStringLiteral("Текущее значение выходного тока источника питания по второму каналу"), 1, 0.8f,
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    }

    // A query's reply: values of steps 0-3 go to contacts 6-9; a reply that
    // is not a number sends nothing. The status (step 4) only ends the cycle,
    // but it is a number too: junk there is told like junk elsewhere.
    void OnReply(const QByteArray& reply, int step, bool (*value)(const QByteArray&, float*)) {
        float v = 0;
        const bool reads = value(reply, &v);
        if (!reads) m_frame.refuseReply();   // told once while it lasts
        // Besides ending the cycle after the status, this keeps any step outside 0-3 away from the
        // m_fMeasured index below.
        if (step < 0 || step >= 4) {
            m_frame.setStep(0);
            return;
        }
        // The step moves on before the unreadable reply is dropped, so one bad reply costs one
        // value and the cycle does not stay on the same query.
        m_frame.setStep(step + 1);
        if (!reads) return;
        // At step 2 a reply of 5.01 is stored in m_fMeasured[2] and sent to contact 8, the second
        // channel's voltage.
        m_fMeasured[step] = v;
        SendFloat(6 + step, v);
    }

    // Set points, indexed by zero-based channel, while contact captions and property names count
    // from 1.
    float m_fVoltage[2] = {0, 0};
    float m_fCurrent[2] = {0, 0};
    bool m_bOutput = false;
    // Last readable value of each query step, in the order voltage 1, current 1, voltage 2,
    // current 2; an unreadable reply leaves the older value here.
    float m_fMeasured[4] = {0, 0, 0, 0};
    QString m_sUnit = QStringLiteral("В");
};

} // namespace kuv
