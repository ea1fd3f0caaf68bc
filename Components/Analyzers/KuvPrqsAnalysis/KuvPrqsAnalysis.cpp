// Модальный анализ: the front-end of the modal-analysis unit "PrqsAnaliz".
// It takes a reference channel (the impact) and a measuring channel (the
// response), sends the analysis settings to the unit while the project runs and
// spreads each result of the unit over 30 value outputs and three array
// outputs. The module's poll thread ticks each instance to poll its data-server
// control.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <DecadeMenu.h>
#include <FrontEndInputs.h>
#include <KuvFile.h>
#include <ModuleThread.h>
#include <ResultNames.h>
#include <Units.h>

#include <kuv/paths.h>
#include <kuv/protocol.h>

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kuv {

namespace prqs {

// Just below the id range of the units, so an event of the server control (1000) fails the source
// test in OnEvent and is never taken for a unit result.
constexpr int kFluxId = 1000;
constexpr int kFirstUnitId = 1001;
constexpr int kLastUnitId = 1101;
const QString kUnitName = QStringLiteral("PrqsAnaliz");
// The count of leading single values in a result block. It ties three places together: the rows of
// the values table in OnCreateComponent, the pins 5 to 34 and the offset where the arrays begin.
// Change one and the others must follow.
constexpr std::int32_t kValues = 30;
// Capacity of the receive buffer in floats, not bytes: 500000 floats take 2,000,000 bytes per
// control instance.
constexpr std::int32_t kBlockFloats = 500000;
// The samples one array may hold in the block.
constexpr std::int32_t kMaxArray = (kBlockFloats - kValues) / 3;
// Passed to DecadeFrequencyList as the number of ranges to offer.
constexpr std::int32_t kRangeCount = 5;
constexpr std::int32_t kFileParam = 15;

// Ids of the translatable words. The module definition at the end of the file registers a text
// under each of them and OnCreateComponent loads the texts by the same ids.
enum : std::int32_t { RES_THRESHOLD_ADAPTIVE = 3, RES_THRESHOLD_ABSOLUTE = 4, RES_FRONT_ANY = 5, RES_FRONT_POSITIVE = 6 };

// The unit with the analysis settings, sent in parameter order.
class CsetParamS : public CUnit {
public:
    // The trailing numbers are the unit's parameter numbers. The fields hold the current settings
    // whether or not the project runs: setters store here first, and SendAllParams replays
    // everything when a run begins.
    std::int32_t m_nReferenceChannel = 0;   // 0
    std::int32_t m_nMeasuringChannel = 0;   // 1
    std::int32_t m_nFreqRange = 0;          // 2
    bool m_bReferenceInversion = false;     // 4
    bool m_bMeasuringInversion = false;     // 5
    bool m_bMeasuringNormalization = false; // 6
    std::int32_t m_nThresholdType = 0;      // 7
    float m_fCoefficient = 10.0f;           // 8
    float m_fAbsoluteReference = 10.0f;     // 9
    float m_fAbsoluteMeasuring = 10.0f;     // 10
    std::uint8_t m_nFrontType = 0;          // 11
    float m_fQualityInterval = 50.0f;       // 12
    // Parameter 3, although it is declared among the later fields. The sending order is written
    // out by hand in SendAllParams, so the order of declaration has no effect on it.
    float m_fInterval = 1.0f;               // 3
    bool m_bAuto = false;                   // 13
    float m_fAutoTime = 10.0f;              // 14
    // Has no parameter of its own with a value: the state is carried by the number that is sent,
    // 255 for on and 127 for off, each with the value 0.
    bool m_bEnabled = true;                 // 255 / 127

    // Both halves are needed: OnClose clears m_pAttached by hand after destroying the window, and
    // a window may exist without being attached.
    bool Live() const { return m_pAttached && isWindow(); }

    // Parameters 0 to 14 in ascending order, then the switch; only on a live unit.
    bool SendAllParams() {
        if (!Live()) return false;
        SetParam(0, m_nReferenceChannel);
        SetParam(1, m_nMeasuringChannel);
        SetParam(2, m_nFreqRange);
        SetParam(3, m_fInterval);
        SetParam(4, m_bReferenceInversion ? 1.0 : 0.0);
        SetParam(5, m_bMeasuringInversion ? 1.0 : 0.0);
        SetParam(6, m_bMeasuringNormalization ? 1.0 : 0.0);
        SetParam(7, m_nThresholdType);
        SetParam(8, m_fCoefficient);
        SetParam(9, m_fAbsoluteReference);
        SetParam(10, m_fAbsoluteMeasuring);
        SetParam(11, m_nFrontType);
        SetParam(12, m_fQualityInterval);
        SetParam(13, m_bAuto ? 1.0 : 0.0);
        SetParam(14, m_fAutoTime);
        // The switch goes last, so that by the time the unit is told to work it has been sent the
        // channels, thresholds and intervals it should work with.
        SetParam(m_bEnabled ? 255 : 127, 0.0);
        return true;
    }
};

} // namespace prqs

// Settings come in by two ways, the dispatch properties and the input pins 1 to 4. Both store into
// m_unit and pass the change on at once only during a run; a change made while stopped waits for
// OnRunMode. Results come back as an event: OnEvent calls OnUnitResult, which fetches the block
// and feeds pins 5 to 37. OnCreateComponent must have run before any result arrives, since it
// allocates the output buffers.
class CKuvPrqsAnalysisCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // The block is allocated once at full size and reused, so a result never causes an allocation
    // and GetState can be given the full capacity.
    CKuvPrqsAnalysisCtrl() : m_block(std::size_t(prqs::kBlockFloats), 0.0f) {}
    // Repeats the unlisting for an instance destroyed without OnClose; after a normal close it
    // does nothing, because Leave has already zeroed m_listed.
    ~CKuvPrqsAnalysisCtrl() override { Leave(); }

    int OnCreateComponent() override;
    void OnClose() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        // The event's argument is not used.
        if (id == 1 && sourceId >= prqs::kFirstUnitId && sourceId <= prqs::kLastUnitId) OnUnitResult();
    }

    // ---- properties ----
    QString GetFreqRange() {
        // The setting is stored as an index and the text is looked up on each read, so the same
        // index may show another text once the frequency of channel 0 changes. An index outside
        // the current list, including any index when the list is empty, raises a dispatch error
        // instead of reading past the end.
        const QStringList list = FrequencyList();
        if (m_unit.m_nFreqRange < 0 || m_unit.m_nFreqRange >= list.size())
            throw DispatchException(QStringLiteral("FreqRange"), E_INVALIDARG);
        return list.at(m_unit.m_nFreqRange);
    }
    void SetFreqRange(const QString& text) {
        const QStringList list = FrequencyList();
        const QString wanted = text.trimmed();
        const qsizetype i = list.indexOf(wanted);
        // A text that is not in the list gives indexOf -1 and falls back to range 0. The
        // comparison is exact apart from blanks at the ends, so the text must be one that
        // FrequencyList builds at this moment.
        m_unit.m_nFreqRange = i >= 0 ? std::int32_t(i) : 0;
        Send(2, m_unit.m_nFreqRange);
    }
    bool GetReferenceChanInversion() const { return m_unit.m_bReferenceInversion; }
    void SetReferenceChanInversion(bool v) {
        m_unit.m_bReferenceInversion = v;
        Send(4, v ? 1.0 : 0.0);
    }
    bool GetMeasuringChanInversion() const { return m_unit.m_bMeasuringInversion; }
    void SetMeasuringChanInversion(bool v) {
        m_unit.m_bMeasuringInversion = v;
        Send(5, v ? 1.0 : 0.0);
    }
    bool GetMeasuringChanNormalization() const { return m_unit.m_bMeasuringNormalization; }
    void SetMeasuringChanNormalization(bool v) {
        m_unit.m_bMeasuringNormalization = v;
        Send(6, v ? 1.0 : 0.0);
    }
    QString GetThresholdType() {
        // Any index other than 0 and 1 is put back to 0 in the field itself, which is why this
        // getter is not const. The correction is local: nothing is sent to the unit here.
        if (m_unit.m_nThresholdType != 0 && m_unit.m_nThresholdType != 1) m_unit.m_nThresholdType = 0;
        return m_unit.m_nThresholdType == 1 ? m_sThresholdAbsolute : m_sThresholdAdaptive;
    }
    void SetThresholdType(const QString& text) {
        // The property is set by its translated word, not by a number. Text that matches neither
        // word selects 0, the adaptive threshold, and raises no error.
        m_unit.m_nThresholdType = SecondWord(text, m_sThresholdAdaptive, m_sThresholdAbsolute) ? 1 : 0;
        Send(7, m_unit.m_nThresholdType);
    }
    float GetCoefficient() const { return m_unit.m_fCoefficient; }
    void SetCoefficient(float v) {
        m_unit.m_fCoefficient = v;
        Send(8, v);
    }
    float GetAbsoluteReferenceChan() const { return m_unit.m_fAbsoluteReference; }
    void SetAbsoluteReferenceChan(float v) {
        m_unit.m_fAbsoluteReference = v;
        Send(9, v);
    }
    float GetAbsoluteMeasuringChan() const { return m_unit.m_fAbsoluteMeasuring; }
    void SetAbsoluteMeasuringChan(float v) {
        m_unit.m_fAbsoluteMeasuring = v;
        Send(10, v);
    }
    QString GetFrontType() {
        // The field is unsigned, so testing for more than 1 covers each invalid value. As with the
        // threshold type, the reset to 0 changes the field without sending it.
        if (m_unit.m_nFrontType > 1) m_unit.m_nFrontType = 0;
        return m_unit.m_nFrontType == 1 ? m_sFrontPositive : m_sFrontAny;
    }
    void SetFrontType(const QString& text) {
        m_unit.m_nFrontType = SecondWord(text, m_sFrontAny, m_sFrontPositive) ? 1 : 0;
        Send(11, m_unit.m_nFrontType);
    }
    float GetQualityInterval() const { return m_unit.m_fQualityInterval; }
    void SetQualityInterval(float v) {
        m_unit.m_fQualityInterval = v;
        Send(12, v);
    }
    float GetInterval() const { return m_unit.m_fInterval; }
    void SetInterval(float v) {
        m_unit.m_fInterval = v;
        Send(3, v);
    }
    bool GetAuto() const { return m_unit.m_bAuto; }
    void SetAuto(bool v) {
        m_unit.m_bAuto = v;
        Send(13, v ? 1.0 : 0.0);
    }
    float GetAutoTime() const { return m_unit.m_fAutoTime; }
    void SetAutoTime(float v) {
        m_unit.m_fAutoTime = v;
        Send(14, v);
    }
    bool GetActivate() const { return m_unit.m_bEnabled; }
    void SetActivate(bool v) {
        m_unit.m_bEnabled = v;
        // The state is chosen by the parameter number, so the value is 0 both ways. Pin 3 in
        // RefreshData writes the same field, and the later of the two writes wins.
        Send(v ? 255 : 127, 0.0);
    }
    QString GetFileName() const { return m_sFileName; }
    // The name is not sent to the unit here. It is handed to ResultFileOrAsk when pin 4 asks for a
    // recording, so a new name takes effect with the next recording.
    void SetFileName(const QString& v) {
        if (v != m_sFileName) m_sFileName = v;
        SetModifiedFlag();
    }

    void OnUnitResult();

private:
    QStringList FrequencyList();
    // Stores are done by the caller; sends the parameter while running on a live unit.
    void Send(std::int32_t number, double value) {
        // While the project is stopped the value is simply not sent; SendAllParams delivers the
        // stored field later. The modified flag is set in either case, so an edit made in the
        // design view counts as well.
        if (m_bRunning && m_unit.Live()) m_unit.SetParam(number, value);
        SetModifiedFlag();
    }
    // The text is the second word and not the first (blanks around the words do not count).
    static bool SecondWord(const QString& text, const QString& first, const QString& second) {
        const QString t = text.trimmed();
        // The second test settles the case where both words are equal, for instance when two
        // translations coincide: the first word then wins and the result is false. Case matters in
        // the comparison.
        return t == second.trimmed() && t != first.trimmed();
    }
    void TakeChannel(const QString& text, int slot, std::int32_t& field, std::int32_t parameter);
    void WriteToFile(std::int32_t value, std::int32_t type);
    void PollServer();
    void Leave();

    prqs::CsetParamS m_unit;
    // One buffer for an array output. AllocSharedBuffer receives the address of index and returns
    // data; until OnCreateComponent has run, data is null.
    struct Output {
        std::int32_t index = 0;
        float* data = nullptr;
    };
    Output m_outputs[3];
    QString m_sFileName;
    QString m_sThresholdAdaptive, m_sThresholdAbsolute, m_sFrontAny, m_sFrontPositive;
    // Used for the sampling frequency of channel 0, from which the list of ranges is built, and
    // for the regular polling of the requested channels.
    CDFlux m_server;
    std::vector<float> m_block;
    // The handle given to the poll thread, or 0 when this control is not on its list. It is kept
    // separately so that Leave removes exactly the handle that was added.
    HWND m_listed = 0;
};

const DispatchTable& CKuvPrqsAnalysisCtrl::staticDispatchTable() {
    using C = CKuvPrqsAnalysisCtrl;
    // Chained to the base class table, so the inherited members stay reachable. The ids here are
    // dispatch ids and differ from the unit's parameter numbers: FreqRange is id 1 but parameter
    // 2, Interval is id 11 but parameter 3. The choices listed after the colon in the help texts
    // of ThresholdType and FrontType are the same words as the string resources that the setters
    // compare with.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPrqsAnalysis"), {
        property<&C::GetFreqRange, &C::SetFreqRange>(1, "FreqRange").help("Частотный диапазон, Гц"),
        property<&C::GetReferenceChanInversion, &C::SetReferenceChanInversion>(2, "ReferenceChanInversion")
            .help("Инверсия опорного канала"),
        property<&C::GetMeasuringChanInversion, &C::SetMeasuringChanInversion>(3, "MeasuringChanInversion")
            .help("Инверсия измерительного канала"),
        property<&C::GetMeasuringChanNormalization, &C::SetMeasuringChanNormalization>(4, "MeasuringChanNormalization")
            .help("Нормировка измерительного канала"),
        property<&C::GetThresholdType, &C::SetThresholdType>(5, "ThresholdType")
            .help("Порог по СКЗ шумов, ед. изм.:Адаптивный (СКЗ * К);Абсолютный;"),
        property<&C::GetCoefficient, &C::SetCoefficient>(6, "Coefficient").help("Множитель СКЗ адаптивного порога"),
        property<&C::GetAbsoluteReferenceChan, &C::SetAbsoluteReferenceChan>(7, "AbsoluteReferenceChan")
            .help("Абсолютный уровень СКЗ опорного канала, ед. изм."),
        property<&C::GetAbsoluteMeasuringChan, &C::SetAbsoluteMeasuringChan>(8, "AbsoluteMeasuringChan")
            .help("Абсолютный уровень СКЗ измерительного канала, ед. изм."),
        property<&C::GetFrontType, &C::SetFrontType>(9, "FrontType").help("Фронт запуска:Любой;Положительный;"),
        property<&C::GetQualityInterval, &C::SetQualityInterval>(10, "QualityInterval")
            .help("Интервал расчета добротностей, %"),
        property<&C::GetInterval, &C::SetInterval>(11, "Interval").help("Интервал, с"),
        property<&C::GetAuto, &C::SetAuto>(12, "Auto").help("Автозапуск"),
        property<&C::GetAutoTime, &C::SetAutoTime>(13, "AutoTime").help("Интервал автозапуска, с"),
        property<&C::GetActivate, &C::SetActivate>(14, "Activate").help("Состояние работы"),
        property<&C::GetFileName, &C::SetFileName>(15, "FileName").help("Имя файла для записи результатов"),
    });
    return t;
}

int CKuvPrqsAnalysisCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Модальный анализ");
    // Leaving here is early enough that nothing needs undoing: no contact, buffer or poll entry
    // exists yet, and m_listed is still 0.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);

    // The numbers of the four inputs are the case labels of RefreshData; renumbering a contact
    // means changing the switch too.
    AddContact(1, QStringLiteral("Канал 1"), QStringLiteral("Опорный канал"), 0.0f, 0.2f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал 2"), QStringLiteral("Измерительный канал"), 0.0f, 0.4f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение модального анализа"), 0.0f, 0.6f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, VALUE_LONG,
               true, false, true);

    // Outputs 5-34: a word (translated here, with a fixed suffix) or a fixed name, and a description.
    enum class Name { Translated, Suffixed, Fixed };
    // Translated rows hand over the raw text and let AddContact translate it (last argument true).
    // The other rows are translated here and passed with false, because a joined name such as the
    // word plus " (50%)" or a symbol such as "dT" is not to be looked up as a whole.
    struct Value {
        const char* word;
        const char* suffix;
        Name name;
        const char* description;
    };
    // The row order is the order of the values in the unit's block: OnUnitResult sends value i to
    // pin 5 + i without looking at names. Rows come in pairs, reference channel then measuring
    // channel, except for the single values "A2 / A1" (pin 25) and "dT" (pin 26). Inserting or
    // moving a row would put later values on the wrong pins.
    static const Value values[] = {
        {"Амп. имп.", "", Name::Translated, "Амплитуда импульса на опорном канале"},
        {"Амп. имп.", "", Name::Translated, "Амплитуда импульса на измерительном канале"},
        {"Ширина", " (50%)", Name::Suffixed, "Ширина импульса на опорном канале по 50-процентному уровню"},
        {"Ширина", " (50%)", Name::Suffixed, "Ширина импульса на измерительном канале по 50-процентному уровню"},
        {"Ширина", " (10%)", Name::Suffixed, "Ширина импульса на опорном канале по 10-процентному уровню"},
        {"Ширина", " (10%)", Name::Suffixed, "Ширина импульса на измерительном канале по 10-процентному уровню"},
        {"СКЗ шума", "", Name::Translated, "СКЗ шума на опорном канале до импульса"},
        {"СКЗ шума", "", Name::Translated, "СКЗ шума на измерительном канале до импульса"},
        {"Порог", "", Name::Translated, "Порог срабатывания на импульс на опорном канале"},
        {"Порог", "", Name::Translated, "Порог срабатывания на импульс на измерительном канале"},
        {"Интеграл", "", Name::Translated, "Интеграл первого порядка от импульса на опорном канале"},
        {"Интеграл", "", Name::Translated, "Интеграл первого порядка от импульса на измерительном канале"},
        {"Интеграл", " 2", Name::Suffixed, "Интеграл второго порядка от импульса на опорном канале"},
        {"Интеграл", " 2", Name::Suffixed, "Интеграл второго порядка от импульса на измерительном канале"},
        {"Интеграл", " F*S", Name::Suffixed, "Интеграл произведения силы на перемещение на опорном канале"},
        {"Интеграл", " F*S", Name::Suffixed, "Интеграл произведения силы на перемещения на измерительном канале"},
        {"Время", "", Name::Translated, "Время прохождения импульса на опорном канале"},
        {"Время", "", Name::Translated, "Время прохождения импульса на измерительном канале"},
        {"S / N", "", Name::Fixed, "Соотношение сигнал-шум на опорном канале"},
        {"S / N", "", Name::Fixed, "Соотношение сигнал-шум на измерительном канале"},
        {"A2 / A1", "", Name::Fixed, "Отношение амплитуд импульсов на измерительном и опорном каналах"},
        {"dT", "", Name::Fixed, "Разность времени следования импульсов на измерительном и опорном каналах"},
        {"Нарастание", "", Name::Translated, "Время нарастания сигнала на опорном канале"},
        {"Нарастание", "", Name::Translated, "Время нарастания сигнала на измерительном канале"},
        {"Спад", "", Name::Translated, "Время спада сигнала на опорном канале"},
        {"Спад", "", Name::Translated, "Время спада сигнала на измерительном канале"},
        {"Провал", "", Name::Translated, "Минимум сигнала перед ударом на опорном канале"},
        {"Провал", "", Name::Translated, "Минимум сигнала перед ударом на измерительном канале"},
        {"Ширина", " (0%)", Name::Suffixed, "Ширина импульса на опорном канале по 0-ому уровню"},
        {"Ширина", " (0%)", Name::Suffixed, "Ширина импульса на измерительном канале по 10-ому уровню"},
    };
    std::int32_t number = 5;
    for (const Value& v : values) {
        // Spreads the outputs evenly down the right edge in steps of 1/34. Pin 5 gets 1/34, about
        // 0.03, and pin 34 gets 30/34, about 0.88; the three array pins below continue with 31/34
        // to 33/34.
        const float y = float(number - 4) / 34.0f;
        const QString word = QString::fromUtf8(v.word), description = QString::fromUtf8(v.description);
        if (v.name == Name::Translated)
            AddContact(number, word, description, 1.0f, y, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        else
            AddContact(number, v.name == Name::Suffixed ? Translate(word) + QString::fromUtf8(v.suffix) : word,
                       Translate(description), 1.0f, y, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
        ++number;
    }
    AddContact(35, QStringLiteral("{Канал 1}"), QStringLiteral("Данные с опорного канала"), 1.0f, 31.0f / 34.0f,
               CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(36, QStringLiteral("{Канал 2}"), QStringLiteral("Данные с измерительного канала"), 1.0f,
               32.0f / 34.0f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(37, QStringLiteral("{Время}"), QStringLiteral("Временной ряд"), 1.0f, 33.0f / 34.0f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddPropertyManagerContact();

    // Connect is called only for a control that really has a window. If creation fails the
    // component still comes up, and PollServer and OnClose test the window again before using the
    // server.
    if (m_server.Create(QString(), WS_CHILD, QRect(), hwnd(), prqs::kFluxId) && m_server.isWindow())
        m_server.Connect();
    m_unit.SetUnitName(prqs::kUnitName);
    // Passing this as the event sink is what leads the unit's events to OnEvent.
    m_unit.SetParent(hwnd(), this);
    // The host lends three buffers in the design view; elsewhere they are private ones.
    for (Output& o : m_outputs) o.data = AllocSharedBuffer(&o.index);
    // Joining the poll list comes after the server control is created, so the first tick finds it
    // ready to be polled.
    m_listed = hwnd();
    PollWindowsThread::instance().addWindow(m_listed);

    // The words must be loaded before the type properties are read or set by text: until then all
    // four strings are empty and the setters cannot tell the choices apart.
    m_sThresholdAdaptive = LoadTranslatedString(prqs::RES_THRESHOLD_ADAPTIVE);
    m_sThresholdAbsolute = LoadTranslatedString(prqs::RES_THRESHOLD_ABSOLUTE);
    m_sFrontAny = LoadTranslatedString(prqs::RES_FRONT_ANY);
    m_sFrontPositive = LoadTranslatedString(prqs::RES_FRONT_POSITIVE);
    m_unit.m_nThresholdType = 0;
    m_unit.m_nFrontType = 0;
    return 0;
}

// May be called more than once. OnClose and the destructor both use it, and the test of m_listed
// turns the second call into a no-op.
void CKuvPrqsAnalysisCtrl::Leave() {
    if (!m_listed) return;
    // Only this window leaves the module's list; the thread is joined with the last one.
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

void CKuvPrqsAnalysisCtrl::OnClose() {
    if (m_server.isWindow()) m_server.Disconnect();
    // The control leaves the poll list before its child windows are destroyed, so the thread stops
    // ticking it first.
    Leave();
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    // Makes Live false from here on, so a property set during or after the close is stored but no
    // longer sent.
    m_unit.m_pAttached = nullptr;
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvPrqsAnalysisCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // The index is stored, not the frequency text, with 0 as the default. The key names the value
    // in saved projects, so renaming it would cut off what was saved under the old name.
    px.exchange(QStringLiteral("Частотный диапазон"), m_unit.m_nFreqRange, std::optional<std::int32_t>(0));
}

QStringList CKuvPrqsAnalysisCtrl::FrequencyList() {
    // Built anew on each call and not cached, because the sampling frequency of channel 0 can
    // change while the control lives.
    return analyzers::DecadeFrequencyList(double(m_server.GetChannelFrequency(0)), prqs::kRangeCount);
}

LRESULT CKuvPrqsAnalysisCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The base class has handled the mode change before this point. A nonzero w asks the unit to
    // attach with 1, zero with 0. SendAllParams tests Live itself, so a successful call that
    // leaves the unit without an attachment sends nothing.
    if (m_unit.Attach(w ? 1 : 0)) m_unit.SendAllParams();
    return 0;
}

LRESULT CKuvPrqsAnalysisCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_POLL_TICK:
        // The tick carries the handle it is meant for. A tick with another handle is dropped, yet
        // still counts as handled and does not reach the base class.
        if (w == WPARAM(hwnd())) PollServer();
        return 0;
    case WM_KUV_SERVICE_MODE:
        if (m_unit.isWindow()) m_unit.SetServiceMode(std::int16_t(w));
        return 0;
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvPrqsAnalysisCtrl::PollServer() {
    const auto n = std::int32_t(channelSetup().requestedChannels.size());
    // The window is tested before each poll and not just once, so the loop ends as soon as the
    // server control is gone. With no requested channels nothing is polled.
    for (std::int32_t i = 0; i < n && m_server.isWindow(); ++i) m_server.Poll(i);
}

void CKuvPrqsAnalysisCtrl::TakeChannel(const QString& text, int slot, std::int32_t& field, std::int32_t parameter) {
    // The selection comes first because the checks below read its outcome. Each early return
    // leaves the previous channel position in the field, so an unknown name does not switch the
    // analysis to another channel.
    SelectChannelsByName(text, slot);
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    if (selectedChannels().empty() || list.empty()) return;
    // The last position of the first name's channel; a name the list lacks takes none.
    const PickedChannel picked = PickChannel(list, text, NameMatch::IgnoreCase);
    if (!picked.found()) return;
    // The unit is given a position in the list of requested channels, not a name. The position is
    // stored even when stopped, and SendAllParams sends it as parameter 0 or 1 at the start of the
    // run.
    field = picked.position;
    if (m_bRunning && m_unit.isWindow()) m_unit.SetParam(parameter, field);
}

void CKuvPrqsAnalysisCtrl::WriteToFile(std::int32_t value, std::int32_t type) {
    // Pin 4 acts as a trigger: each nonzero value that arrives during a run asks for one
    // recording, while zero or a stopped project is ignored.
    if (!m_bRunning || !analyzers::NonzeroValue(value, type)) return;
    // A cancelled dialog records nothing.
    const std::optional<QString> chosen = analyzers::ResultFileOrAsk(*this, m_sFileName, QStringLiteral("prqs.dtu"));
    if (!chosen) return;
    const QString& name = *chosen;
    // The folders are made for a new file; when they cannot be, nothing is sent.
    if (!QFileInfo::exists(toPosix(name)) && kfCreatePath(name) != 0) return;
    if (m_unit.isWindow()) m_unit.SetParamString(prqs::kFileParam, name, 0.0);
}

std::int32_t CKuvPrqsAnalysisCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: TakeChannel(helpString, 0, m_unit.m_nReferenceChannel, 0); break;
    case 2: TakeChannel(helpString, 1, m_unit.m_nMeasuringChannel, 1); break;
    case 3:
        // The pin replaces the Activate property's value. It is stored even when stopped, so the
        // state last seen on the pin is the one the next run starts with.
        m_unit.m_bEnabled = analyzers::NonzeroValue(parametr, parametrType);
        if (m_bRunning && m_unit.isWindow()) m_unit.SetParam(m_unit.m_bEnabled ? 255 : 127, 0.0);
        break;
    case 4: WriteToFile(parametr, parametrType); break;
    default: break;
    }
    // Each pin, handled above or not, ends in the base class, whose result is returned.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvPrqsAnalysisCtrl::OnUnitResult() {
    std::int32_t count = 0, status = -1;
    // status starts at -1 so that a call which leaves it unset is not mistaken for success. The
    // capacity is passed in floats and equals the size of m_block.
    if (m_unit.GetState(&count, m_block.data(), &status, prqs::kBlockFloats) != 0 || status != 0) return;
    // Fewer than the 30 values, or more than the block holds, is no result.
    if (count < prqs::kValues || count > prqs::kBlockFloats) return;
    // The floats after the 30 values are split into three arrays of equal length, and a remainder
    // of one or two is dropped. A count of 3030 gives n = 1000, with arrays starting at floats 30,
    // 1030 and 2030; a count of 30 to 32 gives n = 0. The largest count, 500000, gives 166656,
    // exactly kMaxArray.
    const std::int32_t n = std::min((count - prqs::kValues) / 3, prqs::kMaxArray);
    const float* arrays = m_block.data() + prqs::kValues;
    // Array 1 (reference) into the second buffer, 2 (measuring) the third, 3 (time) the first.
    if (n > 0) {
        std::memcpy(m_outputs[1].data, arrays, std::size_t(n) * sizeof(float));
        std::memcpy(m_outputs[2].data, arrays + n, std::size_t(n) * sizeof(float));
        std::memcpy(m_outputs[0].data, arrays + 2 * n, std::size_t(n) * sizeof(float));
    }
    // All three arrays have been copied by now, so a receiver that reacts to one of the values
    // finds the array buffers already holding the same result.
    for (std::int32_t i = 0; i < prqs::kValues; ++i) SendFloat(5 + i, m_block[std::size_t(i)]);
    // The three arrays go out with the same n, so sample k of either channel belongs to time k.
    // When n is 0 the buffers keep their old contents, but the length sent is 0.
    SendRefreshData2(35, m_sHelpString, m_outputs[1].data, n);
    SendRefreshData2(36, m_sHelpString, m_outputs[2].data, n);
    SendRefreshData2(37, m_sHelpString, m_outputs[0].data, n);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call. The class and module ids and the program id are what existing
    // projects refer to, so they have to stay as they are. The string table must cover each id
    // that OnCreateComponent loads.
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvPrqsAnalysis"), "{03429129-F4C6-4048-8576-F7AD91D3F255}",
        ::kuv::componentClass<kuv::CKuvPrqsAnalysisCtrl>("{EF41F63B-F55C-4484-9E55-F47601D4D037}",
                                                         QStringLiteral("Kuv.PrqsAnalysis.1"),
                                                         QStringLiteral("Модальный анализ"), 1, 0,
                                                         QStringLiteral("KuvPrqsAnalysis")),
        {{kuv::prqs::RES_THRESHOLD_ADAPTIVE, QStringLiteral("Адаптивный (СКЗ * К)")},
         {kuv::prqs::RES_THRESHOLD_ABSOLUTE, QStringLiteral("Абсолютный")},
         {kuv::prqs::RES_FRONT_ANY, QStringLiteral("Любой")},
         {kuv::prqs::RES_FRONT_POSITIVE, QStringLiteral("Положительный")}});
    return def;
}
