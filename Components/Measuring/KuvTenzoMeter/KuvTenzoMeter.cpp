// Тензометр: the front-end of the host's strain-gauge program. Like the
// voltmeters it announces itself and each setting to the host by events and
// shows each result the host hands back on contact 6; every result shown is
// also logged as a CommonMeasureResult structure, time-stamped by the data
// server's clock.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <KuvBasicLogger.h>
#include <MeterCommon.h>

#include <cmath>
#include <cstring>

namespace kuv {

namespace {

// The type and size ktOpenStructure gets for every logged result. The size is also the length of
// m_structure, so the buffer and the opened structure cannot drift apart.
constexpr std::uint32_t kResultType = 0x10060;
constexpr std::uint32_t kResultSize = 56;

// CommonMeasureResult: one f32 field "result", "Result of measures from any programm".
alignas(8) const std::uint8_t kCommonMeasureResult[] = {
    0x88, 0x00, 0x00, 0x00, 0x60, 0x00, 0x01, 0x80, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x18, 0x00, 0x01, 0x00,
    0x43, 0x6f, 0x6d, 0x6d, 0x6f, 0x6e, 0x4d, 0x65, 0x61, 0x73, 0x75, 0x72,
    0x65, 0x52, 0x65, 0x73, 0x75, 0x6c, 0x74, 0x00, 0x38, 0x00, 0x0a, 0x00,
    0x0b, 0x00, 0x01, 0x00, 0x72, 0x65, 0x73, 0x75, 0x6c, 0x74, 0x00, 0x29,
    0x00, 0x02, 0x00, 0x52, 0x65, 0x73, 0x75, 0x6c, 0x74, 0x20, 0x6f, 0x66,
    0x20, 0x6d, 0x65, 0x61, 0x73, 0x75, 0x72, 0x65, 0x73, 0x20, 0x66, 0x72,
    0x6f, 0x6d, 0x20, 0x61, 0x6e, 0x79, 0x20, 0x70, 0x72, 0x6f, 0x67, 0x72,
    0x61, 0x6d, 0x6d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00,
    0x64, 0xf7, 0x95, 0x7e};
// Registers the layout above with the module. MultiTenzoData writes its value by a fixed offset,
// so the table, kResultSize and that offset have to change together.
KUV_STRUCTURE_DEFINITION(1001, kCommonMeasureResult);

std::int32_t g_tensometerCount = 0;   // tensometers made in this module; never goes down

} // namespace

// Keeps the settings and passes them on, but measures nothing itself. Settings go out through
// setters or contacts as events, and results come back through MultiTenzoData, which sends them on
// contact 6 and then logs them. The CDFlux control serves only to time-stamp the logged structure.
class CKuvTenzoMeterCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    // Event numbers the host listens for. Apart from EV_NEW, which carries only the window and the
    // new number, each event is fired with the window handle, m_nIndex and one value, so a host
    // with several tensometers can tell who is speaking.
    enum : DISPID {
        EV_NEW = 217, EV_CHANNEL = 218, EV_REFERENCE = 219, EV_CLB = 220, EV_MODE = 221, EV_SENSITIVITY = 222,
        EV_LIMIT = 223, EV_UNIT = 224, EV_CLBFILE = 225, EV_MEASURE = 226, EV_POWER = 227, EV_INVERSION = 228,
        EV_VALUE = 230, EV_SMOOTH = 231, EV_RESET = 232, EV_TEMPCHAN = 233, EV_TEMPERATURE = 234, EV_AMPLIFY = 235
    };
    static constexpr int kFluxId = 0;

    int OnCreateComponent() override;
    void OnClose() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetUnit() const { return m_sUnit; }
    void SetUnit(const QString& v) { m_sUnit = v; changed(EV_UNIT, v); }
    // Not const because it repairs the field first: any non-zero number becomes 1, so a stray 5
    // reads as the second choice instead of running past the pair in m_sChoice.
    QString GetMeasureType() {
        if (m_nMeasure != 0) m_nMeasure = 1;
        return m_sChoice[m_nMeasure];
    }
    // Only the exact text of the first choice, as translated at creation, gives 0. Every other
    // text, an empty one included, gives 1. The event carries the number and not the text.
    void SetMeasureType(const QString& v) { m_nMeasure = v == m_sChoice[0] ? 0 : 1; changed(EV_MEASURE, m_nMeasure); }
    // The power texts start at slot 2 of m_sChoice, so m_nPower 1 reads slot 3.
    QString GetPowerType() {
        if (m_nPower != 0) m_nPower = 1;
        return m_sChoice[2 + m_nPower];
    }
    void SetPowerType(const QString& v) { m_nPower = v == m_sChoice[2] ? 0 : 1; changed(EV_POWER, m_nPower); }
    float GetSmooth() const { return m_fSmooth; }
    void SetSmooth(float v) { m_fSmooth = v; changed(EV_SMOOTH, v); }
    bool GetInversion() const { return m_nInversion != 0; }
    void SetInversion(bool v) { m_nInversion = v ? 1 : 0; changed(EV_INVERSION, m_nInversion); }
    // The mode texts start at slot 4. The field starts at 1, so a new block reports slot 5.
    QString GetMode() {
        if (m_nMode != 0) m_nMode = 1;
        return m_sChoice[4 + m_nMode];
    }
    void SetMode(const QString& v) { m_nMode = v == m_sChoice[4] ? 0 : 1; changed(EV_MODE, m_nMode); }
    float GetSensitivity() const { return m_fSensitivity; }
    void SetSensitivity(float v) { m_fSensitivity = v; changed(EV_SENSITIVITY, v); }
    float GetLimit() const { return m_fLimit; }
    void SetLimit(float v) { m_fLimit = v; changed(EV_LIMIT, v); }
    // True for exactly 1, unlike GetInversion, which takes any non-zero number as true.
    bool GetUseClbFile() const { return m_nUseClb == 1; }
    void SetUseClbFile(bool v) { m_nUseClb = v ? 1 : 0; changed(EV_CLB, m_nUseClb); }
    QString GetClbFileName() const { return m_sClbFile; }
    void SetClbFileName(const QString& v) { m_sClbFile = v; changed(EV_CLBFILE, v); }
    // This is the number the reading is reset to, not the latest measurement. Contact 3 writes the
    // same field.
    float GetValue() const { return m_fReset; }
    void SetValue(float v) { m_fReset = v; changed(EV_VALUE, v); }
    bool GetActivate() const { return m_bActive != 0; }
    // Stores true as -1, the Automation form of a true boolean. No event is fired: the flag works
    // inside this block, where MultiTenzoData drops results while it is 0.
    void SetActivate(bool v) {
        m_bActive = v ? -1 : 0;
        SetModifiedFlag();
    }
    std::int32_t MultiTenzoData(Address data);
    bool GetUseTremoChan() const { return m_nUseTemperature == 1; }
    void SetUseTremoChan(bool v) { m_nUseTemperature = v ? 1 : 0; changed(EV_TEMPCHAN, m_nUseTemperature); }
    // Sends only the request, with a constant 0 as its value. The number to reset to travels
    // separately, by EV_VALUE, whenever it is set.
    void ResetValue() { fireEvent(EV_RESET, std::int32_t(hwnd()), m_nIndex, std::int32_t(0)); }
    // The gain is kept as a power of ten from 0 to 3, so 2 reads as "100". A number outside that
    // range is put back to 0, which reads as "1".
    QString GetAmplifyCoeff() {
        static const char* const texts[4] = {"1", "10", "100", "1000"};
        if (m_nAmplify < 0 || m_nAmplify > 3) m_nAmplify = 0;
        return QString::fromLatin1(texts[m_nAmplify]);
    }
    void SetAmplifyCoeff(const QString& v) {
        // A text outside the list falls to 0, that is a gain of 1. The host receives the index and
        // not the factor: "100" is sent as 2.
        m_nAmplify = v == QLatin1String("1000") ? 3 : v == QLatin1String("100") ? 2 : v == QLatin1String("10") ? 1 : 0;
        changed(EV_AMPLIFY, m_nAmplify);
    }

private:
    // Shared tail of the setters. They store the field before calling it, so a host that reads the
    // property back while handling the event already gets the new value.
    template <class V>
    void changed(DISPID event, const V& value) {
        fireEvent(event, std::int32_t(hwnd()), m_nIndex, value);
        SetModifiedFlag();
    }
    // One of the three channel contacts: the channel's number and name, and its event.
    void TakeChannel(const QString& text, std::int32_t& number, QString& name, DISPID event);
    // The structure's time: the server's start day (local) plus the channel's time.
    double StructureTime();

    // Lives as long as the block because SendMeasurement is given the same record with every
    // result. It starts as the record that stands for nothing sent yet.
    ValueRecord m_last = meter::UnsentRecord();
    // Aligned to 8 because the bytes are used in place as a KuvHeader. The one buffer is reused
    // for every result.
    alignas(8) std::uint8_t m_structure[kResultSize] = {};
    // Holds 0 or -1. It starts at 0, so results are ignored until Activate or contact 5 switches
    // the block on.
    std::int16_t m_bActive = 0;
    // Zero does not mean that no channel is chosen. For the measuring channel, an empty
    // m_sChannelName says that.
    std::int32_t m_nChannel = 0, m_nReference = 0, m_nTemperature = 0;
    std::int32_t m_nMode = 1, m_nMeasure = 0, m_nPower = 0, m_nInversion = 0, m_nUseClb = 0, m_nUseTemperature = 0;
    std::int32_t m_nAmplify = 0;
    float m_fSensitivity = 0, m_fLimit = 0, m_fReset = 0, m_fSmooth = 0;
    QString m_sClbFile, m_sUnit, m_sChannelName, m_sReferenceName, m_sTemperatureName;
    CDFlux m_flux;
    // Three pairs in a fixed order: measure type in 0 and 1, power in 2 and 3, mode in 4 and 5.
    // The getters and setters rely on these positions, and OnCreateComponent replaces the texts
    // with their translations.
    QString m_sChoice[6] = {QStringLiteral("Абсолютные"),     QStringLiteral("Относительные"),
                            QStringLiteral("Постоянный ток"), QStringLiteral("Переменный ток"),
                            QStringLiteral("Тензорезистор"),  QStringLiteral("Тензодатчик")};
    std::int32_t m_nIndex = 0;
};

const DispatchTable& CKuvTenzoMeterCtrl::staticDispatchTable() {
    using C = CKuvTenzoMeterCtrl;
    // Built once, on the first call. Callers may bind to the members by number, so existing
    // numbers must keep their meaning. The choices listed in the help texts repeat those of
    // m_sChoice and of the gain list, and have to follow them when they change.
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTenzoMeter"),
        {
            property<&C::GetUnit, &C::SetUnit>(1, QStringLiteral("Unit")).help(QStringLiteral("Единица измерения")),
            property<&C::GetMeasureType, &C::SetMeasureType>(2, QStringLiteral("MeasureType"))
                .help(QStringLiteral("Тип измерений:Абсолютные;Относительные;")),
            property<&C::GetPowerType, &C::SetPowerType>(3, QStringLiteral("PowerType"))
                .help(QStringLiteral("Питание:Постоянный ток;Переменный ток;")),
            property<&C::GetSmooth, &C::SetSmooth>(4, QStringLiteral("Smooth")).help(QStringLiteral("Сглаживание, мс")),
            property<&C::GetInversion, &C::SetInversion>(5, QStringLiteral("Inversion"))
                .help(QStringLiteral("Инверсия показаний")),
            property<&C::GetMode, &C::SetMode>(6, QStringLiteral("Mode"))
                .help(QStringLiteral("Режим измерений:Тензорезистор;Тензодатчик;")),
            property<&C::GetSensitivity, &C::SetSensitivity>(7, QStringLiteral("Sensitivity"))
                .help(QStringLiteral("Чувствительность тензодатчика, мВ/В")),
            property<&C::GetLimit, &C::SetLimit>(8, QStringLiteral("Limit"))
                .help(QStringLiteral("Предел измерений тензодатчика")),
            property<&C::GetUseClbFile, &C::SetUseClbFile>(9, QStringLiteral("UseClbFile"))
                .help(QStringLiteral("Разрешение использования файла калибровки для тензорезистора")),
            property<&C::GetClbFileName, &C::SetClbFileName>(10, QStringLiteral("ClbFileName"))
                .help(QStringLiteral("Файл калибровки тензорезистора")),
            property<&C::GetValue, &C::SetValue>(11, QStringLiteral("Value"))
                .help(QStringLiteral("Число, в которое сбрасывается текущий показатель")),
            property<&C::GetActivate, &C::SetActivate>(12, QStringLiteral("Activate"))
                .help(QStringLiteral("Состояние работы")),
            method<&C::MultiTenzoData>(13, QStringLiteral("MultiTenzoData")),
            property<&C::GetUseTremoChan, &C::SetUseTremoChan>(14, QStringLiteral("UseTremoChan"))
                .help(QStringLiteral("Использовать канал температурной компенсации")),
            method<&C::ResetValue>(15, QStringLiteral("ResetValue")).help(QStringLiteral("Сброс значения")),
            property<&C::GetAmplifyCoeff, &C::SetAmplifyCoeff>(16, QStringLiteral("AmplifyCoeff"))
                .help(QStringLiteral("Коэффициент усиления по измерительному каналу:1;10;100;1000;")),
        },
        {
            event(EV_NEW, QStringLiteral("NewTenzometr"), {VT_I4, VT_I4}),
        });
    return t;
}

int CKuvTenzoMeterCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Тензометр");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The six inputs stand at sevenths of the left side, and contact 9 takes the 3/7 place between
    // 2 and 3. RefreshData goes by the contact number and not by the position, so a contact can be
    // moved but not renumbered.
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 1.0f / 7.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Опора"), QStringLiteral("Опорный канал"), 0.0f, 2.0f / 7.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Сброс"), QStringLiteral("Значение, в которое сбрасывается текущий показатель"), 0.0f,
               4.0f / 7.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс значения"), 0.0f, 5.0f / 7.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение тензометра"), 0.0f, 6.0f / 7.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Число(Yn)"), QStringLiteral("Выходные значения тензометра"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Канал"), QStringLiteral("ID канала"), 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    AddContact(9, QStringLiteral("Температура"), QStringLiteral("Канал температурной компенсации"), 0.0f, 3.0f / 7.0f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    // Done before EV_NEW, so a host that reads the choice properties on that event already sees
    // translated texts.
    for (QString& c : m_sChoice) c = Translate(c);
    // The number announced here is the one kept on the next line: with two tensometers made
    // before, the third announces 2 and keeps 2. Closing a block does not free its number.
    fireEvent(EV_NEW, std::int32_t(hwnd()), g_tensometerCount);
    m_nIndex = g_tensometerCount++;
    CreateFluxControl(m_flux, hwnd());
    // Without a control window the block is still created and 0 is returned.
    if (m_flux.isWindow()) m_flux.Connect();
    return 0;
}

// Takes the data-server control down in the reverse order of its creation: disconnect, destroy,
// and only then the base class's own closing.
void CKuvTenzoMeterCtrl::OnClose() {
    if (m_flux.isWindow()) m_flux.Disconnect();
    m_flux.DestroyControl();
    CKuvBasicLogger::OnClose();
}

// An empty choice clears the name but keeps the number and tells the host nothing; on contact 1
// this is enough to stop the results. A found channel is stored before its event is fired. Any
// other outcome leaves the earlier choice in force.
void CKuvTenzoMeterCtrl::TakeChannel(const QString& text, std::int32_t& number, QString& name, DISPID event) {
    const meter::ChannelChoice choice = meter::ChooseChannel(*this, text);
    if (choice.kind == meter::ChannelChoice::Empty) {
        name.clear();
    } else if (choice.kind == meter::ChannelChoice::Found) {
        number = choice.channel.position;
        name = choice.channel.name;
        fireEvent(event, std::int32_t(hwnd()), m_nIndex, number);
    }
}

// Handles the block's own contacts first, then passes every call to the base class, unknown
// contacts included.
std::int32_t CKuvTenzoMeterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: TakeChannel(helpString, m_nChannel, m_sChannelName, EV_CHANNEL); break;
    case 2: TakeChannel(helpString, m_nReference, m_sReferenceName, EV_REFERENCE); break;
    case 9: TakeChannel(helpString, m_nTemperature, m_sTemperatureName, EV_TEMPERATURE); break;
    case 3:
        // The float arrives as its bit pattern in an integer, so it is reinterpreted and not
        // converted: 0x3F800000 means 1.0.
        m_fReset = bitsFloat(parametr);
        fireEvent(EV_VALUE, std::int32_t(hwnd()), m_nIndex, m_fReset);
        break;
    // Any arrival on this contact resets, whatever parametr holds, even 0.
    case 4: ResetValue(); break;
    case 5: m_bActive = parametr != 0 ? -1 : 0; break;
    default: break;
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Works in days: the date supplies the day and the channel's seconds are divided by 86400, so a
// channel time of 43200 adds 0.5.
double CKuvTenzoMeterCtrl::StructureTime() {
    const double channelTime = m_flux.GetChannelTime(m_nChannel);
    const double start = m_flux.GetStartTime();
    double day = 0;
    // Converting a NaN, an infinity or a too large double to a 64-bit integer is undefined, so
    // such a start time is refused. The day then stays 0 and only the channel's time is left.
    if (std::isfinite(start) && std::fabs(start) < 9.2e15) day = CKuvTime(std::int64_t(std::trunc(start))).GetDateLocal();
    return day + channelTime / 86400.0;
}

// Called by the host with each result. Returns 0 when the block is off, has no measuring channel
// or cannot read the data, and -1 only when the log structure cannot be built. By then the value
// has already gone out on contact 6, so -1 does not mean that the result was not shown.
std::int32_t CKuvTenzoMeterCtrl::MultiTenzoData(Address data) {
    if (!m_bActive || m_sChannelName.isEmpty()) return 0;
    const auto m = meter::ReadMeasurement(data);
    if (!m) return 0;
    meter::SendMeasurement(*this, 6, *m, m_last);
    auto* s = reinterpret_cast<KuvHeader*>(m_structure);
    if (ktOpenStructure(s, kResultType, kResultSize) != KT_OK) return -1;
    // All four identifiers come from the block's number, which tells the records of several
    // tensometers apart. The 16-bit fields keep only its low half.
    s->id.programId = std::uint64_t(std::int64_t(m_nIndex));
    s->id.moduleId = std::uint32_t(m_nIndex);
    s->id.programNumber = std::uint16_t(m_nIndex);
    s->id.moduleInstance = std::uint16_t(m_nIndex);
    // The value takes bytes 40 to 43 of the 56. It has to be written between the open and close
    // calls, as does the time.
    std::memcpy(m_structure + 40, &m->value, 4);
    if (ktSetStructureTimeLocal(s, StructureTime()) != KT_OK) return -1;
    if (ktCloseStructure(s) != KT_OK) return -1;
    // With no logger client the result is simply not logged, and the call still succeeds.
    if (CKuvLoggerClient* client = loggerClient()) {
        try {
            client->writeStructureToBuff(s);
        } catch (...) {
            // the logger's trouble is not the measurement's
        }
    }
    return 0;
}

} // namespace kuv

// The identifiers and the program name are what clients and saved projects find the class by, so
// they must stay as they are.
KUV_COMPONENT_MODULE(kuv::CKuvTenzoMeterCtrl, "KuvTenzoMeter", "{17C3A4BB-3E8C-4685-8C9D-6F4764543416}",
                     "{E84E668C-3E6E-45C6-BC4D-3FDE51DA8213}", "Kuv.TenzoMeter.1", "Тензометр", 1, 0)
