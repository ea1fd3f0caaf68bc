// Контроль параметров электрических цепей: the front end of the measuring
// program's unit "CableTest", which checks the circuits of a cable against a
// correspondence file and a test profile. The component sends its settings,
// starts and stops the check, and spreads the unit's reports (measured values,
// circuit names, thresholds, a state and messages) over its nine outputs.
#include <ComponentModule.h>
#include <UnitFrontEnd.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kuv {

namespace {

constexpr char kUnitName[] = "CableTest";
constexpr std::int32_t kReportWords = 8000;      // 32000 bytes
// Tied to the two constants around it: a name of 16 units takes 32 bytes, or 8 words, so a full
// report of 8000 words holds 8000 / 8 = 1000 names. A change to one has to be carried through to
// the others.
constexpr std::int32_t kBufferItems = 1000;      // floats or names a result contact holds
constexpr std::int32_t kNameUnits = 16;           // UTF-16 code units of one circuit name
// Parameter numbers shared with the unit. 0 to 5 carry settings; 255 and 127 are commands and are
// sent with the value 0.0.
enum : std::int32_t { P_DEVICE = 0, P_CHECK = 1, P_NETFILE = 2, P_PROFILE = 3, P_ROUND = 4, P_VOLTAGE = 5,
                      P_START = 255, P_STOP = 127 };

} // namespace

// Settings are kept in members and reach the unit in two ways: all together when a run starts, and
// one by one when a property changes during the run. The check itself is started and stopped
// separately, by contact 1 or the Run method. The unit answers with events: OnEvent accepts those
// of its own unit, and OnUnitData reads the report and picks the output contact by its kind.
class CKuvCableTestCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    // Nothing is exchanged here, so this class adds no stored settings of its own.
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        // Events with another id or from another source are ignored.
        if (id == 1 && IsOwnUnitEvent(m_unit, sourceId)) OnUnitData();
    }

    std::int32_t GetDeviceNumber() const { return m_nDevice; }
    void SetDeviceNumber(std::int32_t v) { SetLong(m_nDevice, v, P_DEVICE); }
    QString GetCheckType() {
        // Keeps the index inside the three names: any other code is reset to 0, in the member as
        // well.
        if (m_nCheck < 0 || m_nCheck > 2) m_nCheck = 0;
        return m_sChecks[m_nCheck];
    }
    // Finds the code by comparing with the names as they are now, and OnCreateComponent replaces
    // those with translated ones. The third name gives 2; a text that matches none gives 0.
    void SetCheckType(const QString& t) {
        std::int32_t code = 0;
        for (std::int32_t i = 0; i < 3; ++i)
            if (t == m_sChecks[i]) {
                code = i;
                break;
            }
        SetLong(m_nCheck, code, P_CHECK);
    }
    QString GetNetFileName() const { return m_sNetFile; }
    void SetNetFileName(const QString& t) { SetText(m_sNetFile, t, P_NETFILE); }
    QString GetProfile() const { return m_sProfile; }
    void SetProfile(const QString& t) { SetText(m_sProfile, t, P_PROFILE); }
    bool GetRoundResults() const { return m_nRound != 0; }
    void SetRoundResults(bool v) { SetLong(m_nRound, v ? 1 : 0, P_ROUND); }
    QString GetUsedVoltage() {
        if (m_nVoltage != 0 && m_nVoltage != 1) m_nVoltage = 0;
        return m_sVoltages[m_nVoltage];
    }
    // Any text other than the second name selects code 0.
    void SetUsedVoltage(const QString& t) { SetLong(m_nVoltage, t == m_sVoltages[1] ? 1 : 0, P_VOLTAGE); }
    // Looks at the low 16 bits only: -1, the COM value for true, starts the check, while 0x10000
    // has those bits clear and stops it.
    void Run(BOOL action) { m_unit.SetParam((action & 0xFFFF) != 0 ? P_START : P_STOP, 0.0); }

private:
    // The member is set in every case. Outside a run nothing is sent, and the value reaches the
    // unit with SendParamsToUnit at the next start.
    void SetLong(std::int32_t& member, std::int32_t v, std::int32_t param) {
        member = v;
        if (m_bRunning && m_unit.IsAttached()) m_unit.SetParam(param, v);
        SetModifiedFlag();
    }
    void SetText(QString& member, const QString& t, std::int32_t param) {
        member = t;
        if (m_bRunning && m_unit.IsAttached()) m_unit.SetParamString(param, t, 0.0);
        SetModifiedFlag();
    }
    void SendParamsToUnit();
    void OnUnitData();

    CsetParamS m_unit;
    std::int32_t m_nDevice = 0, m_nCheck = 0;
    QString m_sNetFile, m_sProfile;
    std::int32_t m_nRound = 1;
    std::int32_t m_nVoltage = 1;      // 0 once the window is made: a new block starts at 2.5 V
    // The position in the array is the code sent to the unit, so the order here must not change.
    // The same holds for the voltages below.
    QString m_sChecks[3] = {QStringLiteral("Сопротивление"), QStringLiteral("Изоляция"), QStringLiteral("Контроль цепей")};
    QString m_sVoltages[2] = {QStringLiteral("2.5В"), QStringLiteral("5В")};
    // Indexes 0 to 3 stand for contacts 2, 5, 6 and 7. The buffers come from the base in
    // OnCreateComponent, and this class does not free them.
    float* m_pFloats[4] = {};          // contacts 2, 5, 6, 7
    QString* m_pNames[2] = {};         // contacts 3, 4
};

const DispatchTable& CKuvCableTestCtrl::staticDispatchTable() {
    using C = CKuvCableTestCtrl;
    // The names after the colon in the help texts of ids 2 and 6 repeat the entries of m_sChecks
    // and m_sVoltages in the same order, so the two places have to be changed together.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCableTest"), {
        property<&C::GetDeviceNumber, &C::SetDeviceNumber>(1, "DeviceNumber").help("Номер устройства"),
        property<&C::GetCheckType, &C::SetCheckType>(2, "CheckType").help("Вид контроля:Сопротивление;Изоляция;Контроль цепей;"),
        property<&C::GetNetFileName, &C::SetNetFileName>(3, "NetFileName").help("Имя файла соответствия цепей"),
        property<&C::GetProfile, &C::SetProfile>(4, "Profile").help("Имя файла профиля испытаний"),
        property<&C::GetRoundResults, &C::SetRoundResults>(5, "RoundResults").help("Округление результатов"),
        property<&C::GetUsedVoltage, &C::SetUsedVoltage>(6, "UsedVoltage").help("Используемое напряжение:2.5В;5В;"),
        // Takes the base's fillChannels id: the block never asks for the host's channel list.
        method<&C::Run>(240, "Run").params({"action"}).help("Метод для запуска/остановки проверки"),
    });
    return t;
}

int CKuvCableTestCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Контроль параметров электрических цепей");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение проверки параметров электрических цепей"), 0.0f,
               0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    struct Pin {
        const char* name;
        const char* description;
        float y;
        std::int32_t type, kind;
    };
    // The order of the rows fixes the contact numbers, from 2 to 9, and OnUnitData sends to those
    // numbers.
    const Pin pins[] = {
        {"{ Результат }", "Массив измеренных параметров", 1.0f / 3, OUT_PARRAY, ARRAY_FLOAT},
        {"{ Цепь A }", "Массив цепей A", 1.0f / 9, OUT_PARRAY_STRING, ARRAY_STRING},
        {"{ Цепь B }", "Массив цепей B", 2.0f / 9, OUT_PARRAY_STRING, ARRAY_STRING},
        {"{ Рез-т }", "Массив измеренных параметров", 4.0f / 9, OUT_PARRAY, ARRAY_FLOAT},
        {"{ Порог 1 }", "Массив пороговых значений 1", 5.0f / 9, OUT_PARRAY, ARRAY_FLOAT},
        {"{ Порог 2 }", "Массив пороговых значений 2", 2.0f / 3, OUT_PARRAY, ARRAY_FLOAT},
        {"{ Сост. }", "Индикатор состояния проверок", 7.0f / 9, OUT_SIGNAL, VALUE_FLOAT},
        {"{ Сообщ. }", "Сообщения о результатах проверки", 8.0f / 9, OUT_STRING, VALUE_TEXT},
    };
    // Contact 1 is the input added above, so the first row gets 2. The height is independent of
    // the number: contact 2 sits at 1/3, below contacts 3 and 4 at 1/9 and 2/9.
    std::int32_t n = 1;
    for (const Pin& p : pins)
        AddContact(++n, QString::fromUtf8(p.name), QString::fromUtf8(p.description), 1.0f, p.y, CONTACT_OUTPUT, p.type,
                   p.kind, true, true, true);
    AddPropertyManagerContact();
    // The translation changes the texts but not their positions, so stored codes keep their
    // meaning.
    for (QString& s : m_sChecks) s = Translate(s);
    for (QString& s : m_sVoltages) s = Translate(s);
    m_nVoltage = 0;
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    // Passing this object as the sink is what brings the unit's events to OnEvent.
    m_unit.SetParent(hwnd(), this);
    // In the contacts' order: 2, 3, 4, 5, 6, 7 (the base lends private buffers where the host gives none).
    m_pFloats[0] = AllocSharedBuffer();
    m_pNames[0] = AllocStringBuffer(kBufferItems);
    m_pNames[1] = AllocStringBuffer(kBufferItems);
    m_pFloats[1] = AllocSharedBuffer();
    m_pFloats[2] = AllocSharedBuffer();
    m_pFloats[3] = AllocSharedBuffer();
    return 0;
}

void CKuvCableTestCtrl::OnClose() {
    // The unit's window is destroyed before the base closes the component it was parented to.
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

// Sends the six settings and no command, so the start of a run does not by itself start a check.
void CKuvCableTestCtrl::SendParamsToUnit() {
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(P_DEVICE, m_nDevice);
    m_unit.SetParam(P_CHECK, m_nCheck);
    m_unit.SetParamString(P_NETFILE, m_sNetFile, 0.0);
    m_unit.SetParamString(P_PROFILE, m_sProfile, 0.0);
    m_unit.SetParam(P_ROUND, m_nRound);
    m_unit.SetParam(P_VOLTAGE, m_nVoltage);
}

LRESULT CKuvCableTestCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Attach stands first so that it is called at every change of mode, the end of a run included.
    // With the operands swapped it would be skipped whenever w is not 1. The settings go out
    // before the unit is run.
    if (m_unit.Attach(int(w)) && w == 1) {
        SendParamsToUnit();
        m_unit.Run(0);
    }
    return 0;
}

LRESULT CKuvCableTestCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE) {
        // The cast keeps the low 16 bits and reads them as signed, so 0xFFFF becomes -1.
        m_unit.Run(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvCableTestCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // Zero matters here too: it sends the stop command, while any other value sends the start.
    if (pinNum == 1) m_unit.SetParam(parametr != 0 ? P_START : P_STOP, 0.0);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvCableTestCtrl::OnUnitData() {
    // Reports hold floats or text depending on their kind, so they are read as raw 32-bit words.
    // The block starts as zeros, so words the report doesn't fill read as 0.
    std::vector<std::uint32_t> block(kReportWords, 0u);
    std::int32_t n = 0, kind = 0;
    if (!ReadUnitState(m_unit, reinterpret_cast<float*>(block.data()), kReportWords, &n, &kind)) return;
    switch (kind) {
    case 0: case 3: case 4: case 5: {
        // Kind 0 goes to buffer 0 and contact 2. Kinds 3, 4 and 5 go to buffers 1, 2 and 3 and
        // contacts 5, 6 and 7: for kind 4 that is 4 - 2 = 2 and 4 + 2 = 6.
        float* out = m_pFloats[kind == 0 ? 0 : kind - 2];
        // A report can hold 8000 floats but the buffer is used for 1000, so a longer one is cut to
        // its first 1000.
        const std::int32_t count = std::min(n, kBufferItems);
        std::memcpy(out, block.data(), std::size_t(count) * sizeof(float));
        SendRefreshData2(kind == 0 ? 2 : kind + 2, m_sHelpString, out, count);
        return;
    }
    case 1: case 2: {
        // Whole 16-unit fields only; n words hold 2n units, so at most 1000 names.
        QString* names = m_pNames[kind - 1];
        const std::vector<QString> fields = UnitNameFields(block.data(), n, kNameUnits, kBufferItems);
        std::copy(fields.begin(), fields.end(), names);
        // The count sent is that of this report. Names left in the buffer from a longer one before
        // it lie beyond the count.
        SendRefreshData2Kind(kind + 2, m_sHelpString, names, std::int32_t(fields.size()), ARRAY_STRING);
        return;
    }
    case 6: {
        float state;
        // Copies the bits unchanged, since the word already holds a float; a conversion from the
        // integer would give another number.
        std::memcpy(&state, block.data(), sizeof state);
        SendFloat(8, state);
        return;
    }
    case 7: {
        const QString text = UnitText(block.data(), n);
        // The record refers to the local text, so it must not be used after this block.
        ValueRecord r = ValueRecord::text(&text);
        SendRefreshDataU(9, m_sHelpString, &r);
        return;
    }
    default: return;
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCableTestCtrl, "KuvCableTest", "{46B64366-0657-4095-B278-9A99B0DBAD18}",
                     "{A86F6CE5-37D1-4865-A853-05F27F4C5332}", "Kuv.CableTest.1",
                     "Контроль параметров электрических цепей", 1, 0)
