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
#include <ComponentModule.h>
#include <KuvBasicOle.h>
#include <KuvStructure.h>
#include <RegionStructures.h>
#include <UnitCln.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv {

namespace {

namespace seis = kuv::algorithm::dsp::seismo;

constexpr int kUnitId = 1000;
constexpr std::int32_t kMaxArray = 500000;
constexpr std::uint32_t kMaxResultBytes = 16u << 20;
const QString kProgram = QStringLiteral("PipeControl");

enum Param : std::int32_t {
    P_LATITUDE = 1, P_LONGITUDE = 2, P_ALTITUDE = 3, P_ACCEL_X = 4, P_ACCEL_Y = 5, P_ACCEL_Z = 6, P_PERIOD_X = 7,
    P_PERIOD_Y = 8, P_PERIOD_Z = 9, P_INTENSITY = 10, P_DISTANCE = 11, P_MAGNITUDE = 12, P_VELOCITY_P = 13,
    P_SHORT_NAME = 14, P_MILEAGE = 15, P_HYPO_LATITUDE = 21, P_HYPO_LONGITUDE = 22, P_HYPO_DEPTH = 23,
    P_HYPO_MAGNITUDE = 24, P_CLEAR = 100, P_CALCULATE = 200, P_SAVE = 300, P_SHOW = 301, P_THRESHOLD = 302,
    P_WAIT = 1000,
};

// Result subtypes of the float arrays and the contact each goes to.
struct ArrayRoute {
    std::uint16_t subtype;
    std::int32_t contact;
    int buffer;   // index among the six buffers (allocation order)
};
constexpr ArrayRoute kArrays[] = {{0, 2, 0}, {1, 3, 1}, {8, 14, 2}, {2, 4, 3}, {3, 5, 4}, {4, 6, 5}};

// A text of a fixed char field, up to its first zero.
QString fieldText(const char* s, std::size_t n) { return QString::fromLocal8Bit(s, qsizetype(strnlen(s, n))); }

// A truncation toward zero that stays within a long.
std::int32_t truncated(float v) {
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp<double>(std::trunc(double(v)), -2147483648.0, 2147483647.0));
}

} // namespace

class CKuvPipeControlCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (sourceId == kUnitId && id == 1) OnUnitResult();
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    bool GetSaveProtocol() const { return m_bSave; }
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
    void OnUnitResult();

    bool m_bSave = true, m_bShow = true;
    float m_fThreshold = 0.03f;
    float* m_arrays[6] = {};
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
    for (float*& b : m_arrays) b = AllocSharedBuffer();
    m_statusRecord.type = RECORD_TEXT;
    m_unit = std::make_unique<CDUnitCln>();
    m_unit->Create(hwnd(), kUnitId, this);
    return 0;
}

void CKuvPipeControlCtrl::OnClose() {
    if (m_unit) {
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvPipeControlCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_unit) return 0;
    if (m_bRunning) {
        m_unit->StartProgram(kProgram);
        m_unit->ShowProgram(0);
        m_unit->SetParamLong(P_SAVE, m_bSave ? 1 : 0);
        m_unit->SetParamLong(P_SHOW, m_bShow ? 1 : 0);
        m_unit->SetParamFloat(P_THRESHOLD, m_fThreshold);
    } else {
        m_unit->StopProgram();
    }
    return 0;
}

std::int32_t CKuvPipeControlCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                              const QString& helpString, std::int32_t parametr,
                                              std::int32_t parametrType) {
    if (m_unit) {
        if (pinNum == 1 && parametrType == VT_KUV_FLOAT) m_unit->SetParamLong(P_WAIT, truncated(bitsFloat(parametr)));
        else if (pinNum == 10 && parametrType == VT_KUV_LONG && m_bRunning) m_unit->ShowProgram(parametr == 1 ? 1 : 0);
        else if (pinNum == 13 && parametrType == VT_KUV_LONG && parametr == 1) Clear();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvPipeControlCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                               const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if ((pinNum == 11 || pinNum == 12) && r && r->type == RECORD_POINTER && r->payload.pointer) {
        const auto* h = static_cast<const KuvHeader*>(r->payload.pointer);
        if (pinNum == 11 && h->size == sizeof(seis::Ssm_str_EventStation) && h->type == seis::kTypeEventStation &&
            ktIsStructureValid(h) == KT_OK) {
            std::memcpy(&m_station, h, sizeof m_station);
            NewStationEvent(m_station);
        } else if (pinNum == 12 && h->size == sizeof(seis::Ssm_res_Region) && h->type == seis::kTypeResRegion &&
                   ktIsStructureValid(h) == KT_OK) {
            std::memcpy(&m_region, h, sizeof m_region);
            NewEpicenter(m_region);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvPipeControlCtrl::NewStationEvent(const seis::Ssm_str_EventStation& e) {
    const QString name = fieldText(e.shortName, sizeof e.shortName);
    double t = 0;
    ktGetStructureTimeUTC(&e.header, &t);
    qDebug().noquote() << QStringLiteral("\nKuvPipeControl   %1   t = %2   d = %3   m = %4\n")
                              .arg(name)
                              .arg(t, 0, 'f', 6)
                              .arg(double(e.distance), 0, 'f', 6)
                              .arg(double(e.magnitude), 0, 'f', 6);
    if (!m_unit) return;
    m_unit->SetParamText(P_SHORT_NAME, name);
    m_unit->SetParamDouble(P_LATITUDE, e.latitude);
    m_unit->SetParamDouble(P_LONGITUDE, e.longitude);
    m_unit->SetParamDouble(P_ALTITUDE, e.altitude);
    m_unit->SetParamFloat(P_ACCEL_X, e.peakAccelX);
    m_unit->SetParamFloat(P_ACCEL_Y, e.peakAccelY);
    m_unit->SetParamFloat(P_ACCEL_Z, e.peakAccelZ);
    m_unit->SetParamFloat(P_PERIOD_X, e.mainPeriodX);
    m_unit->SetParamFloat(P_PERIOD_Y, e.mainPeriodY);
    m_unit->SetParamFloat(P_PERIOD_Z, e.mainPeriodZ);
    m_unit->SetParamFloat(P_INTENSITY, e.intensity);
    m_unit->SetParamFloat(P_DISTANCE, e.distance);
    m_unit->SetParamFloat(P_MAGNITUDE, e.magnitude);
    m_unit->SetParamFloat(P_VELOCITY_P, e.velocityP);
    m_unit->SetParamDouble(P_MILEAGE, e.mileage);
}

void CKuvPipeControlCtrl::NewEpicenter(const seis::Ssm_res_Region& r) {
    if (!m_unit) return;
    m_unit->SetParamDouble(P_HYPO_LATITUDE, r.hypoLatitude);
    m_unit->SetParamDouble(P_HYPO_LONGITUDE, r.hypoLongitude);
    m_unit->SetParamDouble(P_HYPO_DEPTH, r.hypoDepth);
    m_unit->SetParamFloat(P_HYPO_MAGNITUDE, r.magnitude);
    m_unit->SetParamLong(P_CALCULATE, 0);
}

void CKuvPipeControlCtrl::OnUnitResult() {
    if (!m_unit) return;
    std::uint32_t size = 0;
    if (m_unit->GetResultSize(&size) != 0) return;
    if (size > kMaxResultBytes) {
        m_unit->SkipResult();   // too large to be one of the program's results
        return;
    }
    CUnitResult result;
    if (result.Reserve(size) != 0 || m_unit->ReadResult(&result) != 0) return;
    const std::uint32_t bytes = std::min(result.size, result.capacity);
    const auto firstFloat = [&](float* v) {
        if (bytes < 4 || !result.data) return false;
        std::memcpy(v, result.data, 4);
        return true;
    };
    switch (result.type) {
    case 7:
        for (const ArrayRoute& a : kArrays) {
            if (a.subtype != result.kind) continue;
            const std::int32_t n = std::min<std::int32_t>(std::int32_t(bytes / 4), kMaxArray);
            float* out = m_arrays[a.buffer];
            if (n > 0 && result.data) std::memcpy(out, result.data, std::size_t(n) * 4);
            SendRefreshData2(a.contact, m_sHelpString, out, n);
            break;
        }
        break;
    case 2:
        if (result.kind == 7) {
            QString text;
            if (result.GetString(text) != 0) break;
            SendRefreshData(9, text + m_sHelpString, 0, VT_KUV_TEXT);
            m_sStatus = text;
            m_statusRecord = ValueRecord::text(&m_sStatus);
            SendRefreshDataU(9, m_sHelpString, &m_statusRecord);
        }
        break;
    case 4: {
        float v = 0;
        if (result.kind == 6 && firstFloat(&v)) SendFloat(8, v);
        break;
    }
    case 3: {
        float v = 0;
        if (result.kind == 5 && firstFloat(&v)) {
            SendLong(7, truncated(v));
            Clear();
        }
        break;
    }
    default: break;
    }
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvPipeControl"), "{50694081-1792-4D83-ADDA-070F48EFD5FC}",
        ::kuv::componentClass<kuv::CKuvPipeControlCtrl>("{6550065D-6F3C-4941-8C71-72E8DE32E5D8}",
                                                        QStringLiteral("Kuv.PipeControl.1"),
                                                        QStringLiteral("Контроль трубопровода"), 1, 0,
                                                        QStringLiteral("KuvPipeControl")),
        {});
    return def;
}
