// Источник питания PPE-3323: two adjustable channels and a third one of 3.3 or
// 5 V over a COM port (2400 8N1, lines ended by LF, replies by CR). The run
// begins with one line of every setting; then five queries go round, with
// changed settings sent between them.
#include <ComponentModule.h>
#include <TwoChannelPsuCtrl.h>

#include <kuv/numbers.h>

namespace kuv {

using kuvserial::fixed;
using kuvserial::psu::clampSetting;

// Drives a two-channel supply whose protection levels limit the voltages that may be set. The base
// class keeps the voltages, currents and output flag, while this class adds a protection level per
// channel, the overload switch and the third channel's level. At a run start InitLine packs all of
// them into m_sInit, which the start-up hook writes before it asks for reading to begin. Later
// changes are queued one by one, except that lowering a protection level can also pull down the
// channel's voltage in the same line.
class CKuvPPE3323Ctrl : public CTwoChannelPsuCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame's threads read members of this class: they end before those go.
    ~CKuvPPE3323Ctrl() override { m_frame.stop(); }
    std::uint32_t componentVersion() const override { return 0x10001; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // The line is replaced only while the frame is stopped, since the start-up hook reads it
        // on another thread without a lock.
        if (w && !m_frame.running()) m_sInit = InitLine();   // what the start-up thread sends
        return CTwoChannelPsuCtrl::OnRunMode(w, l);
    }
    float GetOVPValue1() const { return m_fOvp[0]; }
    void SetOVPValue1(float v) { SetOvp(0, v); SetModifiedFlag(); }
    float GetOVPValue2() const { return m_fOvp[1]; }
    void SetOVPValue2(float v) { SetOvp(1, v); SetModifiedFlag(); }
    bool GetOCPStatus() const { return m_bOcp; }
    void SetOCPStatus(bool on) {
        m_bOcp = on;
        Queue(csprintf("OCP%d\n", m_bOcp ? 1 : 0), QStringLiteral("OCP"));
        SetModifiedFlag();
    }
    // There is no off state here: the index is 0 for 3.3 V or 1 for 5 V, and any other value falls
    // back to 0.
    QString GetDigitalVoltage() {
        if (m_nDigital != 0 && m_nDigital != 1) m_nDigital = 0;
        return (m_nDigital == 1 ? QStringLiteral("5 ") : QStringLiteral("3.3 ")) + m_sUnit;
    }
    void SetDigitalVoltage(const QString& text) {
        // Any text other than the exact 5 V text selects 3.3 V.
        m_nDigital = text == QStringLiteral("5 ") + m_sUnit ? 1 : 0;
        Queue(m_nDigital == 1 ? QStringLiteral("VDD5\n") : QStringLiteral("VDD3.3\n"), QStringLiteral("VDD"));
        SetModifiedFlag();
    }

protected:
    kuvserial::LineSettings RunLine() const override { return {2400, 0, 8, 0}; }
    // Sent whatever m_bOutput holds, and the flag itself stays as it was.
    void StopWrites() override { WriteAndPause(QStringLiteral("OUT0\n")); }
    QString VoltageCommand(int ch) const override {
        return QStringLiteral("VSET%1 %2\n").arg(ch + 1).arg(fixed(m_fVoltage[ch], 2));
    }
    QString CurrentCommand(int ch) const override {
        return QStringLiteral("ISET%1 %2\n").arg(ch + 1).arg(fixed(m_fCurrent[ch], 3));
    }
    QString OutputCommand() const override { return csprintf("OUT%d\n", m_bOutput ? 1 : 0); }
    // The ceiling follows the protection level and stays 1 V below it: the default level of 34 V
    // allows 33 V, and a level of 20 V allows 19 V.
    float MaxVoltage(int ch) const override { return m_fOvp[ch] - 1.0f; }

private:
    void SetOvp(int ch, float v) {
        // The lower bound of 1 V keeps the ceiling, level minus 1, from becoming negative.
        m_fOvp[ch] = clampSetting(v, 1.0f, 34.0f, m_fOvp[ch]);
        const QString level = fixed(m_fOvp[ch], 2);
        // Keeps the voltage at least 1 V below the level. With 25 V set and a new level of 20 V,
        // 20 < 26 holds, so the voltage drops to 19 V. With 19 V set, 20 < 20 is false and only
        // the level is sent.
        if (m_fOvp[ch] < m_fVoltage[ch] + 1.0f) {
            m_fVoltage[ch] = m_fOvp[ch] - 1.0f;
            // Both settings share one line with the voltage first, so the setpoint comes down
            // before the level does. The first arg() fills both %1 markers with the channel
            // number; the second call fills %2 and %3 together.
            Queue(QStringLiteral("VSET%1 %2;OVPSET%1 %3\n").arg(ch + 1).arg(fixed(m_fVoltage[ch], 2), level),
                  QStringLiteral("OVPSET%1").arg(ch + 1));
        } else {
            Queue(QStringLiteral("OVPSET%1 %2\n").arg(ch + 1).arg(level), QStringLiteral("OVPSET%1").arg(ch + 1));
        }
    }
    // Nine commands joined by semicolons, with a single LF at the end. Protection levels and the
    // overload switch come before the voltages and currents, and OUT follows them all, so the
    // output is switched on only after its limits are given. The arg() calls fill the markers from
    // the lowest number up, so their order must match the numbering.
    QString InitLine() const {
        return QStringLiteral("OVPSET1 %1;OVPSET2 %2;OCP%3;VSET1 %4;VSET2 %5;ISET1 %6;ISET2 %7;OUT%8;")
                   .arg(fixed(m_fOvp[0], 2), fixed(m_fOvp[1], 2))
                   .arg(m_bOcp ? 1 : 0)
                   .arg(fixed(m_fVoltage[0], 2), fixed(m_fVoltage[1], 2), fixed(m_fCurrent[0], 3),
                        fixed(m_fCurrent[1], 3))
                   .arg(m_bOutput ? 1 : 0) +
               (m_nDigital == 1 ? QStringLiteral("VDD5\n") : QStringLiteral("VDD3.3\n"));
    }
    // Indexed by channel from 0; SetOvp keeps each level within 1 to 34 V.
    float m_fOvp[2] = {34, 34};
    bool m_bOcp = false;
    std::int32_t m_nDigital = 0;
    // Written in OnRunMode before a run and read by the start-up hook.
    QString m_sInit;
};

const DispatchTable& CKuvPPE3323Ctrl::staticDispatchTable() {
    using C = CKuvPPE3323Ctrl;
    // Channel properties inherited from the two-channel base are listed here because the parent
    // table is CKuvBasicOle's. The numbers identify the properties to clients and must not be
    // reused or shifted.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPPE3323"), {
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
        property<&C::GetOVPValue1, &C::SetOVPValue1>(6, "OVPValue1")
            .help("Значение защитного уровня напряжения по первому каналу, В"),
        property<&C::GetOVPValue2, &C::SetOVPValue2>(7, "OVPValue2")
            .help("Значение защитного уровня напряжения по второму каналу, В"),
        property<&C::GetOCPStatus, &C::SetOCPStatus>(8, "OCPStatus").help("Защита выходов от перегрузки"),
        property<&C::GetDigitalVoltage, &C::SetDigitalVoltage>(9, "DigitalVoltage")
            .help("Значение выходного напряжения источника питания по третьему каналу:3.3 В;5 В;"),
        property<&C::GetOutputStatus, &C::SetOutputStatus>(10, "OutputStatus").help("Состояние работы источника питания"),
    });
    return t;
}

int CKuvPPE3323Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания PPE-3323");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddChannelContacts();
    AddPropertyManagerContact();
    kuvserial::PollingHooks hooks;
    // The settings go out first and reading is requested after the pause. If the pause returns
    // false, reading is not requested at all.
    hooks.startup = [this](kuvserial::PollingFrame& f) {
        f.write(m_sInit);
        if (f.sleep(100)) StartReadingSoon();
    };
    hooks.queries = {QStringLiteral("VOUT1?\n"), QStringLiteral("IOUT1?\n"), QStringLiteral("VOUT2?\n"),
                     QStringLiteral("IOUT2?\n"), QStringLiteral("STATUS?\n")};
    hooks.check = &kuvserial::psu::ppeCheck;
    hooks.reply = [this](const QByteArray& reply, int step) { OnReply(reply, step, &kuvserial::psu::ppeValue); };
    AttachPort(std::move(hooks));
    // The unit completes the texts that GetDigitalVoltage returns and SetDigitalVoltage compares,
    // so both use the same translated string.
    m_sUnit = LoadTranslatedString(3);
    return 0;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvPPE3323"), "{2942A341-DC89-46A0-B020-90096573D219}",
        ::kuv::componentClass<kuv::CKuvPPE3323Ctrl>("{F17F0B41-4AA5-4C67-863D-1F38AEE45E09}",
                                                     QStringLiteral("Kuv.PPE3323.1"),
                                                     QStringLiteral("Источник питания PPE-3323"), 1, 0,
                                                     QStringLiteral("KuvPPE3323")),
        {{3, QStringLiteral("В")}});
    return def;
}
