// CheckBox: a labelled on/off switch. Every change of its state, by the operator's click
// or through Check, goes out on contact 1 as 0 or 1 (type 0).
#include <ComponentModule.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QAbstractButton>

namespace kuv {

namespace {
// The red byte is the lowest one, as in a COLORREF, so 0x0000FF gives QColor(255, 0, 0) and
// 0xFF0000 gives pure blue. Bits above the low 24 are ignored.
QColor FromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
} // namespace

class CKuvCheckBoxCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kButtonId = 1;

    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT OnSetColor(WPARAM w, LPARAM l) override;

    bool GetCheck() const { return m_nCheck != 0; }
    void SetCheck(bool v);
    QString GetName() const { return m_sName; }
    void SetName(const QString& v);
    std::int32_t GetColor() const { return std::int32_t(m_crColor); }
    void SetColor(std::int32_t v);
    bool GetTransparent() const { return m_bTransparent; }
    void SetTransparent(bool v);
    bool GetEnable() const { return m_bEnable; }
    void SetEnable(bool v);

    // The colour the button's background is painted with (tests).
    std::uint32_t brushColor() const { return m_crBrush; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // The handle alone is not enough: it keeps its value after the window is destroyed, so the
    // window is tested too.
    bool HasButton() const { return m_hButton && IsWindow(m_hButton); }
    void SetBrush(std::uint32_t colour);
    // Sends the kept m_nCheck and not the button's mark, so callers must update the field first.
    void Send() { SendRefreshData(1, m_sHelpString, m_nCheck, VT_KUV_LONG); }

    std::int32_t m_nCheck = 0;
    QString m_sName;
    std::uint32_t m_crColor = 0;
    bool m_bTransparent = false;
    bool m_bEnable = true;
    std::uint32_t m_crBrush = 0xC0C0C0;
    HWND m_hButton = 0;
};

// One routine serves loading and saving. Each group of values is exchanged only if versionsReach
// accepts its number; otherwise the fields of that group keep what they hold.
void CKuvCheckBoxCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Название"), m_sName, std::optional<QString>(QStringLiteral("Check")));
        if (HasButton()) SetWindowText(m_hButton, m_sName);
        px.exchange(QStringLiteral("Состояние"), m_nCheck, std::optional<std::int32_t>(0));
    }
    if (versionsReach(0x10001)) {
        // The exchange works on a signed 32-bit value while the field is unsigned, so the colour
        // passes through a local and back with its bits unchanged.
        std::int32_t colour = std::int32_t(m_crColor);
        px.exchange(QStringLiteral("Цвет фона"), colour, std::optional<std::int32_t>(0xC0C0C0));
        m_crColor = std::uint32_t(colour);
    }
    if (versionsReach(0x30001)) {
        std::int32_t transparent = m_bTransparent ? 1 : 0;
        px.exchange(QStringLiteral("Прозрачность"), transparent, std::optional<std::int32_t>(0));
        // Only the low 16 bits count: 1 and 0xFFFF read as true, 0x10000 as false.
        m_bTransparent = (transparent & 0xFFFF) != 0;
    }
    // This waits until all the groups are read, because the brush depends on both the colour and
    // the transparency. Send is not called here, so loading itself puts nothing on contact 1.
    if (px.isLoading()) {
        SetBrush(m_bTransparent ? m_crBack : m_crColor);
        if (HasButton()) SendMessage(m_hButton, BM_SETCHECK, m_nCheck ? BST_CHECKED : BST_UNCHECKED);
    }
}

int CKuvCheckBoxCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("CheckBox");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 60, 20, true);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // The button starts with an empty rectangle and gets its extent from OnSize. BS_AUTOCHECKBOX
    // makes it flip its own mark on a click, so windowProc only has to read the result.
    m_hButton = CreateWindowEx(0, QStringLiteral("BUTTON"), m_sName, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, QRect(),
                               hwnd(), kButtonId);
    if (HasButton()) {
        SendMessage(m_hButton, BM_SETCHECK, m_nCheck ? BST_CHECKED : BST_UNCHECKED);
        // The button takes no clicks until OnRunMode enables it.
        EnableWindow(m_hButton, false);
        // A colour set before the button existed was only stored in m_crBrush; it is painted now.
        SetBrush(m_crBrush);
    }
    return 0;
}

// The button's background (Win32's reflected colour request) is the brush's colour.
void CKuvCheckBoxCtrl::SetBrush(std::uint32_t colour) {
    m_crBrush = colour;
    // The colour is kept even without a button, so that OnCreateComponent can apply it later.
    if (!HasButton()) return;
    auto* b = dynamic_cast<Button*>(windowFromHandle(m_hButton));
    QAbstractButton* face = b ? b->button() : nullptr;
    if (!face) return;
    QPalette pal = face->palette();
    pal.setColor(QPalette::Window, FromColorRef(colour));
    face->setPalette(pal);
    // The palette colour shows only if the widget uses the Window role for its background and
    // fills it itself, so both are set along with the palette.
    face->setBackgroundRole(QPalette::Window);
    face->setAutoFillBackground(true);
    face->update();
}

void CKuvCheckBoxCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    // Outside the operate view the button is not resized with the window.
    if (m_bOperateView && HasButton()) MoveWindow(m_hButton, 0, 0, cx, cy, true);
}

LRESULT CKuvCheckBoxCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND && LOWORD(w) == kButtonId && HWND(l) == m_hButton) {
        if (HIWORD(w) == BN_CLICKED) {
            // The button has already flipped its mark when BN_CLICKED arrives, so the new state is
            // read back and not computed from the old one.
            m_nCheck = SendMessage(m_hButton, BM_GETCHECK) == BST_CHECKED ? 1 : 0;
            Send();
        }
        // Other notifications of this button also end here and do not reach the base class.
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvCheckBoxCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base handles the mode change first; m_bRunning is read only after that.
    CKuvBasicOle::OnRunMode(w, l);
    if (HasButton()) {
        EnableWindow(m_hButton, m_bRunning && m_bEnable);
        // The mark is set again from m_nCheck, which holds the state that counts if the two
        // differ.
        SendMessage(m_hButton, BM_SETCHECK, m_nCheck ? BST_CHECKED : BST_UNCHECKED);
    }
    return 0;
}

LRESULT CKuvCheckBoxCtrl::OnSetColor(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnSetColor(w, l);
    // The container's colour matters only for a transparent box; otherwise the own colour stays
    // painted.
    if (m_bTransparent) SetBrush(m_crBack);
    return 0;
}

// ---- properties ---------------------------------------------------------------------------------------

void CKuvCheckBoxCtrl::SetCheck(bool v) {
    // There is no comparison with the old state: setting true twice sends 1 twice.
    m_nCheck = v ? 1 : 0;
    if (HasButton()) SendMessage(m_hButton, BM_SETCHECK, m_nCheck ? BST_CHECKED : BST_UNCHECKED);
    Send();
    SetModifiedFlag();
}

void CKuvCheckBoxCtrl::SetName(const QString& v) {
    m_sName = v;
    if (HasButton()) SetWindowText(m_hButton, v);
    SetModifiedFlag();
}

void CKuvCheckBoxCtrl::SetColor(std::int32_t v) {
    m_crColor = std::uint32_t(v);
    // While the box is transparent the colour is only stored; SetTransparent(false) paints it
    // later.
    if (!m_bTransparent) SetBrush(m_crColor);
    SetModifiedFlag();
}

void CKuvCheckBoxCtrl::SetTransparent(bool v) {
    m_bTransparent = v;
    SetBrush(v ? m_crBack : m_crColor);
    SetModifiedFlag();
}

void CKuvCheckBoxCtrl::SetEnable(bool v) {
    m_bEnable = v;
    // The button needs both conditions. Setting true while stopped only keeps the wish, and
    // OnRunMode applies it at the start.
    if (HasButton()) EnableWindow(m_hButton, v && m_bRunning);
    SetModifiedFlag();
}

const DispatchTable& CKuvCheckBoxCtrl::staticDispatchTable() {
    using C = CKuvCheckBoxCtrl;
    // A function-local static: the table is built once, on the first call, and refers to the base
    // class's table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCheckBox"), {
        property<&C::GetCheck, &C::SetCheck>(1, "Check").help(QStringLiteral("Состояние")),
        property<&C::GetName, &C::SetName>(2, "Name").help(QStringLiteral("Текст управляющего компонента")),
        property<&C::GetColor, &C::SetColor>(3, "Color").help(QStringLiteral("Цвет фона")),
        property<&C::GetTransparent, &C::SetTransparent>(4, "Transparent").help(QStringLiteral("Прозрачность")),
        property<&C::GetEnable, &C::SetEnable>(5, "Enable").help(QStringLiteral("Доступность элемента управления")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCheckBoxCtrl, "KuvCheckBox", "{1C2F3A7C-ED5C-4FAC-BD33-791D87DF05FE}",
                     "{1D8C5423-F34C-4E60-BD2A-A34EA4DB0EFB}", "KUV.CheckBox.1", "CheckBox", 1, 1)
