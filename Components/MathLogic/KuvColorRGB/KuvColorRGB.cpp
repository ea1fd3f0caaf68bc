// Преобразование цвета: red, green and blue intensities to the colour number 0x00BBGGRR, sent as a float.
#include <ComponentModule.h>

#include <kuv/numbers.h>

namespace kuv {

// Packs three intensities into one colour number and sends it on contact 4. The intensities are
// shared by the input contacts and the properties: a value on contacts 1 to 3 is truncated, stored
// and always followed by a send, while a property change sends only when m_bRunning is set. Every
// send combines all three stored values, so changing one component repeats the latest state of the
// other two.
class CKuvColorRGBCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        const QString title = QStringLiteral("Преобразование цвета");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Red"), QStringLiteral("Red"), 0.0f, 0.25f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT,
                   true, false, true);
        AddContact(2, QStringLiteral("Green"), QStringLiteral("Green"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
                   VALUE_FLOAT, true, false, true);
        AddContact(3, QStringLiteral("Blue"), QStringLiteral("Blue"), 0.0f, 0.75f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT,
                   true, false, true);
        AddContact(4, QStringLiteral("Цвет"), QStringLiteral("На выходе число, определяющее цвет в формате RGB"), 1.0f,
                   0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_LONG, true, true, true);
        AddPropertyManagerContact();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Other contact numbers leave the colour alone and go straight to the base class.
        // Fractions are cut off towards zero, so 254.9 is stored as 254.
        if (pinNum >= 1 && pinNum <= 3) {
            // NaN and floats beyond 32 bits give INT_MIN (low byte 0), as x86 truncation does.
            const std::int32_t v = x86Trunc(double(bitsFloat(parametr)));
            (pinNum == 1 ? m_red : pinNum == 2 ? m_green : m_blue) = v;
            sendColour();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // Returns the whole stored number, which may lie outside 0 to 255; only sendColour() reduces
    // it to a byte.
    std::int32_t GetRed() const { return m_red; }
    void SetRed(std::int32_t v) { setIntensity(m_red, v); }
    std::int32_t GetGreen() const { return m_green; }
    void SetGreen(std::int32_t v) { setIntensity(m_green, v); }
    std::int32_t GetBlue() const { return m_blue; }
    void SetBlue(std::int32_t v) { setIntensity(m_blue, v); }

private:
    // Common path of the three property setters; member refers to the field to change, which must
    // be written before sendColour() reads it.
    void setIntensity(std::int32_t& member, std::int32_t v) {
        member = v;
        if (m_bRunning) sendColour();
        SetModifiedFlag();
    }
    void sendColour() {
        // Only the low byte of each component counts, so 256 acts as 0 and -1 as 255. The masks
        // also stop one component from spilling into the next. Red 255, green 128 and blue 1 give
        // 65536 + 32768 + 255 = 98559.
        const std::uint32_t colour = (std::uint32_t(m_blue) & 0xFF) << 16 | (std::uint32_t(m_green) & 0xFF) << 8 |
                                     (std::uint32_t(m_red) & 0xFF);
        // The largest colour is 0xFFFFFF, or 16777215, which a float holds exactly, so the
        // conversion loses no bits. floatBits() then passes the float through the 32-bit integer
        // parameter.
        SendRefreshData(4, m_sHelpString, floatBits(float(colour)), VT_KUV_FLOAT);
    }

    std::int32_t m_red = 0;
    std::int32_t m_green = 0;
    std::int32_t m_blue = 0;
};

const DispatchTable& CKuvColorRGBCtrl::staticDispatchTable() {
    using C = CKuvColorRGBCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvColorRGB"), {
        property<&C::GetRed, &C::SetRed>(1, "Red").help(QStringLiteral("Интенсивность красной составляющей цвета (от 0 до 255)")),
        property<&C::GetGreen, &C::SetGreen>(2, "Green").help(QStringLiteral("Интенсивность зеленой составляющей цвета (от 0 до 255)")),
        property<&C::GetBlue, &C::SetBlue>(3, "Blue").help(QStringLiteral("Интенсивность синей составляющей цвета (от 0 до 255)")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvColorRGBCtrl, "KuvColorRGB", "{FEC5E6E1-9E81-4BA2-9A0B-B0066881465C}", "{508A7DE3-3F9E-40EC-84D0-A8B5D64A6EAD}", "Kuv.ColorRGB.1", "Преобразование цвета", 1, 0)
