// Выбор цвета: a pulse opens the colour dialog on the colour kept; the colour it
// reports (the one offered on Cancel) is kept and sent on contact 2 as the float
// R + 256 G + 65536 B with type 1. The settings message chooses without sending.
#include <ComponentModule.h>

#include <kuv/commdlg.h>
#include <kuv/window.h>

namespace kuv {

class CKuvColorCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString name = QStringLiteral("Выбор цвета");
        if (OnCreate(name) == -1) return -1;
        AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Команда на выбор цвета"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_BOOL, VALUE_LONG, true, false, true);
        AddContact(2, QStringLiteral("Цвет"), QStringLiteral("На выходе число, определяющее цвет в формате RGB"), 1.0f,
                   0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_LONG, true, true, true);
        SetIndexedCaption(name);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1 && parametr == 1 && m_bRunning && Choose()) SendColor();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SHOW_SETTINGS) {
            Choose();
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }

private:
    // The dialog on the colour kept; false when it was already open or the window
    // closed meanwhile.
    bool Choose() {
        if (m_bChoosing) return false;
        const ComPtr<CKuvColorCtrl> keep(this);
        m_bChoosing = true;
        CHOOSECOLORW cc;
        cc.rgbResult = COLORREF(m_fColor);
        cc.Flags = CC_RGBINIT;
        ChooseColor(&cc);
        m_bChoosing = false;
        if (!hwnd() || !IsWindow(hwnd())) return false;
        m_fColor = float(cc.rgbResult & 0xFFFFFF);
        return true;
    }

    void SendColor() { SendRefreshData(2, m_sHelpString, floatBits(m_fColor), VT_KUV_FLOAT); }

    float m_fColor = 0.0f;   // the COLORREF number
    bool m_bChoosing = false;
};

const DispatchTable& CKuvColorCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvColor"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvColorCtrl, "KuvColor", "{8EED73A5-F185-4872-A3C7-B22268EF870B}",
                     "{D3248306-E34F-44E2-AAB8-CBA000555FB0}", "KUV.Color.1", "Выбор цвета", 1, 0)
