// Contacts, links and the exchange of values between components.
#include "KuvBasicOle.h"
#include "PartnerInterfaces.h"

#include <KuvDictionary.h>

#include <QHash>
#include <QSet>

#include <array>
#include <cstring>
#include <mutex>

namespace kuv {

namespace {
constexpr std::int32_t kMaxArray = KUV_MAX_ARRAY;

// Limits only from above; zero and negative counts pass unchanged.
std::int32_t capCount(std::int32_t n) { return n > kMaxArray ? kMaxArray : n; }

// A scalar value through Invoke (a partner on another thread or of another kind);
// apart, so that the direct path keeps no variants on its stack.
[[gnu::noinline]] void invokeRefreshData(IDispatch* partner, std::int32_t own, std::int32_t partnerContact,
                                         const QString& text, std::int32_t value, std::int32_t type) {
    Variant result;
    callMethod(partner, DISPID_KUV_REFRESHDATA, &result, own, partnerContact, text, value, type);
}
} // namespace

// ---- contacts -----------------------------------------------------------------------------------

namespace {
// The names and descriptions of contacts are the same in every instance of a class:
// the module keeps one copy of each text, which the instances share.
QString sharedContactText(const QString& text) {
    if (text.isEmpty()) return text;
    static std::mutex lock;
    static QSet<QString> texts;
    std::lock_guard<std::mutex> hold(lock);
    // For a text already in the set, insert answers the existing element, and the returned QString
    // shares its characters. Entries are not removed, so the set grows with the number of
    // different texts.
    return *texts.insert(text);
}

// The shared text a contact shows for a declared one, kept by declared text and the
// way it is translated (0 not, 1 without a section, 2 in the module's section), so
// that each instance of a class does not translate the same texts again. Per thread
// (no lock); forgotten when the dictionary changes.
class ShownContactTexts {
public:
    // Looks in two slots, then in the hash of this kind, and calls make only when both miss. kind
    // indexes m_known and so must be 0, 1 or 2.
    template <class Make>
    QString get(const QString& declared, unsigned kind, Make&& make) {
        const unsigned generation = kdGeneration();
        if (generation != m_generation) {
            // Slots and hashes are forgotten together; a slot left behind would go on answering in
            // the old language.
            for (auto& m : m_known) m.clear();
            for (Slot& s : m_slots) s = Slot();
            m_generation = generation;
        }
        // A text seen last at this address (most declarations are a class's constant texts):
        // in one of two slots, the one it would take first and its neighbour.
        const std::size_t at = (quintptr(declared.constData()) ^ kind) * 0x9E3779B97F4A7C15ull >> 58;
        // The index is the top 6 bits of a 64-bit product, 0 to 63, so kSlots and the shift by 58
        // must change together. The neighbour differs in the lowest bit: slot 12 pairs with 13,
        // and 13 with 12.
        Slot& first = m_slots[at];
        // The address only picks the slot; the text itself is compared, since another text may
        // later lie at the same address.
        if (first.kind == kind && first.declared == declared) return first.shown;
        Slot& second = m_slots[at ^ 1];
        if (second.kind == kind && second.declared == declared) return second.shown;
        QHash<QString, QString>& known = m_known[kind];
        auto it = known.constFind(declared);
        if (it == known.constEnd()) {
            // A full hash is emptied as a whole. The slots stay usable because they hold their own
            // strings, not references into the hash.
            if (known.size() >= kMaxKnown) known.clear();
            it = known.insert(declared, sharedContactText(make()));
        }
        // The newer text takes the first slot and pushes the former one to the neighbour, so two
        // texts that fall on the same index can both stay quick to find.
        second = std::move(first);
        first = {declared, *it, kind};
        return *it;
    }

private:
    static constexpr std::size_t kSlots = 64;   // the top 6 bits of a Fibonacci hash
    static constexpr qsizetype kMaxKnown = 4096;
    struct Slot {
        QString declared;
        QString shown;
        // No real kind has this value, so an unused slot cannot match, not even for an empty text.
        unsigned kind = ~0u;
    };
    unsigned m_generation = 0;
    std::array<Slot, kSlots> m_slots;
    std::array<QHash<QString, QString>, 3> m_known;
};
thread_local ShownContactTexts t_shownContactTexts;
} // namespace

// Appends one pin with its shown texts. Numbers are expected to run from 1 in the order of the
// calls, because OnRemoveLink finds contact n at index n - 1.
void CKuvBasicOle::AddContact(std::int32_t number, const QString& name, const QString& description, float x,
                              float y, std::int32_t kind, std::int32_t contactType, std::int32_t valueKind,
                              bool flag1, bool flag2, bool translate) {
    // The way keeps the results apart: the same text declared with and without translation gets
    // separate entries, 0 against 1 or 2.
    const unsigned way = !translate ? 0u : m_bModuleNamed ? 2u : 1u;
    ShownContactTexts& texts = t_shownContactTexts;
    auto shown = [&](const QString& text) {
        if (text.isEmpty()) return text;
        return texts.get(text, way, [&] { return translate ? Translate(text) : text; });
    };
    QString shownName = shown(name), shownDescription = shown(description);
    if (m_contacts.empty()) m_contacts.reserve(4);   // most blocks have up to four
    ContactPin& pin = m_contacts.emplace_back();
    pin.number = number;
    pin.name = std::move(shownName);
    pin.description = std::move(shownDescription);
    pin.x = x;
    pin.y = y;
    pin.kind = kind;
    pin.contactType = contactType;
    pin.valueKind = valueKind;
    pin.flag1 = flag1;
    pin.flag2 = flag2;
}

void CKuvBasicOle::AddPropertyManagerContact() {
    // Takes the next free number, so after three contacts this one is number 4. It therefore
    // belongs after the contacts whose numbers are fixed.
    AddContact(std::int32_t(m_contacts.size()) + 1, QString(), QStringLiteral("Контакт связи с менеджером свойств"), 0.5f,
               1.0f, CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, false, false, true);
}

// Gives name and description separated by a tab, or "-.-" when no contact has the number or its
// contactType is 30 or more.
QString CKuvBasicOle::ContactCaption(std::int32_t number) {
    for (const ContactPin& c : m_contacts)
        if (c.number == number && c.contactType < 30) return c.name + QLatin1Char('\t') + c.description;
    return QStringLiteral("-.-");
}

// In the operate view this only refreshes the client rectangle and the layout. Otherwise it
// reports each contact to the host and then the standard size, provided the component has an ident
// by which the host can tell it.
LRESULT CKuvBasicOle::OnGetContacts(WPARAM, LPARAM) {
    if (m_bOperateView) {
        GetClientRect(hwnd(), &m_rcClient);
        OnSize(0, m_nWidth, m_nHeight);
        return 0;
    }
    if (m_nUniqueIdent == 0) return 0;
    for (const ContactPin& c : m_contacts) {
        fireEvent(EVENT_KUV_CONTACT_PIN_INFORMATION, m_nUniqueIdent, c.number, c.name, c.description, c.x, c.y, c.kind,
                  c.contactType, c.valueKind, c.flag1, c.flag2);
    }
    fireEvent(EVENT_KUV_REFRESH_STANDARD_SIZE, m_nUniqueIdent, m_nStdWidth, m_nStdHeight, std::int32_t(m_bLeftOffset),
              std::int32_t(m_bRightOffset), std::int32_t(m_bTopOffset), std::int32_t(m_bBottomOffset));
    return 0;
}

// Sends the event that announces a contact, but with empty texts and zeros. m_contacts keeps its
// entry, so a later OnGetContacts would announce the contact again.
void CKuvBasicOle::WithdrawContact(std::int32_t number) {
    fireEvent(EVENT_KUV_CONTACT_PIN_INFORMATION, m_nUniqueIdent, number, QString(), QString(), 0.0f, 0.0f,
              std::int32_t(0), std::int32_t(0), std::int32_t(0), false, false);
}

// ---- links ----------------------------------------------------------------------------------------

std::int32_t CKuvBasicOle::ConnectionInfo(std::int32_t, std::int32_t ownContact, std::int32_t partnerWnd,
                                          std::int32_t partnerContact) {
    // Records a new link in three places: m_linkedDispatch for scripts, m_links as the full list,
    // and m_routes as the short form that the scalar senders walk. It then marks the own contact
    // as linked.
    const HWND partner = HWND(partnerWnd);
    ComPtr<IDispatch> dispatch;
    QString caption;
    // the caption only names the partner for scripts: not asked for without script naming
    FireGetComponentDispatch(partnerWnd, &dispatch, m_bScriptNaming ? &caption : nullptr);
    ContactLink link{partner, dispatch.get(), ownContact, partnerContact, nullptr, 0, {}};
    const PartnerInterfaces found = partnerInterfaces(dispatch.get());
    link.partnerSink = found.sink;
    const Window* w = link.partnerSink ? found.window : nullptr;
    // The window found through the dispatch counts only if it is the very window the host named.
    // Otherwise thread and liveness come from the handle, and partnerLive stays empty.
    if (w && w->hwnd() == partner) {
        // a window of this process: its thread and liveness from itself, not from the handle table
        link.partnerThread = w->threadId();
        link.partnerLive = w->liveness();
    } else {
        w = nullptr;
        link.partnerThread = GetWindowThreadId(partner);
    }
    HWND partnerParent = 0;
    bool parentKnown = false;
    // Asks for the parent at most once, and only if the script name or the page test needs it.
    auto parentOfPartner = [&] {
        if (!parentKnown) partnerParent = GetParent(partner);
        parentKnown = true;
        return partnerParent;
    };
    // A partner without a dispatch or with a dead window gets no entry for scripts, but its link
    // is still recorded below.
    if (dispatch && (w ? link.partnerLive->load(std::memory_order_acquire) : IsWindow(partner))) {
        QString name;
        if (m_bScriptNaming)
            name = Transliterate(caption) +
                   (parentOfPartner() == m_hParentWnd ? QStringLiteral("_D") : QStringLiteral("_L"));
        // RegisterLinkedDispatch's entry, without the formatted name it answers
        if (m_linkedDispatch.empty()) m_linkedDispatch.reserve(m_contacts.size());   // about a link a contact
        m_linkedDispatch.push_back(LinkedDispatch{std::move(name), dispatch.get(), partner, {}});
    }
    if (m_links.empty()) m_links.reserve(m_contacts.size());
    m_links.push_back(std::move(link));
    // Routes the stored element, because link has been moved from and no longer holds its values.
    routeLink(m_links.back());
    bool otherPage = false, pageKnown = false;
    for (ContactPin& c : m_contacts) {
        if (c.number != ownContact) continue;
        if (!pageKnown) {
            // a partner in this component's own view is on its page
            const HWND view = parentOfPartner();
            // Partners in different views are on one page when the views share a parent. With own
            // view 10 and partner view 20, both under 5, otherPage is false; with 20 under 6 it is
            // true.
            otherPage = view != m_hParentWnd && GetParent(view) != GetParent(m_hParentWnd);
            pageKnown = true;
        }
        if (otherPage) c.linkedToOtherPage = true;
        c.linked = true;
    }
    return 0;
}

// Adds one link to the routes of its own contact. The route borrows the liveness flag by plain
// pointer while the entry in m_links holds it, so removing a link must be followed by
// rebuildRoutes.
void CKuvBasicOle::routeLink(const ContactLink& link) {
    // Counted even if the link is then passed by, so that a running sendToLinks looks up its
    // routes again instead of using a pointer into a vector that may have moved.
    ++m_routesVersion;
    if (!link.partnerWnd || !link.partnerDispatch) return;   // a send passes it by
    LinkRoute route;
    route.sink = link.partnerSink;
    route.dispatch = link.partnerDispatch;
    route.live = link.partnerLive.get();
    route.wnd = link.partnerWnd;
    route.partnerContact = link.partnerContact;
    route.thread = link.partnerThread;
    for (ContactRoutes& r : m_routes) {
        if (r.contact != link.ownContact) continue;
        // The first link sits in the entry itself and only further ones in more, so a contact with
        // one link needs no second list.
        r.more.push_back(route);
        ++r.count;
        r.direct = nullptr;   // more than one link: the walk of the list
        return;
    }
    if (m_routes.empty()) {
        // mostly a list a contact; the property manager's contact seldom has links
        std::size_t n = 0;
        // Manager contacts are left out of the count; at least one place is reserved because an
        // entry follows at once.
        for (const ContactPin& c : m_contacts) n += c.kind != CONTACT_MANAGER;
        m_routes.reserve(std::max<std::size_t>(n, 1));
    }
    ContactRoutes& r = m_routes.emplace_back();
    r.contact = link.ownContact;
    r.count = 1;
    r.first = route;
    // the direct call needs the liveness flag and the thread: without them the walk asks the window
    if (route.live && route.thread) r.direct = route.sink;
}

void CKuvBasicOle::rebuildRoutes() {
    m_routes.clear();
    // Replays m_links in order, so partners keep the order in which they were linked.
    for (const ContactLink& l : m_links) routeLink(l);
    // Needed when no links remain: routeLink is then not called, and a running walk would not
    // notice that the routes are gone.
    ++m_routesVersion;
}

// Registers a dispatch without a window. The answer is the name between blanks, " Pump " for
// "Pump", or an empty text when there is no dispatch.
QString CKuvBasicOle::RegisterLinkedDispatch(const QString& name, IDispatch* dispatch) {
    if (!dispatch) return {};
    m_linkedDispatch.push_back(LinkedDispatch{name, dispatch, 0, {}});
    return QStringLiteral(" %1 ").arg(name);
}

// Needs a control that already has its window: the stored handle is what OnRemoveLink later
// compares.
QString CKuvBasicOle::RegisterLinkedControl(const QString& name, Control* control) {
    if (!control || !control->hwnd()) return {};
    LinkedDispatch d;
    d.name = name;
    d.dispatch = control;
    d.wnd = control->hwnd();
    d.held = control;
    m_linkedDispatch.push_back(d);
    return QStringLiteral(" %1 ").arg(name);
}

LRESULT CKuvBasicOle::OnRemoveLink(WPARAM w, LPARAM l) {
    const HWND partner = HWND(w);
    const std::int32_t own = std::int32_t(l);
    bool removed = false;
    // Runs backwards, so that erasing an entry does not shift those still to be visited.
    for (std::size_t i = m_links.size(); i-- > 0;) {
        if (m_links[i].partnerWnd != partner || m_links[i].ownContact != own) continue;
        m_links.erase(m_links.begin() + std::ptrdiff_t(i));
        removed = true;
        // Contact numbers start at 1 and positions at 0, so contact 3 is m_contacts[2]. The range
        // test keeps a number from the host from reaching outside the list.
        if (own >= 1 && std::size_t(own) <= m_contacts.size()) m_contacts[std::size_t(own) - 1].linked = false;
    }
    if (removed) rebuildRoutes();
    // Takes out one entry, the newest for this window, because ConnectionInfo adds one per link
    // and other links to the same partner keep theirs.
    for (std::size_t i = m_linkedDispatch.size(); i-- > 0;) {
        if (m_linkedDispatch[i].wnd == partner) {
            m_linkedDispatch.erase(m_linkedDispatch.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    return 0;
}

// ---- run mode -------------------------------------------------------------------------------------

LRESULT CKuvBasicOle::OnRunMode(WPARAM w, LPARAM l) {
    // Inputs forget their values at the start and at the end of a run, so that PostRunFromScada
    // asks for them anew. valueHelpText and the values of other contacts stay.
    for (ContactPin& c : m_contacts) {
        if (c.kind != CONTACT_INPUT) continue;
        c.floatValue = 0;
        c.doubleValue = 0.0;
        c.longValue = 0;
        c.valueText.clear();
        c.hasValue = false;
    }
    m_nRunParam = std::int32_t(l);
    m_bRunning = w != 0;
    // The window is hidden at the start only if it is not meant to be seen in run mode, but shown
    // at each stop, whatever that setting.
    if (m_bOperateView && hwnd()) {
        if (m_bRunning && !m_bVisibleInRun) ShowWindow(hwnd(), SW_HIDE);
        else if (!m_bRunning) ShowWindow(hwnd(), SW_SHOW);
    }
    return 0;
}

LRESULT CKuvBasicOle::OnValueEvents(WPARAM, LPARAM l) {
    m_bValueEvents = l != 0;
    return 0;
}

// ---- receivers ---------------------------------------------------------------------------------------

std::int32_t CKuvBasicOle::RefreshData(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    // The basic receiver only mirrors the value to the host as an event; it neither stores it in
    // the contact nor passes it on. Without value events there is nothing to do.
    if (!m_bValueEvents) return 0;
    const std::int32_t parent = std::int32_t(m_hParentWnd);
    switch (parametrType) {
    case VT_KUV_LONG:
        fireEvent(EVENT_KUV_CONTACT_VALUE_LONG, parent, pinNum, parametr);
        break;
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN:
        // A float travels as its 32 bits in the integer argument and is turned back here. The bad
        // and uncertain types give the same event, so the host does not see the quality.
        fireEvent(EVENT_KUV_CONTACT_VALUE_FLOAT, parent, pinNum, bitsFloat(parametr));
        break;
    case VT_KUV_TEXT:
    case VT_KUV_TEXT2:
        if (!helpString.isEmpty()) fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, parent, pinNum, helpString);
        break;
    default:
        break;
    }
    return 0;
}

std::int32_t CKuvBasicOle::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                        std::int32_t count, std::int32_t kind) {
    // The count is reported as the array's own count (the echo of one element
    // too many would have the host read past the sender's array).
    if (m_bValueEvents && kind == ARRAY_FLOAT)
        fireEvent(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(m_hParentWnd), pinNum, capCount(count), data);
    return 0;
}

std::int32_t CKuvBasicOle::RefreshData3(std::int32_t, std::int32_t, const QString&, std::int64_t, std::int32_t,
                                        std::int32_t) {
    return 0;
}

std::int32_t CKuvBasicOle::RefreshData5(std::int32_t, std::int32_t, const QString&, double, std::int32_t) { return 0; }

std::int32_t CKuvBasicOle::RefreshDataArray1(std::int32_t, const Variant&, const Variant&) { return 0; }

std::int32_t CKuvBasicOle::RefreshDataU(std::int32_t, std::int32_t pinNum, const QString&, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // The payload is read as a text only after the type says so and the pointer is set; for other
    // records the same bytes mean something else.
    if (m_bValueEvents && r && r->type == RECORD_TEXT && r->payload.pointer)
        fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, std::int32_t(m_hParentWnd), pinNum, *r->textPointer());
    return 0;
}

// ---- senders --------------------------------------------------------------------------------------------

void CKuvBasicOle::marshalSend(std::int32_t contact, const QString& text, std::int32_t value, std::int32_t type) {
    // The lambda refers to the caller's arguments, so it must have run before this frame ends.
    marshalToWindowThread([&] { SendRefreshData(contact, text, value, type); });
}

// Tells the host first and the partners after, so the host sees this value before any event that a
// partner's reaction causes.
std::int32_t CKuvBasicOle::passOnWithEvent(std::int32_t contact, const QString& text, std::int32_t value,
                                           std::int32_t type) {
    const std::int32_t parent = std::int32_t(m_hParentWnd);
    switch (type) {
    case VT_KUV_LONG:
        fireEvent(EVENT_KUV_CONTACT_VALUE_LONG, parent, contact, value);
        break;
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN:
        fireEvent(EVENT_KUV_CONTACT_VALUE_FLOAT, parent, contact, bitsFloat(value));
        break;
    case VT_KUV_TEXT:
    case VT_KUV_TEXT2:
        if (!text.isEmpty()) fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, parent, contact, text);
        break;
    default:
        break;
    }
    return routeValue(contact, text, value, type);
}

void CKuvBasicOle::SendRefreshData(std::int32_t contact, const QString& text, std::int32_t value, std::int32_t type) {
    // the hand-over to the window thread apart, with its own frame
    if (offWindowThread()) [[unlikely]] {
        marshalSend(contact, text, value, type);
        // Returns whatever the hand-over gave, so a scalar value is not sent from the foreign
        // thread. The array and record senders do go on there when marshalToWindowThread answers
        // false.
        return;
    }
    PassOn(contact, text, value, type);
}

std::int32_t CKuvBasicOle::PassOn(std::int32_t contact, const QString& text, std::int32_t value, std::int32_t type) {
    // the value events apart: this frame keeps only the arguments, in registers
    if (m_bValueEvents) [[unlikely]] return passOnWithEvent(contact, text, value, type);
    return routeValue(contact, text, value, type);
}

std::int32_t CKuvBasicOle::routeValue(std::int32_t contact, const QString& text, std::int32_t value,
                                      std::int32_t type) {
    const ContactRoutes* r = routesOf(contact);
    if (!r) return 0;
    // One live partner of this thread (a chain's usual hop): its call is all that is left, so
    // this frame keeps nothing across it.
    const LinkRoute& l = r->first;
    // routeLink sets direct only for a single link that has a liveness flag and a thread, so live
    // can be read here without a null test. A partner on another thread or no longer alive falls
    // through to sendToLinks.
    if (IValueSink* sink = r->direct; sink && l.thread == threadId() && l.live->load(std::memory_order_acquire)) {
        try {
            // The partner may change this component's links during the call, so neither r nor l
            // may be used after it.
            sink->ReceiveValue(std::int32_t(hwnd()), l.partnerContact, text, value, type);
        } catch (const std::exception&) {   // as Invoke
        }
        return 0;
    }
    return sendToLinks(contact, text, value, type);
}

// Sends to each live link of the contact in turn, and copes with partners that add or remove links
// while they are being called.
std::int32_t CKuvBasicOle::sendToLinks(std::int32_t contact, const QString& text, std::int32_t value,
                                       std::int32_t type) {
    const ContactRoutes* r = routesOf(contact);
    if (!r) return 0;
    const std::int32_t own = std::int32_t(hwnd());
    const DWORD thread = threadId() ? threadId() : GetCurrentThreadId();   // this window's thread, from here on
    // forEachLiveLink's walk, by hand: the fields a partner needs are read before its
    // call (the call may change the links), and no link is copied per value.
    std::uint32_t version = m_routesVersion;
    // Fixed before the first call, so a link added by a partner during the walk does not raise the
    // number of steps.
    const std::size_t n = r->size();
    for (std::size_t i = 0; i < n; ++i) {
        // The old pointer may no longer be valid after a change, so the routes are looked up again
        // and the walk goes on at the same index.
        if (version != m_routesVersion) [[unlikely]] {   // a partner changed the links
            if (!(r = routesOf(contact))) return 0;
            version = m_routesVersion;
        }
        // The list may have become shorter. If the first of three partners removes the second
        // link, index 1 is the former third and index 2 ends the walk here.
        if (i >= r->size()) return 0;
        const LinkRoute& l = (*r)[i];
        // The flag answers without asking the window system; IsWindow serves only links that have
        // no flag.
        if (l.live ? !l.live->load(std::memory_order_acquire) : !IsWindow(l.wnd)) continue;
        const std::int32_t partnerContact = l.partnerContact;
        // A direct call runs on the current thread, so it is allowed only when the partner's
        // window belongs to it. The others are reached through Invoke.
        if (IValueSink* sink = l.sink; sink && l.thread == thread) {
            try {
                sink->ReceiveValue(own, partnerContact, text, value, type);
            } catch (const std::exception&) {   // as Invoke: the other partners still get the value
            }
        } else {
            invokeRefreshData(l.dispatch, own, partnerContact, text, value, type);
        }
    }
    return 0;
}

void CKuvBasicOle::SendRefreshData2(std::int32_t contact, const QString& text, const float* data, std::int32_t count) {
    SendRefreshData2Kind(contact, text, data, count, ARRAY_FLOAT);
}

// Hands partners the address of the array, not its elements, so data must stay valid until the
// call returns.
void CKuvBasicOle::SendRefreshData2Kind(std::int32_t contact, const QString& text, const void* data,
                                        std::int32_t count, std::int32_t kind) {
    // On success the window thread has taken over the whole send, including the event; going on
    // here would deliver the array twice.
    if (offWindowThread() && marshalToWindowThread([&] { SendRefreshData2Kind(contact, text, data, count, kind); })) return;
    // Event and partners get the same limited count, so neither is told of more than kMaxArray
    // elements.
    count = capCount(count);
    if (m_bValueEvents && kind == ARRAY_FLOAT)
        fireEvent(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(m_hParentWnd), contact, count, Address(data));
    const std::int32_t own = std::int32_t(hwnd());
    forEachLiveLink(contact, [&](const ContactLink& link) {
        Variant result;
        callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA2, &result, own, link.partnerContact, text,
                   Address(data), count, kind);
    });
}

void CKuvBasicOle::SendRefreshData5(std::int32_t contact, const QString& text, std::int32_t type, double value) {
    if (offWindowThread() && marshalToWindowThread([&] { SendRefreshData5(contact, text, type, value); })) return;
    const std::int32_t own = std::int32_t(hwnd());
    forEachLiveLink(contact, [&](const ContactLink& link) {
        Variant result;
        // Value comes before type, as RefreshData5 takes them, although this method takes them the
        // other way round.
        callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA5, &result, own, link.partnerContact, text, value, type);
    });
}

void CKuvBasicOle::SendRefreshDataU(std::int32_t contact, const QString& text, const ValueRecord* record) {
    if (offWindowThread() && marshalToWindowThread([&] { SendRefreshDataU(contact, text, record); })) return;
    // The same test as in RefreshDataU. It guards only the event; the partners get the record's
    // address whatever its type, and also when it is null.
    if (m_bValueEvents && record && record->type == RECORD_TEXT && record->payload.pointer)
        fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, std::int32_t(m_hParentWnd), contact, *record->textPointer());
    const std::int32_t own = std::int32_t(hwnd());
    forEachLiveLink(contact, [&](const ContactLink& link) {
        Variant result;
        callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATAU, &result, own, link.partnerContact, text,
                   Address(record));
    });
}

void CKuvBasicOle::SendRefreshData4(std::int32_t contact, const QString& text, IDispatch* object) {
    if (offWindowThread() && marshalToWindowThread([&] { SendRefreshData4(contact, text, object); })) return;
    const std::int32_t own = std::int32_t(hwnd());
    // The second bound is read anew at each step because a partner may remove links during its
    // call; the first keeps links added meanwhile out of this send.
    for (std::size_t i = 0, n = m_links.size(); i < n && i < m_links.size(); ++i) {
        // A copy, since a reference into m_links would be lost if the call changed the list.
        const ContactLink link = m_links[i];
        if (link.ownContact != contact || !link.partnerDispatch || !IsWindow(link.partnerWnd)) continue;
        Variant result;
        callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA4, &result, own, link.partnerContact, text, object,
                   std::int32_t(13));
    }
}

// ---- pulls -----------------------------------------------------------------------------------------------------

std::int32_t CKuvBasicOle::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownContact) {
    // A partner calls this to get the last value of a contact. The answer goes out as an ordinary
    // send to all live links of that contact, not just to the one that asked.
    const std::int32_t own = std::int32_t(hwnd());
    const std::int32_t parent = std::int32_t(m_hParentWnd);
    for (std::size_t i = 0; i < m_contacts.size(); ++i) {
        // Copied, because the partners called below may cause changes to m_contacts while its
        // texts are still in use.
        const ContactPin c = m_contacts[i];
        // A contact without a value sends nothing, so the asking partner gets no call in return.
        if (c.number != ownContact || !c.hasValue) continue;
        switch (c.valueKind) {
        case VALUE_FLOAT:
            if (m_bValueEvents) fireEvent(EVENT_KUV_CONTACT_VALUE_FLOAT, parent, ownContact, c.floatValue);
            forEachLiveLink(ownContact, [&](const ContactLink& link) {
                Variant r;
                // The number goes as bits in the integer argument, with the help text beside it;
                // RefreshData on the other side undoes this with bitsFloat.
                callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA, &r, own, link.partnerContact, c.valueHelpText,
                           floatBits(c.floatValue), std::int32_t(VT_KUV_FLOAT));
            });
            break;
        case VALUE_LONG:
            SendRefreshData(ownContact, c.valueHelpText, c.longValue, VT_KUV_LONG);
            break;
        case VALUE_TEXT:
            // An empty text raises no event, but the partners still receive it.
            if (m_bValueEvents && !c.valueText.isEmpty())
                fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, parent, ownContact, c.valueText);
            forEachLiveLink(ownContact, [&](const ContactLink& link) {
                Variant r;
                // Here the text argument carries the value itself, so valueHelpText is not sent
                // and the number is a plain 0.
                callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA, &r, own, link.partnerContact, c.valueText,
                           std::int32_t(0), std::int32_t(VT_KUV_TEXT));
            });
            break;
        default:
            break;
        }
    }
    return 0;
}

// Asks one partner for its value. The result of the call is not used: a partner built on this
// class answers by calling back with RefreshData before the call returns.
void CKuvBasicOle::RequestLinkData(std::int32_t ownContact, std::size_t linkIndex) {
    if (linkIndex >= m_links.size()) return;
    const ContactLink link = m_links[linkIndex];
    if (!link.partnerDispatch || !IsWindow(link.partnerWnd)) return;
    Variant r;
    // The last argument is the partner's own contact number, which arrives there as ownContact;
    // this side's number comes before it.
    callMethod(link.partnerDispatch, DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(hwnd()), ownContact,
               link.partnerContact);
}

// Takes a position counted from 0, not a contact number, and works only in run mode.
void CKuvBasicOle::RequestContactData(std::size_t contactIndex) {
    if (!m_bRunning || contactIndex >= m_contacts.size()) return;
    const std::int32_t number = m_contacts[contactIndex].number;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const ContactLink& link = m_links[i];
        // Only number and i are used after the request, so it does no harm if the answer changes
        // m_links.
        if (link.ownContact == number && link.partnerWnd && link.partnerDispatch) RequestLinkData(number, i);
    }
}

// Asks for the values of linked inputs that have received none since OnRunMode cleared them. The
// result is the number of all contacts, not of those asked.
std::int32_t CKuvBasicOle::PostRunFromScada(std::int32_t) {
    for (std::size_t c = 0; c < m_contacts.size(); ++c) {
        const ContactPin& pin = m_contacts[c];
        if (pin.kind != CONTACT_INPUT || !pin.linked || pin.hasValue) continue;
        // Management contacts are left out, so that the start does not set off requests over them.
        if (pin.contactType == OUT_MANAGE || pin.contactType == IN_MANAGE) continue;
        // Kept apart from pin, because the requests below may change m_contacts and leave the
        // reference without its element.
        const std::int32_t number = pin.number;
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            const ContactLink& link = m_links[i];
            if (link.ownContact == number && link.partnerWnd && link.partnerDispatch) RequestLinkData(number, i);
        }
    }
    return std::int32_t(m_contacts.size());
}

// ---- storage ------------------------------------------------------------------------------------------------------

void CKuvBasicOle::StoreContactDouble(std::size_t position, double value, const QString& name) {
    // Positions count from 0, and one outside the list is ignored. Only doubleValue is written;
    // which field GetUncertainData later sends depends on the contact's valueKind, not on the
    // method that stored it.
    if (position >= m_contacts.size()) return;
    ContactPin& c = m_contacts[position];
    c.doubleValue = value;
    keepContactText(c.valueHelpText, name);
    c.hasValue = true;
}

void CKuvBasicOle::StoreContactLong(std::size_t position, std::int32_t value, const QString& name) {
    if (position >= m_contacts.size()) return;
    ContactPin& c = m_contacts[position];
    c.longValue = value;
    keepContactText(c.valueHelpText, name);
    // From here on PostRunFromScada passes the contact by, and GetUncertainData answers for it,
    // until OnRunMode clears an input again.
    c.hasValue = true;
}

void CKuvBasicOle::StoreContactString(std::size_t position, const QString& text, const QString& name) {
    if (position >= m_contacts.size()) return;
    ContactPin& c = m_contacts[position];
    c.valueText = text;
    keepContactText(c.valueHelpText, name);
    // An empty text counts as a value too: hasValue tells that something was stored, not that it
    // has content.
    c.hasValue = true;
}

} // namespace kuv
