// Гистограмма: the front-end of the histogram program. It picks the channel
// from the host's channel list, starts "KuvHistograph" through a hidden
// unit-client control while the project runs, sends its settings, switches the
// accumulation on and off, passes a result-file name when asked to record and
// forwards the five arrays (axis, histogram, three fits) and the thirteen
// statistics the program returns. It computes nothing itself and draws nothing.
#include "HistographResult.h"

#include <ComponentModule.h>
#include <FrontEndInputs.h>
#include <KuvFile.h>
#include <ResultNames.h>
#include <UnitCln.h>


#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kuv {

namespace {

// The control identifier ties two places together: the unit client is created with it, and the
// event map accepts results only from a source bearing it. Both must use the same number.
constexpr int kClientId = 1001;
using analyzers::SameWord;
using histograph::kStatistics;

// Indices under which values go to the program, so a number can change only together with the
// program's own. 0 to 9 carry settings and P_FILE carries text. P_ON and P_OFF are commands: the
// index is the message and the value sent with it is 0.
enum Param : std::int32_t {
    P_MODE = 0, P_WIDTH = 1, P_CHANNEL = 2, P_PRESENTATION = 3, P_INTERVAL = 4, P_AVERAGE = 5, P_NORMAL = 6,
    P_HARMONIC = 7, P_CHI_SQUARE = 8, P_DEGREES = 9, P_FILE = 10, P_ON = 255, P_OFF = 127,
};

} // namespace

// The histogram settings: the program's parameters (the unit control is not used).
struct HistogramSettings {
    std::int32_t channelIndex = 0;
    std::int32_t channelId = 0;
    QString channelName;
    std::int32_t mode = 0;
    float width = 1.0f;
    std::int32_t presentation = 0;
    float interval = 1.0f;
    float average = 1.0f;
    std::uint8_t normal = 0;
    std::uint8_t harmonic = 0;
    std::int32_t chiSquare = 0;
    std::int32_t degrees = 1;
    std::uint8_t active = 1;
};

// Owns the unit client from OnCreateComponent to OnClose. Settings live in m_set whether or not
// the project runs. While it is stopped the setters only store, and OnRunMode sends the whole set
// at the next start.
class CKuvHistographCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        // One static map serves all instances, which is why the object is passed to dispatch
        // separately.
        static const EventSinkMap<CKuvHistographCtrl> sinks = {onEvent<&CKuvHistographCtrl::OnUnitResult>(1, kClientId)};
        sinks.dispatch(this, sourceId, id, params);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void OnUnitResult();
    void SendParams();

    QString GetCalcMode() const;
    void SetCalcMode(const QString& t);
    float GetColumnWidth() const { return m_set.width; }
    // The numeric setters share this pattern: store first, then let Changed mark the modification
    // and forward the value if the program is running. A double holds any float or 32-bit integer
    // exactly, so one signature serves both kinds.
    void SetColumnWidth(float v) { m_set.width = v; Changed(P_WIDTH, v, true); }
    QString GetCalcType() const;
    void SetCalcType(const QString& t);
    float GetInterval() const { return m_set.interval; }
    void SetInterval(float v) { m_set.interval = v; Changed(P_INTERVAL, v, true); }
    float GetAverageTime() const { return m_set.average; }
    void SetAverageTime(float v) { m_set.average = v; Changed(P_AVERAGE, v, true); }
    bool GetCalcNormal() const { return m_set.normal != 0; }
    void SetCalcNormal(bool v) { m_set.normal = v ? 1 : 0; Changed(P_NORMAL, m_set.normal, false); }
    bool GetCalcHarmonic() const { return m_set.harmonic != 0; }
    void SetCalcHarmonic(bool v) { m_set.harmonic = v ? 1 : 0; Changed(P_HARMONIC, m_set.harmonic, false); }
    bool GetCalcHiSquare() const { return m_set.chiSquare != 0; }
    // This flag is -1 when on, unlike the 1 used for the normal and harmonic fits. The getter
    // accepts any nonzero value.
    void SetCalcHiSquare(bool v) { m_set.chiSquare = v ? -1 : 0; Changed(P_CHI_SQUARE, m_set.chiSquare, false); }
    std::int32_t GetHiSquareNumber() const { return m_set.degrees; }
    void SetHiSquareNumber(std::int32_t v) { m_set.degrees = v; Changed(P_DEGREES, v, false); }
    bool GetActivate() const { return m_set.active != 0; }
    void SetActivate(bool v);
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }

private:
    // The order matters twice. The words array in OnCreateComponent is filled in the same order,
    // and GetCalcType adds the presentation number to W_HISTOGRAM, so the last three words must
    // stay adjacent.
    enum Word { W_VOLTAGE, W_CODES, W_HISTOGRAM, W_DENSITY, W_PROBABILITY, W_COUNT };
    // The condition for sending settings and switches: the project runs and the client exists. The
    // second half covers calls before creation has finished or after OnClose.
    bool Live() const { return m_bRunning && m_client != nullptr; }
    void Changed(std::int32_t index, double value, bool asFloat);
    void SendSwitch();
    void TakeChannel(const QString& text);
    void RecordToFile();

    HistogramSettings m_set;
    std::unique_ptr<CDUnitCln> m_client;
    // The position in this array equals the record kind in OnUnitResult, so the axis comes first
    // here although its contact is numbered after the histogram and the fits.
    std::array<float*, 5> m_buffers{};      // axis, histogram, normal, harmonic, chi-square
    std::array<std::int32_t, 5> m_bufferIndex{};
    std::array<float, kStatistics> m_statistics{};
    QString m_sFileName;
    std::array<QString, W_COUNT> m_words;
};

const DispatchTable& CKuvHistographCtrl::staticDispatchTable() {
    using C = CKuvHistographCtrl;
    // The first number is the property's dispatch identifier, which is not the Param index:
    // CalcMode is property 1 but parameter 0, and property 10 is Activate while parameter 10 is
    // the file name.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvHistograph"), {
        property<&C::GetCalcMode, &C::SetCalcMode>(1, "CalcMode").help("Вариант расчета гистограммы:По напряжению;По разрядам;"),
        property<&C::GetColumnWidth, &C::SetColumnWidth>(2, "ColumnWidth").help("Ширина столбца гистограммы, ед. изм."),
        property<&C::GetCalcType, &C::SetCalcType>(3, "CalcType")
            .help("Тип представления расчета:Гистограмма;Плотность вероятности;Вероятность;"),
        property<&C::GetInterval, &C::SetInterval>(4, "Interval").help("Время накопления данных, с"),
        property<&C::GetAverageTime, &C::SetAverageTime>(5, "AverageTime").help("Время усреднения, с"),
        property<&C::GetCalcNormal, &C::SetCalcNormal>(6, "CalcNormal").help("Расчет нормального распределения"),
        property<&C::GetCalcHarmonic, &C::SetCalcHarmonic>(7, "CalcHarmonic").help("Расчет гармонического распределения"),
        property<&C::GetCalcHiSquare, &C::SetCalcHiSquare>(8, "CalcHiSquare").help("Расчет распределения Хи-квадрат"),
        property<&C::GetHiSquareNumber, &C::SetHiSquareNumber>(9, "HiSquareNumber")
            .help("Число степеней свободы распределения Хи-квадрат"),
        property<&C::GetActivate, &C::SetActivate>(10, "Activate").help("Состояние работы"),
        property<&C::GetFileName, &C::SetFileName>(11, "FileName").help("Имя файла для записи результатов"),
    });
    return t;
}

// ---- creation, run and close ----------------------------------------------------------------------------

int CKuvHistographCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Гистограмма");
    // On failure nothing below has been made and m_client stays null, a state the run, close and
    // result handlers test for.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение гистограммы"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    struct Out {
        const char* caption;
        const char* description;
    };
    // The position in this table fixes the contact number, counting from 4. The five arrays take
    // contacts 4 to 8 and the thirteen statistics 9 to 21. OnUnitResult computes the same numbers,
    // so a row cannot be moved or inserted without changing it.
    static const Out outputs[] = {
        {"{ Y }", "Рассчитанные значения по оси ординат"},
        {"{ Норм. }", "Рассчитанное нормальное распределение"},
        {"{ Гарм. }", "Рассчитанное гармоническое распределение"},
        {"{ Хи-квад. }", "Рассчитанное распределение Хи-квадрат"},
        {"{ X }", "Разметка оси абсцисс"},
        {"Мат. ожид.", "Математическое ожидание"},
        {"Ст. откл.", "Стандартное отклонение"},
        {"Дисперсия", "Дисперсия"},
        {"Асимметрия", "Асимметрия"},
        {"Эксцесс", "Эксцесс"},
        {"Пик-фактор", "Пик-фактор"},
        {"Поле рассеяния", "Поле рассеяния"},
        {"Центр рассеяния", "Центр рассеяния"},
        {"Откл. 1", "Отклонение от нормального распределения"},
        {"Откл. 2", "Отклонение от гармонического распределения"},
        {"Откл. 3", "Отклонение от распределения Хи-квадрат"},
        {"Энтропия", "Энтропия"},
        {"Коэф.", "Энтропийный коэффициент качества"},
    };
    std::int32_t number = 4;
    for (const Out& o : outputs) {
        // Contacts up to 8 carry float arrays and the later ones single floats. The eighteen
        // outputs are spread evenly down the right edge, from 1/19 to 18/19 of the height.
        const bool array = number <= 8;
        AddContact(number, QString::fromUtf8(o.caption), QString::fromUtf8(o.description), 1.0f,
                   float(number - 3) / 19.0f, CONTACT_OUTPUT, array ? OUT_PARRAY : OUT_SIGNAL,
                   array ? std::int32_t(ARRAY_FLOAT) : std::int32_t(VALUE_FLOAT), true, true, true);
        ++number;
    }
    AddPropertyManagerContact();
    m_client = std::make_unique<CDUnitCln>();
    m_client->Create(hwnd(), kClientId, this);
    // The host's buffers; where it lends none, the base's private ones.
    for (std::size_t i = 0; i < m_buffers.size(); ++i) m_buffers[i] = AllocSharedBuffer(&m_bufferIndex[i]);
    static const char* const words[W_COUNT] = {"По напряжению", "По разрядам", "Гистограмма", "Плотность вероятности",
                                               "Вероятность"};
    // Translated once and kept, because the getters return these strings and the setters compare
    // incoming text with them. Both sides therefore speak the same language.
    for (int i = 0; i < W_COUNT; ++i) m_words[std::size_t(i)] = Translate(QString::fromUtf8(words[i]));
    return 0;
}

void CKuvHistographCtrl::OnClose() {
    // A component closed while the project runs does not leave its program running.
    if (m_client) {
        // The program is stopped while the client can still reach it. Resetting the pointer
        // afterwards makes later calls fall out at their null tests.
        if (m_bRunning) m_client->StopProgram();
        m_client->DestroyWindow();
        m_client.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvHistographCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base handler goes first, and m_bRunning is read only after it.
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_client) return 0;
    if (!m_bRunning) {
        m_client->StopProgram();
        return 0;
    }
    // The order counts: the program has to be started before it can be given parameters, and the
    // full set must follow each start because changes made while stopped were only stored.
    m_client->StartProgram(QStringLiteral("KuvHistograph"));
    m_client->ShowProgram(0);
    SendParams();
    // The program starts accumulating: an inactive component says so, or its outputs would move.
    if (!m_set.active) m_client->SetParamLong(P_OFF, 0);
    return 0;
}

// ---- parameters -----------------------------------------------------------------------------------------

void CKuvHistographCtrl::SendParams() {
    // Sends every setting except the file name, which goes out only with a recording request, and
    // the on/off state, which OnRunMode and SendSwitch handle.
    if (!Live()) return;
    m_client->SetParamLong(P_CHANNEL, m_set.channelId);
    m_client->SetParamLong(P_MODE, m_set.mode);
    m_client->SetParamFloat(P_WIDTH, m_set.width);
    m_client->SetParamLong(P_PRESENTATION, m_set.presentation);
    m_client->SetParamFloat(P_INTERVAL, m_set.interval);
    m_client->SetParamFloat(P_AVERAGE, m_set.average);
    m_client->SetParamLong(P_NORMAL, m_set.normal);
    m_client->SetParamLong(P_HARMONIC, m_set.harmonic);
    m_client->SetParamLong(P_CHI_SQUARE, m_set.chiSquare);
    m_client->SetParamLong(P_DEGREES, m_set.degrees);
}

// The modification is marked even when the project is stopped, since the setting is stored either
// way. Only the sending depends on Live.
void CKuvHistographCtrl::Changed(std::int32_t index, double value, bool asFloat) {
    SetModifiedFlag();
    if (!Live()) return;
    // The caller picks the type by parameter: width, interval and average time travel as floats,
    // the rest as integers.
    if (asFloat) m_client->SetParamFloat(index, float(value));
    else m_client->SetParamLong(index, std::int32_t(value));
}

void CKuvHistographCtrl::SendSwitch() {
    if (Live()) m_client->SetParamLong(m_set.active ? P_ON : P_OFF, 0);
}

QString CKuvHistographCtrl::GetCalcMode() const {
    // A mode outside 0 and 1 is corrected in the stored settings, not just in the returned word,
    // so that the next SendParams sends the mode that was shown.
    if (m_set.mode != 0 && m_set.mode != 1) const_cast<HistogramSettings&>(m_set).mode = 0;
    return m_words[m_set.mode == 1 ? W_CODES : W_VOLTAGE];
}

void CKuvHistographCtrl::SetCalcMode(const QString& t) {
    // Only the "codes" word selects 1. Any other text, an unknown word included, falls back to
    // calculation by voltage.
    m_set.mode = SameWord(t, m_words[W_CODES]) ? 1 : 0;
    Changed(P_MODE, m_set.mode, false);
}

QString CKuvHistographCtrl::GetCalcType() const {
    // The range test protects the index below: presentation 2 gives W_HISTOGRAM + 2, the last
    // word, and 3 would run past the array.
    if (m_set.presentation < 0 || m_set.presentation > 2) const_cast<HistogramSettings&>(m_set).presentation = 0;
    return m_words[std::size_t(W_HISTOGRAM + m_set.presentation)];
}

void CKuvHistographCtrl::SetCalcType(const QString& t) {
    // Density gives 1, probability 2 and anything else 0, the numbering GetCalcType reverses.
    m_set.presentation = SameWord(t, m_words[W_DENSITY]) ? 1 : SameWord(t, m_words[W_PROBABILITY]) ? 2 : 0;
    Changed(P_PRESENTATION, m_set.presentation, false);
}

// Does not go through Changed, because on and off are two different indices rather than two values
// of one.
void CKuvHistographCtrl::SetActivate(bool v) {
    m_set.active = v ? 1 : 0;
    SetModifiedFlag();
    SendSwitch();
}

// ---- inputs ---------------------------------------------------------------------------------------------

void CKuvHistographCtrl::TakeChannel(const QString& text) {
    SelectChannelsByName(text, 0);
    // An empty selection clears the stored name and identifier, so the next start sends channel 0.
    if (selectedChannels().empty()) {
        m_set.channelName.clear();
        m_set.channelId = 0;
        return;
    }
    // Identifier 0 is a name no pushed channel bears: it matches nothing.
    const std::int32_t id = selectedChannels().front().id;
    if (id == 0) return;
    const auto& list = channelSetup().requestedChannels;
    // The selection supplies an identifier. It is looked up in the host's requested list to get
    // the position and name that belong to it, and a running program is switched over at once.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != id) continue;
        m_set.channelIndex = std::int32_t(i);
        m_set.channelName = list[i].name;
        m_set.channelId = list[i].id;
        if (Live()) m_client->SetParamLong(P_CHANNEL, m_set.channelId);
    }
}

// The caller must have tested Live, because m_client is used here directly. The dialog is only
// needed when the stored name does not settle the file.
void CKuvHistographCtrl::RecordToFile() {
    // A cancelled dialog records nothing.
    const std::optional<QString> path = analyzers::ResultFileOrAsk(*this, m_sFileName, QStringLiteral("histogramma.dtu"));
    // The file name is sent only after kfCreatePath has returned 0 for it. Otherwise the program
    // hears nothing of the request.
    if (path && kfCreatePath(*path) == 0) m_client->SetParamText(P_FILE, *path);
}

std::int32_t CKuvHistographCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: TakeChannel(helpString); break;
    case 2:
        // The state is stored even while the project is stopped. SendSwitch then does nothing, and
        // OnRunMode applies the stored state at the next start.
        m_set.active = analyzers::NonzeroValueOrText(parametr, parametrType, helpString) ? 1 : 0;
        SendSwitch();
        break;
    case 3:
        // Only a nonzero input on a running project asks for a recording. A return to zero is
        // ignored.
        if (Live() && analyzers::NonzeroValueOrText(parametr, parametrType, helpString)) RecordToFile();
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- results --------------------------------------------------------------------------------------------

void CKuvHistographCtrl::OnUnitResult() {
    // Takes one record per event in a fixed sequence: ask the size, check it, reserve, read,
    // classify, then copy and send. A failure at any step drops the record and leaves the outputs
    // with their previous values.
    if (!m_client) return;
    std::uint32_t size = 0;
    if (m_client->GetResultSize(&size) != 0) return;
    // More than an output buffer holds is refused before anything is reserved, and dropped.
    if (!histograph::SizeAccepted(size)) {
        m_client->SkipResult();
        return;
    }
    CUnitResult result;
    if (result.Reserve(size) != 0) return;
    if (m_client->ReadResult(&result) != 0) return;
    const histograph::RecordUse use = histograph::UseOf(result);
    if (use.kind < 0) return;
    // The byte size is rounded up to whole floats so that an odd tail still fits: 10 bytes give
    // (10 + 3) / 4 = 3 elements.
    std::vector<float> values((std::size_t(result.size) + 3) / 4);
    if (result.GetArray(values.data()) != 0) return;
    if (use.kind == 5) {
        // Neither this copy nor the one below compares its count with the vector, so both rest on
        // UseOf reporting a kind and count only for a record that holds that many values.
        std::copy_n(values.begin(), kStatistics, m_statistics.begin());
        for (std::uint32_t i = 0; i < kStatistics; ++i)
            SendRefreshData(std::int32_t(9 + i), m_sHelpString, floatBits(m_statistics[i]), VT_KUV_FLOAT);
        return;
    }
    // Kind 0 is the axis (contact 8), kinds 1 to 4 the histogram and the fits (contacts 4 to 7).
    const std::size_t buffer = std::size_t(use.kind);
    // Kind 1 goes to contact 4 and kind 4 to contact 7, which leaves contact 8 for the axis.
    const std::int32_t contact = use.kind == 0 ? 8 : 3 + use.kind;
    // The contact is given the component's own buffer and not the local vector, which is gone once
    // this method returns.
    std::copy_n(values.begin(), use.count, m_buffers[buffer]);
    SendRefreshData2(contact, m_sHelpString, m_buffers[buffer], std::int32_t(use.count));
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvHistographCtrl, "KuvHistograph", "{E2D3ED08-147A-4386-9CAB-1E5A27613D9F}",
                     "{C552DDE4-CC8B-4A08-B05C-79162E66D97B}", "Kuv.Histograph.1", "Гистограмма", 1, 0)
