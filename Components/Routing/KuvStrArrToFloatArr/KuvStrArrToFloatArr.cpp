// Конвертер (стр. мас. - числ. мас.): one float read out of each string of the
// string array of contact 1; the floats go out on contact 2 as a float array.
#include <TextModule.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

class CKuvStrArrToFloatArrCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    Address m_lastData;
    std::int32_t m_nLastCount = 0;
    std::int32_t m_nBufferIndex = -1;
    float* m_pBuffer = nullptr;        // KUV_MAX_ARRAY floats: the host's, or the block's own
};

const DispatchTable& CKuvStrArrToFloatArrCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStrArrToFloatArr"), {});
    return t;
}

int CKuvStrArrToFloatArrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (стр. мас. - числ. мас.)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Текстовая информация"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_PARRAY_STRING, ARRAY_STRING, true, false, true);
    AddContact(2, QStringLiteral("{ Y }"), QStringLiteral("Число"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT,
               true, true, true);
    AddPropertyManagerContact();
    // The host's buffer; where it lends none, the base gives one of the same size.
    m_pBuffer = AllocSharedBuffer(&m_nBufferIndex);
    return 0;
}

std::int32_t CKuvStrArrToFloatArrCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                                    std::int32_t count, std::int32_t kind) {
    if (pinNum != 1 || !m_pBuffer) return 0;
    // Only a string array holds strings; anything else is not read as one.
    if (kind != ARRAY_STRING) return 0;
    m_lastData = data;
    m_nLastCount = count;
    const QString* strings = data.as<const QString>();
    const std::int32_t n = strings ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        int consumed = 0;
        const double v = cStrToD(strings[i], &consumed);
        m_pBuffer[i] = consumed > 0 ? float(v) : 0.0f;
    }
    SendRefreshData2(2, m_sHelpString, m_pBuffer, n);
    return 0;
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvStrArrToFloatArrCtrl, "KuvStrArrToFloatArr", "{B6986F7C-D5FC-426F-97BA-EDBB9E97E8B7}",
                "{F9D96BAC-01CD-4C6E-B0E0-A446126C8BE8}", "Kuv.StrArrToFloatArr.1", "Конвертер (стр. мас. - числ. мас.)",
                1, 0)
