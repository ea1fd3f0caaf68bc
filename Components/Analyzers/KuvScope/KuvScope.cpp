// Высокочастотный осциллограф: the front-end of the two-channel oscilloscope
// program. It starts "KuvScope" through a hidden unit-client control while the
// project runs, keeps the program's settings in step with its properties and
// passes the sweeps (two channels and their time axis) and the five measured
// values to its outputs. It measures nothing itself and draws nothing.
#include "ScopeResult.h"

#include <ComponentModule.h>
#include <FrontEndInputs.h>
#include <UnitCln.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kuv {

namespace {

// The same id is given to the client in OnCreateComponent and to the event map in OnEvent; if the
// two differ, the program's results never reach OnUnitResult.
constexpr int kClientId = 1001;
using analyzers::SameWord;
using scope::kMaxRecordBytes;
constexpr std::int32_t kMeasureNames = 16;
constexpr std::int32_t kRecordTooSmall = -6;   // ReadResult: the record's room is short; size tells the need

// The position of a name is the code kept in Slot::parameter and sent to the program, so
// reordering the list changes what the program is asked to measure. A name must hold no semicolon,
// because the help text joins the names with that sign.
const char* const kMeasureNamesUtf8[kMeasureNames] = {
    "Частота (Гц)",    "Период (с)",      "Среднее (В)",       "Размах (В)",        "СКЗ (В)",       "Минимум (В)",
    "Максимум (В)",    "Нарастание (с)",  "Спад (с)",          "Полож. импульс (с)", "Отриц. импульс (с)",
    "Полож. выброс (В)", "Отриц. выброс (В)", "Высокое (В)",     "Низкое (В)",        "Фаза (°)"};

// Indexes of the program's settings. P_SELECT picks the channel to which P_ON up to P_POSITION
// then apply, and P_SLOT does the same for P_SLOT_CHANNEL and P_SLOT_PARAMETER, so the selecting
// index has to be sent first.
enum Param : std::int32_t {
    P_SELECT = 0, P_ON = 1, P_RESOLUTION = 2, P_COUPLING = 3, P_PROBE = 4, P_INVERSION = 5, P_POSITION = 6,
    P_TIME_POSITION = 20, P_TIME_BASE = 21, P_LEVEL = 22, P_SYNC_CHANNEL = 23, P_SYNC_EDGE = 24, P_SYNC_MODE = 25,
    P_AVERAGING = 29, P_SLOT = 41, P_SLOT_CHANNEL = 42, P_SLOT_PARAMETER = 43,
};

// The number a text begins with ("%f" / "%d"); nullopt when it begins with none.
std::optional<double> LeadingNumber(const QString& text) {
    // Letters outside Latin-1 do not survive the conversion, but a number stands in front of them:
    // "0.5 В" still gives 0.5.
    const QByteArray bytes = text.trimmed().toLatin1();
    char* end = nullptr;
    // strtod leaves end at the start of the text when it finds no number, which tells "abc" from a
    // real "0". It also accepts "inf" and "nan", so a caller that needs a finite value has to test
    // for it.
    const double v = std::strtod(bytes.constData(), &end);
    if (end == bytes.constData()) return std::nullopt;
    return v;
}

// std::clamp would let NaN through, as every comparison with it is false; it becomes 0 here. A
// position of 250 becomes 100.
float Clamp100(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -100.0f, 100.0f); }

} // namespace

// Each setter first stores its value in a member and then, only during a run, passes it to the
// program. SendAllParams replays the members at the start of a run, so settings changed while the
// project stands still are not lost. Results come the other way: the client raises an event,
// OnUnitResult reads the record, and the active flag decides whether the outputs are sent.
class CKuvScopeCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30001; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        // One map serves all instances; it is built at the first event and is given the instance
        // at each dispatch.
        static const EventSinkMap<CKuvScopeCtrl> sinks = {onEvent<&CKuvScopeCtrl::OnUnitResult>(1, kClientId)};
        sinks.dispatch(this, sourceId, id, params);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void OnUnitResult();
    void SendAllParams();

    // ---- dispatch members ----
    void Synchronization(std::int32_t channel, std::int32_t front, std::int32_t type, float level);
    bool GetActivate() const { return m_nActive != 0; }
    // The flag is not sent to the program. It only gates the outputs in OnUnitResult, so with it
    // off the program goes on measuring and its records are still read.
    void SetActivate(bool v) { m_nActive = v ? 1 : 0; SetModifiedFlag(); }
    bool GetFirstInput() const { return m_inputs[0].on != 0; }
    void SetFirstInput(bool v) { SetInputOn(0, v); }
    bool GetSecondInput() const { return m_inputs[1].on != 0; }
    void SetSecondInput(bool v) { SetInputOn(1, v); }
    QString GetFirstResolution() const { return QString::asprintf("%f", double(m_inputs[0].resolution)); }
    void SetFirstResolution(const QString& t) { SetResolution(0, t); }
    QString GetSecondResolution() const { return QString::asprintf("%f", double(m_inputs[1].resolution)); }
    void SetSecondResolution(const QString& t) { SetResolution(1, t); }
    QString GetFirstInputType() const { return CouplingText(0); }
    void SetFirstInputType(const QString& t) { SetCoupling(0, t); }
    QString GetSecondInputType() const { return CouplingText(1); }
    void SetSecondInputType(const QString& t) { SetCoupling(1, t); }
    QString GetFirstInputProbe() const { return ProbeText(0); }
    void SetFirstInputProbe(const QString& t) { SetProbe(0, t); }
    QString GetSecondInputProbe() const { return ProbeText(1); }
    void SetSecondInputProbe(const QString& t) { SetProbe(1, t); }
    bool GetFirstInversion() const { return m_inputs[0].inversion != 0; }
    void SetFirstInversion(bool v) { SetInversion(0, v); }
    bool GetSecondInversion() const { return m_inputs[1].inversion != 0; }
    void SetSecondInversion(bool v) { SetInversion(1, v); }
    // The answer is the translated word, the same text SetSynchroInput compares with, so a value
    // read can be written back. Any channel number other than 0 reads as the second one.
    QString GetSynchroInput() const { return m_nSyncChannel == 0 ? m_words[W_FIRST] : m_words[W_SECOND]; }
    void SetSynchroInput(const QString& t);
    QString GetSynchroFront() const { return m_nSyncEdge != 0 ? m_words[W_FALLING] : m_words[W_RISING]; }
    void SetSynchroFront(const QString& t);
    QString GetSynchroMode() const { return m_nSyncMode == 0 ? m_words[W_AUTO] : m_words[W_NORMAL]; }
    void SetSynchroMode(const QString& t);
    float GetSynchroLevel() const { return m_fSyncLevel; }
    void SetSynchroLevel(float v);
    // Nine decimals are needed for the shortest sweeps: 0.000000025 would read as 0.000000 with
    // plain "%f".
    QString GetTimeBase() const { return QString::asprintf("%.9f", m_dTimeBase); }
    void SetTimeBase(const QString& t);
    bool GetShow() const { return m_nShow != 0; }
    void SetShow(bool v);
    // Channels are stored from 0 and shown from 1. The slot is not checked here; the dispatch
    // table passes only 0 to 4.
    QString GetMeasureChannel(std::int32_t slot) const { return QString::asprintf("%d", m_slots[std::size_t(slot)].channel + 1); }
    void SetMeasureChannel(std::int32_t slot, const QString& t);
    QString GetMeasure(std::int32_t slot) const;
    void SetMeasure(std::int32_t slot, const QString& t);
    QString GetAverageQuantity() const;
    void SetAverageQuantity(const QString& t);
    float GetFirstPosition() const { return m_inputs[0].position; }
    void SetFirstPosition(float v) { SetPosition(0, v); }
    float GetSecondPosition() const { return m_inputs[1].position; }
    void SetSecondPosition(float v) { SetPosition(1, v); }
    float GetTimePosition() const { return m_fTimePosition; }
    void SetTimePosition(float v);

    // The dispatch table takes plain member functions without a slot argument, so the slot is
    // bound as a template argument, one pair of accessors for each numbered property.
    template <int Slot>
    QString GetMeasureChannelN() const { return GetMeasureChannel(Slot); }
    template <int Slot>
    void SetMeasureChannelN(const QString& t) { SetMeasureChannel(Slot, t); }
    template <int Slot>
    QString GetMeasureN() const { return GetMeasure(Slot); }
    template <int Slot>
    void SetMeasureN(const QString& t) { SetMeasure(Slot, t); }

private:
    // Indexes into m_words, in the order of the word list in OnCreateComponent. They are not the
    // values sent to the program: W_FALLING is 0 here, while a falling edge is sent as 1.
    enum Word { W_FALLING, W_RISING, W_AUTO, W_NORMAL, W_FIRST, W_SECOND, W_COUNT };
    // Settings of one input channel, held in the form in which the program receives them, except
    // scale, which is never sent.
    struct Input {
        // Starts at 1, but the setter writes -1 for on, so a test has to compare with 0 and not
        // with 1. The same holds for inversion.
        std::int32_t on = 1;
        // Divisor that turns the level given to Synchronization into the level sent to the
        // program.
        float scale = 200.0f;
        float resolution = 5.0f;
        std::int32_t coupling = 0;
        std::int32_t probe = 0;
        std::int32_t inversion = 0;
        float position = 0.0f;
    };
    // One of the five measured values: the channel counted from 0 and the position of the quantity
    // in kMeasureNamesUtf8.
    struct Slot {
        std::int32_t channel = 0;
        std::int32_t parameter = 0;
    };

    // Both parts are needed: the client exists between runs too, and it can be gone during a run
    // when the program failed to start.
    bool Live() const { return m_bRunning && m_client != nullptr; }
    void SendChannel(std::int32_t channel, std::int32_t index, double value, bool asFloat);
    void SendSlot(std::int32_t slot, std::int32_t index, std::int32_t value);
    void SetInputOn(int c, bool v);
    void SetResolution(int c, const QString& t);
    QString CouplingText(int c) const { return m_inputs[std::size_t(c)].coupling == 1 ? QStringLiteral("AC") : QStringLiteral("DC"); }
    void SetCoupling(int c, const QString& t);
    QString ProbeText(int c) const { return m_inputs[std::size_t(c)].probe == 1 ? QStringLiteral("10x") : QStringLiteral("1x"); }
    void SetProbe(int c, const QString& t);
    void SetInversion(int c, bool v);
    void SetPosition(int c, float v);
    void DropClient();

    // Kept between events so that the room once reserved is used again for the next record.
    CUnitResult m_result;
    std::unique_ptr<CDUnitCln> m_client;
    std::array<Input, 2> m_inputs;
    // Seconds per division. It is sent to the program and also scales the time axis computed in
    // OnUnitResult, so it must stay positive and finite.
    double m_dTimeBase = 1.0;
    std::int32_t m_nSyncChannel = 0, m_nSyncEdge = 0, m_nSyncMode = 0;
    float m_fSyncLevel = 0.0f;
    std::array<Slot, 5> m_slots;
    // A code and not a count: 0 to 4 stand for 4, 8, 16, 32 and 64 averages, that is 4 shifted
    // left by the code.
    std::int32_t m_nAverage = 0;
    float m_fTimePosition = 0.0f;
    std::int16_t m_nShow = 0;
    // Last known values; a record with fewer than five overwrites only the first ones.
    std::array<float, 5> m_measured{};
    // Each buffer must have room for 500000 floats, half of the largest sample record that UseOf
    // lets through.
    std::array<float*, 3> m_buffers{};      // channel 1, channel 2, time axis
    std::array<std::int32_t, 3> m_bufferIndex{};
    // Written both by the Activate property and by input pin 1; the later of the two wins.
    std::int32_t m_nActive = 0;
    std::array<QString, W_COUNT> m_words;
};

const DispatchTable& CKuvScopeCtrl::staticDispatchTable() {
    using C = CKuvScopeCtrl;
    // Builds the choice list once from the name table, so the help of the five Measure properties
    // cannot drift from the names SetMeasure accepts. Being static, it can be used by the lambda
    // below without a capture.
    static const QString measureList = [] {
        QString s;
        for (const char* n : kMeasureNamesUtf8) s += QString::fromUtf8(n) + QLatin1Char(';');
        return s;
    }();
    const auto measureHelp = [](int slot) {
        return QStringLiteral("Измерительный параметр %1:").arg(slot) + measureList;
    };
    const auto channelHelp = [](int slot) { return QStringLiteral("Канал измерительного параметра %1:1;2;").arg(slot); };
    // The help texts follow the form "label:choice;choice;". The choices must be words or numbers
    // that the matching setter understands, since the setters parse or compare the text they get.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvScope"), {
        method<&C::Synchronization>(1, "Synchronization").params({"channel", "front", "type", "level"}).help("Синхронизация"),
        property<&C::GetActivate, &C::SetActivate>(2, "Activate").help("Состояние работы высокочастотного осциллографа"),
        property<&C::GetFirstInput, &C::SetFirstInput>(3, "FirstInput").help("Состояние работы первого канала"),
        property<&C::GetSecondInput, &C::SetSecondInput>(4, "SecondInput").help("Состояние работы второго канала"),
        property<&C::GetFirstResolution, &C::SetFirstResolution>(5, "FirstResolution")
            .help("Разрешение по первому каналу, В/клетка:0.002;0.005;0.01;0.02;0.05;0.1;0.2;0.5;1;2;5;"),
        property<&C::GetSecondResolution, &C::SetSecondResolution>(6, "SecondResolution")
            .help("Разрешение по второму каналу, В/клетка:0.002;0.005;0.01;0.02;0.05;0.1;0.2;0.5;1;2;5;"),
        property<&C::GetFirstInputType, &C::SetFirstInputType>(7, "FirstInputType").help("Тип входа первого канала:DC;AC;"),
        property<&C::GetSecondInputType, &C::SetSecondInputType>(8, "SecondInputType").help("Тип входа второго канала:DC;AC;"),
        property<&C::GetFirstInputProbe, &C::SetFirstInputProbe>(9, "FirstInputProbe").help("Пробник первого канала:1x;10x;"),
        property<&C::GetSecondInputProbe, &C::SetSecondInputProbe>(10, "SecondInputProbe").help("Пробник второго канала:1x;10x;"),
        property<&C::GetFirstInversion, &C::SetFirstInversion>(11, "FirstInversion").help("Инверсия данных первого канала"),
        property<&C::GetSecondInversion, &C::SetSecondInversion>(12, "SecondInversion").help("Инверсия данных второго канала"),
        property<&C::GetSynchroInput, &C::SetSynchroInput>(13, "SynchroInput").help("Канал синхронизации:Первый;Второй;"),
        property<&C::GetSynchroFront, &C::SetSynchroFront>(14, "SynchroFront").help("Фронт синхронизации:Восходящий;Нисходящий;"),
        property<&C::GetSynchroMode, &C::SetSynchroMode>(15, "SynchroMode").help("Режим синхронизации:Автоматический;Обычный;"),
        property<&C::GetSynchroLevel, &C::SetSynchroLevel>(16, "SynchroLevel").help("Уровень синхронизации, клетки"),
        property<&C::GetTimeBase, &C::SetTimeBase>(17, "TimeBase")
            .help("Временная развертка, с/клетка:0.00000001;0.000000025;0.00000005;0.0000001;0.00000025;0.0000005;"
                  "0.000001;0.0000025;0.000005;0.00001;0.000025;0.00005;0.0001;0.00025;0.0005;0.001;0.0025;0.005;"
                  "0.01;0.025;0.05;0.1;0.25;0.5;1;2.5;5;10;25;50;"),
        property<&C::GetShow, &C::SetShow>(18, "Show").help("Разрешение отображения окна осциллографа"),
        property<&C::GetMeasureChannelN<0>, &C::SetMeasureChannelN<0>>(19, "MeasureChannel1").help(channelHelp(1)),
        property<&C::GetMeasureN<0>, &C::SetMeasureN<0>>(20, "Measure1").help(measureHelp(1)),
        property<&C::GetMeasureChannelN<1>, &C::SetMeasureChannelN<1>>(21, "MeasureChannel2").help(channelHelp(2)),
        property<&C::GetMeasureN<1>, &C::SetMeasureN<1>>(22, "Measure2").help(measureHelp(2)),
        property<&C::GetMeasureChannelN<2>, &C::SetMeasureChannelN<2>>(23, "MeasureChannel3").help(channelHelp(3)),
        property<&C::GetMeasureN<2>, &C::SetMeasureN<2>>(24, "Measure3").help(measureHelp(3)),
        property<&C::GetMeasureChannelN<3>, &C::SetMeasureChannelN<3>>(25, "MeasureChannel4").help(channelHelp(4)),
        property<&C::GetMeasureN<3>, &C::SetMeasureN<3>>(26, "Measure4").help(measureHelp(4)),
        property<&C::GetMeasureChannelN<4>, &C::SetMeasureChannelN<4>>(27, "MeasureChannel5").help(channelHelp(5)),
        property<&C::GetMeasureN<4>, &C::SetMeasureN<4>>(28, "Measure5").help(measureHelp(5)),
        property<&C::GetAverageQuantity, &C::SetAverageQuantity>(29, "AverageQuantity").help("Количество усреднений:4;8;16;32;64;"),
        property<&C::GetFirstPosition, &C::SetFirstPosition>(30, "FirstPosition").help("Позиция первого канала, клетки"),
        property<&C::GetSecondPosition, &C::SetSecondPosition>(31, "SecondPosition").help("Позиция второго канала, клетки"),
        property<&C::GetTimePosition, &C::SetTimePosition>(32, "TimePosition").help("Позиция нуля времени, клетки"),
    });
    return t;
}

// ---- creation, run and close ----------------------------------------------------------------------------

int CKuvScopeCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Высокочастотный осциллограф");
    // On failure nothing else is created, so m_client stays null and the handlers that test it do
    // nothing.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение осциллографа"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    struct Out {
        const char* caption;
        const char* description;
    };
    static const Out arrays[] = {{"{ Y1 }", "Выходной массив первого канала"},
                                 {"{ Y2 }", "Выходной массив второго канала"},
                                 {"{ X }", "Размерность массива"}};
    static const Out values[] = {{"Измер. 1", "Значение первого измеренного параметра"},
                                 {"Измер. 2", "Значение второго измеренного параметра"},
                                 {"Измер. 3", "Значение третьего измеренного параметра"},
                                 {"Измер. 4", "Значение четвертого измеренного параметра"},
                                 {"Измер. 5", "Значение пятого измеренного параметра"}};
    // Pin 1 is the switch read in RefreshData. The arrays get 2 to 4 and the measured values 5 to
    // 9, and OnUnitResult sends to these numbers directly, so pins added here must not shift them.
    std::int32_t number = 2;
    for (const Out& o : arrays) {
        // The eight outputs are spread evenly down the right side: pin 2 stands at 1/9 of the
        // height and pin 9 at 8/9.
        AddContact(number, QString::fromUtf8(o.caption), QString::fromUtf8(o.description), 1.0f,
                   float(number - 1) / 9.0f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
        ++number;
    }
    for (const Out& o : values) {
        AddContact(number, QString::fromUtf8(o.caption), QString::fromUtf8(o.description), 1.0f,
                   float(number - 1) / 9.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        ++number;
    }
    AddPropertyManagerContact();
    // The client needs the component's window, so it is made after OnCreate. It lives until the
    // component closes or a start fails, not just for one run.
    m_client = std::make_unique<CDUnitCln>();
    m_client->Create(hwnd(), kClientId, this);
    // Must keep the order of the enum Word.
    static const char* const words[W_COUNT] = {"Нисходящий", "Восходящий", "Автоматический", "Обычный", "Первый", "Второй"};
    // The words are translated once and then used both for reading and for comparing, so the
    // synchronization properties work in the user's language.
    for (int i = 0; i < W_COUNT; ++i) m_words[std::size_t(i)] = Translate(QString::fromUtf8(words[i]));
    // The host's buffers; where it lends none, the base's private ones.
    for (std::size_t i = 0; i < m_buffers.size(); ++i) m_buffers[i] = AllocSharedBuffer(&m_bufferIndex[i]);
    SetQueue(15);
    return 0;
}

// The program is stopped while its client still has a window, and the object is freed last. A
// second call finds no client and returns, as when the component closes after a failed start.
void CKuvScopeCtrl::DropClient() {
    if (!m_client) return;
    m_client->StopProgram();
    m_client->DestroyWindow();
    m_client.reset();
}

void CKuvScopeCtrl::OnClose() {
    // The client goes before the base class closes, so no result can arrive at a component that is
    // half taken down.
    DropClient();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvScopeCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base handler comes first because the branch below depends on m_bRunning, which this
    // class only reads.
    CKuvBasicOle::OnRunMode(w, l);
    // There is no client when an earlier start failed; the component then runs without the
    // program.
    if (!m_client) return 0;
    if (!m_bRunning) {
        // Only the program is stopped. The client stays, so the next run can start it again.
        m_client->StopProgram();
        return 0;
    }
    std::uint32_t size = 0;
    // The size is asked for only after the program has started; a nonzero answer from either call
    // counts as a failed start.
    bool started = m_client->StartProgram(QStringLiteral("KuvScope")) == 0 && m_client->GetMaxResultSize(&size) == 0;
    // No more than the largest record the outputs can take.
    if (started) started = m_result.Reserve(std::min(size, kMaxRecordBytes)) == 0;
    if (!started) {
        // The program is given up for the rest of the component's life.
        DropClient();
        return 0;
    }
    // The settings go in before the window is shown, so the program already has this component's
    // values when it appears.
    SendAllParams();
    m_client->ShowProgram(m_nShow);
    return 0;
}

// ---- parameters -----------------------------------------------------------------------------------------

void CKuvScopeCtrl::SendAllParams() {
    if (!m_client) return;
    for (std::int32_t c = 0; c < 2; ++c) {
        const Input& in = m_inputs[std::size_t(c)];
        // The program counts channels from 1 while the arrays here count from 0. The settings that
        // follow apply to the channel selected last, so this call must stay first in the loop.
        m_client->SetParamLong(P_SELECT, c + 1);
        m_client->SetParamLong(P_ON, in.on);
        m_client->SetParamFloat(P_RESOLUTION, in.resolution);
        m_client->SetParamLong(P_COUPLING, in.coupling);
        m_client->SetParamLong(P_PROBE, in.probe);
        m_client->SetParamLong(P_INVERSION, in.inversion);
        m_client->SetParamFloat(P_POSITION, in.position);
    }
    m_client->SetParamDouble(P_TIME_BASE, m_dTimeBase);
    m_client->SetParamFloat(P_TIME_POSITION, m_fTimePosition);
    m_client->SetParamFloat(P_LEVEL, m_fSyncLevel);
    m_client->SetParamLong(P_SYNC_CHANNEL, m_nSyncChannel);
    m_client->SetParamLong(P_SYNC_EDGE, m_nSyncEdge);
    m_client->SetParamLong(P_SYNC_MODE, m_nSyncMode);
    for (std::int32_t i = 0; i < 5; ++i) {
        // Slots are sent counted from 0, unlike the channels of P_SELECT. The slot's own channel
        // below is also counted from 0.
        m_client->SetParamLong(P_SLOT, i);
        m_client->SetParamLong(P_SLOT_CHANNEL, m_slots[std::size_t(i)].channel);
        m_client->SetParamLong(P_SLOT_PARAMETER, m_slots[std::size_t(i)].parameter);
    }
    m_client->SetParamLong(P_AVERAGING, m_nAverage);
}

// Common end of the channel setters, which have stored the value by now. A double carries both a
// float and a 32-bit integer without loss, so one argument serves both kinds and the casts below
// restore the value exactly.
void CKuvScopeCtrl::SendChannel(std::int32_t channel, std::int32_t index, double value, bool asFloat) {
    SetModifiedFlag();
    // Outside a run the stored value is enough: SendAllParams sends it at the next start.
    if (!Live()) return;
    // The channel is selected anew each time, since SendAllParams or another setter may have left
    // the other one selected.
    m_client->SetParamLong(P_SELECT, channel + 1);
    if (asFloat) m_client->SetParamFloat(index, float(value));
    else m_client->SetParamLong(index, std::int32_t(value));
}

// Counterpart of SendChannel for the measured values: the slot is selected first, then its channel
// or parameter is written.
void CKuvScopeCtrl::SendSlot(std::int32_t slot, std::int32_t index, std::int32_t value) {
    SetModifiedFlag();
    if (!Live()) return;
    m_client->SetParamLong(P_SLOT, slot);
    m_client->SetParamLong(index, value);
}

void CKuvScopeCtrl::Synchronization(std::int32_t channel, std::int32_t front, std::int32_t type, float level) {
    m_nSyncChannel = channel;
    m_nSyncEdge = front;
    m_nSyncMode = type;
    // The level is divided by the scale of the chosen channel: with the initial 200, a level of
    // 100 becomes 0.5. Any channel number other than 0 takes the second input's scale.
    m_fSyncLevel = level / m_inputs[channel != 0 ? 1 : 0].scale;
    SetModifiedFlag();
    // Four settings changed at once, so the whole set is sent again instead of one by one.
    SendAllParams();
}

void CKuvScopeCtrl::SetInputOn(int c, bool v) {
    m_inputs[std::size_t(c)].on = v ? -1 : 0;
    SendChannel(c, P_ON, m_inputs[std::size_t(c)].on, false);
}

void CKuvScopeCtrl::SetResolution(int c, const QString& t) {
    // A text without a leading number keeps the old resolution, which is then sent again.
    if (const auto v = LeadingNumber(t)) m_inputs[std::size_t(c)].resolution = float(*v);
    SendChannel(c, P_RESOLUTION, m_inputs[std::size_t(c)].resolution, true);
}

void CKuvScopeCtrl::SetCoupling(int c, const QString& t) {
    // Everything that is not "DC" counts as AC; there is no third state and no refusal.
    m_inputs[std::size_t(c)].coupling = SameWord(t, QStringLiteral("DC")) ? 0 : 1;
    SendChannel(c, P_COUPLING, m_inputs[std::size_t(c)].coupling, false);
}

void CKuvScopeCtrl::SetProbe(int c, const QString& t) {
    // As with the coupling, each text other than "1x" selects the 10x probe.
    m_inputs[std::size_t(c)].probe = SameWord(t, QStringLiteral("1x")) ? 0 : 1;
    SendChannel(c, P_PROBE, m_inputs[std::size_t(c)].probe, false);
}

void CKuvScopeCtrl::SetInversion(int c, bool v) {
    m_inputs[std::size_t(c)].inversion = v ? -1 : 0;
    SendChannel(c, P_INVERSION, m_inputs[std::size_t(c)].inversion, false);
}

void CKuvScopeCtrl::SetPosition(int c, float v) {
    m_inputs[std::size_t(c)].position = Clamp100(v);
    SendChannel(c, P_POSITION, m_inputs[std::size_t(c)].position, true);
}

void CKuvScopeCtrl::SetSynchroInput(const QString& t) {
    // Compared with the translated word; a text that does not match it selects the second channel.
    m_nSyncChannel = SameWord(t, m_words[W_FIRST]) ? 0 : 1;
    SetModifiedFlag();
    if (Live()) m_client->SetParamDouble(P_SYNC_CHANNEL, m_nSyncChannel);
}

void CKuvScopeCtrl::SetSynchroFront(const QString& t) {
    // Only the translated word for rising gives 0; other texts mean the falling edge.
    m_nSyncEdge = SameWord(t, m_words[W_RISING]) ? 0 : 1;
    SetModifiedFlag();
    if (Live()) m_client->SetParamLong(P_SYNC_EDGE, m_nSyncEdge);
}

void CKuvScopeCtrl::SetSynchroMode(const QString& t) {
    // Only the translated word for automatic gives 0; other texts mean the normal mode.
    m_nSyncMode = SameWord(t, m_words[W_AUTO]) ? 0 : 1;
    SetModifiedFlag();
    if (Live()) m_client->SetParamLong(P_SYNC_MODE, m_nSyncMode);
}

void CKuvScopeCtrl::SetSynchroLevel(float v) {
    // The limits are in divisions, the unit of this property, and NaN becomes 0.
    m_fSyncLevel = Clamp100(v);
    SetModifiedFlag();
    if (Live()) m_client->SetParamFloat(P_LEVEL, m_fSyncLevel);
}

void CKuvScopeCtrl::SetTimeBase(const QString& t) {
    // A text that is no positive number keeps the time base: the sweep needs one.
    const auto v = LeadingNumber(t);
    // The comparison with 0 already fails for NaN; isfinite is there for "inf", which strtod
    // accepts.
    if (v && *v > 0 && std::isfinite(*v)) m_dTimeBase = *v;
    SetModifiedFlag();
    if (Live()) m_client->SetParamDouble(P_TIME_BASE, m_dTimeBase);
}

void CKuvScopeCtrl::SetShow(bool v) {
    m_nShow = v ? 1 : 0;
    SetModifiedFlag();
    // Outside a run only the flag changes, and OnRunMode applies it after the next start.
    if (Live()) m_client->ShowProgram(m_nShow);
}

void CKuvScopeCtrl::SetMeasureChannel(std::int32_t slot, const QString& t) {
    // Only the two channels: another number keeps the slot's channel.
    const auto v = LeadingNumber(t);
    // The comparison is made on the whole number read, so "1.5" is refused instead of being cut to
    // 1. "2" is stored as 1.
    if (v && (*v == 1.0 || *v == 2.0)) m_slots[std::size_t(slot)].channel = std::int32_t(*v) - 1;
    SendSlot(slot, P_SLOT_CHANNEL, m_slots[std::size_t(slot)].channel);
}

QString CKuvScopeCtrl::GetMeasure(std::int32_t slot) const {
    const std::int32_t p = m_slots[std::size_t(slot)].parameter;
    // The range test guards the table access; a code outside it gives an empty text.
    return p >= 0 && p < kMeasureNames ? QString::fromUtf8(kMeasureNamesUtf8[p]) : QString();
}

void CKuvScopeCtrl::SetMeasure(std::int32_t slot, const QString& t) {
    // The names are compared untranslated, just as GetMeasure returns them, so a value read can be
    // written back. An unknown name leaves the slot's parameter as it was.
    for (std::int32_t i = 0; i < kMeasureNames; ++i)
        if (SameWord(t, QString::fromUtf8(kMeasureNamesUtf8[i]))) {
            m_slots[std::size_t(slot)].parameter = i;
            break;
        }
    SendSlot(slot, P_SLOT_PARAMETER, m_slots[std::size_t(slot)].parameter);
}

QString CKuvScopeCtrl::GetAverageQuantity() const {
    switch (m_nAverage) {
    case 1: return QStringLiteral("8");
    case 2: return QStringLiteral("16");
    case 3: return QStringLiteral("32");
    case 4: return QStringLiteral("64");
    // Also covers code 0, the initial value.
    default: return QStringLiteral("4");
    }
}

void CKuvScopeCtrl::SetAverageQuantity(const QString& t) {
    static const char* const counts[] = {"4", "8", "16", "32"};
    // Code 4 means 64, which is why "64" is missing from the list: it and any unknown text keep
    // this value. "16" is found at position 2 and gives code 2.
    m_nAverage = 4;
    for (std::int32_t i = 0; i < 4; ++i)
        if (SameWord(t, QString::fromLatin1(counts[i]))) m_nAverage = i;
    SetModifiedFlag();
    if (Live()) m_client->SetParamLong(P_AVERAGING, m_nAverage);
}

void CKuvScopeCtrl::SetTimePosition(float v) {
    m_fTimePosition = Clamp100(v);
    SetModifiedFlag();
    if (Live()) m_client->SetParamFloat(P_TIME_POSITION, m_fTimePosition);
}

// ---- inputs and results ---------------------------------------------------------------------------------

std::int32_t CKuvScopeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    // The switch pin sets the same flag as the Activate property but does not mark the project as
    // modified. The call still goes on to the base class for every pin.
    if (pinNum == 1) m_nActive = analyzers::NonzeroValueOrText(parametr, parametrType, helpString) ? 1 : 0;
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Reads one record for each event, checks it through UseOf and passes it either to the five value
// pins or to the three array pins. The stored values and buffers are updated even while the
// component is inactive; only the sending is held back.
void CKuvScopeCtrl::OnUnitResult() {
    if (!m_client) return;
    std::int32_t rc = m_client->ReadResult(&m_result);
    // A record larger than announced, still within what the outputs take: room for it once.
    if (rc == kRecordTooSmall && m_result.size <= kMaxRecordBytes && m_result.Reserve(m_result.size) == 0)
        rc = m_client->ReadResult(&m_result);
    // One too large to take is dropped, so the results behind it still come.
    if (rc == kRecordTooSmall) m_client->SkipResult();
    // Any other failure leaves the outputs with their last values.
    if (rc != 0) return;
    // UseOf bounds the count: at most 5 for measured values and at most 1000000 for samples, so
    // the copies below stay within m_measured and the output buffers.
    const scope::RecordUse use = scope::UseOf(m_result);
    if (use.kind == scope::RecordKind::None) return;
    const std::uint32_t n = use.count;
    // Rounded up, so a record whose size is no multiple of 4 still fits: 10 bytes take 3 floats.
    std::vector<float> values((std::size_t(m_result.size) + 3) / 4);
    // A record of size 0 gives an empty vector and ends here.
    if (values.empty() || m_result.GetArray(values.data()) != 0) return;
    if (use.kind == scope::RecordKind::Measures) {
        // The values that came; a short record leaves the others as they were.
        for (std::size_t i = 0; i < n; ++i) m_measured[i] = values[i];
        // Value i goes to pin 5 + i. The integer argument carries the bits of the float, not a
        // rounded number, and the type argument tells the receiver so.
        if (m_nActive)
            for (std::size_t i = 0; i < n; ++i)
                SendRefreshData(std::int32_t(5 + i), m_sHelpString, floatBits(m_measured[i]), VT_KUV_FLOAT);
        return;
    }
    // The first half of the record is channel 1 and the second half channel 2. With an odd count
    // the last float is left out: 1001 floats give 500 points per channel.
    const std::uint32_t half = n / 2;
    const float timeBase = float(m_dTimeBase);
    float* x = m_buffers[2];
    // The points span ten divisions: as half is n / 2, 20 * i / n runs from 0 to just under 10.
    // With n = 1000 and 0.001 s per division, the last point, i = 499, lies at 9.98 divisions or
    // 0.00998 s. The largest product, 20 * 499999, fits the integer and is still exact as a float.
    for (std::uint32_t i = 0; i < half; ++i) x[i] = float(20 * i) / float(n) * timeBase;
    // The axis is sent before the two channels, so the times are already new when the samples
    // arrive.
    if (m_nActive) SendRefreshData2(4, m_sHelpString, x, std::int32_t(half));
    // The pins hand out a pointer, so the samples are copied into the lasting buffer; the local
    // vector ends with this call.
    std::copy_n(values.data(), half, m_buffers[0]);
    if (m_nActive) SendRefreshData2(2, m_sHelpString, m_buffers[0], std::int32_t(half));
    std::copy_n(values.data() + half, half, m_buffers[1]);
    if (m_nActive) SendRefreshData2(3, m_sHelpString, m_buffers[1], std::int32_t(half));
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvScopeCtrl, "KuvScope", "{1E72EB97-86B3-4F95-87CF-5EE54279FAAF}",
                     "{C9CDBCC0-74DA-41A0-B48D-EC09B0ED900A}", "Kuv.Scope.1", "Высокочастотный осциллограф", 1, 0)
