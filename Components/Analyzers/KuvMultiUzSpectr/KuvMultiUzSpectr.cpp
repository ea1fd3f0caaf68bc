// Узкополосный спектр: the host-registered member of the spectrum family. It
// registers with the host when it is created (event 183), reports every
// setting to the host by an event of its own, and passes the four arrays of
// each result the host delivers (MultiSpectrUzkData) to its outputs: the
// frequency series, the instant, maximum and mean spectra. It attaches no unit.
#include <SpectrumFamily.h>

#include <UnitRecord.h>

#include <atomic>
#include <cmath>

namespace kuv {

namespace {

constexpr std::int32_t kOutputFloats = 125000;
constexpr std::int32_t kOutputs = 4;
constexpr std::int32_t kBands = 25;
// The position in this ascending table is what m_bandIndex holds and what the project stores, so
// inserting or moving an entry changes the meaning of saved projects. The help text of
// FreqResolution lists the same values and has to be changed along with it.
constexpr float kBandTable[kBands] = {50,    62.5,  100,   125,   200,   250,   400,    500,    625,
                                      1000,  1250,  2000,  2500,  4000,  5000,  6250,   10000,  12500,
                                      20000, 25000, 40000, 50000, 62500, 100000, 125000};

// Events to the host: (own window, registration index[, value]).
enum : DISPID {
    EV_NEW = 183,
    EV_AVERAGE_TIME = 184,
    EV_FREQUENCY_RANGE = 185,
    EV_CALCULATION_TIME = 186,
    EV_CALCULATION_TYPE = 187,
    EV_ANALYSIS_TYPE = 188,
    EV_FUNCTION_TYPE = 189,
    EV_SCALE_TYPE = 190,
    EV_FREQUENCY_RESOLUTION = 191,
    EV_INT_DIFF = 192,
    EV_CHANNEL = 193,
    EV_ACTIVATE = 194,
    EV_CALC_MAX = 195,
    EV_CALC_MEAN = 196,
    EV_MEDIAN = 197,
    EV_RESOLUTION = 215,
    EV_AVERAGING = 216,
};

// The registration counter of the module and its live windows: the counter
// starts again at 0 when the last window goes, as the host empties its list
// when the project closes.
std::atomic<std::int32_t> g_registrations{0};
std::atomic<std::int32_t> g_live{0};

} // namespace

// Settings go out and results come in. A property setter stores its value, marks the project
// modified and, in most cases, fires the matching event; RefreshData does the same for the input
// contacts but leaves the modified flag alone itself. The host answers through MultiSpectrUzkData,
// which only splits the delivered block among the outputs. The window number and m_registration in
// each event tell the host which member speaks.
class CKuvMultiUzSpectrCtrl final : public spectrum::CKuvSpectrumBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvMultiUzSpectrCtrl() : CKuvSpectrumBase(Link::HostRegistration, 0) {}

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void DoPropExchange(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t registration() const { return m_registration; }

    // ---- properties ----
    float GetAverageTime() const { return m_averageTime; }
    // The time is stored and reported as given, with no range applied, unlike SetCalcTime.
    void SetAverageTime(float v) {
        m_averageTime = v;
        report(EV_AVERAGE_TIME, m_averageTime);
    }
    QString GetCalcType() { return m_calcWords.get(m_calcType, 2); }
    void SetCalcType(const QString& v) {
        m_calcType = m_calcWords.match(v, m_calcType, 2);
        report(EV_CALCULATION_TYPE, m_calcType);
    }
    QString GetAnalysisType() { return m_analysisWords.get(m_analysisType, 1); }
    void SetAnalysisType(const QString& v) {
        m_analysisType = m_analysisWords.match(v, m_analysisType, -1);
        report(EV_ANALYSIS_TYPE, m_analysisType);
    }
    QString GetFunctionType() { return m_windowWords.get(m_window, 3); }
    void SetFunctionType(const QString& v) {
        m_window = m_windowWords.match(v, m_window, 3);
        report(EV_FUNCTION_TYPE, m_window);
    }
    QString GetScaleType() { return m_scaleWords.get(m_scale, 1); }
    void SetScaleType(const QString& v) {
        m_scale = m_scaleWords.match(v, m_scale, -1);
        report(EV_SCALE_TYPE, m_scale);
    }
    bool GetActivate() const { return m_on != 0; }
    // On is kept as -1, the automation form of true, and goes to the host as that number. m_on can
    // also be 1, from its initial value or from contact 2, so tests have to compare it with 0 and
    // not with -1.
    void SetActivate(bool v) {
        m_on = v ? -1 : 0;
        report(EV_ACTIVATE, m_on);
    }
    QString GetFreqRange() const { return QString(); }
    // The text is dropped and no event is fired; only the modified flag is set. EV_FREQUENCY_RANGE
    // is sent for the decimation instead, see SetDecimation.
    void SetFreqRange(const QString&) { SetModifiedFlag(); }
    // Index 1 gives "62.500000", a text that SetFreqResolution accepts back. An index outside the
    // table is replaced by 0 in the member itself, which is why this getter is not const.
    QString GetFreqResolution() {
        // An index from the project file is checked before the table is read.
        if (m_bandIndex < 0 || m_bandIndex >= kBands) m_bandIndex = 0;
        return QString::asprintf("%f", double(kBandTable[m_bandIndex]));
    }
    // Finds the table entry that the text names, with either a comma or a point as the decimal
    // sign: "62,5" gives index 1 and the reported value 62. A text that is no finite number or
    // matches no entry selects index 0 and reports 0.
    void SetFreqResolution(const QString& v) {
        bool ok = false;
        const double a = v.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        std::int32_t index = 0, reported = 0;
        if (ok && std::isfinite(a)) {
            for (std::int32_t i = 0; i < kBands; ++i) {
                const double t = kBandTable[i];
                // The tolerance is relative, about one ten-thousandth of the value. For the entry
                // 1000 it is close to 0.1, so 1000.05 matches and 1000.2 does not. This lets a
                // value that went through text or float rounding find its entry.
                if (5e-5 * std::fabs(t + a) >= std::fabs(t - a)) {
                    index = i;
                    reported = std::int32_t(t);
                    break;
                }
            }
        }
        m_bandIndex = index;
        SetModifiedFlag();
        // While the resolution in hertz is the active choice, the new band count is only stored.
        // ReportAllSettings makes the same distinction, so the host gets one of the two values and
        // not both.
        if (!m_useResolution) fireSetting(EV_FREQUENCY_RESOLUTION, reported);
    }
    // The whole part of the chosen entry, as the event carries an integer: index 1 gives 62, not
    // 62.5. An index outside the table gives 0 and, unlike in GetFreqResolution, is left as it is.
    std::int32_t bandCount() const {
        return m_bandIndex >= 0 && m_bandIndex < kBands ? std::int32_t(kBandTable[m_bandIndex]) : 0;
    }
    bool GetCalcMax() const { return m_calcMax != 0; }
    void SetCalcMax(bool v) {
        m_calcMax = v ? -1 : 0;
        report(EV_CALC_MAX, m_calcMax);
    }
    bool GetCalcSred() const { return m_calcMean != 0; }
    void SetCalcSred(bool v) {
        m_calcMean = v ? -1 : 0;
        report(EV_CALC_MEAN, m_calcMean);
    }
    float GetCalcTime() const { return m_calcTime; }
    // The event carries the limited value and not the argument, so the host and the property
    // agree.
    void SetCalcTime(float v) {
        m_calcTime = spectrum::ClampFloat(v, 10.0f, 100000.0f);
        report(EV_CALCULATION_TIME, m_calcTime);
    }
    QString GetIntDiff() { return m_intDiffWords.get(m_intDiff, 2); }
    void SetIntDiff(const QString& v) {
        m_intDiff = m_intDiffWords.match(v, m_intDiff, 2);
        report(EV_INT_DIFF, m_intDiff);
    }
    bool GetFilter() const { return m_filter != 0; }
    void SetFilter(bool v) {
        m_filter = v ? -1 : 0;
        report(EV_MEDIAN, m_filter);
    }
    QString GetFileName() const { return m_fileName; }
    // The name is kept for the file input on contact 3; no event tells the host of it.
    void SetFileName(const QString& v) {
        if (v != m_fileName) m_fileName = v;
        SetModifiedFlag();
    }
    std::int32_t MultiSpectrUzkData(std::int32_t count, Address descriptor);
    QString GetDecimation() const { return spectrum::DecimationText(m_decimation); }
    void SetDecimation(const QString& v) {
        // A text that is no positive number has no logarithm: the exponent stays.
        SetModifiedFlag();
        const std::optional<std::int32_t> k = spectrum::DecimationExponent(v);
        if (!k) return;
        m_decimation = *k;
        // The host receives the exponent held in m_decimation, not the decimation text.
        fireSetting(EV_FREQUENCY_RANGE, m_decimation);
    }
    float GetResolution() const { return m_resolution; }
    // Counterpart of SetFreqResolution: the value is always stored, but it goes to the host only
    // while m_useResolution is set.
    void SetResolution(float v) {
        m_resolution = v;
        SetModifiedFlag();
        if (m_useResolution) fireSetting(EV_RESOLUTION, m_resolution);
    }
    bool GetUseResolution() const { return m_useResolution != 0; }
    // Fires nothing itself. The flag decides which of the two values the later calls of
    // SetFreqResolution, SetResolution and ReportAllSettings send.
    void SetUseResolution(bool v) {
        m_useResolution = v ? -1 : 0;
        SetModifiedFlag();
    }
    QString GetAveraging() {
        // Only 0 and 1 have a word in m_averagingWords, so any other number becomes 0 before the
        // lookup.
        if (m_averaging != 0 && m_averaging != 1) m_averaging = 0;
        return m_averagingWords.word(m_averaging);
    }
    void SetAveraging(const QString& v) {
        const std::int32_t i = m_averagingWords.find(v);
        // Everything but the second word, including a text that is not found, selects 0, the
        // linear averaging; the previous choice is not kept.
        m_averaging = i == 1 ? 1 : 0;
        report(EV_AVERAGING, m_averaging);
    }

    std::int32_t channel() const { return m_channel; }
    const QString& channelName() const { return m_channelName; }
    std::int32_t on() const { return m_on; }

private:
    template <class T>
    void fireSetting(DISPID event, T value) {
        // The type of value is the type the event carries, so a literal needs an explicit
        // std::int32_t, as in MultiSpectrUzkData.
        fireEvent(event, std::int32_t(hwnd()), m_registration, value);
    }
    template <class T>
    void report(DISPID event, T value) {
        // For setters whose value always goes to the host. Those that report under a condition,
        // such as SetResolution, set the flag themselves and call fireSetting.
        SetModifiedFlag();
        fireSetting(event, value);
    }
    // Every setting to the host's registration, which starts from the host's own defaults.
    void ReportAllSettings();

    // The parameter block (its unit stays unattached).
    std::int32_t m_channel = 0;
    QString m_channelName;
    // An exponent, not a factor; 0 is the default.
    std::int32_t m_decimation = 0;
    float m_averageTime = 1.0f;
    std::int32_t m_calcType = 2;
    // An index into kBandTable, not a number of bands; bandCount makes the conversion.
    std::int32_t m_bandIndex = 0;
    float m_resolution = 0.0f;
    std::int32_t m_analysisType = 1;
    // This 0 and the one of m_scale last only until OnCreateComponent, which sets 3 and 1.
    std::int32_t m_window = 0;
    std::int32_t m_scale = 0;
    std::int32_t m_calcMax = 0;
    std::int32_t m_calcMean = 0;
    float m_calcTime = 100.0f;
    std::int32_t m_intDiff = 2;
    std::int32_t m_averaging = 0;
    std::int32_t m_filter = 0;
    std::int32_t m_on = 1;
    // Chooses between m_bandIndex (0) and m_resolution (nonzero) as the value the host is told.
    std::int32_t m_useResolution = 0;

    QString m_fileName;
    // Stays -1 until OnCreateComponent takes a number from g_registrations; ReportAllSettings
    // sends nothing before that.
    std::int32_t m_registration = -1;
    bool m_counted = false;   // counted among the module's live instances

    // In this and the following lists the position of a word is the number kept in the member and
    // sent to the host, so words may be reworded but not reordered. The default 2 of m_calcType is
    // the third word here, and the default 2 of m_intDiff is the one for no processing.
    spectrum::ChoiceWords m_calcWords{"Спектральная плотность", "Спектральная мощность", "Среднее квадратичное",
                                      "Пиковое значение"};
    spectrum::ChoiceWords m_windowWords{"Прямоугольная", "Ханна", "Хэннинга", "Хэмминга", "Блэкмана",
                                        "Бартлетта", "Кайзера", "Рифа-Винсента (4)", "Блэкмана-Харриса (3)",
                                        "Блэкмана-Харриса (4)", "Наталла", "Блэкмана-Наталла",
                                        "Окно с плоской вершиной"};
    spectrum::ChoiceWords m_scaleWords{"Линейный", "Логарифмический, дБ"};
    spectrum::ChoiceWords m_intDiffWords{"Дв. дифференцирование", "Дифференцирование", "Без обработки",
                                         "Интегрирование", "Дв. интегрирование"};
    spectrum::ChoiceWords m_analysisWords{"Быстрое ПФ", "Дискретное ПФ"};
    spectrum::ChoiceWords m_averagingWords{"линейное", "экспоненциальное"};
};

// The table is built once, on the first call, and continues the one of CKuvBasicOle. The numbers 1
// to 19 are the dispatch ids that automation clients call by, so existing ones have to keep their
// members. The help texts repeat the choices of the word lists and of kBandTable and have to
// follow any change there.
const DispatchTable& CKuvMultiUzSpectrCtrl::staticDispatchTable() {
    using C = CKuvMultiUzSpectrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMultiUzSpectr"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Усреднение, с"),
        property<&C::GetCalcType, &C::SetCalcType>(2, "CalcType")
            .help("Тип представления расчета:Спектральная плотность;Спектральная мощность;Среднее квадратичное;"
                  "Пиковое значение;"),
        property<&C::GetAnalysisType, &C::SetAnalysisType>(3, "AnalysisType")
            .help("Тип анализа:Быстрое ПФ;Дискретное ПФ;"),
        property<&C::GetFunctionType, &C::SetFunctionType>(4, "FunctionType")
            .help("Тип весовой функции:Прямоугольная;Ханна;Хэннинга;Хэмминга;Блэкмана;Бартлетта;Кайзера;"
                  "Рифа-Винсента (4);Блэкмана-Харриса (3);Блэкмана-Харриса (4);Наталла;Блэкмана-Наталла;"
                  "Окно с плоской вершиной;"),
        property<&C::GetScaleType, &C::SetScaleType>(5, "ScaleType").help("Тип масштаба:Линейный;Логарифмический, дБ;"),
        property<&C::GetActivate, &C::SetActivate>(6, "Activate").help("Состояние работы"),
        property<&C::GetFreqRange, &C::SetFreqRange>(7, "FreqRange").hidden(),
        property<&C::GetFreqResolution, &C::SetFreqResolution>(8, "FreqResolution")
            .help("Количество полос:50;62.5;100;125;200;250;400;500;625;1000;1250;2000;2500;4000;5000;6250;10000;"
                  "12500;20000;25000;40000;50000;62500;100000;125000;"),
        property<&C::GetCalcMax, &C::SetCalcMax>(9, "CalcMax").help("Расчет максимального спектра"),
        property<&C::GetCalcSred, &C::SetCalcSred>(10, "CalcSred").help("Расчет среднего спектра"),
        property<&C::GetCalcTime, &C::SetCalcTime>(11, "CalcTime").help("Время расчета дополнительных спектров, с"),
        property<&C::GetIntDiff, &C::SetIntDiff>(12, "IntDiff")
            .help("Интегрирование/дифференцирование:Дв. дифференцирование;Дифференцирование;Без обработки;"
                  "Интегрирование;Дв. интегрирование;"),
        property<&C::GetFilter, &C::SetFilter>(13, "Filter").help("Фильтрация спектра медианным фильтром"),
        property<&C::GetFileName, &C::SetFileName>(14, "FileName").help("Имя файла для записи результатов"),
        method<&C::MultiSpectrUzkData>(15, "MultiSpectrUzkData").hidden(),
        property<&C::GetDecimation, &C::SetDecimation>(16, "Decimation")
            .help("Децимация исходного сигнала:1;10;100;1000;10000;"),
        property<&C::GetResolution, &C::SetResolution>(17, "Resolution").help("Частотное разрешение, Гц"),
        property<&C::GetUseResolution, &C::SetUseResolution>(18, "UseResolution")
            .help("Использовать частотное разрешение"),
        property<&C::GetAveraging, &C::SetAveraging>(19, "Averaging").help("Тип усреднения:линейное;экспоненциальное;"),
    });
    return t;
}

// Builds the window, contacts, words and buffers first and registers with the host last, so that
// the events describe a finished member.
int CKuvMultiUzSpectrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Узкополосный спектр");
    // A failure leaves before the window is counted, so m_counted stays false and OnClose does not
    // touch the shared counters.
    if (CreateSpectrum(title) == -1) return -1;
    AddSpectrumContact(1, "Канал", "Измерительный канал", 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG,
                       false, false);
    AddSpectrumContact(2, "Вкл/Выкл", "Включение спектра", 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false,
                       false);
    AddSpectrumContact(3, "Запись", "Запись в файл", 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false);
    AddArrayOutputs({
        {4, "{ Спектр }", "Текущий мгновенный спектр", 0.2f},
        {5, "{ Ряд }", "Частотный ряд", 0.8f},
        {6, "{ Макс. }", "Текущий максимальный спектр", 0.4f},
        {7, "{ Сред. }", "Текущий средний спектр", 0.6f},
    });
    AddPropertyManagerContact();
    for (spectrum::ChoiceWords* w :
         {&m_calcWords, &m_windowWords, &m_scaleWords, &m_intDiffWords, &m_analysisWords, &m_averagingWords})
        w->translate(*this);
    // The starting choices are the Hamming window (fourth word) and the logarithmic scale in dB
    // (second word). They are set before ReportAllSettings below, so the host is told these and
    // not the zeros of the member initializers.
    m_window = 3;
    m_scale = 1;
    m_averaging = 0;
    AllocOutputBuffers(kOutputs, kOutputFloats);
    ++g_live;
    m_counted = true;
    // The first window gets 0 and the next one 1. A number is not given out again while any
    // counted window lives.
    m_registration = g_registrations++;
    // The registration has to come before the settings, because each of their events refers to the
    // index announced here.
    fireEvent(EV_NEW, std::int32_t(hwnd()), m_registration);
    ReportAllSettings();
    return 0;
}

// m_counted makes the decrement happen once per window, even if this is called again. With windows
// 0, 1 and 2 open, closing 1 leaves the counter at 3, so the next window gets 3; only when all of
// them are gone does it start from 0.
void CKuvMultiUzSpectrCtrl::OnClose() {
    // The window goes with its project; the last one restarts the count.
    if (m_counted && --g_live == 0) g_registrations = 0;
    m_counted = false;
    CKuvSpectrumBase::OnClose();
}

void CKuvMultiUzSpectrCtrl::ReportAllSettings() {
    // A load can reach this through DoPropExchange before the window is registered. Nothing is
    // sent then, and nothing is lost, since OnCreateComponent sends the full set after
    // registering.
    if (m_registration < 0) return;
    fireSetting(EV_AVERAGE_TIME, m_averageTime);
    fireSetting(EV_FREQUENCY_RANGE, m_decimation);
    fireSetting(EV_CALCULATION_TIME, m_calcTime);
    fireSetting(EV_CALCULATION_TYPE, m_calcType);
    fireSetting(EV_ANALYSIS_TYPE, m_analysisType);
    fireSetting(EV_FUNCTION_TYPE, m_window);
    fireSetting(EV_SCALE_TYPE, m_scale);
    // The band count or the resolution, as the choice between them stands.
    if (m_useResolution) fireSetting(EV_RESOLUTION, m_resolution);
    else fireSetting(EV_FREQUENCY_RESOLUTION, bandCount());
    fireSetting(EV_INT_DIFF, m_intDiff);
    fireSetting(EV_CHANNEL, m_channel);
    fireSetting(EV_ACTIVATE, m_on);
    fireSetting(EV_CALC_MAX, m_calcMax);
    fireSetting(EV_CALC_MEAN, m_calcMean);
    fireSetting(EV_MEDIAN, m_filter);
    fireSetting(EV_AVERAGING, m_averaging);
}

void CKuvMultiUzSpectrCtrl::ExchangeOwnProperties(PropExchange& px) {
    // With a lower version nothing is exchanged at all, and the members keep their present values
    // rather than the defaults given below.
    if (!versionsReach(0x10000)) return;
    // The texts are the keys of the values in the project, so each has to keep its exact spelling
    // for saved projects to load.
    px.exchange(QStringLiteral("Частотный диапазон"), m_decimation, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Усреднение"), m_averageTime, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Разрешение"), m_resolution, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Тип представления расчета"), m_calcType, std::optional<std::int32_t>(2));
    px.exchange(QStringLiteral("Частотное разрешение"), m_bandIndex, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Тип анализа"), m_analysisType, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Канал"), m_channel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя канала"), m_channelName, std::optional<QString>(QString()));
    // The project holds a bool while the member holds -1 or 0, hence the way through a local
    // variable in both directions.
    bool useResolution = m_useResolution != 0;
    px.exchange(QStringLiteral("Использовать разрешнение"), useResolution, std::optional<bool>(false));
    m_useResolution = useResolution ? -1 : 0;
    // The state is exchanged only from this version on; with a lower one m_on stays as it is.
    if (!versionsReach(0x10001)) return;
    bool on = m_on != 0;
    px.exchange(QStringLiteral("Состояние"), on, std::optional<bool>(true));
    // A loaded "on" keeps the value it had when it was on already (1 or -1).
    if (!on) m_on = 0;
    else if (m_on == 0) m_on = -1;
}

void CKuvMultiUzSpectrCtrl::DoPropExchange(PropExchange& px) {
    // The base goes first so that the report below sends the loaded values and not the earlier
    // ones.
    CKuvSpectrumBase::DoPropExchange(px);
    // Settings that reach the host only through the exchange (channel, state,
    // band index) go to the registration again after a load.
    if (px.isLoading()) ReportAllSettings();
}

// Handles the three input contacts: channel, on/off and file writing. Whatever the contact, and
// whether or not its value was taken, the call then goes on to CKuvBasicOle.
std::int32_t CKuvMultiUzSpectrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        if (TakeChannelInput(helpString, 0, m_channel, m_channelName, -1) == ChannelInput::Taken)
            fireSetting(EV_CHANNEL, m_channel);
        break;
    case 2:
        // Any nonzero value by its type is on: 1 or -1 by its sign, never a float's bits.
        m_on = spectrum::SwitchValue(parametr, parametrType, helpString);
        // While the project is not running the state is only stored; MultiSpectrUzkData tests it
        // on each delivery.
        if (m_bRunning) fireSetting(EV_ACTIVATE, m_on);
        break;
    case 3:
        // The unit is never attached: the name reaches no program.
        WriteToFileInput(parametr, parametrType, helpString, m_fileName, QStringLiteral("spectr.dtu"), 23);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Splits one block of count floats into four arrays of equal length, lying one after another:
// frequency series, instant, maximum and mean spectrum. With count 40000 each has 10000 floats,
// and they start at 0, 10000, 20000 and 30000. Every path returns 0, so the result does not tell
// the host whether anything was sent.
std::int32_t CKuvMultiUzSpectrCtrl::MultiSpectrUzkData(std::int32_t count, Address descriptor) {
    if (!m_bRunning) return 0;
    SplitOutputNames();
    if (m_on == 0) {
        // A delivery while the member is off shows that the host still calculates for it, so the
        // off state is sent again and the data is dropped.
        fireSetting(EV_ACTIVATE, std::int32_t(0));
        return 0;
    }
    // A length that does not divide by 4 would put the borders between the arrays in the wrong
    // places, so the whole block is refused.
    if (count <= 0 || count % 4 != 0) return 0;
    const auto* d = descriptor.as<const unit::ArrayDescriptor>();
    if (!d || !d->data) return 0;
    const std::int32_t n = count / 4;
    const float* src = d->data;
    // Array k of n floats; each copy is cut to its buffer's room.
    SendOutput(0, 5, 3, src, n);
    // Arrays and contacts are in different orders: the first array, the frequency series, goes to
    // contact 5 and the second, the instant spectrum, to contact 4.
    SendOutput(1, 4, 0, src + std::size_t(n), n);
    SendOutput(2, 6, 1, src + 2 * std::size_t(n), n);
    SendOutput(3, 7, 2, src + 3 * std::size_t(n), n);
    return 0;
}

} // namespace kuv

// The identifiers and the program name are what clients and saved projects find the component by,
// so they have to stay as they are.
KUV_COMPONENT_MODULE(kuv::CKuvMultiUzSpectrCtrl, "KuvMultiUzSpectr", "{EFB55ACB-10B7-4C8A-81B8-C0A22493EF76}",
                     "{E29F4336-C8EE-462C-9195-DC2D8EFF9670}", "Kuv.SpectrMultiUz.1", "Узкополосный спектр", 1, 0)
