// Формировщик массивов (число-массив): floats arriving one at a time become a
// float array, sent whole on every change: growing up to a top limit (auto
// size; the oldest value drops out at the limit) or as a sliding window of a
// fixed length that starts as zeros.
#include <ArrayCommon.h>
#include <ArrayMakerBase.h>
#include <ComponentModule.h>
#include <KuvIpp.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

class CKuvArrayMakerCtrl : public CKuvArrayMakerBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayMakerCtrl() { ippInit(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- dispatch members ----
    void AddValueToArr(float v) {
        RefreshData(std::int32_t(hwnd()), 1, QString(), floatBits(v), VT_KUV_FLOAT);
    }
    void SetValueToIndex(std::int32_t index, float v) {
        if (!m_pBuffer) return;
        m_pBuffer[bufferIndex(index)] = v;
        SendArray();
    }
    float GetValueFromIndex(std::int32_t index) const { return m_pBuffer ? m_pBuffer[bufferIndex(index)] : 0.0f; }
    void SendArray() {
        if (m_pBuffer) SendRefreshData2(2, m_sHelpString, m_pBuffer, currentLength());
    }
    std::int32_t GetTopLimit() const { return m_bAutoSize ? m_nTopLimit : 0; }
    void SetTopLimit(std::int32_t v) {
        m_nTopLimit = std::clamp(v, 1, KUV_MAX_ARRAY);
        SetModifiedFlag();
    }

private:
    // An index of the whole 500000-element buffer (not of the current array).
    static std::size_t bufferIndex(std::int32_t index) { return std::size_t(std::clamp(index, 0, KUV_MAX_ARRAY - 1)); }
    void Clear() override {
        if (m_pBuffer) ippsZero_32f(m_pBuffer, KUV_MAX_ARRAY);
        m_nCount = 0;
    }
    void Append(float v);

    std::int32_t m_nTopLimit = KUV_MAX_ARRAY;
    ResultBuffer m_buffer;
    float* m_pBuffer = nullptr;       // the element buffer, from window creation on
};

const DispatchTable& CKuvArrayMakerCtrl::staticDispatchTable() {
    using C = CKuvArrayMakerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayMaker"), {
        method<&C::ClearArray>(1, "ClearArray").help("Очистить массив"),
        property<&C::GetArrayAutoSize, &C::SetArrayAutoSize>(2, "ArrayAutoSize").help("Авторазмер массива"),
        property<&C::GetArraySize, &C::SetArraySize>(3, "ArraySize").help("Размер массива"),
        method<&C::AddValueToArr>(4, "AddValueToArr")
            .params({QStringLiteral("newVal")})
            .help("Добавить в массив новое значение"),
        method<&C::SetValueToIndex>(5, "SetValueToIndex")
            .params({QStringLiteral("index"), QStringLiteral("value")})
            .help("Установить значение по заданному индексу массива"),
        method<&C::GetValueFromIndex>(6, "GetValueFromIndex")
            .params({QStringLiteral("index")})
            .help("Считать значение по заданному индексу массива"),
        method<&C::SendArray>(7, "SendArray").help("Отправить массив"),
        property<&C::GetTopLimit, &C::SetTopLimit>(8, "TopLimit").help("Размер массива при использовании авторазмера"),
    });
    return t;
}

int CKuvArrayMakerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Формировщик массивов (число-массив)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Y n"), QStringLiteral("Новое значения для массива"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("{ Y }"), QStringLiteral("Сформированный массив"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("Сброс"), QStringLiteral("Сброс массива"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Размер"), QStringLiteral("Размер массива"), 0.0f, 0.75f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_buffer.acquire(*this);
    m_pBuffer = m_buffer.data;
    return 0;
}

void CKuvArrayMakerCtrl::ExchangeOwnProperties(PropExchange& px) { ExchangeSizeProperties(px); }

LRESULT CKuvArrayMakerCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning && m_pBuffer) ippsZero_32f(m_pBuffer, KUV_MAX_ARRAY);
    m_nCount = 0;
    return 0;
}

void CKuvArrayMakerCtrl::Append(float v) {
    if (m_bAutoSize) {
        // At the limit the oldest value drops out; anything beyond it is abandoned.
        m_pBuffer[NextAutoSlot(m_pBuffer, m_nTopLimit)] = v;
        SendRefreshData2(2, m_sHelpString, m_pBuffer, m_nCount);
    } else {
        if (m_nFixedSize > 1) ippsMove_32f(m_pBuffer + 1, m_pBuffer, m_nFixedSize - 1);
        m_pBuffer[m_nFixedSize - 1] = v;
        SendRefreshData2(2, m_sHelpString, m_pBuffer, m_nFixedSize);
    }
}

std::int32_t CKuvArrayMakerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (m_pBuffer) {
        if (pinNum == 1 && parametrType == VT_KUV_FLOAT) {
            Append(bitsFloat(parametr));
        } else if (pinNum == 3 && parametr == 1) {
            Clear();
            if (m_bAutoSize) SendRefreshData2(2, m_sHelpString, m_pBuffer, 0);
        } else if (pinNum == 4 && parametrType == VT_KUV_FLOAT) {
            SetArraySizeFromContact(parametr);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayMakerCtrl, "KuvArrayMaker", "{0FD9424D-1FD2-4D1C-9E8E-584AB4A38D08}",
                     "{C8ED3C1C-2EC1-4C31-ADA0-72EAA2EC68A6}", "Kuv.ArrayMaker.1",
                     "Формировщик массивов (число-массив)", 1, 0)
