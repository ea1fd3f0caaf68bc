#pragma once
// The test host: components are created by ProgID through the real class
// registry and their modules, as the main program creates them, on pages with a
// design and an operate view; links are wired, run mode and value events are
// switched, the host events are answered and everything fired is recorded.
#include <CDFlux.h>
#include <KuvBasicOle.h>

#include <kuv/control.h>
#include <kuv/protocol.h>

#include <Unit.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kuv::test {

// Registers "<name>.so" of the components folder in this process's class
// registry; the test fails when that does not work. Its ProgIDs then create its
// classes: an in-process class the test registered under one of them is revoked.
void registerComponentModule(const QString& name);

// One event a component fired, with its arguments after the host answered.
struct FiredEvent {
    std::int32_t controlId = 0;
    HWND wnd = 0;
    DISPID id = 0;
    std::vector<Variant> args;
};

// A contact as the host learnt it from ContactPinInformation.
struct AnnouncedContact {
    std::int32_t number = 0;
    QString name, description;
    float x = 0, y = 0;
    std::int32_t kind = 0, contactType = 0, valueKind = 0;
    bool flag1 = false, flag2 = false;
};

// A value a probe received.
struct Received {
    DISPID member = 0;            // 227, 244, 253 or 256
    HWND source = 0;
    std::int32_t pin = 0;
    QString text;
    std::int32_t value = 0;       // RefreshData's 32-bit word
    std::int32_t type = 0;        // type code or array kind
    double dvalue = 0;            // RefreshData5
    std::vector<float> floats;    // RefreshData2 (copied during the call)
    std::vector<QString> strings; // RefreshData2 of a string array, kind 104 (copied during the call)
    Address address;              // RefreshData2's data address
    ValueRecord record;           // RefreshDataU
    float asFloat() const { return bitsFloat(value); }
};

// A component of the test host itself: its contacts 1, 3, 5, 7 are outputs and
// 2, 4, 6, 8 inputs (float, long, text, any); it records what it receives and
// sends what a test tells it to, through the component base.
class Probe : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    std::vector<Received> received;
    // Called with each scalar value RefreshData takes, after it is recorded.
    std::function<void(const Received&)> onValue;
    std::vector<std::int32_t> pullsAnswered;    // own contacts asked for by GetUncertainData
    void clear() { received.clear(); pullsAnswered.clear(); }
    // The last value received on a contact (null when none).
    const Received* last(std::int32_t pin = -1) const;
};

class TestHost : public IEventSink {
public:
    struct Component {
        ComPtr<Control> control;
        HWND wnd = 0;
        std::int32_t id = 0;
        int page = 0;
        bool operate = true;
        QString progId;
        CKuvBasicOle* base() const;          // the base of a component of this process (probes)
        IDispatch* dispatch() const { return control.get(); }
    };

    TestHost();
    ~TestHost() override;

    int addPage();                           // page 0 exists from the start
    HWND view(int page, bool operate) const;
    // The windows above the views: view -> page frame -> frame client -> main frame.
    HWND pageFrame(int page) const;
    HWND frameClient() const;
    HWND mainFrame() const;
    // Messages the main frame received (WM_CLOSE closes nothing here).
    std::vector<Msg> mainFrameMessages() const;
    // Page names for GoToPage (event 157); "page N" by default.
    void setPageName(int page, const QString& name);
    QString pageName(int page) const;
    // The page whose frame is on top of the others (-1 when none).
    int topPage() const;
    // What the page's view answers to GetScrollPosition (event 159).
    void setScrollPosition(int page, std::int32_t vertical, std::int32_t horizontal);

    // Creates a component in a view of a page. The host then gives it its
    // window identifier (uniqueIdent), colour and position and asks for its
    // contacts, as the main program does. Fails the test when creation fails.
    Component& create(const QString& progId, bool operate = true, int page = 0, QRect rect = QRect(10, 10, 62, 52));
    // The same, returning the error instead of failing.
    HRESULT tryCreate(const QString& progId, bool operate, int page, QRect rect, Component** out, QString* error);
    Probe& createProbe(bool operate = true, int page = 0, Component** component = nullptr);
    // A component class of the test program itself (as the probe), created in a view.
    template <class T>
    T& createLocal(const QString& progId, bool operate = true, int page = 0, Component** component = nullptr) {
        ComPtr<T> object = makeObject<T>();
        T& ref = *object;
        adopt(ComPtr<CKuvBasicOle>(object), progId, operate, page, component);
        return ref;
    }
    Component* find(HWND wnd);
    Component& componentOf(const Probe& p);
    void destroy(Component& c);

    // Wires a link between a's contact and b's contact on both ends.
    void link(const Component& a, std::int32_t contactA, const Component& b, std::int32_t contactB);
    void unlink(const Component& a, std::int32_t contactA, const Component& b, std::int32_t contactB);

    // WM_KUV_RUN_MODE to every component in load order (run) or the reverse
    // (design), then the three PostRunFromScada passes (3, 2, 1) when starting.
    void start(std::int32_t instance = 1);
    void stop();
    void runMode(const Component& c, bool run, std::int32_t instance = 1);
    void valueEvents(const Component& c, bool on);

    // A value into a component's contact as a partner would send it (source: a host window).
    std::int32_t sendFloat(const Component& c, std::int32_t pin, float v, const QString& text = {});
    std::int32_t sendLong(const Component& c, std::int32_t pin, std::int32_t v, const QString& text = {});
    std::int32_t sendText(const Component& c, std::int32_t pin, const QString& text);
    // Any 32-bit word with any type code (RefreshData).
    std::int32_t sendValue(const Component& c, std::int32_t pin, std::int32_t value, std::int32_t type,
                           const QString& text = {});
    // An array of any kind (RefreshData2), a double (RefreshData5), a value record (RefreshDataU).
    std::int32_t sendArray(const Component& c, std::int32_t pin, const void* data, std::int32_t count,
                           std::int32_t kind = ARRAY_FLOAT, const QString& text = {});
    std::int32_t sendDouble(const Component& c, std::int32_t pin, double value, std::int32_t type = VT_KUV_DOUBLE,
                            const QString& text = {});
    std::int32_t sendRecord(const Component& c, std::int32_t pin, const ValueRecord* record, const QString& text = {});

    // The channel list as the host pushes it.
    struct Channel {
        QString name;
        std::int32_t id = 0;
        QString unit;
        float frequency = 0, reference = 0;
        std::int32_t sourceKind = 0;
    };
    void pushChannels(const Component& c, const std::vector<Channel>& channels,
                      const std::vector<DeviceRequest>& devices = {});

    // The host's own data-server control (control id 33999), created with the host
    // as the main program creates its own; events 118 and 120-123 are answered through it.
    static constexpr std::int32_t kFluxControlId = 33999;
    CDFlux& flux() { return *m_flux; }
    // The data server's list as the main program pushes it: removeAllChannels, per
    // channel fillChannels (and fillDevices at each change of device), applyChannels.
    void pushServerChannels(const Component& c);
    // The same to every component that asked for the list (event 119).
    void pushServerChannelsToSubscribers();
    // Events 1-4 of the host's data-server control.
    std::vector<FiredEvent> fluxEvents;

    // Properties through dispatch.
    Variant get(const Component& c, DISPID id);
    HRESULT put(const Component& c, DISPID id, const Variant& v);
    HRESULT call(const Component& c, DISPID id, std::vector<Variant> args, Variant* result = nullptr);

    // Recorded events.
    std::vector<FiredEvent> events;
    std::vector<const FiredEvent*> eventsOf(DISPID id, const Component* from = nullptr) const;
    void clearEvents() { events.clear(); }
    std::map<std::int32_t, std::map<std::int32_t, AnnouncedContact>> contacts;   // by uniqueIdent, number
    std::map<std::int32_t, std::vector<std::int32_t>> standardSizes;            // event 150 arguments
    std::vector<HWND> channelSubscribers;                                        // event 119
    bool lendBuffersInOperateView = false;   // the operate view of the main program lends none
    // What event 178 (getLastClickPoint) answers: the last right-button press in the design view.
    std::int32_t lastClickX = 0, lastClickY = 0;
    QString projectName = QStringLiteral("/tmp/test.kvx");

    std::vector<std::unique_ptr<Component>> components;

    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

private:
    struct Page;
    class MainFrame;
    void adopt(ComPtr<CKuvBasicOle> object, const QString& progId, bool operate, int page, Component** component);
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<Window> m_client;
    std::vector<std::unique_ptr<Page>> m_pages;
    std::unique_ptr<Window> m_source;        // the sender of sendFloat & co.
    std::vector<std::unique_ptr<float[]>> m_floatBuffers;
    std::vector<std::unique_ptr<QString[]>> m_stringBuffers;
    std::int32_t m_nextId = KUV_FIRST_COMPONENT_ID;
    void startDataServer();
    void answerServerEvent(DISPID id, DispParams& p);
    std::unique_ptr<Window> m_fluxParent;
    std::unique_ptr<CDFlux> m_flux;
};

// The unit service of this process. The host registers the unit, unit-client and
// path-service controls, so that components create them as in the main program.
unit::UnitService& units();

} // namespace kuv::test
