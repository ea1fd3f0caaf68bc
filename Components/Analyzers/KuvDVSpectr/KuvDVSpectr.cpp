// Взаимный долеоктавный спектр: the front-end of the fractional-octave
// cross-spectrum program. It attaches its own unit "dvspectr" while the
// project runs, sends it the two channels and the settings and passes each
// result on: the band series and the cross-spectrum always, its real and
// imaginary parts, phase and coherence when their calculation is on.
#include <SpectrumFamily.h>

namespace kuv {

namespace {

// Handed to SetUpUnit in OnCreateComponent as the name of the unit this component attaches.
constexpr char kUnitName[] = "dvspectr";
// Six arrays of 408 floats: 6 * 408 = 2448. It must stay kOutputs * kOutputFloats, since
// OnUnitResult divides the received count by six and hands out pieces that go with buffers of
// kOutputFloats.
constexpr std::int32_t kReceiveFloats = 2448;
constexpr std::int32_t kOutputFloats = 408;
// Output buffers in their order; also the order of the arrays in a result.
enum : std::size_t { kSeries = 0, kCross, kReal, kImaginary, kPhase, kCoherence, kOutputs };

} // namespace

// The program's parameters, sent in its order.
class CDVSpectrParams {
public:
    std::int32_t channel1 = 0;
    QString name1;
    std::int32_t channel2 = 0;
    QString name2;
    // Seconds. SetAverageTime keeps it within 0.1 to 100.
    float averageTime = 1.0f;
    std::int32_t fraction = 2;
    std::int32_t display = 0;
    // 0 or 1. Each flag is sent to the program and also decides in OnUnitResult whether the
    // matching array is passed on.
    std::int32_t real = 1, imaginary = 1, phase = 1, coherence = 1;
    // Not part of send(); it goes to the recording input of contact 4.
    QString fileName;
    // Starts on, so results pass until the property or contact 3 switches them off.
    std::uint8_t on = 1;

    // Sends the whole list in one go. The on/off code (255 or 127) goes last, so the program has
    // the channels and settings before it is switched. The numbers here are repeated in the
    // property setters (2 for the time, 11, 12, and 13 to 16 for the flags); change a number in
    // both places.
    void send(CsetParamS& u) const {
        u.SetParam(5, 0.0);
        u.SetParam(0, channel1);
        u.SetParam(1, channel2);
        u.SetParam(2, averageTime);
        u.SetParam(11, fraction);
        u.SetParam(12, display);
        u.SetParam(13, real);
        u.SetParam(14, imaginary);
        u.SetParam(15, phase);
        u.SetParam(16, coherence);
        u.SetParam(on ? 255 : 127, 0.0);
    }
};

// Holds the settings in m_p and lets the spectrum base run the unit. A property setter changes m_p
// and sends that one parameter; the full list goes out through the sendList hook.
class CKuvDVSpectrCtrl final : public spectrum::CKuvSpectrumBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvDVSpectrCtrl() : CKuvSpectrumBase(Link::OwnUnit, kReceiveFloats) {
        // The hook reads m_p when it is called, not when it is set, so changes made to the
        // settings in between are included.
        m_unit.sendList = [this](spectrum::SpectrumUnit& u) { m_p.send(u); };
    }

    int OnCreateComponent() override;
    void OnUnitResult() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    const CDVSpectrParams& params() const { return m_p; }

    // ---- properties ----
    QString GetType() { return spectrum::FractionWord(m_words, m_p.fraction); }
    // The text is turned into the program's number first; that number is what is stored and sent,
    // and GetType turns it back into a word.
    void SetType(const QString& v) {
        m_p.fraction = spectrum::FractionOf(m_words, v);
        SendParam(11, m_p.fraction);
        SetModifiedFlag();
    }
    float GetAverageTime() const { return m_p.averageTime; }
    void SetAverageTime(float v) {
        // The clamped value is both stored and sent, so the property and the program agree: 250
        // becomes 100.
        m_p.averageTime = spectrum::ClampFloat(v, 0.1f, 100.0f);
        SendParam(2, m_p.averageTime);
        SetModifiedFlag();
    }
    // The display words sit at positions 4 and 5 of m_words, hence start 4 and count 2.
    // SetSpectrView must use the same numbers, or text that was read could not be written back.
    QString GetSpectrView() { return m_words.getIn(m_p.display, 4, 2, 0); }
    void SetSpectrView(const QString& v) {
        m_p.display = m_words.findIn(v, 4, 2, 0);
        SendParam(12, m_p.display);
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_p.on != 0; }
    void SetActivate(bool v) {
        // The flag is stored apart from the switch that is sent, because OnUnitResult tests it to
        // hold back results that still arrive after switching off.
        m_p.on = v ? 1 : 0;
        SendSwitch(v);
        SetModifiedFlag();
    }
    bool GetCalcRe() const { return m_p.real != 0; }
    // The four calculation setters share SetFlag: it gets the field to change and the parameter
    // number that send() uses for the same field.
    void SetCalcRe(bool v) { SetFlag(m_p.real, v, 13); }
    bool GetCalcIm() const { return m_p.imaginary != 0; }
    void SetCalcIm(bool v) { SetFlag(m_p.imaginary, v, 14); }
    bool GetCalcFase() const { return m_p.phase != 0; }
    void SetCalcFase(bool v) { SetFlag(m_p.phase, v, 15); }
    bool GetCalcKoef() const { return m_p.coherence != 0; }
    void SetCalcKoef(bool v) { SetFlag(m_p.coherence, v, 16); }
    QString GetFileName() const { return m_p.fileName; }
    void SetFileName(const QString& v) {
        m_p.fileName = v;
        SetModifiedFlag();
    }

private:
    CDVSpectrParams m_p;
    // Positions matter: the four fraction words come first, the two display words follow from
    // position 4. The fractions stand in another order than in the help text of "Type", so a
    // position must not be taken from there.
    spectrum::ChoiceWords m_words{"1/1-октавный", "1/12-октавный", "1/3-октавный", "1/24-октавный", "Линейное",
                                  "Логарифмическое (дБ)"};
};

const DispatchTable& CKuvDVSpectrCtrl::staticDispatchTable() {
    using C = CKuvDVSpectrCtrl;
    // Built once, on the first call, and chained to the table of the base class.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDVSpectr"), {
        property<&C::GetType, &C::SetType>(1, "Type")
            .help("Тип анализа:1/1-октавный;1/3-октавный;1/12-октавный;1/24-октавный;"),
        property<&C::GetAverageTime, &C::SetAverageTime>(2, "AverageTime").help("Время усреднения, с"),
        property<&C::GetSpectrView, &C::SetSpectrView>(3, "SpectrView")
            .help("Отображение спектра:Линейное;Логарифмическое (дБ);"),
        property<&C::GetActivate, &C::SetActivate>(4, "Activate").help("Состояние работы"),
        property<&C::GetCalcRe, &C::SetCalcRe>(5, "CalcRe").help("Расчет действительной части спектра"),
        property<&C::GetCalcIm, &C::SetCalcIm>(6, "CalcIm").help("Расчет мнимой части спектра"),
        property<&C::GetCalcFase, &C::SetCalcFase>(7, "CalcFase").help("Расчет фазы спектра"),
        property<&C::GetCalcKoef, &C::SetCalcKoef>(8, "CalcKoef").help("Расчет коэффициента когерентности спектра"),
        property<&C::GetFileName, &C::SetFileName>(9, "FileName").help("Имя файла для записи результатов"),
    });
    return t;
}

int CKuvDVSpectrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Взаимный долеоктавный спектр");
    // A failed creation ends here, before contacts, unit or buffers are set up.
    if (CreateSpectrum(title) == -1) return -1;
    AddSpectrumContact(1, "Канал 1", "Первый измерительный канал", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL,
                       VALUE_LONG, false, false);
    AddSpectrumContact(2, "Канал 2", "Второй измерительный канал", 0.0f, 0.4f, CONTACT_INPUT, IN_POLYSIGNAL,
                       VALUE_LONG, false, false);
    AddSpectrumContact(3, "Вкл/Выкл", "Включение спектра", 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true,
                       false);
    AddSpectrumContact(4, "Запись", "Запись в файл", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false);
    // Six outputs at sevenths of the height. The band series is contact 10 and last in this list,
    // though it is the first array of a result; OnUnitResult maps one order to the other.
    AddArrayOutputs({
        {5, "{ Спектр }", "Текущий мгновенный взаимный спектр", 1.0f / 7},
        {6, "{ Re }", "Действительная часть взаимного спектра", 2.0f / 7},
        {7, "{ Im }", "Мнимая часть взаимного спектра", 3.0f / 7},
        {8, "{ Фаза }", "Фаза взаимного спектра", 4.0f / 7},
        {9, "{ Коэф. }", "Коэффициент когерентности взаимного спектра", 5.0f / 7},
        {10, "{ Ряд }", "Долеоктавный ряд", 6.0f / 7},
    });
    AddPropertyManagerContact();
    SetUpUnit(QString::fromLatin1(kUnitName));
    // One buffer per entry of the enum above, each 408 floats long, a sixth of the receive buffer.
    AllocOutputBuffers(std::int32_t(kOutputs), kOutputFloats);
    m_words.translate(*this);
    m_p.fraction = 2;
    return 0;
}

// Handles the component's own contacts, then hands the same arguments to the base class for every
// contact, including those the switch doesn't know.
std::int32_t CKuvDVSpectrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: TakeChannelInput(helpString, 0, m_p.channel1, m_p.name1, 0); break;
    case 2: TakeChannelInput(helpString, 1, m_p.channel2, m_p.name2, 1); break;
    case 3: {
        const bool on = spectrum::IsOn(parametr, parametrType, helpString);
        // Stored before sending, so that the value is kept for a later send() when no unit control
        // exists yet. Unlike SetActivate, this path does not call SetModifiedFlag.
        m_p.on = on ? 1 : 0;
        // Once the unit control exists (also after a run) the switch reaches the program.
        SendParamAlways(on ? 255 : 127, 0.0);
        break;
    }
    case 4:
        WriteToFileInput(parametr, parametrType, helpString, m_p.fileName, QStringLiteral("dvspectr.dtu"), 17);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Splits one received block into its six arrays and passes them to the output contacts.
void CKuvDVSpectrCtrl::OnUnitResult() {
    spectrum::UnitResult r;
    // The read stands first in the condition, so a result is fetched even while the switch is off
    // and is then dropped.
    if (!ReadUnitResult(&r) || !m_p.on) return;
    SplitOutputNames();
    // Six arrays of c / 6 floats; a longer result was cut to the receive buffer.
    const std::int32_t c = r.count, n = c / 6;
    const float* v = received();
    // Multiplies before dividing, so a count that is no multiple of six spreads its remainder.
    // With c = 100, n is 16 and the arrays start at 0, 16, 33, 50, 66 and 83; the last ends at 99,
    // inside the block. A full block of 2448 gives starts 408 apart.
    const auto start = [&](std::size_t k) { return k < 2 ? std::int32_t(k) * n : std::int32_t(k) * c / 6; };
    // The arguments are the buffer, the contact, and a number equal to the contact's position in
    // the AddArrayOutputs list: contact 10 has 5, contact 5 has 0.
    SendOutput(kSeries, 10, 5, v + start(kSeries), n);
    SendOutput(kCross, 5, 0, v + start(kCross), n);
    // A switched-off part leaves the places of the others unchanged: the starts depend on c and
    // the array's index, not on the flags.
    if (m_p.real) SendOutput(kReal, 6, 1, v + start(kReal), n);
    if (m_p.imaginary) SendOutput(kImaginary, 7, 2, v + start(kImaginary), n);
    if (m_p.phase) SendOutput(kPhase, 8, 3, v + start(kPhase), n);
    if (m_p.coherence) SendOutput(kCoherence, 9, 4, v + start(kCoherence), n);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDVSpectrCtrl, "KuvDVSpectr", "{0A15B845-F956-443F-AF15-78AC6048AEA8}",
                     "{6F3C9687-C020-4DF3-BEF5-B24B3A41335A}", "Kuv.DVSpectr.1", "Взаимный долеоктавный спектр", 1,
                     0)
