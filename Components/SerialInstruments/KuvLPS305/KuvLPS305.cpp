// Источник питания LPS-305: two adjustable channels and a third one that is
// off, 3.3 or 5 V, over a COM port (2400 8N1). Commands end with CR LF and are
// acknowledged with "OK"; a query's value comes as a line before its "OK".
#include <ComponentModule.h>
#include <TwoChannelPsuCtrl.h>

#include <kuv/numbers.h>

namespace kuv {

using kuvserial::fixed;

// Turns the properties and channel values of a two-channel supply into text commands and reads the
// measured values back. The base class holds the voltages, currents, output flag and port
// handling; this class supplies the command texts, the line settings and the voltage ceiling. A
// run start first stores every setting in m_sStart, and Startup sends that list on the frame's
// thread. The queries and reply handlers set up in OnCreateComponent serve the polling, and a
// property changed by a client goes out through Queue.
class CKuvLPS305Ctrl : public CTwoChannelPsuCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame's threads read members of this class: they end before those go.
    ~CKuvLPS305Ctrl() override { m_frame.stop(); }
    int OnCreateComponent() override;
    // The list is rebuilt only while the frame is stopped, because Startup walks it on another
    // thread without a lock. It is filled before the base call, so it is complete by the time a
    // run can begin.
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // What the start-up thread sends.
        if (w && !m_frame.running())
            m_sStart = {VoltageCommand(0), VoltageCommand(1), CurrentCommand(0),
                        CurrentCommand(1), OutputCommand(),   DigitalCommand()};
        return CTwoChannelPsuCtrl::OnRunMode(w, l);
    }
    QString GetDigitalVoltage() {
        // An index outside 0 to 2 is reset to 0 and so reads as off.
        if (m_nDigital < 0 || m_nDigital > 2) m_nDigital = 0;
        if (m_nDigital == 1) return QStringLiteral("3.3 ") + m_sUnit;
        if (m_nDigital == 2) return QStringLiteral("5 ") + m_sUnit;
        return m_sOff;
    }
    void SetDigitalVoltage(const QString& text) {
        // Only an exact match with the getter's text selects a level. With the unit "В", "5 В"
        // gives 2, while "5" without the unit gives 0 and switches the third channel off.
        m_nDigital = text == QStringLiteral("3.3 ") + m_sUnit ? 1 : text == QStringLiteral("5 ") + m_sUnit ? 2 : 0;
        Queue(DigitalCommand(), QStringLiteral("VDD"));
        SetModifiedFlag();
    }

protected:
    kuvserial::LineSettings RunLine() const override { return {2400, 0, 8, 0}; }
    // The literal OUT0 is used instead of OutputCommand(), so the output goes off even while
    // m_bOutput is true. The flag is not changed here, and the next start list takes its output
    // state from it.
    void StopWrites() override { WriteAndPause(QStringLiteral("OUT0\r\n")); }
    // Channels count from 0 here and from 1 in the command: 12.5 V on channel 0 becomes "VSET1
    // 12.50".
    QString VoltageCommand(int ch) const override {
        return QStringLiteral("VSET%1 %2\r\n").arg(ch + 1).arg(fixed(m_fVoltage[ch], 2));
    }
    QString CurrentCommand(int ch) const override {
        return QStringLiteral("ISET%1 %2\r\n").arg(ch + 1).arg(fixed(m_fCurrent[ch], 3));
    }
    QString OutputCommand() const override { return csprintf("OUT%d\r\n", m_bOutput ? 1 : 0); }
    float MaxVoltage(int) const override { return 32.0f; }

private:
    // The 3.3 V level is spelled VDD3, without its fraction. The last branch takes every index but
    // 0 and 1.
    QString DigitalCommand() const {
        return m_nDigital == 0 ? QStringLiteral("VDD0\r\n")
               : m_nDigital == 1 ? QStringLiteral("VDD3\r\n")
                                 : QStringLiteral("VDD5\r\n");
    }
    // The start-up thread: the reader first, then each setting with a pause after it.
    void Startup(kuvserial::PollingFrame& f) {
        StartReadingSoon();
        // A false result from a pause ends the start-up, and the settings not yet written are
        // dropped.
        if (!f.sleep(100)) return;
        for (const QString& s : m_sStart) {
            f.write(s);
            if (!f.sleep(100)) return;
        }
    }

    // 0 is off, 1 is 3.3 V, 2 is 5 V.
    std::int32_t m_nDigital = 0;
    QString m_sOff = QStringLiteral("Откл.");
    QStringList m_sStart;
};

const DispatchTable& CKuvLPS305Ctrl::staticDispatchTable() {
    using C = CKuvLPS305Ctrl;
    // The parent table is that of CKuvBasicOle, so the channel properties that come from the
    // two-channel base are listed here again. Clients may call by the numbers 1 to 7, so these
    // must stay fixed.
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
    AddChannelContacts();
    AddPropertyManagerContact();
    kuvserial::PollingHooks hooks;
    hooks.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    hooks.queries = {QStringLiteral("VOUT1\r\n"), QStringLiteral("IOUT1\r\n"), QStringLiteral("VOUT2\r\n"),
                     QStringLiteral("IOUT2\r\n"), QStringLiteral("STATUS\r\n")};
    hooks.check = &kuvserial::psu::lpsCheck;
    hooks.reply = [this](const QByteArray& reply, int step) { OnReply(reply, step, &kuvserial::psu::lpsValue); };
    // The hooks are moved away here, so all of them must be filled in before this call.
    AttachPort(std::move(hooks));
    // Ids 3 and 4 match the string table in the module definition. The unit is part of the text
    // that SetDigitalVoltage compares, so a translated unit also changes which texts it accepts.
    m_sUnit = LoadTranslatedString(3);
    m_sOff = LoadTranslatedString(4);
    return 0;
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
