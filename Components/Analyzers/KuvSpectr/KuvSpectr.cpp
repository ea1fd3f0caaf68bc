// Долеоктавный спектр: the front-end of the fractional-octave spectrum program.
// It attaches its own unit "dspectr" while the project runs, sends it the
// channel and the settings (again whenever one changes during the run) and
// passes each result on: the instant spectrum, the band series, the running
// maximum, minimum and mean, and the two integral levels.
#include <SpectrumFamily.h>

namespace kuv {

namespace {

constexpr char kUnitName[] = "dspectr";
// Five arrays of 408 floats make 2040. A result also carries two level values, so the largest that
// fits has 407 bands: 5 * 407 + 2 = 2037 floats, and 407 stays within one output buffer of 408.
constexpr std::int32_t kReceiveFloats = 2040;
constexpr std::int32_t kOutputFloats = 408;
// Output buffers, in their order.
enum : std::size_t { kSeries = 0, kInstant, kMaximum, kMinimum, kMean, kOutputs };

} // namespace

// The program's parameters, sent in its order.
class CSpectrParams {
public:
    std::int32_t channel = 0;
    QString channelName;
    float averageTime = 1.0f;
    std::int32_t fraction = 1;
    std::int32_t calcType = 0;
    std::int32_t display = 1;
    std::int32_t maximum = 0, minimum = 0, mean = 0;
    float calcTime = 100.0f;
    QString fileName;
    // Any nonzero value means on: the property setter stores -1, loading stores 1 and the switch
    // input keeps the sign it gets. Test it against zero, never against 1.
    std::int32_t on = 1;
    std::int32_t intDiff = 2;
    std::int32_t correction = 0;

    // Sends the whole parameter set in one go, through the unit's sendList. The numbers are the
    // program's own and differ from the property ids: Type is property 1 but parameter 8. Each
    // setter repeats the number used here for its value, so change both places together.
    void send(CsetParamS& u) const {
        u.SetParam(0, channel);
        u.SetParam(1, averageTime);
        u.SetParam(7, display);
        u.SetParam(9, calcType);
        u.SetParam(8, fraction);
        u.SetParam(10, maximum);
        u.SetParam(11, minimum);
        u.SetParam(12, mean);
        u.SetParam(2, calcTime);
        u.SetParam(15, correction);
        // A processing chosen before the run reaches the program too.
        u.SetParam(14, intDiff);
        u.SetParam(16, 0.0);
        // The switch goes last, 255 for on and 127 for off, so the settings above have been handed
        // over before the program is told to work.
        u.SetParam(on ? 255 : 127, 0.0);
    }
};

class CKuvSpectrCtrl final : public spectrum::CKuvSpectrumBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSpectrCtrl() : CKuvSpectrumBase(Link::OwnUnit, kReceiveFloats) {
        // The lambda holds this and reads m_p when it is called, so a list sent later carries the
        // values of that moment. m_p is destroyed before the inherited m_unit, so the list must
        // not be called once destruction of this class has begun.
        m_unit.sendList = [this](spectrum::SpectrumUnit& u) { m_p.send(u); };
    }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnUnitResult() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    const CSpectrParams& params() const { return m_p; }

    // ---- properties ----
    QString GetType() { return spectrum::FractionWord(m_words, m_p.fraction); }
    // The setters share one pattern: store the value, send that one parameter, mark the project
    // modified. The fraction has its own pair of helpers, FractionOf and FractionWord, because the
    // stored number is not taken as a position in a word group the way the other choices are.
    void SetType(const QString& v) {
        m_p.fraction = spectrum::FractionOf(m_words, v);
        SendParam(8, m_p.fraction);
        SetModifiedFlag();
    }
    float GetAverageTime() const { return m_p.averageTime; }
    void SetAverageTime(float v) {
        // The limited value is what is stored, sent and read back: 250 becomes 100 s, and 0
        // becomes 0.1 s.
        m_p.averageTime = spectrum::ClampFloat(v, 0.1f, 100.0f);
        SendParam(1, m_p.averageTime);
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_p.on != 0; }
    void SetActivate(bool v) {
        m_p.on = v ? -1 : 0;
        SendSwitch(v);
        SetModifiedFlag();
    }
    QString GetCalcType() { return m_words.getIn(m_p.calcType, 4, 2, 0); }
    void SetCalcType(const QString& v) {
        m_p.calcType = m_words.findIn(v, 4, 2, 0);
        SendParam(9, m_p.calcType);
        SetModifiedFlag();
    }
    QString GetSpectrView() { return m_words.getIn(m_p.display, 6, 2, 1); }
    void SetSpectrView(const QString& v) {
        // The last argument is the present view, where the other word setters pass a fixed number.
        m_p.display = m_words.findIn(v, 6, 2, m_p.display);
        SendParam(7, m_p.display);
        SetModifiedFlag();
    }
    bool GetCalcMax() const { return m_p.maximum != 0; }
    // The last argument is the parameter number from CSpectrParams::send. The stored flag has a
    // second use: OnUnitResult reads it to decide whether this array is passed on.
    void SetCalcMax(bool v) { SetFlag(m_p.maximum, v, 10); }
    bool GetCalcMin() const { return m_p.minimum != 0; }
    void SetCalcMin(bool v) { SetFlag(m_p.minimum, v, 11); }
    bool GetCalcSred() const { return m_p.mean != 0; }
    void SetCalcSred(bool v) { SetFlag(m_p.mean, v, 12); }
    float GetCalcTime() const { return m_p.calcTime; }
    void SetCalcTime(float v) {
        m_p.calcTime = spectrum::ClampFloat(v, 5.0f, 100000.0f);
        SendParam(2, m_p.calcTime);
        SetModifiedFlag();
    }
    QString GetFileName() const { return m_p.fileName; }
    void SetFileName(const QString& v) {
        // The name is not a program parameter, so nothing is sent. It is used when the
        // write-to-file input fires.
        m_p.fileName = v;
        SetModifiedFlag();
    }
    QString GetIntDiff() { return m_words.getIn(m_p.intDiff, 8, 5, 2); }
    void SetIntDiff(const QString& v) {
        // Choice 2 of the group starting at word 8 is word 10, "Без обработки", which is also the
        // initial value of intDiff.
        m_p.intDiff = m_words.findIn(v, 8, 5, 2);
        SendParam(14, m_p.intDiff);
        SetModifiedFlag();
    }
    QString GetCorrection() { return m_words.getIn(m_p.correction, 13, 5, 0); }
    void SetCorrection(const QString& v) {
        m_p.correction = m_words.findIn(v, 13, 5, 0);
        SendParam(15, m_p.correction);
        SetModifiedFlag();
    }

private:
    // The single copy of the settings. Property setters, input contacts and the property exchange
    // change it; send and OnUnitResult read it.
    CSpectrParams m_p;
    // One flat list cut into groups by position: 4 fractions from 0, 2 value types from 4, 2 views
    // from 6, 5 processings from 8 and 5 corrections from 13, 18 words in all. The getters and
    // setters pass these starts and counts as plain numbers, so a word inserted in the middle
    // shifts each later group and its calls must follow.
    spectrum::ChoiceWords m_words{"1/1-октавный", "1/12-октавный", "1/3-октавный", "1/24-октавный", "СКЗ",
                                  "Пиковое значение", "Линейное", "Логарифмическое (дБ)", "Дв. дифференцирование",
                                  "Дифференцирование", "Без обработки", "Интегрирование", "Дв. интегрирование",
                                  "Без коррекции", "Коррекция A", "Коррекция B", "Коррекция C", "Коррекция D"};
};

const DispatchTable& CKuvSpectrCtrl::staticDispatchTable() {
    using C = CKuvSpectrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSpectr"), {
        property<&C::GetType, &C::SetType>(1, "Type")
            .help("Тип анализа:1/1-октавный;1/3-октавный;1/12-октавный;1/24-октавный;"),
        property<&C::GetAverageTime, &C::SetAverageTime>(2, "AverageTime").help("Время усреднения, с"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Состояние работы"),
        property<&C::GetCalcType, &C::SetCalcType>(4, "CalcType")
            .help("Тип представления данных:СКЗ;Пиковое значение;"),
        property<&C::GetSpectrView, &C::SetSpectrView>(5, "SpectrView")
            .help("Отображение спектра:Линейное;Логарифмическое (дБ);"),
        property<&C::GetCalcMax, &C::SetCalcMax>(6, "CalcMax").help("Расчет максимального спектра"),
        property<&C::GetCalcMin, &C::SetCalcMin>(7, "CalcMin").help("Расчет минимального спектра"),
        property<&C::GetCalcSred, &C::SetCalcSred>(8, "CalcSred").help("Расчет среднего спектра"),
        property<&C::GetCalcTime, &C::SetCalcTime>(9, "CalcTime").help("Время расчета дополнительных спектров, с"),
        property<&C::GetFileName, &C::SetFileName>(10, "FileName").help("Имя файла для записи результатов"),
        property<&C::GetIntDiff, &C::SetIntDiff>(11, "IntDiff")
            .help("Интегрирование/дифференцирование:Дв. дифференцирование;Дифференцирование;Без обработки;"
                  "Интегрирование;Дв. интегрирование;"),
        property<&C::GetCorrection, &C::SetCorrection>(12, "Correction")
            .help("Функция частотной коррекции:Без коррекции;Коррекция A;Коррекция B;Коррекция C;Коррекция D;"),
    });
    return t;
}

int CKuvSpectrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Долеоктавный спектр");
    // On failure nothing further is set up: no contacts, unit or buffers.
    if (CreateSpectrum(title) == -1) return -1;
    AddSpectrumContact(1, "Канал", "Измерительный канал", 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG,
                       false, false);
    AddSpectrumContact(2, "Вкл/Выкл", "Включение спектра", 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false,
                       false);
    AddSpectrumContact(3, "Запись", "Запись в файл", 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false);
    // The contact numbers are used again in OnUnitResult, which sends each array by number. The
    // heights do not follow that order: contact 5 sits lowest of the five, at 0.625, just above
    // the two level outputs.
    AddArrayOutputs({
        {4, "{ Спектр }", "Текущий мгновенный спектр", 0.125f},
        {5, "{ Ряд }", "Долеоктавный ряд", 0.625f},
        {6, "{ Макс. }", "Текущий максимальный спектр", 0.25f},
        {7, "{ Мин. }", "Текущий минимальный спектр", 0.375f},
        {8, "{ Сред. }", "Текущий средний спектр", 0.5f},
    });
    AddPropertyManagerContact();
    AddSpectrumContact(10, "Инт. уров.", "Интегральный уровень спектра без учёта корректирующей функции", 1.0f,
                       0.75f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
    AddSpectrumContact(11, "Коррект. уровень", "Интегральный уровень спектра с учётом корректирующей функции", 1.0f,
                       0.875f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
    SetUpUnit(QString::fromLatin1(kUnitName));
    // One buffer for each entry of the enum before kOutputs, so an output added there gets its
    // buffer here without another change.
    AllocOutputBuffers(std::int32_t(kOutputs), kOutputFloats);
    m_words.translate(*this);
    m_p.fraction = 1;
    SetQueue(15);
    return 0;
}

void CKuvSpectrCtrl::ExchangeOwnProperties(PropExchange& px) {
    // With older stored data nothing is exchanged and the members keep their present values. The
    // key strings below are the names under which values are stored, so renaming one loses the
    // value saved under the old name.
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Усреднение"), m_p.averageTime, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Канал"), m_p.channel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя канала"), m_p.channelName, std::optional<QString>(QString()));
    // The state travels as a bool, since the member may hold -1 or 1. It is written back on
    // loading alone, so saving during a run leaves the member as it was.
    bool on = m_p.on != 0;
    px.exchange(QStringLiteral("Состояние"), on, std::optional<bool>(true));
    if (!px.isSaving()) m_p.on = on ? 1 : 0;
}

std::int32_t CKuvSpectrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: TakeChannelInput(helpString, 0, m_p.channel, m_p.channelName, 0); break;
    case 2:
        // Any nonzero value by its type is on (1 or -1 by its sign).
        m_p.on = spectrum::SwitchValue(parametr, parametrType, helpString);
        // Unlike SetActivate, this path does not mark the project modified: a signal on the
        // contact is not an edit of the settings.
        SendSwitch(m_p.on != 0);
        break;
    case 3:
        WriteToFileInput(parametr, parametrType, helpString, m_p.fileName, QStringLiteral("dspectr.dtu"), 13);
        break;
    default: break;
    }
    // The base gets the call for every contact, including those handled above.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Splits one flat record into the outputs. The order is n instant values, n of the series, n
// maxima, n minima, n means, then the two levels.
void CKuvSpectrCtrl::OnUnitResult() {
    if (!m_p.on) return;
    spectrum::UnitResult r;
    if (!ReadUnitResult(&r)) return;
    // 5 n + 2 floats within the receive buffer; anything else is refused.
    if (r.cut() || r.count < 2 || (r.count - 2) % 5 != 0) return;
    // A count of 152 gives n = 30: the instant spectrum is at 0 to 29, the series at 30 to 59, the
    // maxima from 60, the minima from 90, the means from 120 and the levels at 150 and 151. A
    // count of 2 gives n = 0, with just the levels present.
    const std::int32_t n = (r.count - 2) / 5;
    SplitOutputNames();
    const float* v = received();
    SendOutput(kInstant, 4, 0, v, n);
    SendOutput(kSeries, 5, 4, v + n, n);
    // The offsets do not depend on the flags. The record has room for all five arrays even when a
    // calculation is off, so skipping one output does not move the next.
    if (m_p.maximum) SendOutput(kMaximum, 6, 1, v + 2 * n, n);
    if (m_p.minimum) SendOutput(kMinimum, 7, 2, v + 3 * n, n);
    if (m_p.mean) SendOutput(kMean, 8, 3, v + 4 * n, n);
    // The levels are addressed from the end of the record: the one without correction first, the
    // corrected one last.
    SendFloat(10, v[r.count - 2]);
    SendFloat(11, v[r.count - 1]);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSpectrCtrl, "KuvSpectr", "{F94B356C-96ED-44B0-86F8-2F667463603D}",
                     "{C11FF608-5AD4-4A0E-A0B3-D7BC56B09E96}", "Kuv.SpectrMultiOct.1", "Долеоктавный спектр", 1, 0)
