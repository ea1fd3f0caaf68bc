// Конвертер (строка - число): a number read out of the text on contact 1 goes out
// as a float on contact 2.
#include <TextBlocks.h>
#include <TextModule.h>

namespace kuv {

// Reads a number out of each text arriving on contact 1 and sends it at once as a float on contact
// 2. The work is done in RefreshDataU, which then hands the record on to the base class; m_input
// keeps a copy of the last record.
class CKuvStrToFloatCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    ValueRecord m_input;
};

const DispatchTable& CKuvStrToFloatCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStrToFloat"), {});
    return t;
}

int CKuvStrToFloatCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (строка - число)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Строка"), QStringLiteral("Текстовая информация"), 0.0f, 0.5f, CONTACT_INPUT, IN_STRING,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Число"), QStringLiteral("Число"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT,
               true, true, true);
    AddPropertyManagerContact();
    m_input.type = RECORD_TEXT;
    return 0;
}

std::int32_t CKuvStrToFloatCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r) {
        m_input = *r;
        // Without a text pointer nothing is sent, so the partner keeps its earlier number. An
        // empty string is not a null pointer and still goes through the conversion.
        if (const QString* s = r->textPointer()) {
            // The decimal separator is asked for anew with each text.
            const float v = text::readNumberText(*s, text::userDecimalSeparator());
            // The float travels as its bit pattern in a 32-bit integer, 1.5 as 0x3FC00000, and
            // VT_KUV_FLOAT tells the receiver to read it that way.
            SendRefreshData(2, m_sHelpString, floatBits(v), VT_KUV_FLOAT);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvStrToFloatCtrl, "KuvStrToFloat", "{D268D5BF-FECB-4931-9B52-9EBF37FD1DC6}",
                "{35E945DB-1900-4CAF-ADA8-9E872114224A}", "Kuv.StrToFloat.1", "Конвертер (строка - число)", 1, 0)
