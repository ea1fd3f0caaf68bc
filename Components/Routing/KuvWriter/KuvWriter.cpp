// Запись каналов: records data-server channels by driving the recording program
// "writer" through a unit control. The block writes no file: it picks the
// channels (the ";"-list of names, all channels when empty, less those whose
// name holds an exclude word), passes them and the preamble, duration and
// continuous flag to the program, starts and stops it and follows its state.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <Units.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kuv {

namespace {
// Channel names are turned into channel numbers here and sent, with the other settings, as
// numbered parameters to the attached unit program. Starting goes through SetActivate, whether
// asked for by contact 1, the property, a new run or a unit restart, and it sends the full set of
// settings before the start command. The setters therefore store their value at any time but
// forward it only while live() holds. m_flux supplies the server's channel names and is polled by
// a timer, while m_unit takes the parameters and raises the events that end a recording or renew
// the selection.
constexpr int kUnitId = 1001;
constexpr int kFluxId = 1002;
constexpr std::uintptr_t kPollTimer = 1;
constexpr UINT kPollMs = 20;
constexpr std::int32_t kMaxChannels = 65536;   // a larger count from the server is cut here

// Settings and commands share one numbering because both travel through SetParamDouble; the
// commands are sent with the value 0.0.
enum : std::int32_t {
    PARAM_PREAMBLE = 1,
    PARAM_DURATION = 2,
    PARAM_CHANNEL = 3,
    PARAM_CONTINUOUS = 5,
    COMMAND_STOP = 127,
    COMMAND_START = 255,
};

// There is no upper limit: 5 gives 10 and 250 stays 250. A comparison with NaN is false, which is
// why the test is written to keep s only when it holds.
float limitDuration(float s) { return s >= 10.0f ? s : 10.0f; }           // not a number: 10
// -3 and NaN give 0, 2000 gives 1250.
float limitPreamble(float s) { return s >= 0.0f ? std::min(s, 1250.0f) : 0.0f; }
} // namespace

class CKuvWriterCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30001; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetDuration() const { return m_duration; }
    void SetDuration(float v) {
        // The limited value is what is stored and sent, so GetDuration may return 10 after a call
        // with 5.
        m_duration = limitDuration(v);
        SetModifiedFlag();
        if (live()) m_unit->SetParamDouble(PARAM_DURATION, m_duration);
    }
    QString GetChannelList() const { return m_channelList; }
    void SetChannelList(const QString& v) {
        m_channelList = v;
        SetModifiedFlag();
        // All channels are sent again, not just the new ones, so that those dropped from the list
        // are switched off in the program.
        if (live()) SendNewSelection();
    }
    QString GetExcludeList() const { return m_excludeList; }
    void SetExcludeList(const QString& v) {
        m_excludeList = v;
        SetModifiedFlag();
        if (live()) SendNewSelection();
    }
    bool GetInfinite() const { return m_infinite; }
    void SetInfinite(bool v) {
        m_infinite = v;
        SetModifiedFlag();
        if (live()) m_unit->SetParamDouble(PARAM_CONTINUOUS, m_infinite ? 1.0 : 0.0);
    }
    bool GetUnitVisible() const { return m_unitVisible; }
    void SetUnitVisible(bool v) {
        m_unitVisible = v;
        SetModifiedFlag();
        if (live()) m_unit->Run(m_unitVisible ? 1 : 0);
    }
    bool GetActivate() const { return m_active; }
    void SetActivate(bool v);
    float GetPreamble() const { return m_preamble; }
    void SetPreamble(float v) {
        m_preamble = limitPreamble(v);
        SetModifiedFlag();
        if (live()) m_unit->SetParamDouble(PARAM_PREAMBLE, m_preamble);
    }

    void OnUnitState(std::int32_t status);
    void OnUnitRestart();

    // The non-empty parts of a ";"-list, in order.
    static QStringList SplitList(const QString& text) { return text.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

private:
    // True only while a recording is meant to be under way; at other times changed settings just
    // wait in the members for SetActivate to send them.
    bool live() const { return m_bRunning && m_active && m_unit; }
    void BuildChannelSelection();
    void SendSelection();
    void SendNewSelection() {
        // Has to come first: SendSelection only reads the two number lists that the last build
        // left.
        BuildChannelSelection();
        SendSelection();
    }

    std::unique_ptr<CDUnit> m_unit;
    std::unique_ptr<CDFlux> m_flux;
    float m_duration = 100.0f;
    QString m_channelList;
    QString m_excludeList;
    bool m_infinite = false;
    bool m_unitVisible = false;
    // The wanted state rather than the program's: it can be true while the project is stopped.
    bool m_active = false;
    float m_preamble = 0.0f;
    QStringList m_excludeWords;
    QStringList m_channelNames;
    // After a build with at least one server channel, each channel considered is in exactly one of
    // these two lists.
    std::vector<std::int32_t> m_recorded;      // channel numbers from 1
    std::vector<std::int32_t> m_notRecorded;
};

const DispatchTable& CKuvWriterCtrl::staticDispatchTable() {
    using C = CKuvWriterCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvWriter"), {
        property<&C::GetDuration, &C::SetDuration>(1, "Duration").help("Длительность записи, с"),
        property<&C::GetChannelList, &C::SetChannelList>(2, "ChannelList")
            .help("Текущий список каналов (если список пуст, то по умолчанию запись всех каналов)"),
        property<&C::GetExcludeList, &C::SetExcludeList>(3, "ExcludeList")
            .help("Слова или части слов (через разделитель \";\"), при нахождении которых в названии канала "
                  "этот канал записываться не будет"),
        property<&C::GetInfinite, &C::SetInfinite>(4, "Infinite").help("Флаг непрерывной записи"),
        property<&C::GetUnitVisible, &C::SetUnitVisible>(5, "UnitVisible")
            .help("Видимость запускаемой программы writer.exe"),
        property<&C::GetActivate, &C::SetActivate>(6, "Activate").help("Состояние работы"),
        property<&C::GetPreamble, &C::SetPreamble>(7, "Preamble").help("Длительность преамбулы, с"),
    });
    return t;
}

int CKuvWriterCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Запись каналов");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение и выключение записи сигналов"), 0.0f,
               2.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Каналы"), QStringLiteral("Список записываемых каналов"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    m_unit = std::make_unique<CDUnit>();
    m_unit->Create(hwnd(), kUnitId, this);
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);
    m_flux->GetState();
    // Polling begins with the block, not with the run.
    SetTimer(hwnd(), kPollTimer, kPollMs);
    return 0;
}

void CKuvWriterCtrl::OnClose() {
    // The timer goes first, then both controls, and the base class last, because the controls were
    // created on this block's window. The emptied pointers make the null checks in the other
    // methods hold from here on.
    KillTimer(hwnd(), kPollTimer);
    if (m_flux) {
        m_flux->Disconnect();
        m_flux->DestroyControl();
        m_flux.reset();
    }
    if (m_unit) {
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvWriterCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE) {
        // Passed on whether or not a recording is active. The parameter is narrowed to a signed
        // 16-bit number, so 0xFFFF arrives as -1.
        if (m_unit) m_unit->Run(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvWriterCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // Only the unit's events are mapped; the data-server control has this block as its sink too,
    // but its events have no handler here.
    static const EventSinkMap<CKuvWriterCtrl> sinks = {
        onEvent<&CKuvWriterCtrl::OnUnitState>(1, kUnitId),
        onEvent<&CKuvWriterCtrl::OnUnitRestart>(2, kUnitId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvWriterCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPollTimer && m_flux && m_flux->isWindow()) m_flux->Poll(0);
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvWriterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // Any non-zero value switches on. Repeating the current state does not restart the
        // program, as SetActivate returns early for it.
        if (m_bRunning) SetActivate(parametr != 0);
        else m_active = parametr != 0;   // starts with the next run
    } else if (pinNum == 2) {
        // The names arrive in the text argument; parametr plays no part for this contact. If a
        // recording is live, the new selection is sent at once.
        SetChannelList(helpString);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

LRESULT CKuvWriterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        if (m_active) {
            // Cleared so that SetActivate sees a change; with the flag still true it would return
            // without starting anything.
            m_active = false;
            SetActivate(true);
        }
    } else if (m_active && m_unit) {
        // Stopped, but still switched on: the next run starts again.
        m_unit->SetParamDouble(COMMAND_STOP, 0.0);
        // Stop and detach are done directly here: SetActivate(false) would clear m_active and,
        // with m_bRunning already false, would not reach the unit.
        m_unit->Detach();
    }
    return 0;
}

void CKuvWriterCtrl::SetActivate(bool v) {
    if (v == m_active) {
        SetModifiedFlag();
        return;
    }
    m_active = v;
    SetModifiedFlag();
    // While the project is stopped only the flag is kept, and OnRunMode acts on it at the next
    // start.
    if (!m_bRunning || !m_unit) return;
    if (v) {
        // The order matters: the selection is built, the program attached and run, then selection
        // and settings are sent, and the start command comes last so that recording begins with
        // all of them in place.
        BuildChannelSelection();
        m_unit->Attach(QStringLiteral("writer"));
        m_unit->Run(m_unitVisible ? 1 : 0);
        SendSelection();
        m_unit->SetParamDouble(PARAM_PREAMBLE, m_preamble);
        m_unit->SetParamDouble(PARAM_DURATION, m_duration);
        m_unit->SetParamDouble(PARAM_CONTINUOUS, m_infinite ? 1.0 : 0.0);
        m_unit->SetParamDouble(COMMAND_START, 0.0);
    } else {
        // Sent before Detach, while the unit is still attached to the program.
        m_unit->SetParamDouble(COMMAND_STOP, 0.0);
        m_unit->Detach();
    }
}

// Sorts the server's channels into recorded and not recorded. With server channels A1, A2, B1, C1,
// the list "A1;A2;B1" and the exclude word "2", channels 1 and 3 are recorded and 2 and 4 are not.
void CKuvWriterCtrl::BuildChannelSelection() {
    m_recorded.clear();
    m_notRecorded.clear();
    m_excludeWords = SplitList(m_excludeList);
    m_channelNames = SplitList(m_channelList);
    if (!m_flux) return;
    const std::int32_t count = std::min(m_flux->GetChannelCount(), kMaxChannels);
    // With no channels on the server both number lists stay empty, and SendSelection then sends
    // nothing.
    if (count < 1) return;
    QStringList serverNames;
    for (std::int32_t i = 0; i < count; ++i) serverNames << m_flux->GetChannelName(i);
    // The text is tested, not its parts: a list of just ";" is not empty, yields no names and so
    // selects no channel.
    if (m_channelList.isEmpty()) m_channelNames = serverNames;
    for (std::int32_t f = 1; f <= count; ++f) {
        const QString& name = serverNames[f - 1];
        // A listed name must match the whole channel name, case included, whereas an exclude word
        // may match any part of it. Exclusion wins over the list.
        bool recorded = m_channelNames.contains(name);
        for (const QString& word : m_excludeWords)
            if (recorded && name.contains(word)) recorded = false;
        (recorded ? m_recorded : m_notRecorded).push_back(f);
    }
}

void CKuvWriterCtrl::SendSelection() {
    if (!m_unit) return;
    // The sign carries the choice, which is why numbers start from 1: for the example at
    // BuildChannelSelection the values sent are -2, -4, 1, 3.
    for (std::int32_t f : m_notRecorded) m_unit->SetParamDouble(PARAM_CHANNEL, -double(f));
    for (std::int32_t f : m_recorded) m_unit->SetParamDouble(PARAM_CHANNEL, double(f));
}

void CKuvWriterCtrl::OnUnitState(std::int32_t) {
    if (!m_unit) return;
    std::int32_t count = 0, state = 0;
    float value = 0.0f;
    // The event's own argument is ignored and the state is asked of the unit; a failed query or a
    // non-zero value ends the handling.
    if (m_unit->GetState(&count, &value, &state, 1) != 0) return;
    if (value != 0.0f) return;
    // In continuous mode state 1 is passed over and the block stays active.
    if (state == 1 && !m_infinite) SetActivate(false);   // the recording has ended
    else if (state == 2) SendNewSelection();            // the channel list changed
}

void CKuvWriterCtrl::OnUnitRestart() {
    if (!m_active) return;
    // Switching off first is needed because SetActivate(true) alone would return early on an
    // active block. The second call attaches again and resends every setting.
    SetActivate(false);
    SetActivate(true);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d = kuv::componentModule(
            QStringLiteral("KuvWriter"), "{912C7C78-99BC-4AD4-BCA5-9D8CBE6489D4}",
            kuv::componentClass<kuv::CKuvWriterCtrl>("{2A31E962-DC55-48BC-B106-7577A0B529A0}",
                                                     QStringLiteral("Kuv.WriterCtrl.1"),
                                                     QStringLiteral("Запись каналов"), 1, 0,
                                                     QStringLiteral("KuvWriter")));
        // Set on the finished definition, separately from the 1, 0 given to the class above.
        d.libMajor = 3;
        d.libMinor = 1;
        return d;
    }();
    return def;
}
