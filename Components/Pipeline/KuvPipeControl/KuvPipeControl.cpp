// Контроль трубопровода: hands the station events of the seismic stations and
// the hypocentre of the seismic region to the outside pipe-section program
// "PipeControl" (through the unit-client control) and publishes its results:
// mileage grid, section stresses, three limit arrays, the stress envelope,
// progress, status text and the end-of-calculation flag.
//
// Structures are read only when their size and type words are those of the
// station event or the region result and the structure is valid; a copy is
// kept. Results of the program are bounded (500000 values per array, a
// result of at most 16 MiB is read at all).
#include "PipeControlCore.h"

#include <ComponentModule.h>
#include <KuvBasicOle.h>
#include <KuvStructure.h>
#include <UnitCln.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv {

namespace seis = kuv::algorithm::dsp::seismo;

namespace {

// Create hands this number to the unit client and OnEvent compares the event source with it, so
// both must go on using the same constant.
constexpr int kUnitId = 1000;
constexpr std::uint32_t kMaxResultBytes = 16u << 20;
const QString kProgram = QStringLiteral("PipeControl");

// The enum is local to this translation unit. Forward takes its indexes from each PipeParameter
// instead, so renumbering an entry here does not change what the station and region lists send.
enum Param : std::int32_t {
    P_LATITUDE = 1, P_LONGITUDE = 2, P_ALTITUDE = 3, P_ACCEL_X = 4, P_ACCEL_Y = 5, P_ACCEL_Z = 6, P_PERIOD_X = 7,
    P_PERIOD_Y = 8, P_PERIOD_Z = 9, P_INTENSITY = 10, P_DISTANCE = 11, P_MAGNITUDE = 12, P_VELOCITY_P = 13,
    P_SHORT_NAME = 14, P_MILEAGE = 15, P_HYPO_LATITUDE = 21, P_HYPO_LONGITUDE = 22, P_HYPO_DEPTH = 23,
    P_HYPO_MAGNITUDE = 24, P_CLEAR = 100, P_CALCULATE = 200, P_SAVE = 300, P_SHOW = 301, P_THRESHOLD = 302,
    P_WAIT = 1000,
};

} // namespace

// The unit client exists only between OnCreateComponent and OnClose. Setters, contact handlers and
// run-mode changes can come outside that span, so each use of m_unit after creation is guarded by
// a null test.
class CKuvPipeControlCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    // The event serves only as a notice: its parameters are ignored and OnUnitResult fetches the
    // result from the unit client itself.
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (sourceId == kUnitId && id == 1) OnUnitResult();
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    bool GetSaveProtocol() const { return m_bSave; }
    // The value is kept even when no unit client exists yet; OnRunMode sends it again at each
    // start, so a setting made early still reaches the program.
    void SetSaveProtocol(bool v) {
        m_bSave = v;
        if (m_unit) m_unit->SetParamLong(P_SAVE, v ? 1 : 0);
        SetModifiedFlag();
    }
    bool GetShowProtocol() const { return m_bShow; }
    void SetShowProtocol(bool v) {
        m_bShow = v;
        if (m_unit) m_unit->SetParamLong(P_SHOW, v ? 1 : 0);
        SetModifiedFlag();
    }
    float GetAccelThreshold() const { return m_fThreshold; }
    // NaN and infinity leave the previous threshold in place. The value is not sent from here;
    // OnRunMode passes it on at the next start.
    void SetAccelThreshold(float v) {
        if (std::isfinite(v)) m_fThreshold = v;
        SetModifiedFlag();
    }

private:
    void Clear() {
        if (m_unit) m_unit->SetParamLong(P_CLEAR, 0);
    }
    void NewStationEvent(const seis::Ssm_str_EventStation& e);
    void NewEpicenter(const seis::Ssm_res_Region& r);
    void Forward(const std::vector<pipecontrol::PipeParameter>& params);
    void OnUnitResult();

    // These defaults repeat the ones given to persist() in the dispatch table (true, true, 0.03),
    // so change both together.
    bool m_bSave = true, m_bShow = true;
    float m_fThreshold = 0.03f;
    // One buffer for each of the six array outputs (contacts 2 to 6 and 14), selected by
    // PipeOutput::buffer. Receivers are given the buffer's address, and the next result for that
    // buffer overwrites its contents.
    float* m_arrays[6] = {};
    // m_statusRecord is built from the address of this string, so the text has to be a member that
    // outlives the call and not a local of OnUnitResult.
    QString m_sStatus;
    ValueRecord m_statusRecord;
    seis::Ssm_str_EventStation m_station{};
    seis::Ssm_res_Region m_region{};
    std::unique_ptr<CDUnitCln> m_unit;
};

const DispatchTable& CKuvPipeControlCtrl::staticDispatchTable() {
    using C = CKuvPipeControlCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPipeControl"), {
        property<&C::GetSaveProtocol, &C::SetSaveProtocol>(1, "SaveProtocol")
            .help("Сохранять результаты расчёта на диск")
            .persist("Сохранять результаты расчёта на диск", Variant(true)),
        property<&C::GetShowProtocol, &C::SetShowProtocol>(2, "ShowProtocol")
            .help("Показать результаты расчёта после сохранения")
            .persist("Показать результаты расчёта после сохранения", Variant(true)),
        property<&C::GetAccelThreshold, &C::SetAccelThreshold>(3, "AccelThreshold")
            .help("Порог ускорения, м/с^2")
            .persist("Порог ускорения", Variant(0.03f)),
    });
    return t;
}

// If the window cannot be created the method leaves at once, with m_unit still null and no
// contacts added. The window must come first because the unit client is created on its handle.
int CKuvPipeControlCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Контроль трубных секций");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        const char16_t* description;
        bool output;
        float y;
        std::int32_t type, kind;
    };
    // The numbers are what RefreshData, RefreshDataU and OnUnitResult test or send to, so they are
    // fixed, while the position is free: contact 14 sits at 0.3, between 3 at 0.2 and 4 at 0.4.
    // Inputs are spaced by sixths, outputs by tenths.
    static const Pin pins[] = {
        {1, u"Wait time", u"Время ожидания очередного события", false, 1.0f / 6, IN_SIGNAL, VT_KUV_FLOAT},
        {2, u"Mileage", u"Данные по километражу трубопровода", true, 0.1f, OUT_PARRAY, ARRAY_FLOAT},
        {3, u"NDS", u"Массив напряжённости трубных секций", true, 0.2f, OUT_PARRAY, ARRAY_FLOAT},
        {4, u"Limit 1", u"Массив предела пластических деформаций", true, 0.4f, OUT_PARRAY, ARRAY_FLOAT},
        {5, u"Limit 2", u"Массив предела текучести", true, 0.5f, OUT_PARRAY, ARRAY_FLOAT},
        {6, u"Limit 3", u"Массив предела необратимых деформаций", true, 0.6f, OUT_PARRAY, ARRAY_FLOAT},
        {7, u"Calc", u"Окончание расчётов НДС", true, 0.7f, OUT_BOOL, VT_KUV_LONG},
        {8, u"Progress", u"Прогресс расчёта данных в процентах", true, 0.8f, OUT_SIGNAL, VT_KUV_FLOAT},
        {9, u"Status", u"Текущий этап работы программы", true, 0.9f, OUT_STRING, VT_KUV_TEXT},
        {10, u"Show", u"Показать окно программы", false, 1.0f / 3, IN_BOOL, VT_KUV_LONG},
        {11, u"Seismo data", u"Данные от сейсмостанций", false, 0.5f, 28, VT_KUV_FLOAT},
        {12, u"Epicenter", u"Данные об эпицентре", false, 2.0f / 3, 28, VT_KUV_FLOAT},
        {13, u"Clear", u"Очистить данные сейсмостанций", false, 5.0f / 6, IN_BOOL, VT_KUV_LONG},
        {14, u"Envelope", u"Огибающая графика напряжённости трубных секций", true, 0.3f, OUT_PARRAY, ARRAY_FLOAT},
    };
    for (const Pin& p : pins)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), p.output ? 1.0f : 0.0f, p.y,
                   p.output ? CONTACT_OUTPUT : CONTACT_INPUT, p.type, p.kind, p.output, p.output, true);
    // After the fourteen, so that it takes 15 and no number is given twice.
    AddPropertyManagerContact();
    // The buffers are allocated before the unit client is created, so an array result has a
    // destination from the first event on.
    for (float*& b : m_arrays) b = AllocSharedBuffer();
    m_statusRecord.type = RECORD_TEXT;
    m_unit = std::make_unique<CDUnitCln>();
    m_unit->Create(hwnd(), kUnitId, this);
    return 0;
}

// The unit's window is destroyed before the base class closes, and the reset pointer turns later
// calls into no-ops through their null tests.
void CKuvPipeControlCtrl::OnClose() {
    if (m_unit) {
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

// The base handler runs first, and m_bRunning is read only after it. Parameters follow
// StartProgram, so every start passes on the current property values, including those changed
// while stopped.
LRESULT CKuvPipeControlCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_unit) return 0;
    if (m_bRunning) {
        m_unit->StartProgram(kProgram);
        // Zero is also what contact 10 sends for any value other than 1, so each run begins with
        // the window not shown until that contact receives 1.
        m_unit->ShowProgram(0);
        m_unit->SetParamLong(P_SAVE, m_bSave ? 1 : 0);
        m_unit->SetParamLong(P_SHOW, m_bShow ? 1 : 0);
        m_unit->SetParamFloat(P_THRESHOLD, m_fThreshold);
    } else {
        m_unit->StopProgram();
    }
    return 0;
}

// A value acts only if its type matches the contact; the base class receives the call either way.
std::int32_t CKuvPipeControlCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                              const QString& helpString, std::int32_t parametr,
                                              std::int32_t parametrType) {
    if (m_unit) {
        // A float arrives as its bit pattern in the integer: 2.5 comes as 1075838976, so it must
        // go through bitsFloat before it is turned into a whole number.
        if (pinNum == 1 && parametrType == VT_KUV_FLOAT) m_unit->SetParamLong(P_WAIT, pipecontrol::TruncatedLong(bitsFloat(parametr)));
        else if (pinNum == 10 && parametrType == VT_KUV_LONG && m_bRunning) m_unit->ShowProgram(parametr == 1 ? 1 : 0);
        else if (pinNum == 13 && parametrType == VT_KUV_LONG && parametr == 1) Clear();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// A null record, or one that does not carry a pointer, skips both contacts. The handlers run only
// when the Take function accepts the structure, and they work on the member copy, not on the
// sender's memory.
std::int32_t CKuvPipeControlCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                               const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (r && r->type == RECORD_POINTER) {
        if (pinNum == 11 && pipecontrol::TakeStationEvent(r->payload.pointer, &m_station)) NewStationEvent(m_station);
        else if (pinNum == 12 && pipecontrol::TakeRegionResult(r->payload.pointer, &m_region)) NewEpicenter(m_region);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// The log line takes its label from the first parameter's text, so StationParameters must return a
// non-empty list with that text in front.
void CKuvPipeControlCtrl::NewStationEvent(const seis::Ssm_str_EventStation& e) {
    const std::vector<pipecontrol::PipeParameter> params = pipecontrol::StationParameters(e);
    double t = 0;
    ktGetStructureTimeUTC(&e.header, &t);
    qDebug().noquote() << QStringLiteral("\nKuvPipeControl   %1   t = %2   d = %3   m = %4\n")
                              .arg(params.front().text)
                              .arg(t, 0, 'f', 6)
                              .arg(double(e.distance), 0, 'f', 6)
                              .arg(double(e.magnitude), 0, 'f', 6);
    Forward(params);
}

void CKuvPipeControlCtrl::NewEpicenter(const seis::Ssm_res_Region& r) { Forward(pipecontrol::RegionParameters(r)); }

// Parameters are sent in list order. Numbers share one value field and are converted by kind, so a
// Long loses any fraction.
void CKuvPipeControlCtrl::Forward(const std::vector<pipecontrol::PipeParameter>& params) {
    if (!m_unit) return;
    using P = pipecontrol::PipeParameter;
    for (const P& p : params) {
        switch (p.kind) {
        case P::Text: m_unit->SetParamText(p.index, p.text); break;
        case P::Long: m_unit->SetParamLong(p.index, std::int32_t(p.value)); break;
        case P::Float: m_unit->SetParamFloat(p.index, float(p.value)); break;
        case P::Double: m_unit->SetParamDouble(p.index, p.value); break;
        }
    }
}

// The result is pulled in steps: ask for its size, reserve that much, read, classify, publish. A
// non-zero return from any of the first three ends the call with nothing sent.
void CKuvPipeControlCtrl::OnUnitResult() {
    if (!m_unit) return;
    std::uint32_t size = 0;
    if (m_unit->GetResultSize(&size) != 0) return;
    // The limit itself is allowed: 16777216 bytes are read, 16777217 are skipped. The test comes
    // before Reserve, so an oversized announcement allocates nothing.
    if (size > kMaxResultBytes) {
        m_unit->SkipResult();   // too large to be one of the program's results
        return;
    }
    CUnitResult result;
    if (result.Reserve(size) != 0 || m_unit->ReadResult(&result) != 0) return;
    // The smaller figure keeps routing within the reserved memory: a reported size of 4096 with a
    // capacity of 1024 gives 1024.
    const std::uint32_t bytes = std::min(result.size, result.capacity);
    const pipecontrol::PipeOutput out = pipecontrol::RoutePipeResult(result.type, result.kind, result.data, bytes);
    switch (out.what) {
    case pipecontrol::PipeOutput::Array: {
        float* to = m_arrays[out.buffer];
        // The count is in floats, so 1000 values copy 4000 bytes. No bound is tested here:
        // RoutePipeResult must return a count that fits both the data and the buffer. A count of
        // zero copies nothing but is still sent.
        if (out.count > 0) std::memcpy(to, result.data, std::size_t(out.count) * sizeof(float));
        SendRefreshData2(out.contact, m_sHelpString, to, out.count);
        break;
    }
    case pipecontrol::PipeOutput::Status:
        // The status leaves twice on contact 9, first as text placed ahead of the help string,
        // then as a record. m_sStatus must be assigned before the record is built from it.
        SendRefreshData(9, out.text + m_sHelpString, 0, VT_KUV_TEXT);
        m_sStatus = out.text;
        m_statusRecord = ValueRecord::text(&m_sStatus);
        SendRefreshDataU(9, m_sHelpString, &m_statusRecord);
        break;
    case pipecontrol::PipeOutput::Progress: SendFloat(8, out.value); break;
    case pipecontrol::PipeOutput::End:
        // The end flag goes out before Clear sends the program the same command as contact 13.
        SendLong(7, pipecontrol::TruncatedLong(out.value));
        Clear();
        break;
    case pipecontrol::PipeOutput::None: break;
    }
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The definition is built on the first call, and later calls return the same object.
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvPipeControl"), "{50694081-1792-4D83-ADDA-070F48EFD5FC}",
        ::kuv::componentClass<kuv::CKuvPipeControlCtrl>("{6550065D-6F3C-4941-8C71-72E8DE32E5D8}",
                                                        QStringLiteral("Kuv.PipeControl.1"),
                                                        QStringLiteral("Контроль трубопровода"), 1, 0,
                                                        QStringLiteral("KuvPipeControl")),
        {});
    return def;
}
