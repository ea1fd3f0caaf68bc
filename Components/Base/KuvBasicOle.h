#pragma once
// CKuvBasicOle: the base of every component control. It gives every component
// its geometry, caption and identifiers, its contacts and links, the exchange of
// values with linked components, the channel and device lists the host pushes,
// the persistence of the base properties and the events by which it asks the
// host for services.
#include "PropExchange.h"

#include <kuv/control.h>
#include <kuv/protocol.h>

#include <QColor>
#include <QString>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

class QImage;
class QPainter;

namespace kuv {

// One contact (pin) of a component.
struct ContactPin {
    // (what a value stored on receipt writes first, in one cache line)
    QString valueHelpText;        // the text sent with the value (the sender's name)
    float floatValue = 0;
    std::int32_t longValue = 0;
    double doubleValue = 0;
    bool hasValue = false;
    bool linked = false;
    bool flag1 = false;           // reported to the host with the contact
    bool flag2 = false;
    bool linkedToOtherPage = false;
    float x = 0;                  // fraction of the width (0 left border, 1 right border)
    float y = 0;                  // fraction of the height
    std::int32_t kind = 0;        // ContactKind: 1 input, 2 output, 6 property manager
    std::int32_t number = 0;
    std::int32_t contactType = 0; // ContactType
    std::int32_t valueKind = 0;   // ValueKind
    QString name;
    QString description;
    QString valueText;
};

// One link end known to this component. The partner's dispatch interface is
// borrowed: it is used only while the partner's window exists, and a window is
// destroyed before its control object (handles are never reused).
struct ContactLink {
    HWND partnerWnd = 0;
    IDispatch* partnerDispatch = nullptr;
    std::int32_t ownContact = 0;
    std::int32_t partnerContact = 0;
    IValueSink* partnerSink = nullptr;   // a component of this process: scalars go in directly
    DWORD partnerThread = 0;             // the partner window's thread
    std::shared_ptr<const std::atomic<bool>> partnerLive;   // its window's liveness, for such a partner
};

// What a send needs of one link, kept with the links of its own contact (in the
// order the links came). The liveness flag is the one its ContactLink holds.
struct LinkRoute {
    const std::atomic<bool>* live = nullptr; // null: the window is asked
    DWORD thread = 0;
    std::int32_t partnerContact = 0;
    IValueSink* sink = nullptr;              // a component of this process, on thread
    IDispatch* dispatch = nullptr;
    HWND wnd = 0;
};

// The links of one own contact, in the order they came. The first is kept in place (most
// contacts have one link), so that a send to it reads no other list.
struct ContactRoutes {
    // (what a send to the only link reads, in the first 32 bytes)
    std::int32_t contact = 0;
    std::uint32_t count = 0;
    IValueSink* direct = nullptr;   // the only link's sink, called directly (it has a flag and a thread)
    LinkRoute first;
    std::vector<LinkRoute> more;

    std::size_t size() const { return count; }
    const LinkRoute& operator[](std::size_t i) const { return i == 0 ? first : more[i - 1]; }
};

// A partner interface known under a name (scripts and assistants call partners through it).
struct LinkedDispatch {
    QString name;
    IDispatch* dispatch = nullptr;
    HWND wnd = 0;
    ComPtr<IDispatch> held;       // only for controls registered with RegisterLinkedControl
};

struct ChannelRequest {
    QString name;
    std::int32_t id = 0;
    float frequency = 0;
    QString unit;
    float reference = 0;
    std::int32_t sourceKind = 0;
};

struct DeviceRequest {
    std::int32_t deviceType = 0;
    std::int32_t deviceNumber = 0;
    std::int32_t channelGroup = 0;
    bool operator==(const DeviceRequest&) const = default;
};

struct ChannelSetup {
    std::vector<ChannelRequest> requestedChannels, appliedChannels, removedChannels, addedChannels;
    std::vector<DeviceRequest> requestedDevices, appliedDevices, removedDevices, addedDevices;
};

// A channel chosen by name from the pushed list.
struct SelectedChannel {
    std::int32_t id = 0;
    QString name;
};

class CKuvBasicOle : public Control, public IPersistPropertyBag, public IValueSink {
    KUV_DECLARE_DISPATCH()
public:
    CKuvBasicOle();
    ~CKuvBasicOle() override;

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- creation and closing ------------------------------------------------------
    // The base's part of creation; every component's OnCreateComponent calls it
    // first and returns -1 when it does. The name is not used by the base.
    virtual int OnCreate(const QString& name);
    // Runs at WM_CREATE; components override it to call OnCreate and add their contacts.
    virtual int OnCreateComponent() { return OnCreate(QString()); }
    // The base's close (at WM_DESTROY); overrides release their own resources and call it last.
    virtual void OnClose();

    // ---- persistence -----------------------------------------------------------------
    virtual void DoBasicPropExchange(PropExchange& px, std::uint32_t version);
    // Every component's exchange: the base properties, then its own persisted
    // properties from its dispatch table, then clears the exchange-base flag and
    // marks the control modified.
    virtual void DoPropExchange(PropExchange& px);
    // The component's version word and the threshold its own properties need.
    virtual std::uint32_t componentVersion() const { return 0x10000; }
    virtual std::uint32_t persistThreshold() const { return 0x10000; }
    // The component's own properties: by default those its dispatch table marks
    // with persist(...), when both version words reach the threshold.
    virtual void ExchangeOwnProperties(PropExchange& px);
    void ExchangeTableProperties(PropExchange& px);
    bool versionsReach(std::uint32_t threshold) const {
        return m_nLoadedVersion >= threshold && m_nDeclaredVersion >= threshold;
    }
    // Resets the control to its initial state (the exchange in reset mode).
    virtual void OnResetState();
    void saveState(PropertyBag& bag);
    void loadState(const PropertyBag& bag);
    HRESULT InitNew() override { OnResetState(); return S_OK; }
    HRESULT Load(const PropertyBag& bag) override { loadState(bag); return S_OK; }
    HRESULT Save(PropertyBag& bag) override { saveState(bag); return S_OK; }

    // ---- virtual operations -----------------------------------------------------------
    virtual void MessageBoxFloat(float value);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual std::int32_t GetAllocHeapBl();
    virtual std::int32_t GetAllocHeapSz();
    virtual std::int32_t ResetMemoryLeak() { return 0; }
    virtual std::int32_t GetMemoryLeak() { return 0; }
    virtual LRESULT OnGetContacts(WPARAM, LPARAM);
    virtual LRESULT OnRunMode(WPARAM, LPARAM);
    virtual LRESULT OnValueEvents(WPARAM, LPARAM);
    virtual LRESULT OnRemoveLink(WPARAM, LPARAM);
    virtual void AddContact(std::int32_t number, const QString& name, const QString& description, float x, float y,
                            std::int32_t kind, std::int32_t contactType, std::int32_t valueKind, bool flag1, bool flag2,
                            bool translate);
    virtual void SetCompSize(int cx, int cy);
    virtual void ApplyStandardSize(int designCx, int designCy, int operateCx, int operateCy, bool store);
    virtual QString GetChannelName(std::int32_t channelId);
    virtual void SetDefaultCaption(const QString& text);
    virtual std::int32_t GetMethodsDisp() { return 0; }

    virtual std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                     std::int32_t parametr, std::int32_t parametrType);
    // The direct way in (IValueSink): RefreshData, as a call through Invoke on this thread makes it.
    // A jump into RefreshData: the sender catches what it throws (as Invoke would) and goes on
    // with its other partners. A final class overrides it with the same call, made direct.
    std::int32_t ReceiveValue(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, std::int32_t value,
                              std::int32_t type) override {
        return RefreshData(sourceWnd, pinNum, helpString, value, type);
    }
    virtual std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      Address data, std::int32_t count, std::int32_t kind);
    virtual std::int32_t RefreshData3(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int64_t value, std::int32_t a, std::int32_t b);
    virtual std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      double value, std::int32_t type);
    virtual std::int32_t RefreshDataArray1(std::int32_t a, const Variant& b, const Variant& c);
    virtual std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      Address record);
    virtual void RequestLinkData(std::int32_t ownContact, std::size_t linkIndex);
    virtual std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                        std::int32_t partnerContact);
    virtual QString ContactCaption(std::int32_t number);
    virtual std::int32_t FillChannels(std::int32_t id, const QString& name, const QString& unit, float frequency,
                                      float reference, std::int32_t sourceKind);
    virtual std::int32_t RemoveAllChannels();
    virtual void ApplyChannels();
    virtual void RequestContactData(std::size_t contactIndex);
    virtual std::int32_t PostRunFromScada(std::int32_t pass);
    virtual std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                          std::int32_t ownContact);
    // Paints the component into the page image (an ARGB32 QImage) the host lends.
    virtual void DrawInBuffer(Address image);
    // The design-view face of a block without a picture of its own: white, with an inscribed ellipse.
    static void DrawBlockFace(QPainter& p, const QRect& r);
    virtual std::int32_t FillDevices(std::int32_t deviceType, std::int32_t deviceNumber, std::int32_t channelGroup);
    virtual std::int32_t OnChangeGenParam(std::int32_t code, float value, const QString& text) { return 0; }
    virtual LRESULT HideControl(bool hide);
    virtual void SetSideOffsets(std::uint8_t left, std::uint8_t right, std::uint8_t top, std::uint8_t bottom);
    virtual void SetCaptionString(const QString& text) { m_sCaption = text; }
    virtual void SetConnectToServer() { m_bConnectToServer = 1; }
    virtual void CreateInnerControl(const QString& clsidText, bool enable, const QString& name);
    virtual LRESULT OnSetColor(WPARAM, LPARAM);
    virtual LRESULT OnToggleWidth(WPARAM, LPARAM);
    virtual QString RegisterLinkedDispatch(const QString& name, IDispatch* dispatch);
    virtual QString RegisterLinkedControl(const QString& name, Control* control);
    virtual std::int32_t OnChannelRemoved(std::int32_t, std::int32_t) { return 0; }
    virtual std::int32_t OnChannelAdded(std::int32_t, std::int32_t) { return 0; }
    virtual void OnTimer(std::uintptr_t id);

    // ---- fire operations ----------------------------------------------------------------
    void FireCreateConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                             std::int32_t f, std::int32_t g);
    void FireConnectorLink(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                           std::int32_t f, std::int32_t g);
    void FirePlaceConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                            std::int32_t f, std::int32_t g);
    void FireGeometryChanged(std::int32_t ident, std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height);
    // FireGeometryChanged with the window's size (the stored size while there is no window).
    void FireWindowGeometry();
    void FireGetComponentDispatch(std::int32_t partnerWnd, ComPtr<IDispatch>* dispatch, QString* caption);
    void FireToolTipChanged(const QString& text);
    void FireDefineView(std::int32_t* view);
    void FireRequestType(std::int32_t* type);
    void FireMessageFromComponent(const QString& text, std::int32_t value);
    void FireContactValueString(std::int32_t contact, const QString& text);
    // A failure the user must see: a line "<caption>: <text>" in the main program's message
    // pane and a record of the module in the event log (type EVENTLOG_ERROR_TYPE, ...).
    void ReportToUser(WORD type, const QString& text) const;
    // Tells the host that a contact is gone: its announcement with empty fields.
    void WithdrawContact(std::int32_t number);

    // ---- output routines (callable from any thread) -------------------------------------
    void SendRefreshData(std::int32_t contact, const QString& text, std::int32_t value, std::int32_t type);
    // SendRefreshData for code that runs on the window thread: a receiver (RefreshData comes there
    // through Invoke and the direct way alike) or a handler of the window. 0, for a receiver to
    // return: passing the value on as its last call, it keeps no frame of its own during the call.
    std::int32_t PassOn(std::int32_t contact, const QString& text, std::int32_t value, std::int32_t type);
    void SendRefreshData2(std::int32_t contact, const QString& text, const float* data, std::int32_t count);
    void SendRefreshData2Kind(std::int32_t contact, const QString& text, const void* data, std::int32_t count,
                              std::int32_t kind);
    void SendRefreshData5(std::int32_t contact, const QString& text, std::int32_t type, double value);
    void SendDoubleToLinks(std::int32_t contact, const QString& text, double value) {
        SendRefreshData5(contact, text, VT_KUV_DOUBLE, value);
    }
    void SendRefreshDataU(std::int32_t contact, const QString& text, const ValueRecord* record);
    void SendRefreshData4(std::int32_t contact, const QString& text, IDispatch* object);
    // Convenience forms of SendRefreshData.
    void SendFloat(std::int32_t contact, float value) { SendRefreshData(contact, m_sHelpString, floatBits(value), VT_KUV_FLOAT); }
    void SendLong(std::int32_t contact, std::int32_t value) { SendRefreshData(contact, m_sHelpString, value, VT_KUV_LONG); }
    void SendText(std::int32_t contact, const QString& text) { SendRefreshData(contact, text, 0, VT_KUV_TEXT); }

    // ---- storage of contact values (position in the contact list, from 0) -----------------
    // (in place: a value through a chain of blocks stores one per block)
    void StoreContactValue(std::size_t position, float value, const QString& name) {
        if (position >= m_contacts.size()) return;
        ContactPin& c = m_contacts[position];
        c.floatValue = value;
        c.hasValue = true;
        keepContactText(c.valueHelpText, name);   // last: nothing of c is kept across its call
    }
    void StoreContactDouble(std::size_t position, double value, const QString& name);
    void StoreContactLong(std::size_t position, std::int32_t value, const QString& name);
    void StoreContactString(std::size_t position, const QString& text, const QString& name);

    // ---- buffers the host lends -------------------------------------------------------------
    // A 500000-float buffer from the host (event 140); where the host lends none
    // (the operator view) a private one of the same size. Never null.
    float* AllocSharedBuffer(std::int32_t* index = nullptr);
    // An array of n strings from the host (event 148), or a private one. Never null for n > 0.
    QString* AllocStringBuffer(std::int32_t n, std::int32_t* index = nullptr);

    // ---- contacts, names and channels ------------------------------------------------------------
    void AddPropertyManagerContact();
    QString Transliterate(const QString& caption) const;
    static QString MakeLowerCyrillic(const QString& text);
    QString Translate(const QString& text);
    QString TranslateKeepBlanks(const QString& section, const QString& text);
    // The module's string resource through Translate; empty when missing.
    QString LoadTranslatedString(int id);
    // Identifier of the first pushed channel whose name equals name ignoring
    // case (0 and position 0 when none or name empty).
    std::int32_t FindChannelByName(const QString& name, std::int32_t* position = nullptr) const;
    // Splits a ";"-list of names into the selected channels and gives the first
    // to the slot (0 to 2).
    void SelectChannelsByName(const QString& text, int slot);
    const std::vector<SelectedChannel>& selectedChannels() const;
    const SelectedChannel& slotChannel(int slot) const;
    // The channel and device lists the host pushed (all empty until it pushes some).
    const ChannelSetup& channelSetup() const {
        const ChannelSetup* s = m_channelSetup.load(std::memory_order_acquire);
        return s ? *s : noChannelSetup();
    }

    // ---- properties ---------------------------------------------------------------------------
    void SetCaption(const QString& caption);
    QString GetCaption() const { return m_sCaption; }
    void SetIndexedCaption(const QString& name);
    void SetHelpString(const QString& s);
    void SetToolTip(const QString& s);
    void SetConfiguration(const QString& s);
    void SetQueue(std::int32_t q);
    void SetQueOnRun(std::int32_t pass);
    void SetWidth(std::uint32_t w);
    void SetHeight(std::uint32_t h);
    void SetLeft(std::uint32_t x);
    void SetTop(std::uint32_t y);
    void SetVisibleAtRunTime(bool visible);
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    bool modified() const { return m_bModified; }
    virtual void AboutBox();

    // The module's application name; "<name>.ocx" is the translation section.
    static QString moduleName();
    // The ProgID of the component's class (from the class registry).
    QString progId() const;

    // ---- state (read and written by the components) ------------------------------------------
    // First what a value's way through the block reads, next to the value sink's table pointer
    // (one or two cache lines for a hop); then ordered by size, so that the object has no holes.
    QString m_sHelpString;
    std::vector<ContactPin> m_contacts;

private:
    std::vector<ContactRoutes> m_routes;

public:
    bool m_bRunning = false;
    bool m_bValueEvents = false;

    QString m_sCaption;
    std::vector<ContactLink> m_links;
    QString m_sChannelName;
    QString m_sToolTip;
    QString m_sConfiguration = QStringLiteral("Release");
    std::vector<LinkedDispatch> m_linkedDispatch;
    ComPtr<Control> m_pInnerWnd;
    IDispatch* m_pOwnDispatch = nullptr;
    double m_dChannelId = 0.0;
    std::size_t m_designSlot = std::size_t(-1);   // this instance's entry in the module's design-view list
    QRect m_rcClient;
    CLSID m_clsidInner;
    std::int32_t m_nQueOnRun = 3;
    std::int32_t m_nWidth = 0, m_nStdWidth = 0, m_nHeight = 0, m_nStdHeight = 0;
    std::int32_t m_nLeft = 0, m_nTop = 0;
    std::int32_t m_nUniqueIdent = 0, m_nSecondIdent = 0;
    HWND m_hParentWnd = 0;
    HWND m_hOwnWnd = 0;
    std::int32_t m_nRunParam = 0;
    std::int32_t m_nInnerStatus = 0;
    std::int32_t m_bOperateView = 0;
    std::int32_t m_nQueue = 20;
    std::int32_t m_nMargin = 2;
    std::uint32_t m_nDeclaredVersion = 0;
    std::uint32_t m_nLoadedVersion = 0;
    std::uint32_t m_crBack = 0xC0C0C0;   // COLORREF 0x00BBGGRR
    std::int32_t m_nInstance = 0;
    std::uint16_t m_wRed = 0xC0, m_wGreen = 0xC0, m_wBlue = 0xC0;
    bool m_bVisibleInRun = true;
    bool m_bLeftOffset = false, m_bRightOffset = false, m_bTopOffset = false, m_bBottomOffset = false;
    std::uint8_t m_bConnectToServer = 0;
    bool m_bScriptNaming = false;
    bool m_bInnerCreated = false;
    bool m_bExchangeBase = true;
    bool m_bModified = false;

    static constexpr std::uintptr_t IDT_KUV_CHANNELS = 100;

    // The component colour as a QColor.
    QColor backColor() const { return QColor(int(m_crBack & 0xFF), int((m_crBack >> 8) & 0xFF), int((m_crBack >> 16) & 0xFF)); }

protected:
    // Property accessors of the dispatch table.
    std::int32_t GetCompWidth() const { return m_nWidth; }
    void SetCompWidth(std::int32_t v) { m_nWidth = v; }
    std::int32_t GetCompHeight() const { return m_nHeight; }
    void SetCompHeight(std::int32_t v) { m_nHeight = v; }
    std::int32_t GetLeftX() const { return m_nLeft; }
    void SetLeftX(std::int32_t v) { m_nLeft = v; }
    std::int32_t GetLeftY() const { return m_nTop; }
    void SetLeftY(std::int32_t v) { m_nTop = v; }
    std::int32_t GetUniqueIdent() const { return m_nUniqueIdent; }
    void SetUniqueIdent(std::int32_t v) { m_nUniqueIdent = v; SetModifiedFlag(); }
    std::int32_t GetSecondIdent() const { return m_nSecondIdent; }
    void SetSecondIdent(std::int32_t v) { m_nSecondIdent = v; SetModifiedFlag(); }
    std::int32_t GetHasLeftOffset() const { return m_bLeftOffset; }
    void SetHasLeftOffset(std::int32_t) { SetModifiedFlag(); }
    std::int32_t GetHasRightOffset() const { return m_bRightOffset; }
    void SetHasRightOffset(std::int32_t) { SetModifiedFlag(); }
    std::int32_t GetZero() const { return 0; }
    void SetIgnored(std::int32_t) {}
    void SetMarksModified(std::int32_t) { SetModifiedFlag(); }
    std::int32_t GetIdentModify() const { return m_bModified ? 1 : 0; }
    void SetIdentModify(std::int32_t v) { m_bModified = v != 0; }
    QString GetToolTip() const { return m_sToolTip; }
    void SetIsSource(std::int32_t v) { m_bExchangeBase = v != 0; SetModifiedFlag(); }
    bool GetVisibleAtRunTime() const { return m_bVisibleInRun; }
    QString GetHelpString() const { return m_sHelpString; }
    std::int32_t GetQueue() const { return m_nQueue; }
    IDispatch* GetMeDispatch() const { return m_pOwnDispatch; }
    void SetMeDispatch(IDispatch*) { SetModifiedFlag(); }
    std::uint32_t GetWidthU() const { return std::uint32_t(m_nWidth); }
    std::uint32_t GetHeightU() const { return std::uint32_t(m_nHeight); }
    std::uint32_t GetLeftU() const { return std::uint32_t(m_nLeft); }
    std::uint32_t GetTopU() const { return std::uint32_t(m_nTop); }
    QString GetConfiguration() const { return m_sConfiguration; }
    std::int32_t GetQueOnRun() const { return m_nQueOnRun; }
    void DispPostRunFromScada(std::int32_t pass) { PostRunFromScada(pass); }
    void DispDrawInBuffer(Address image) { DrawInBuffer(image); }

    // The links of an own contact whose partner window and dispatch are set; null when none.
    const ContactRoutes* routesOf(std::int32_t contact) const {
        for (const ContactRoutes& r : m_routes)
            if (r.contact == contact) return &r;
        return nullptr;
    }
    // Changes with every link added or removed (a walk whose fn changed the links looks them up again).
    std::uint32_t routesVersion() const { return m_routesVersion; }

    // Walks the live links of one contact: fn(link) for each whose partner window and dispatch are set
    // and whose window exists, in the order the links came; the number of links is taken before the walk.
    template <class F>
    void forEachLiveLink(std::int32_t contact, F&& fn) {
        const ContactRoutes* r = routesOf(contact);
        if (!r) return;
        std::uint32_t version = m_routesVersion;
        const std::size_t n = r->size();
        for (std::size_t i = 0; i < n; ++i) {
            if (version != m_routesVersion) {   // fn changed the links
                if (!(r = routesOf(contact))) return;
                version = m_routesVersion;
            }
            if (i >= r->size()) return;
            const LinkRoute& l = (*r)[i];
            if (l.live ? !l.live->load(std::memory_order_acquire) : !IsWindow(l.wnd)) continue;
            // A copy without the liveness flag: fn may change the links.
            ContactLink link;
            link.partnerWnd = l.wnd;
            link.partnerDispatch = l.dispatch;
            link.ownContact = contact;
            link.partnerContact = l.partnerContact;
            link.partnerSink = l.sink;
            link.partnerThread = l.thread;
            fn(link);
        }
    }
    // Runs fn on the window's thread (for calls that come from another thread).
    bool marshalToWindowThread(const std::function<void()>& fn);

private:
    // The per-contact lists follow m_links: a link added goes to the end of its contact's list,
    // a removal makes them again from m_links.
    void routeLink(const ContactLink& link);
    // SendRefreshData's hand-over to the window thread.
    [[gnu::noinline, gnu::cold]] void marshalSend(std::int32_t contact, const QString& text, std::int32_t value,
                                                  std::int32_t type);
    // PassOn with the value event first.
    [[gnu::noinline]] std::int32_t passOnWithEvent(std::int32_t contact, const QString& text, std::int32_t value,
                                                   std::int32_t type);
    // PassOn's way to the links, after the value event.
    [[gnu::always_inline]] inline std::int32_t routeValue(std::int32_t contact, const QString& text, std::int32_t value,
                                                          std::int32_t type);
    // The walk of a contact's links (more than one, or one not called directly).
    [[gnu::noinline]] std::int32_t sendToLinks(std::int32_t contact, const QString& text, std::int32_t value,
                                               std::int32_t type);
    // The contact's help text becomes name; the same string already kept is left as it is,
    // so a value passed on with its sender's text costs no reference counting.
    static void keepContactText(QString& kept, const QString& name) {
        // the same block (or the same static text) at the same place and length: nothing to do
        static_assert(sizeof(QString) == sizeof(QString::DataPointer));
        if (std::memcmp(&kept.data_ptr(), &name.data_ptr(), sizeof(QString::DataPointer)) != 0) [[unlikely]]
            kept = name;
    }
    void rebuildRoutes();

    static const ChannelSetup& noChannelSetup();
    // The lists, made when the host first pushes some.
    ChannelSetup& editChannelSetup();

    // What few instances use, made at its first use.
    struct Seldom {
        std::vector<SelectedChannel> selectedChannels;
        SelectedChannel slotChannels[3];
        std::vector<std::unique_ptr<float[]>> privateFloatBuffers;
        std::vector<std::unique_ptr<QString[]>> privateStringBuffers;
    };
    Seldom& seldom();

    std::atomic<ChannelSetup*> m_channelSetup{nullptr};   // owned
    std::unique_ptr<Seldom> m_seldom;
    std::uint32_t m_routesVersion = 0;
    bool m_bModuleNamed = false;   // OnCreate has run: translations use the module's section
};

// Design-view instance list and instance counter of this module.
std::size_t designInstanceCount();

} // namespace kuv
