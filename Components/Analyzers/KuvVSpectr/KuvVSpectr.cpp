// Взаимный узкополосный спектр: the front-end of the cross-spectrum program.
// It attaches its own unit "vspectr" while the project runs, sends it the two
// channels and the settings (again whenever one changes during the run) and
// forwards each array the program publishes, one kind a result, to its
// output: the cross-spectrum, its real and imaginary parts, the phase, the
// coherence, H12's real and imaginary parts and the frequency series.
#include <SpectrumFamily.h>

namespace kuv {

namespace {

constexpr char kUnitName[] = "vspectr";
// The base constructor takes this as the receive buffer's size and AllocOutputBuffers as each
// output's. It also equals the largest value parameter 8 can carry from the setter: 25000 bands go
// out as 50000.
constexpr std::int32_t kReceiveFloats = 50000;
// Sizes the route table, the output buffers and the range check in OnUnitResult, so a new result
// kind needs a row in kRoutes and a contact in OnCreateComponent along with a larger number here.
constexpr std::int32_t kOutputs = 8;

// Result kind k: the output contact and the name-list entry.
struct KindRoute {
    std::int32_t contact;
    // Zero-based position in the help string split at ";". When the list is shorter than that, the
    // whole help string is sent as the name.
    std::size_t nameEntry;
};
// Indexed by the kind the unit reports, which does not follow the contact numbers: kind 0 goes to
// contact 11 with name entry 7, kind 7 to contact 12 with name entry 6. Reordering the rows would
// put results on the wrong contacts.
constexpr KindRoute kRoutes[kOutputs] = {
    {11, 7},   // 0 frequency series
    {5, 0},    // 1 cross-spectrum
    {6, 1},    // 2 real part
    {7, 2},    // 3 imaginary part
    {8, 3},    // 4 phase
    {9, 4},    // 5 coherence
    {10, 5},   // 6 real part of H12
    {12, 6},   // 7 imaginary part of H12
};

} // namespace

// The program's parameters, sent in its order.
class CVSpectrParams {
public:
    std::int32_t channel1 = 0;
    QString name1;
    std::int32_t channel2 = 0;
    QString name2;
    std::int32_t decimation = 0;
    float averageTime = 1.0f;
    std::int32_t averageKind = 0;
    // Stored as the property shows it and doubled on sending, so the default 1000 goes out as
    // 2000.
    std::int32_t bands = 1000;
    float resolution = 10.0f;
    std::int32_t analysis = 1;
    std::int32_t window = 1;
    std::int32_t processing = 2;
    // SetFlag keeps these as 0 or -1, so test them against zero, not against 1.
    std::int32_t real = 0, imaginary = 0, phase = 0, coherence = 0, transfer = 0, selfNoise = 0;
    QString fileName;
    std::uint8_t on = 0;
    std::uint8_t useResolution = 0;

    // Reached through m_unit.sendList when the base calls SendParams after a successful attach.
    // The numbers must agree with those the single setters send, or a change during the run would
    // address another setting than the start did.
    void send(CsetParamS& u) const {
        u.SetParam(12, 0.0);
        u.SetParam(0, channel1);
        u.SetParam(1, channel2);
        u.SetParam(2, decimation);
        u.SetParam(3, averageTime);
        u.SetParam(4, analysis);
        u.SetParam(5, window);
        u.SetParam(6, processing);
        u.SetParam(7, averageKind);
        // Resolution and band count exclude each other: parameter 21 or parameter 8 goes out, not
        // both. The setters of the two values make the same test before sending.
        if (useResolution) u.SetParam(21, resolution);
        else u.SetParam(8, 2.0 * bands);
        u.SetParam(14, real);
        u.SetParam(15, imaginary);
        u.SetParam(16, phase);
        // With selfNoise set, parameter 20 takes the place of 17, so this list then carries no
        // coherence flag.
        if (selfNoise != 0) u.SetParam(20, 1.0);
        else u.SetParam(17, coherence);
        u.SetParam(18, transfer);
        // The switch closes the list, so the settings above have gone out before the unit is told
        // on (255) or off (127).
        u.SetParam(on ? 255 : 127, 0.0);
    }
};

class CKuvVSpectrCtrl final : public spectrum::CKuvSpectrumBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvVSpectrCtrl() : CKuvSpectrumBase(Link::OwnUnit, kReceiveFloats) {
        // The lambda reads m_p when it is called, not here, so values changed while the project
        // stands still are in the list at the next run. It holds this; the base's OnClose drops it
        // before the unit's window is destroyed.
        m_unit.sendList = [this](spectrum::SpectrumUnit& u) { m_p.send(u); };
    }

    int OnCreateComponent() override;
    void OnUnitResult() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // The dispatch map answers AverageType for DISPID 6; the type library's UsredType is answered too.
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override {
        // A null id skips the alias and goes to the base lookup like other names.
        if (id && name.compare(QLatin1String("UsredType"), Qt::CaseInsensitive) == 0) {
            *id = 6;
            return S_OK;
        }
        return CKuvSpectrumBase::GetIDsOfNames(name, id);
    }

    const CVSpectrParams& params() const { return m_p; }

    // ---- properties ----
    std::int32_t GetFreqResolution() const { return m_p.bands; }
    // The limits apply to the band count before doubling: 30 is stored as 50 and sent as 100.
    // While the resolution is in use the value is stored but not sent.
    void SetFreqResolution(std::int32_t v) {
        m_p.bands = spectrum::ClampLong(v, 50, 25000);
        if (!m_p.useResolution) SendParam(8, 2.0 * m_p.bands);
        SetModifiedFlag();
    }
    float GetResolution() const { return m_p.resolution; }
    // A NaN is stored as the lower limit 0.01.
    void SetResolution(float v) {
        m_p.resolution = spectrum::ClampFloat(v, 0.01f, 1000.0f);
        if (m_p.useResolution) SendParam(21, m_p.resolution);
        SetModifiedFlag();
    }
    bool GetUseResolution() const { return m_p.useResolution != 0; }
    void SetUseResolution(bool v) {
        m_p.useResolution = v ? 1 : 0;
        SetModifiedFlag();
    }
    float GetAverageTime() const { return m_p.averageTime; }
    void SetAverageTime(float v) {
        m_p.averageTime = spectrum::ClampFloat(v, 0.1f, 1000.0f);
        SendParam(3, m_p.averageTime);
        SetModifiedFlag();
    }
    // Not const, as the words' get writes the fallback into m_p.averageKind when the stored index
    // lies outside the list.
    QString GetAverageKind() { return m_averageWords.get(m_p.averageKind, 0); }
    // The second word gives 1 and anything else, unknown texts included, gives 0. The comparison
    // is with the translated words once OnCreateComponent has run.
    void SetAverageKind(const QString& v) {
        m_p.averageKind = m_averageWords.find(v) == 1 ? 1 : 0;
        SendParam(7, m_p.averageKind);
        SetModifiedFlag();
    }
    QString GetAnalysisType() { return m_analysisWords.get(m_p.analysis, 1); }
    // Turned round against the averaging setter: the first word gives 0, and an unknown text gives
    // 1, the default.
    void SetAnalysisType(const QString& v) {
        m_p.analysis = m_analysisWords.find(v) == 0 ? 0 : 1;
        SendParam(4, m_p.analysis);
        SetModifiedFlag();
    }
    QString GetFunctionType() { return m_windowWords.get(m_p.window, 1); }
    // An unknown text selects index 1 and does not keep the current window, because the fallback
    // passed to match is not negative.
    void SetFunctionType(const QString& v) {
        m_p.window = m_windowWords.match(v, m_p.window, 1);
        SendParam(5, m_p.window);
        SetModifiedFlag();
    }
    QString GetCalcType() { return m_processingWords.get(m_p.processing, 2); }
    void SetCalcType(const QString& v) {
        m_p.processing = m_processingWords.match(v, m_p.processing, 2);
        SendParam(6, m_p.processing);
        SetModifiedFlag();
    }
    bool GetCalcReal() const { return m_p.real != 0; }
    void SetCalcReal(bool v) { SetFlag(m_p.real, v, 14); }
    bool GetCalcImage() const { return m_p.imaginary != 0; }
    void SetCalcImage(bool v) { SetFlag(m_p.imaginary, v, 15); }
    bool GetCalcFase() const { return m_p.phase != 0; }
    void SetCalcFase(bool v) { SetFlag(m_p.phase, v, 16); }
    bool GetCalcKoef() const { return m_p.coherence != 0; }
    void SetCalcKoef(bool v) { SetFlag(m_p.coherence, v, 17); }
    bool GetCalcPereh() const { return m_p.transfer != 0; }
    void SetCalcPereh(bool v) { SetFlag(m_p.transfer, v, 18); }
    bool GetCalcSNoise() const { return m_p.selfNoise != 0; }
    void SetCalcSNoise(bool v) { SetFlag(m_p.selfNoise, v, 20); }
    QString GetFileName() const { return m_p.fileName; }
    // Nothing goes to the unit here; the name is used when contact 4 receives its write pulse.
    void SetFileName(const QString& v) {
        m_p.fileName = v;
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_p.on != 0; }
    // While the project stands still SendSwitch sends nothing; the stored flag then decides the
    // last entry of the list at the next run.
    void SetActivate(bool v) {
        m_p.on = v ? 1 : 0;
        SendSwitch(v);
        SetModifiedFlag();
    }
    QString GetDecimation() const { return spectrum::DecimationText(m_p.decimation); }
    // The property is the factor as text, the stored and sent value its power of ten: "100" is
    // kept and sent as 2.
    void SetDecimation(const QString& v) {
        // A text that is no positive number keeps the exponent.
        if (const std::optional<std::int32_t> k = spectrum::DecimationExponent(v)) {
            m_p.decimation = *k;
            SendParam(2, m_p.decimation);
        }
        SetModifiedFlag();
    }

private:
    CVSpectrParams m_p;
    // In these four lists a word's position is the number sent to the unit, so inserting or
    // reordering words changes what the unit is told.
    spectrum::ChoiceWords m_averageWords{"Линейное", "Экспоненциальное"};
    spectrum::ChoiceWords m_analysisWords{"Быстрое ПФ", "Дискретное ПФ"};
    spectrum::ChoiceWords m_windowWords{"Прямоугольная", "Ханна", "Хэннинга", "Хэмминга", "Блэкмана",
                                        "Бартлетта", "Кайзера", "Рифа-Винсента (4)", "Блэкмана-Харриса (3)",
                                        "Блэкмана-Харриса (4)", "Наталла", "Блэкмана-Наталла",
                                        "Окно с плоской вершиной"};
    spectrum::ChoiceWords m_processingWords{"Дв. дифференцирование", "Дифференцирование", "Без обработки",
                                            "Интегрирование", "Дв. интегрирование"};
};

const DispatchTable& CKuvVSpectrCtrl::staticDispatchTable() {
    using C = CKuvVSpectrCtrl;
    // Built once, on the first call, and chained to the base's table. The ids are what
    // GetIDsOfNames hands out, so the 6 written there must stay the id of AverageType here.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVSpectr"), {
        property<&C::GetFreqResolution, &C::SetFreqResolution>(2, "FreqResolution").help("Количество полос"),
        property<&C::GetResolution, &C::SetResolution>(3, "Resolution").help("Частотное разрешение, Гц"),
        property<&C::GetUseResolution, &C::SetUseResolution>(4, "UseResolution")
            .help("Использовать частотное разрешение"),
        property<&C::GetAverageTime, &C::SetAverageTime>(5, "AverageTime").help("Усреднение, с"),
        property<&C::GetAverageKind, &C::SetAverageKind>(6, "AverageType")
            .libname(QStringLiteral("UsredType"))
            .help("Тип режима накопления и усреднения:Линейное;Экспоненциальное;"),
        property<&C::GetAnalysisType, &C::SetAnalysisType>(7, "AnalysisType")
            .help("Тип обработки сигнала:Быстрое ПФ;Дискретное ПФ;"),
        property<&C::GetFunctionType, &C::SetFunctionType>(8, "FunctionType")
            .help("Тип весовой функции:Прямоугольная;Ханна;Хэннинга;Хэмминга;Блэкмана;Бартлетта;Кайзера;"
                  "Рифа-Винсента (4);Блэкмана-Харриса (3); Блэкмана-Харриса (4); Наталла; Блэкмана-Наталла;"
                  "Окно с плоской вершиной"),
        property<&C::GetCalcType, &C::SetCalcType>(9, "CalcType")
            .help("Вид обработки сигнала:Дв. дифференцирование;Дифференцирование;Без обработки;Интегрирование;"
                  "Дв. интегрирование;"),
        property<&C::GetCalcReal, &C::SetCalcReal>(10, "CalcReal").help("Расчет действительной части сигнала"),
        property<&C::GetCalcImage, &C::SetCalcImage>(11, "CalcImage").help("Расчет мнимой части сигнала"),
        property<&C::GetCalcFase, &C::SetCalcFase>(12, "CalcFase").help("Расчет фазы"),
        property<&C::GetCalcKoef, &C::SetCalcKoef>(13, "CalcKoef").help("Расчет коэффициента когерентности"),
        property<&C::GetCalcPereh, &C::SetCalcPereh>(14, "CalcPereh").help("Расчет переходной характеристики"),
        property<&C::GetCalcSNoise, &C::SetCalcSNoise>(15, "CalcSNoise").help("Расчёт собственных шумов"),
        property<&C::GetFileName, &C::SetFileName>(16, "FileName").help("Имя файла для записи результатов"),
        property<&C::GetActivate, &C::SetActivate>(17, "Activate").help("Состояние работы"),
        property<&C::GetDecimation, &C::SetDecimation>(18, "Decimation")
            .help("Децимация исходного сигнала:1;10;100;1000;10000;"),
    });
    return t;
}

int CKuvVSpectrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Взаимный узкополосный спектр");
    // Comes first because the later steps use the window: SetUpUnit and AllocOutputBuffers both
    // pass hwnd() on.
    if (CreateSpectrum(title) == -1) return -1;
    AddSpectrumContact(1, "Канал 1", "Первый измерительный канал", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL,
                       VALUE_LONG, false, false);
    AddSpectrumContact(2, "Канал 2", "Второй измерительный канал", 0.0f, 0.4f, CONTACT_INPUT, IN_POLYSIGNAL,
                       VALUE_LONG, false, false);
    AddSpectrumContact(3, "Вкл/Выкл", "Состояние работы взаимного узкополосного анализа", 0.0f, 0.6f,
                       CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false);
    AddSpectrumContact(4, "Запись", "Запись в файл", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false);
    // The numbers must match the contacts in kRoutes. The heights follow the name entries, entry j
    // lying at (j + 1) / 9: contact 12 has entry 6 and lies at 7/9, contact 11 has entry 7 and
    // lies at 8/9.
    AddArrayOutputs({
        {5, "{ Спектр }", "Мгновенный взаимный узкополосный спектр", 1.0f / 9},
        {6, "{ Re }", "Действительная часть сигнала", 2.0f / 9},
        {7, "{ Im }", "Мнимая часть сигнала", 3.0f / 9},
        {8, "{ Фаза }", "Фаза", 4.0f / 9},
        {9, "{ Коэф. }", "Коэффициент когерентности", 5.0f / 9},
        {10, "{ Re H12 }", "Действительная часть передаточной функции H12", 6.0f / 9},
        {11, "{ Ряд }", "Частотный ряд", 8.0f / 9},
        {12, "{ Im H12 }", "Мнимая часть передаточной функции H12", 7.0f / 9},
    });
    AddPropertyManagerContact();
    // Changes the texts but not their order, so stored indexes keep their meaning.
    for (spectrum::ChoiceWords* w : {&m_averageWords, &m_analysisWords, &m_windowWords, &m_processingWords})
        w->translate(*this);
    SetUpUnit(QString::fromLatin1(kUnitName));
    AllocOutputBuffers(kOutputs, kReceiveFloats);
    return 0;
}

// Acts on the four inputs and then passes the call, whatever its pin, to the base with its
// arguments unchanged.
std::int32_t CKuvVSpectrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    // The slot is 0 or 1 and the last argument is the parameter number, the same 0 and 1 that
    // send() uses for the channels. A text that matches no channel leaves the earlier index and
    // name in force.
    case 1: TakeChannelInput(helpString, 0, m_p.channel1, m_p.name1, 0); break;
    case 2: TakeChannelInput(helpString, 1, m_p.channel2, m_p.name2, 1); break;
    case 3: {
        const bool on = spectrum::IsOn(parametr, parametrType, helpString);
        // Stored even when nothing can be sent, since OnUnitResult tests this flag and the next
        // run's list carries it.
        m_p.on = on ? 1 : 0;
        SendSwitch(on);
        break;
    }
    case 4:
        // The returned name is not stored, so with an empty FileName the dialog comes up again at
        // the next pulse. Parameter 19 carries the path.
        WriteToFileInput(parametr, parametrType, helpString, m_p.fileName, QStringLiteral("vspectr.dtu"), 19);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Called from the base's OnEvent on the unit's event 1. A result passes four gates: it was read,
// the analysis is on, its kind is known, and SendOutput finds a buffer for it.
void CKuvVSpectrCtrl::OnUnitResult() {
    spectrum::UnitResult r;
    if (!ReadUnitResult(&r)) return;
    // Tested after the read, so a result arriving while switched off still fills the receive
    // buffer but is not forwarded.
    if (!m_p.on) return;
    // Done again for each forwarded result, so the names follow the help string as it stands now.
    SplitOutputNames();
    // The kind comes from the unit and indexes kRoutes next; a negative one or one from 8 up is
    // dropped.
    if (r.kind < 0 || r.kind >= kOutputs) return;
    const KindRoute& route = kRoutes[r.kind];
    // At most the receive buffer's room: a longer result is cut to it.
    SendOutput(std::size_t(r.kind), route.contact, route.nameEntry, received(), r.count);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvVSpectrCtrl, "KuvVSpectr", "{76839E90-503C-43FE-9AF8-449855CFD28D}",
                     "{0A058059-5F80-4345-B645-9745106BA632}", "Kuv.VSpectr.1", "Взаимный узкополосный спектр", 1,
                     0)
