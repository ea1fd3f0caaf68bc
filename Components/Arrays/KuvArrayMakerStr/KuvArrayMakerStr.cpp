// Формировщик массивов (текст-массив): texts arriving one at a time become an
// array of strings (kind 104), sent whole on every change: growing (auto size;
// at the buffer's 500000 strings the oldest drops out) or as a sliding window of
// a fixed length that starts as empty strings.
#include <ArrayMakerBase.h>
#include <ComponentModule.h>

#include <algorithm>
#include <deque>

namespace kuv {

class CKuvArrayMakerStrCtrl : public CKuvArrayMakerBase {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- dispatch members ----
    // Index of the current array: below 0 the first text, at or past its end the last;
    // an empty array has no text to give or take.
    QString GetValueFromIndex(std::int32_t index) const {
        const std::int32_t n = currentLength();
        return m_pBuffer && n > 0 ? m_pBuffer[std::clamp(index, 0, n - 1)] : QString();
    }
    void SetValueToIndex(std::int32_t index, const QString& value) {
        const std::int32_t n = currentLength();
        if (!m_pBuffer || n <= 0) return;
        m_pBuffer[std::clamp(index, 0, n - 1)] = value;
        SendArray();
    }
    void SendArray() { Send(currentLength()); }

private:
    void EmptyBuffer() {
        if (m_pBuffer) std::fill(m_pBuffer, m_pBuffer + KUV_MAX_ARRAY, QString());
    }
    void Clear() override {
        EmptyBuffer();
        m_window.clear();
        m_nCount = 0;
    }
    void Send(std::int32_t count) {
        if (m_pBuffer) SendRefreshData2Kind(2, m_sHelpString, m_pBuffer, count, ARRAY_STRING);
    }
    void Append(const QString& text);

    std::deque<QString> m_window;      // the sliding window of fixed-size mode, oldest first
    QString m_lastText;
    QString* m_pBuffer = nullptr;      // KUV_MAX_ARRAY strings: the host's, or the base's own
    std::int32_t m_nBufferIndex = -1;
};

const DispatchTable& CKuvArrayMakerStrCtrl::staticDispatchTable() {
    using C = CKuvArrayMakerStrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayMakerStr"), {
        property<&C::GetArrayAutoSize, &C::SetArrayAutoSize>(1, "ArrayAutoSize").help("Авторазмер массива"),
        property<&C::GetArraySize, &C::SetArraySize>(2, "ArraySize").help("Размер массива"),
        method<&C::ClearArray>(3, "ClearArray").help("Очистить массив"),
        // These three take the ids the base gives to the channel list, which this block never asks for.
        method<&C::GetValueFromIndex>(240, "GetValueFromIndex")
            .params({QStringLiteral("Index")})
            .help("Считать значение по заданному индексу массива"),
        method<&C::SetValueToIndex>(241, "SetValueToIndex")
            .params({QStringLiteral("Index"), QStringLiteral("Value")})
            .help("Установить значение по заданному индексу массива"),
        method<&C::SendArray>(242, "SendArray").help("Отправить массив"),
    });
    return t;
}

int CKuvArrayMakerStrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Формировщик массивов (текст-массив)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Y n"), QStringLiteral("Новое значения для массива"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("{ Y }"), QStringLiteral("Сформированный массив"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY_STRING, ARRAY_STRING, true, true, true);
    AddContact(3, QStringLiteral("Сброс"), QStringLiteral("Сброс массива"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Размер"), QStringLiteral("Размер массива"), 0.0f, 0.75f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_pBuffer = AllocStringBuffer(KUV_MAX_ARRAY, &m_nBufferIndex);
    EmptyBuffer();
    return 0;
}

void CKuvArrayMakerStrCtrl::ExchangeOwnProperties(PropExchange& px) { ExchangeSizeProperties(px); }

LRESULT CKuvArrayMakerStrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) EmptyBuffer();   // the window of fixed-size mode is kept
    m_nCount = 0;
    return 0;
}

void CKuvArrayMakerStrCtrl::Append(const QString& text) {
    m_lastText = text;
    if (m_bAutoSize) {
        // With the buffer full the oldest text drops out.
        m_pBuffer[NextAutoSlot(m_pBuffer, KUV_MAX_ARRAY)] = text;
        Send(m_nCount);
        return;
    }
    const std::size_t n = std::size_t(m_nFixedSize);
    while (m_window.size() > n) m_window.pop_front();
    if (m_window.size() < n) m_window.insert(m_window.begin(), n - m_window.size(), QString());
    m_window.pop_front();
    m_window.push_back(text);
    std::copy(m_window.begin(), m_window.end(), m_pBuffer);
    Send(m_nFixedSize);
}

std::int32_t CKuvArrayMakerStrCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address record) {
    if (pinNum == 1 && m_pBuffer) {
        const ValueRecord* r = record.as<const ValueRecord>();
        if (!r) {
            Send(0);
        } else if (const QString* text = r->textPointer()) {
            Append(*text);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvArrayMakerStrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 3 && parametr == 1) {
        Clear();
        if (m_bAutoSize) Send(0);
    } else if (pinNum == 4 && parametrType == VT_KUV_FLOAT) {
        SetArraySizeFromContact(parametr);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayMakerStrCtrl, "KuvArrayMakerStr", "{7FB3D27A-C5F6-44DD-9C10-384142E4CDF5}",
                     "{B60509B7-487A-42F7-A1D6-A54F19BAEFFE}", "Kuv.ArrayMakerStr.1",
                     "Формировщик массивов (текст-массив)", 1, 0)
