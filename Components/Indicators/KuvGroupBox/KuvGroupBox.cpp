// Набор компонентов: a plain panel with an etched frame that marks a group of components on a page.
#include <ComponentModule.h>
#include <DrawingHelpers.h>

#include <kuv/window.h>

#include <QPainter>

namespace kuv {

class CKuvGroupBoxCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    // Only the base's exchange: the exchange-base flag and the modified flag stay as they are.
    void DoPropExchange(PropExchange& px) override { DoBasicPropExchange(px, componentVersion()); }

    int OnCreateComponent() override {
        const QString stem = QStringLiteral("Набор компонентов");
        if (OnCreate(stem) == -1) return -1;
        ApplyStandardSize(0, 0, 100, 200, true);
        SetIndexedCaption(stem);
        return 0;
    }

    // The panel in both views; nothing goes into the page image (the base's DrawInBuffer).
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_PAINT) {
            if (QPainter* p = paintPainter()) {
                QRect r;
                GetClientRect(hwnd(), &r);
                DrawPanel(*p, r, backColor());
            }
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }

    static void DrawPanel(QPainter& p, const QRect& r, const QColor& face) {
        p.fillRect(r, face);
        DrawEtchedFrame(p, r);
    }
};

const DispatchTable& CKuvGroupBoxCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGroupBox"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGroupBoxCtrl, "KuvGroupBox", "{0B502CAA-F8CF-44C6-AB01-886DED74CBE1}",
                     "{FF9E9D3A-1D0F-48C3-A572-A7CF5D8F1848}", "Kuv.GroupBoxCtrl.1", "Панель Windows", 0, 1)
