// Формировщик массивов (поэлементно): every value names its element in the text
// that comes with it and is written there; the first Size elements go out on each
// value. Time-stamped values wait in one queue per element until every element
// has one; then the oldest of each go out together as one time-stamped list.
#include <ComponentModule.h>
#include <KuvIpp.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace kuv {

// The pending time-stamped values, one queue per element, oldest first.
class CElementQueues {
public:
    struct Entry {
        double stamp = 0;
        std::uint32_t word = 0;
        std::uint32_t value = 0;
    };
    static constexpr std::size_t kMaxQueues = 271;
    static constexpr std::size_t kMaxPending = std::size_t(KUV_MAX_ARRAY);   // entries one queue keeps at most

    explicit CElementQueues(double span) : m_span(span) {}

    bool Resize(std::int32_t n) {
        if (n < 1 || std::size_t(n) > kMaxQueues) return false;
        for (auto& q : m_queues) q.clear();
        m_queues.resize(std::size_t(n));
        return true;
    }
    bool Push(std::int32_t index, const Entry& e) {
        if (m_queues.empty() || index < 0 || std::size_t(index) >= m_queues.size()) return false;
        auto& q = m_queues[std::size_t(index)];
        q.push_back(e);
        if (q.back().stamp - q.front().stamp > m_span || q.size() > kMaxPending) q.pop_front();
        return true;
    }
    // The oldest entry of every queue, when every queue has one: their values in
    // queue order, the OR of their words and the earliest of their stamps; the
    // queues whose oldest entry lies at that stamp (within the tolerance) lose it.
    bool Collect(double tolerance, std::vector<std::uint32_t>& values, std::uint32_t& word, double& stamp) {
        if (m_queues.empty()) return false;
        for (const auto& q : m_queues)
            if (q.empty()) return false;
        stamp = m_queues.front().front().stamp;
        for (const auto& q : m_queues) stamp = std::min(stamp, q.front().stamp);
        values.resize(m_queues.size());
        word = 0;
        for (std::size_t i = 0; i < m_queues.size(); ++i) {
            values[i] = m_queues[i].front().value;
            word |= m_queues[i].front().word;
        }
        for (auto& q : m_queues) {
            const double d = std::fabs(q.front().stamp - stamp);
            if (tolerance == 0 ? d == 0 : d < tolerance) q.pop_front();
        }
        return true;
    }
    void EmptyAll() {
        for (auto& q : m_queues) q.clear();
    }

private:
    double m_span;
    std::vector<std::deque<Entry>> m_queues;
};

class CKuvArrayMakerByElementCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    enum NanMode : std::int32_t { UseValue = 0, KeepPrevious = 1, ReplaceByZero = 2 };

    CKuvArrayMakerByElementCtrl() { ippInit(); }

    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    std::int32_t GetSize() const { return m_nSize; }
    void SetSize(std::int32_t v) {
        m_nSize = std::clamp(v, 0, KUV_MAX_ARRAY);
        if (m_queues) {
            m_list.resize(std::size_t(m_nSize));
            m_queues->Resize(m_nSize);
        }
        SetModifiedFlag();
    }
    QString GetProtectFromNaN() const { return m_modeTexts[std::clamp(m_nMode, 0, 2)]; }
    void SetProtectFromNaN(const QString& text) {
        for (std::int32_t i = 0; i < 3; ++i)
            if (text == m_modeTexts[i]) {
                m_nMode = i;
                break;
            }
        SetModifiedFlag();
    }

private:
    // The element a value names: the number at the start of its text (0 when none).
    static std::int32_t elementOf(const QString& name) { return cAtoi(name); }
    void SendElements() {
        if (m_pBuffer) SendRefreshData2(3, m_sHelpString, m_pBuffer, m_nSize);
    }

    std::int32_t m_nSize = 0;
    std::int32_t m_nMode = UseValue;
    QString m_modeTexts[3] = {QStringLiteral("Использовать"), QStringLiteral("Предыдущий"),
                              QStringLiteral("Заменить на ноль")};
    std::unique_ptr<CElementQueues> m_queues;   // made at the first time-stamped value
    CElementQueues::Entry m_lastEntry;
    std::vector<std::uint32_t> m_list;          // the values of the list last sent
    ValueRecord m_listRecord;
    float* m_pBuffer = nullptr;
    std::int32_t m_nBufferIndex = -1;
};

const DispatchTable& CKuvArrayMakerByElementCtrl::staticDispatchTable() {
    using C = CKuvArrayMakerByElementCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayMakerByElement"), {
        property<&C::GetSize, &C::SetSize>(1, "Size").help("Размер массива"),
        property<&C::GetProtectFromNaN, &C::SetProtectFromNaN>(2, "ProtectFromNaN")
            .help("Действия компонента при получении NaN'ов и InF'ов:Использовать;Предыдущий;Заменить на ноль;"),
    });
    return t;
}

int CKuvArrayMakerByElementCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Формировщик массивов (поэлементно)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Yn"), QStringLiteral("Значение для массива"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Сброс массива"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("{ Y }"), QStringLiteral("Сформированный массив"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_pBuffer = AllocSharedBuffer(&m_nBufferIndex);
    m_nSize = KUV_MAX_ARRAY;
    for (QString& t : m_modeTexts) t = Translate(t);
    return 0;
}

LRESULT CKuvArrayMakerByElementCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning && m_pBuffer) ippsZero_32f(m_pBuffer, KUV_MAX_ARRAY);   // the element queues are kept
    return 0;
}

std::int32_t CKuvArrayMakerByElementCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                      const QString& helpString, std::int32_t parametr,
                                                      std::int32_t parametrType) {
    if (pinNum == 1 && parametrType == VT_KUV_FLOAT && m_nSize > 0 && m_pBuffer) {
        const std::int32_t i = elementOf(helpString);
        if (i >= 0 && i < m_nSize) {
            const float v = bitsFloat(parametr);
            if (std::isfinite(v) || m_nMode == UseValue) m_pBuffer[i] = v;
            else if (m_nMode == ReplaceByZero) m_pBuffer[i] = 0.0f;
            SendElements();
        }
    } else if (pinNum == 2 && parametrType == VT_KUV_LONG && parametr == 1 && m_pBuffer) {
        ippsZero_32f(m_pBuffer, KUV_MAX_ARRAY);
        SendElements();
        if (m_queues) m_queues->EmptyAll();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvArrayMakerByElementCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                       const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r && r->type == RECORD_STAMPED_VALUE) {
        if (!m_queues) {
            m_queues = std::make_unique<CElementQueues>(10.0);
            m_queues->Resize(m_nSize);
        }
        m_lastEntry = {r->stamp, r->second, std::uint32_t(r->payload.i32)};
        std::uint32_t word = 0;
        double stamp = 0;
        if (m_queues->Push(elementOf(helpString), m_lastEntry) && m_queues->Collect(0.0, m_list, word, stamp)) {
            // One layout for every list between modules: the count, and the values at the payload;
            // the words of the collected values travel ORed in the record's further word.
            m_listRecord = ValueRecord();
            m_listRecord.type = RECORD_STAMPED_LIST;
            m_listRecord.second = std::uint32_t(m_list.size());
            m_listRecord.stamp = stamp;
            m_listRecord.payload.pointer = m_list.data();
            m_listRecord.extra = std::int32_t(word);
            SendRefreshDataU(3, m_sHelpString, &m_listRecord);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayMakerByElementCtrl, "KuvArrayMakerByElement",
                     "{DC4B7FF3-F98D-4458-B1D9-478C4FC206D7}", "{58D47CE2-1173-4F72-BDE1-E26F58A6EF37}",
                     "Kuv.ArrayMakerByElement.1", "Формировщик массивов (поэлементно)", 1, 0)
