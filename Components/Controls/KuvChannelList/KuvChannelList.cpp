// Измерительный канал: a button that shows the chosen data-server channel by name
// and passes it on contact 1 as "<name>;" with the channel's identifier. Its face is
// one colour while the channel is in the pushed list and usable, another while not;
// a click or the host's settings message opens a menu of the usable channels.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <memory>

namespace kuv {

namespace {

// Drawing objects every instance of the module shares; made on first use, deleted
// when the last instance closes.
struct SharedDrawing {
    // The alpha of 0x6E, 110 of 255, lets the face show through the hover film.
    QBrush hover{Argb(0x6EBFDBFF)};
    QBrush text{Argb(0xFF000000)};
    QBrush arrow{Argb(0xBE000000)};
    QFont font;
};

// g_shared appears when a control first draws in the new style, and g_instances counts the created
// controls that have not closed. Both are used without a lock, so creating, drawing and closing
// belong on one thread.
std::unique_ptr<SharedDrawing> g_shared;
int g_instances = 0;

SharedDrawing& sharedDrawing() {
    if (!g_shared) {
        g_shared = std::make_unique<SharedDrawing>();
        // The system's font face at its height / 1.3 points.
        const QFont system = QGuiApplication::font();
        const qreal points = qreal(QFontInfo(system).pixelSize()) / 1.3;
        g_shared->font = QFont(system.family());
        // Points become pixels at 96 dots per inch: a system font of 13 pixels gives 10 points and
        // 13.33 pixels, rounded to 13. The lower limit of 1 is there because QFont refuses a pixel
        // size of 0.
        g_shared->font.setPixelSize(std::max(1, qRound(points * 96.0 / 72.0)));
    }
    return *g_shared;
}

// Each of R, G, B 40 % toward 255.
std::uint32_t Lighten40(std::uint32_t c) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int((c >> shift) & 0xFF);
        // 10200 is 40 * 255, so the sum adds 40 % of the distance to 255. 0xA0, which is 160,
        // gains (10200 - 6400) / 100 = 38 and becomes 198; 255 gains nothing. No byte can pass 255
        // and spill into its neighbour.
        out |= std::uint32_t(v + (10200 - 40 * v) / 100) << shift;
    }
    return out;
}

QColor Transparent(QColor c) {
    // The argument is a copy. Only its alpha changes, so the two ends of a soft edge have the same
    // red, green and blue.
    c.setAlpha(0);
    return c;
}

} // namespace

// Ties a chosen channel name to the pushed channel list. RefreshChannel searches the list by name,
// updates identifier, kind and active state, and sends on contact 1; it runs after a change of
// name or colour, a menu choice, and a second after a new list. A change of mode or a new
// connection takes the shorter way, LookUpChannel and then SendChannel, which sends whatever the
// active state is. The face shows m_bIsActive as one of two colours.
class CKuvChannelListCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::uintptr_t kApplyTimer = 1;
    static constexpr unsigned kApplyMs = 1000;
    // Menu commands are this base plus the position in the pushed list; the range is inclusive, so
    // it spans positions 0 to 300.
    static constexpr UINT kFirstCommand = 1000, kLastCommand = 1300;
    static constexpr int kEdge = 2;

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    void ApplyChannels() override;

    // ---- properties ---------------------------------------------------------------------------
    QString GetChannel() const { return m_sChannel; }
    void SetChannel(const QString& v);
    std::int32_t GetActiveColor() const { return m_crActive; }
    void SetActiveColor(std::int32_t v);
    std::int32_t GetInactiveColor() const { return m_crInactive; }
    void SetInactiveColor(std::int32_t v);
    bool IsActive() const { return m_bIsActive; }
    QString GetShowList() const { return m_sShowList; }
    void SetShowList(const QString& v) { SetStoreOnly(m_sShowList, v); }
    bool GetNewStyle() const { return m_bNewStyle; }
    void SetNewStyle(bool v) {
        m_bNewStyle = v;
        Repaint();
    }

    // Decides both what the menu offers and what RefreshChannel counts as usable, so a channel set
    // by name follows the same rule as one picked from the menu.
    static bool Listable(const ChannelRequest& c) {
        return c.sourceKind != 4 && c.sourceKind != 5 && c.sourceKind != 7 && c.sourceKind != 10;
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;

private:
    // The evaluation against the pushed list; sends when the channel became
    // usable or changed, or when it is not usable.
    void RefreshChannel();
    // Takes the identifier and TypeADC of every pushed channel of the chosen name.
    void LookUpChannel();
    void SendChannel() { SendRefreshData(1, m_sChannel + u';', m_nChannelId, VT_KUV_TEXT2); }
    // The translated word and both literal spellings count as yes, so a value set under another
    // language of the interface still works. Any other text means no.
    bool ShowListYes() const {
        return m_sShowList == m_sYes || m_sShowList == QStringLiteral("Да") || m_sShowList == QStringLiteral("Yes");
    }
    void ShowChannelMenu();
    void OnMenuChoice(UINT command);
    void SetHover(bool hover);

    QString m_sChannel;
    std::int32_t m_crActive = 0xA0E1A0, m_crInactive = 0xA0A0E1;
    QString m_sShowList;
    bool m_bNewStyle = false;
    bool m_bIsActive = false;
    std::int32_t m_nChannelId = 0;
    std::int32_t m_nTypeADC = -1;
    // Makes the next RefreshChannel send even when nothing changed. It falls after a usable
    // channel was sent and is set again while the channel is not usable.
    bool m_bResend = true;
    bool m_bHover = false;
    // Tells whether this instance is included in g_instances, so that OnClose subtracts exactly
    // what OnCreateComponent added.
    bool m_bCounted = false;
    QString m_sYes;   // the translated "Да"
    QString m_sDisplay;
    // Kept after the menu was shown, because the choice arrives later as WM_COMMAND and
    // OnMenuChoice takes the name from here.
    Menu m_menu;
};

int CKuvChannelListCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Измерительный канал");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 140, 25, true);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 5, true, true, true);
    AddPropertyManagerContact();
    // Counted only after OnCreate succeeded; an instance that failed above never touches the
    // counter.
    ++g_instances;
    m_bCounted = true;
    // Numbers 3 and 5 refer to the string list in the module definition at the end: "Да" and
    // "вх.канал".
    m_sYes = LoadTranslatedString(3);
    m_sShowList = m_sYes;
    m_sChannel = LoadTranslatedString(5);
    // Comes after the name is set, because RefreshChannel does nothing for an empty name.
    RefreshChannel();
    return 0;
}

void CKuvChannelListCtrl::OnClose() {
    // A timer still pending from ApplyChannels must not fire into a control that is closing.
    if (hwnd()) KillTimer(hwnd(), kApplyTimer);
    m_menu = Menu();
    if (m_bCounted) {
        // The flag falls before the count does, so a second call subtracts nothing. The last
        // instance to close frees the shared brushes and font.
        m_bCounted = false;
        if (--g_instances == 0) g_shared.reset();
    }
    CKuvDrawnControl::OnClose();
}

void CKuvChannelListCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The identifier belongs to 0x10000, the colours to 0x10001. The texts are the names the
    // values are stored under, and the colour defaults repeat those of the members.
    if (versionsReach(0x10000)) px.exchange(QStringLiteral("ID канала"), m_nChannelId, std::optional<std::int32_t>(0));
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Настройка цвета фона в активном состоянии"), m_crActive,
                    std::optional<std::int32_t>(0xA0E1A0));
        px.exchange(QStringLiteral("Настройка цвета фона в неактивном состоянии"), m_crInactive,
                    std::optional<std::int32_t>(0xA0A0E1));
    }
    // Identifier and colours may just have been replaced, so the next evaluation has to send and
    // repaint even if the list shows no change.
    m_bResend = true;
}

// ---- properties -----------------------------------------------------------------------------------------------------

void CKuvChannelListCtrl::SetChannel(const QString& v) {
    m_sChannel = v;
    // Setting the same name again still sends it, since the flag overrides the comparison in
    // RefreshChannel.
    m_bResend = true;
    RefreshChannel();
    SetModifiedFlag();
}

void CKuvChannelListCtrl::SetActiveColor(std::int32_t v) {
    m_crActive = v;
    // Needed for the painting: with an unchanged usable channel RefreshChannel would return before
    // Repaint(). As a result the channel is also sent again on contact 1.
    m_bResend = true;
    RefreshChannel();
    SetModifiedFlag();
}

void CKuvChannelListCtrl::SetInactiveColor(std::int32_t v) {
    m_crInactive = v;
    RefreshChannel();
    // RefreshChannel returns without painting when the channel is usable and unchanged, so the
    // repaint is requested here as well.
    Repaint();
    SetModifiedFlag();
}

// ---- the channel ----------------------------------------------------------------------------------------------------

void CKuvChannelListCtrl::RefreshChannel() {
    // An empty name leaves the state and the contact as they were.
    if (m_sChannel.isEmpty()) return;
    bool changed = false, active = false;
    for (const ChannelRequest& c : channelSetup().requestedChannels) {
        if (c.name != m_sChannel) continue;
        if (c.id != m_nChannelId) {
            m_nChannelId = c.id;
            changed = true;
        } else if (c.sourceKind != m_nTypeADC) {
            m_nTypeADC = c.sourceKind;
            changed = true;
        }
        // Several entries may bear the name; one usable entry among them is enough.
        if (Listable(c)) active = true;
    }
    if (active) {
        // The same identifier and kind as at the last sending: the receivers already have this
        // channel, so nothing is sent or painted.
        if (!m_bResend && !changed) {
            m_bIsActive = true;
            return;
        }
        m_bIsActive = true;
        Repaint();
        SendChannel();
        m_bResend = false;
    } else {
        m_bIsActive = false;
        Repaint();
        // A lone ";" with identifier 0 tells the receivers that there is no channel. It goes out
        // at every evaluation for as long as the channel is not usable.
        SendRefreshData(1, QStringLiteral(";"), 0, VT_KUV_TEXT2);
        // When the channel returns with the same identifier, "changed" stays false; this flag is
        // what gets it sent then.
        m_bResend = true;
    }
}

void CKuvChannelListCtrl::LookUpChannel() {
    for (const ChannelRequest& c : channelSetup().requestedChannels) {
        // No break after a match, so the last entry of that name decides. Active state and resend
        // flag are left alone.
        if (c.name != m_sChannel) continue;
        m_nChannelId = c.id;
        m_nTypeADC = c.sourceKind;
    }
}

void CKuvChannelListCtrl::ApplyChannels() {
    if (!hwnd()) return;
    // Each new list restarts the wait, so a burst leads to one evaluation. Lists at 0, 400 and 800
    // ms give a single one about 1800 ms after the first.
    KillTimer(hwnd(), kApplyTimer);
    SetTimer(hwnd(), kApplyTimer, kApplyMs);
}

void CKuvChannelListCtrl::OnTimer(std::uintptr_t id) {
    if (id != kApplyTimer) {
        CKuvDrawnControl::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, and this one is meant to fire once.
    KillTimer(hwnd(), kApplyTimer);
    // After a new list the channel is sent even if its entry is the same as before.
    m_bResend = true;
    RefreshChannel();
    SetModifiedFlag();
}

LRESULT CKuvChannelListCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvDrawnControl::OnRunMode(w, l);
    // Runs at every change of mode, start and stop alike. The identifier is fetched first, so that
    // what is sent matches the present list.
    LookUpChannel();
    SendChannel();
    return 0;
}

std::int32_t CKuvChannelListCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                                 std::int32_t partnerContact) {
    const std::int32_t r = CKuvDrawnControl::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // A partner just connected gets the present channel at once instead of waiting for the next
    // change. The answer of the base class is kept and returned unchanged.
    LookUpChannel();
    SendChannel();
    return r;
}

// ---- the menu -------------------------------------------------------------------------------------------------------

void CKuvChannelListCtrl::ShowChannelMenu() {
    // ShowList restricts the menu only while the project runs; otherwise it can be opened whatever
    // ShowList says.
    if (m_bRunning && !ShowListYes()) return;
    const auto& list = channelSetup().requestedChannels;
    if (list.empty()) return;
    // Items are numbered by list position; channels that are not listed leave gaps.
    m_menu = Menu();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!Listable(list[i])) continue;
        // For three channels of which the second is not listed, the commands are 1000 and 1002, so
        // command minus 1000 is still the position in the full list. The check mark goes by
        // identifier, not by name.
        m_menu.append(MF_STRING | (list[i].id == m_nChannelId ? MF_CHECKED : MF_UNCHECKED), kFirstCommand + UINT(i),
                      list[i].name);
    }
    std::int32_t x = 0, y = 0;
    // x and y are passed by address for a handler to fill and stay 0 if none does. They are used
    // only outside the operating view.
    fireEvent(178, &x, &y);
    QPoint at;
    if (m_bOperateView) {
        QRect client;
        GetClientRect(hwnd(), &client);
        // The menu opens at the lower left corner of the button, like a drop-down list.
        at = ClientToScreen(hwnd(), QPoint(client.left(), client.top() + client.height()));
    } else {
        QRect parent;
        if (GetWindowRect(m_hParentWnd, &parent)) at = parent.topLeft();
        at += QPoint(x, y);
    }
    // Without TPM_RETURNCMD the choice comes back as WM_COMMAND to this window and goes through
    // windowProc to OnMenuChoice.
    TrackPopupMenu(m_menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), hwnd());
}

void CKuvChannelListCtrl::OnMenuChoice(UINT command) {
    // A command that is not in the menu last built changes nothing.
    const MenuItem* item = m_menu.find(command);
    if (!item) return;
    const QString previous = m_sChannel;
    m_sChannel = item->text;
    SetModifiedFlag();
    const auto& list = channelSetup().requestedChannels;
    const std::size_t position = command - kFirstCommand;
    // The list may have been replaced while the menu was open, so the position is checked. If it
    // no longer fits, the name alone stands and RefreshChannel looks for it.
    if (position < list.size()) {
        const ChannelRequest& c = list[position];
        // Picking the current channel again sends nothing. The comparison needs the previous name,
        // because m_sChannel was already overwritten.
        if (c.id == m_nChannelId && c.name == previous) return;
        m_nChannelId = c.id;
        m_nTypeADC = c.sourceKind;
    }
    m_bResend = true;
    RefreshChannel();
}

// ---- mouse and messages ---------------------------------------------------------------------------------------------

void CKuvChannelListCtrl::SetHover(bool hover) {
    if (m_bNewStyle) {
        m_bHover = hover;
        SetWindowCursor(hwnd(), hover ? IDC_HAND : IDC_ARROW);
        if (hover) {
            TRACKMOUSEEVENT tme;
            // Windows reports the mouse leaving only on request, and a request is used up once it
            // is answered. It is therefore renewed at every move.
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd();
            TrackMouseEvent(&tme);
        }
    }
    Repaint();
}

LRESULT CKuvChannelListCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        ShowChannelMenu();
        return 0;
    case WM_COMMAND:
        // Commands outside the range go on to the base class.
        if (LOWORD(w) >= kFirstCommand && LOWORD(w) <= kLastCommand) {
            OnMenuChoice(LOWORD(w));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ShowChannelMenu();
        // The mouse message still reaches the base class after the menu, as do the moves and
        // leaves below.
        break;
    case WM_MOUSEMOVE:
        SetHover(true);
        break;
    case WM_MOUSELEAVE:
    case WM_KILLFOCUS:
        SetHover(false);
        break;
    default:
        break;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvChannelListCtrl::DrawControl(QPainter& p, const QRect& rect) {
    const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(),
              bottom = rect.top() + rect.height();
    const int height = bottom - top, e = kEdge;
    const std::uint32_t face = std::uint32_t(m_bIsActive ? m_crActive : m_crInactive);

    // The old style fades from white at the top to the face colour at the bottom and returns
    // before the shared objects are needed, so it never creates them.
    if (!m_bNewStyle) {
        QLinearGradient g(QPointF(0, top), QPointF(0, bottom));
        g.setColorAt(0, Argb(0xFFFFFFFF));
        g.setColorAt(1, ColorFromRef(face));
        p.fillRect(QRectF(left, top, right - left, height), g);
        p.setFont(MakeFont(12, 0));
        p.setPen(Argb(0xFF000000));
        p.drawText(QRectF(left, top, right - left, height), Qt::AlignLeft | Qt::AlignVCenter, m_sChannel);
        return;
    }

    SharedDrawing& shared = sharedDrawing();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor base = backColor();
    p.fillRect(QRect(left, top, right - left, height), base);
    // The upper part takes the lightened colour, the lower part the plain one. With bottom 25 and
    // e = 2 the light band fills rows 2 to 13, then the plain one covers rows 12 to 21, so the
    // colours meet at row 12; the order of the two calls matters.
    p.fillRect(QRect(0, e, right, bottom / 2), ColorFromRef(Lighten40(face)));
    p.fillRect(QRect(0, bottom / 2, right, bottom / 2 - e), ColorFromRef(face));

    // Soft edges from this instance's page colour (opaque outside) to its transparent form (inside).
    auto band = [&](QRectF area, QPointF from, QPointF to, bool opaqueFirst) {
        QLinearGradient g(from, to);
        g.setColorAt(0, opaqueFirst ? base : Transparent(base));
        g.setColorAt(1, opaqueFirst ? Transparent(base) : base);
        p.fillRect(area, g);
    };
    // With e = 2 the upper fade starts opaque at 0 and is gone at 4. The left band does the same
    // sideways, and the lower and right ones run the other way, from clear to opaque. They lie
    // over the face, so they have to be painted after it.
    band(QRectF(0, -1, right, 2 * e + 1), QPointF(0, 0), QPointF(0, 2 * e), true);
    band(QRectF(0, height - 2 * e - 1, right, 2 * e + 2), QPointF(0, height - 2 * e - 1), QPointF(0, height), false);
    band(QRectF(-1, 0, 2 * e + 1, height), QPointF(0, 0), QPointF(2 * e, 0), true);
    band(QRectF(right - 2 * e - 1, 0, 2 * e + 2, height), QPointF(right - 2 * e - 1, 0), QPointF(right, 0), false);

    // Painted after the face and before the caption, so that the film tints the colour but not the
    // text.
    if (m_bHover) p.fillRect(QRectF(left + e, top + e, right - 2 * e - left, height - 2 * e), shared.hover);

    // The text, shortened around its middle until it fits; ".." alone is drawn when even that does not.
    p.setFont(shared.font);
    const QFontMetricsF fm(shared.font);
    const qreal room = right - 4 * e - left;
    const int n = int(m_sChannel.size());
    m_sDisplay = m_sChannel;
    for (int k = 1; fm.horizontalAdvance(m_sDisplay) > room; ++k) {
        // One more character goes on each side of the middle per round. "ABCDEFGH" with n = 8
        // becomes "ABC..FGH" for k = 1 and "AB..GH" for k = 2; k = 4 leaves "..", and k = 5 makes
        // keep negative and ends the loop. Only m_sDisplay is shortened, never the channel name.
        const int keep = n / 2 - k;
        if (keep < 0) break;
        m_sDisplay = m_sChannel.left(keep) + QStringLiteral("..") + m_sChannel.mid(n / 2 + k, keep);
    }
    p.setPen(QPen(shared.text, 1));
    p.drawText(QRectF(left + e, top + e, right - 3 * e, bottom - 3 * e), Qt::AlignLeft | Qt::AlignVCenter, m_sDisplay);

    // The drop-down arrow.
    const int x0 = right - left - 7 * e - 2, y0 = height / 2 + e / 2 - 2 * e;
    const QPolygonF arrow({QPointF(x0, y0), QPointF(x0 + 4 * e, y0), QPointF(x0 + 2 * e, height / 2 + 3 * e / 2)});
    p.setPen(Qt::NoPen);
    p.setBrush(shared.arrow);
    p.drawPolygon(arrow);
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvChannelListCtrl::staticDispatchTable() {
    using C = CKuvChannelListCtrl;
    // Built once at the first call. IsActive is entered as a method, as it has no setter; the
    // numbers are what callers bind to and have to stay.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvChannelList"), {
        property<&C::GetChannel, &C::SetChannel>(1, "Channel").help(QStringLiteral("Установка имени канала")),
        property<&C::GetActiveColor, &C::SetActiveColor>(2, "ActiveColor")
            .help(QStringLiteral("Настройка цвета фона в активном состоянии")),
        property<&C::GetInactiveColor, &C::SetInactiveColor>(3, "InactiveColor")
            .help(QStringLiteral("Настройка цвета фона в неактивном состоянии")),
        method<&C::IsActive>(4, "IsActive").help(QStringLiteral("Состояние канала")),
        property<&C::GetShowList, &C::SetShowList>(5, "ShowList")
            .help(QStringLiteral("Показывать выпадающий список с каналами:Да;Нет;")),
        property<&C::GetNewStyle, &C::SetNewStyle>(6, "NewStyle").help(QStringLiteral("Новый стиль отображения")),
    });
    return t;
}

} // namespace kuv

// The string numbers in the last argument are those passed to LoadTranslatedString in
// OnCreateComponent, so the two places must be changed together.
KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvChannelList"), "{D2501340-21EA-4325-ACA9-506D45FA3E15}",
        kuv::componentClass<kuv::CKuvChannelListCtrl>("{92E03E4F-AF4D-4EAD-B65A-4CAAF2188523}",
                                                      QStringLiteral("KUV.KuvChanList.1"),
                                                      QStringLiteral("Измерительный канал"), 1, 1,
                                                      QStringLiteral("KuvChannelList")),
        {{3, QStringLiteral("Да")}, {4, QStringLiteral("Нет")}, {5, QStringLiteral("вх.канал")}});
    return def;
}
