// Источник питания Б5-85/1: one channel over a COM port (9600 8N1) with a
// framed protocol. A settings frame "s*VVVVV*IIIII*" with a checksum goes out
// when a setting changes; otherwise "M*" asks for a 23-character measurement
// frame (voltage, current, temperature) that is recognised by its checksum.
#include <ComponentModule.h>
#include <PsuReplies.h>
#include <SerialPsuCtrl.h>

namespace kuv {

using kuvserial::psu::clampSetting;
using kuvserial::psu::kB5MaxSetting;

// Property setters and input contacts store a setting and leave a finished frame in the polling
// frame's pending text; Startup and Pass take it from there and write it. So the threads exchange
// whole frames, and a setting changed during a run never touches the port directly. Replies come
// back through OnReply to contacts 3 to 5.
class CKuvB5_85_1Ctrl : public CSerialPsuCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame's threads read members of this class: they end before those go.
    ~CKuvB5_85_1Ctrl() override { m_frame.stop(); }
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // The copies are made before the base class handles the change to run mode, and not while the
    // frame is running, so a repeated run call leaves the values Startup may be reading alone.
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // The start-up thread reads these copies, not the properties.
        if (w && !m_frame.running()) {
            m_fStartVoltage = m_fVoltage;
            m_fStartCurrent = m_fCurrent;
        }
        return CSerialPsuCtrl::OnRunMode(w, l);
    }

    float GetVoltage() const { return m_fVoltage; }
    // The property way marks the component modified. A value from contact 1 goes to
    // SetVoltageValue directly and does not, so input signals leave that flag alone.
    void SetVoltage(float v) { SetVoltageValue(v); SetModifiedFlag(); }
    float GetCurrent() const { return m_fCurrent; }
    void SetCurrent(float v) { SetCurrentValue(v); SetModifiedFlag(); }

protected:
    kuvserial::LineSettings RunLine() const override { return {9600, 0, 8, 0}; }
    void StopWrites() override { WriteAndPause(QStringLiteral("N*")); }

private:
    // The frame's fields have five digits: settings stay within 0..99.999.
    void SetVoltageValue(float v) {
        m_fVoltage = clampSetting(v, 0.0f, kB5MaxSetting, m_fVoltage);
        // Outside a run the value is just stored; OnRunMode copies it for the first frame of the
        // next run.
        if (m_bRunning) MakeFrame();
    }
    void SetCurrentValue(float v) {
        m_fCurrent = clampSetting(v, 0.0f, kB5MaxSetting, m_fCurrent);
        // Each frame holds both settings, so replacing an unsent one loses nothing: voltage 5 and
        // then current 1 before the next pass leave one frame with 5 and 1.
        if (m_bRunning) MakeFrame();
    }
    // Replaces a frame not yet sent.
    void MakeFrame() { m_frame.pendingText().set(kuvserial::psu::b5SettingsFrame(m_fVoltage, m_fCurrent)); }

    void Startup(kuvserial::PollingFrame& f) {
        f.write(QStringLiteral("Y*"));
        // A false sleep means the run is ending: no settings frame is left behind and reading does
        // not start.
        if (!f.sleep(100)) return;
        // The settings of the run start, unless a setting changed since made a newer frame.
        f.pendingText().restore(kuvserial::psu::b5SettingsFrame(m_fStartVoltage, m_fStartCurrent));
        StartReadingSoon();
    }
    // One pass makes at most one exchange. While a quiet pass is due or a reply is awaited it
    // sends nothing; otherwise a waiting settings frame goes before the query. After a change of
    // voltage, one free pass writes the settings and a later one asks "M*" again.
    std::uint64_t Pass(kuvserial::PollingFrame& f) {
        const std::uint64_t tick = f.config().tickMs;
        if (f.takeQuietPass() || f.awaiting()) return tick;
        QString frame;
        if (f.pendingText().take(&frame)) {
            // take() has emptied the pending text, so a frame the port did not accept is put back
            // for the next pass. restore() is used instead of set() so that a newer frame made
            // meanwhile stays.
            if (f.write(frame) < 0) f.pendingText().restore(frame);
            return tick;
        }
        f.sendQuery(QStringLiteral("M*"));
        return tick;
    }
    // The three values come from one frame and go out together; a refused reply changes none of
    // the outputs or the stored readings.
    void OnReply(const QByteArray& reply, int) {
        kuvserial::psu::B5Reading r;
        if (!kuvserial::psu::b5Reading(reply, &r)) {
            m_frame.refuseReply();   // a frame that does not read (its check included)
            return;
        }
        m_fMeasuredVoltage = r.voltage;
        m_fMeasuredCurrent = r.current;
        m_fTemperature = r.temperature;
        SendFloat(3, r.voltage);
        SendFloat(4, r.current);
        SendFloat(5, r.temperature);
    }
    float m_fVoltage = 0, m_fCurrent = 0;
    float m_fStartVoltage = 0, m_fStartCurrent = 0;
    float m_fMeasuredVoltage = 0, m_fMeasuredCurrent = 0, m_fTemperature = 0;
};

const DispatchTable& CKuvB5_85_1Ctrl::staticDispatchTable() {
    using C = CKuvB5_85_1Ctrl;
    // The table is built at the first call and shared by all instances. It continues the table of
    // CKuvBasicOle, so the numbers 1 to 3 identify this component's own properties.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvB5_85_1"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с источником питания"),
        property<&C::GetVoltage, &C::SetVoltage>(2, "Voltage")
            .help("Значение выходного напряжения источника питания по первому каналу, В"),
        property<&C::GetCurrent, &C::SetCurrent>(3, "Current")
            .help("Значение выходного тока источника питания по первому каналу, А"),
    });
    return t;
}

int CKuvB5_85_1Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания Б5-85/1");
    // A failed creation ends here, before there are contacts or a polling frame with hooks.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers tie this list to the rest of the class: RefreshData takes 1 and 2 as
    // settings, and OnReply sends on 3, 4 and 5.
    AddContact(1, QStringLiteral("Вых. напр."), QStringLiteral("Значение выходного напряжения источника питания, В"),
               0, 1.0f / 3.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Вых. ток"), QStringLiteral("Значение выходного тока источника питания, А"), 0,
               2.0f / 3.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Тек. напр."), QStringLiteral("Текущее значение выходного напряжения источника питания"),
               1, 0.25f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Тек. ток"), QStringLiteral("Текущее значение выходного тока источника питания"), 1,
               0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Текущая температура"),
               QStringLiteral("Текущее значение температуры внутри источника питания"), 1, 0.75f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    kuvserial::PollingHooks hooks;
    // The hooks capture this, so they may run only while the object lives; the destructor stops
    // the frame for that reason.
    hooks.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    hooks.pass = [this](kuvserial::PollingFrame& f) { return Pass(f); };
    hooks.check = &kuvserial::psu::b5Check;
    hooks.reply = [this](const QByteArray& reply, int step) { OnReply(reply, step); };
    AttachPort(std::move(hooks));
    return 0;
}

std::int32_t CKuvB5_85_1Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    // The float arrives as its bit pattern in a 32-bit integer: 0x40A00000 stands for 5.0.
    // Converting the integer by value would give a huge number instead. Other contacts fall
    // through to the base class, which also gets these two.
    if (pinNum == 1) SetVoltageValue(bitsFloat(parametr));
    else if (pinNum == 2) SetCurrentValue(bitsFloat(parametr));
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvB5_85_1Ctrl, "KuvB5_85_1", "{02AEDCF4-415C-4860-8789-ACD3254C9221}",
                     "{71BBC787-63D9-486A-9CED-E07EB542EA9E}", "Kuv.B5_85_1.1", "Источник питания Б5-85/1", 1, 0)
