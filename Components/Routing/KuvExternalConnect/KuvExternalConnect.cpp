// Межстраничная связь: carries values between pages. A transmitter and a
// receiver are paired; whatever arrives on one data contact goes out on the other.
#include <ComponentModule.h>

#include <QAction>
#include <QMenu>

#include <memory>

namespace kuv {

// Passes each value, array or record from contact 1 to contact 2 and from contact 2 to contact 1,
// without looking at m_receiver. Pairing runs beside this: FillNaibList collects the candidates,
// WM_KUV_SHOW_SETTINGS opens a menu of them, and the chosen item returns as WM_COMMAND to
// OnPartnerChosen. That method makes no link itself but posts a notice to both windows. The
// candidates must therefore be supplied before the menu is opened.
class CKuvExternalConnectCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvExternalConnectCtrl() override;
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnClose() override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    std::int32_t FillNaibList(std::int32_t partnerWnd, const QString& caption);
    bool GetReceiver() const { return m_receiver; }
    void SetReceiver(bool receiver);
    void PrepareDataForRequest(QString* helpStr, std::int32_t* param, std::int32_t* paramT);

private:
    // One possible partner: an inter-page link of the opposite kind.
    struct Partner {
        HWND wnd = 0;
        QString caption;
        bool linked = false;
    };
    // Item j of the menu has the id 1001 + j, so id 1003 means the partner at index 2. An id is
    // only a position and loses its meaning when the list is refilled.
    static constexpr int kFirstItem = 1001;
    // Returns 0 for a contact that has no counterpart, such as the property contact; callers test
    // for it and then forward nothing.
    static std::int32_t otherContact(std::int32_t pin) { return pin == 1 ? 2 : pin == 2 ? 1 : 0; }
    void ShowPartnerMenu();
    void OnPartnerChosen(int id);

    std::vector<Partner> m_partners;
    bool m_receiver = false;
    QString m_requestText;
    std::int32_t m_requestParam = 0;
    std::int32_t m_requestType = 0;
    // Owned here because the menu stays open after ShowPartnerMenu has returned.
    std::unique_ptr<QMenu> m_menu;
};

const DispatchTable& CKuvExternalConnectCtrl::staticDispatchTable() {
    using C = CKuvExternalConnectCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvExternalConnect"), {
        method<&C::FillNaibList>(1, "FillNaibList").hidden(),
        property<&C::GetReceiver, &C::SetReceiver>(2, "Receiver").help("Тип межстраничной связи"),
        method<&C::PrepareDataForRequest>(3, "PrepareDataForRequest").params({"helpStr", "param", "paramT"}),
    });
    return t;
}

CKuvExternalConnectCtrl::~CKuvExternalConnectCtrl() = default;

int CKuvExternalConnectCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Межстраничная связь");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Входные или выходные данные"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_ALL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("Входные или выходные данные"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_ALL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvExternalConnectCtrl::OnClose() {
    // The menu's actions send to this component's window, so the menu goes first.
    m_menu.reset();
    CKuvBasicOle::OnClose();
}

void CKuvExternalConnectCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // The text is the key under which the flag is stored, so changing it would lose the saved
    // setting. A missing entry reads as false, a transmitter.
    px.exchange(QStringLiteral("Вход/Выход"), m_receiver, std::optional<bool>(false));
    // Loading writes the field directly and bypasses SetReceiver, so the contacts are refreshed
    // here, provided the window already exists.
    if (px.isLoading() && hwnd()) OnGetContacts(0, 0);
}

LRESULT CKuvExternalConnectCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        ShowPartnerMenu();
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(w);
        // Ids in this range are consumed even when they match no partner; OnPartnerChosen does the
        // exact check.
        if (id >= 1000 && id <= 1200) {
            OnPartnerChosen(id);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    // WM_KUV_LINK_PARTNER_CHOSEN is a notice for the host; the block itself does nothing with it.
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvExternalConnectCtrl::FillNaibList(std::int32_t partnerWnd, const QString& caption) {
    // A zero window with an empty caption clears the list, and a zero window with a caption
    // changes nothing. Entries are appended without a check for duplicates, so the list has to be
    // cleared before it is filled again.
    if (partnerWnd == 0) {
        if (caption.isEmpty()) m_partners.clear();
        return 0;
    }
    // The component cannot be its own partner, so a caller may pass every window it finds.
    if (HWND(partnerWnd) == hwnd()) return 0;
    m_partners.push_back(Partner{HWND(partnerWnd), caption, false});
    return 0;
}

void CKuvExternalConnectCtrl::SetReceiver(bool receiver) {
    m_receiver = receiver;
    OnGetContacts(0, 0);
    SetModifiedFlag();
}

void CKuvExternalConnectCtrl::PrepareDataForRequest(QString* helpStr, std::int32_t* param, std::int32_t* paramT) {
    if (helpStr) *helpStr = m_requestText;
    if (param) *param = m_requestParam;
    if (paramT) *paramT = m_requestType;
}

void CKuvExternalConnectCtrl::ShowPartnerMenu() {
    // Destroys the previous menu together with its actions and their connections before the new
    // one is built.
    m_menu.reset();
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("KuvExternalConnectPartners"));
    for (std::size_t j = 0; j < m_partners.size(); ++j) {
        Partner& p = m_partners[j];
        bool linked = false;
        for (const ContactLink& link : m_links) linked = linked || link.partnerWnd == p.wnd;
        // Remembered in the list so that OnPartnerChosen can ignore a partner that is already
        // connected.
        if (linked) p.linked = true;
        QAction* a = m_menu->addAction(p.caption);
        a->setCheckable(true);
        a->setChecked(linked);
        const int id = kFirstItem + int(j);
        a->setData(id);
        const HWND own = hwnd();
        // The menu is the context object, so the connection ends with it. The lambda keeps only
        // the window handle and the id, and the choice goes through windowProc like any other
        // command.
        QObject::connect(a, &QAction::triggered, m_menu.get(),
                         [own, id] { SendMessage(own, WM_COMMAND, WPARAM(id), 0); });
    }
    QRect page;
    GetWindowRect(m_hParentWnd, &page);
    // Zero is the position used if nobody answers the event.
    std::int32_t vertical = 0, horizontal = 0;
    fireEvent(EVENT_KUV_GET_SCROLL_POSITION, &vertical, &horizontal);
    // Places the menu at the lower left corner of the component in screen coordinates. With the
    // page at 200, the component at 50 and a scroll of 30, the menu starts at x = 220.
    const QPoint at(m_nLeft + page.left() - horizontal, m_nTop + m_nHeight + page.top() - vertical);
    // Returns at once, without waiting for a choice.
    m_menu->popup(at);
}

void CKuvExternalConnectCtrl::OnPartnerChosen(int id) {
    // The lower limit is tested first, since a negative difference would turn into a huge unsigned
    // index.
    if (id < kFirstItem || std::size_t(id - kFirstItem) >= m_partners.size()) return;
    const Partner& p = m_partners[std::size_t(id - kFirstItem)];
    if (p.linked) return;
    // wParam: 1 the chooser, 2 the chosen; lParam: 1 the receiver, 2 the transmitter.
    const LPARAM own = m_receiver ? 1 : 2, other = m_receiver ? 2 : 1;
    PostMessage(hwnd(), WM_KUV_LINK_PARTNER_CHOSEN, 1, own);
    // Both notices are posted, so they are handled after the menu action that caused them has
    // finished.
    PostMessage(p.wnd, WM_KUV_LINK_PARTNER_CHOSEN, 2, other);
}

std::int32_t CKuvExternalConnectCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    // The value leaves on the other contact before the base class sees it, with text, word and
    // type unchanged.
    if (const std::int32_t out = otherContact(pinNum)) SendRefreshData(out, helpString, parametr, parametrType);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvExternalConnectCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                   Address data, std::int32_t count, std::int32_t) {
    // The array is forwarded by pointer with its count; no copy is made here. Unlike the other two
    // overloads this one ends without a base call.
    if (const std::int32_t out = otherContact(pinNum)) SendRefreshData2(out, helpString, data.as<const float>(), count);
    return 0;
}

std::int32_t CKuvExternalConnectCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address record) {
    // A null record is not sent on but still reaches the base class. The forwarded record remains
    // the sender's, so a receiver that wants to keep its text has to copy it.
    if (const std::int32_t out = otherContact(pinNum); out && record)
        SendRefreshDataU(out, helpString, record.as<const ValueRecord>());
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvExternalConnectCtrl, "KuvExternalConnect", "{BE05A3AC-CDE9-4D8B-B07C-6D916F614203}",
                     "{321F7F84-EDB7-41D0-BF52-3D0DA1A45BE4}", "Kuv.ExternalConnect.1", "Межстраничная связь", 1, 0)
