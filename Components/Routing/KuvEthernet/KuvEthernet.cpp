// Локальная сеть: float arrays from one running project to another over TCP.
// The sending side connects to IPAddress:Port and sends the last array of
// contact 1 as one frame on every pulse of contact 2; the receiving side listens
// on RecievePort, accepts one peer and sends every frame it receives on contact
// 3 (a connection whose first frame has a wrong magic is dropped, said once in
// the message pane, and the side listens on). Contacts 5 and 6 tell the state
// of each side.
#include "EthernetSocket.h"

#include <ComponentModule.h>

#include <kuv/codepage.h>
#include <kuv/eventlog.h>

#include <QLoggingCategory>

#include <algorithm>

namespace kuv {

namespace {

Q_LOGGING_CATEGORY(lcEthernet, "kuv.ethernet", QtWarningMsg)

// Posted by the receiving side when frames wait (lParam: its generation).
constexpr UINT WM_KUV_ETH_PACKET = WM_USER + 1;
// The sending side's state (wParam: 1 connected, 0 failed or gone, 2 a frame
// not sent for want of a connection; lParam: its generation).
constexpr UINT WM_KUV_ETH_SENDER_STATE = WM_USER + 3;
// The receiving side's state (wParam: 1 a peer accepted, 0 ended, 2 a connection
// dropped for a wrong magic, listening on; lParam: its generation).
constexpr UINT WM_KUV_ETH_LISTENER_STATE = WM_USER + 4;
// kNotSent and kDropped may share the value 2 because each travels on its own message and is read
// only by that message's handler.
constexpr WPARAM kNotSent = 2;
constexpr WPARAM kDropped = 2;

// RefreshData2 cuts a longer array to this many values: of 60000 values the first 50000 are stored
// and the rest never reach the peer.
constexpr std::size_t kSendValues = 50000;   // the send buffer: the longest array sent

} // namespace

// The two sides are independent, each with its own socket object, flags and generation counter.
// Socket callbacks do not touch the flags: they post a message to the control's window, and
// windowProc hands it to a handler that updates the state and informs the partners. A message
// carries the generation its side had when it started, and the state handlers ignore one whose
// number is no longer current. Whoever adds another way to stop or restart a side must raise its
// counter too, or late messages of the old side will be taken for news of the new one.
class CKuvEthernetCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Covers a control destroyed without OnClose. The receiver's callbacks hold this, so both
    // sides have to be stopped while the members are still alive.
    ~CKuvEthernetCtrl() override { StopSides(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x10000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Локальная сеть");
        // A failed creation returns before any contact is added or the output buffer is allocated.
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        SetQueOnRun(2);
        AddContact(1, QStringLiteral("Посылка"), QStringLiteral("Входной массив отправляемых байт"), 0.0f, 0.2f,
                   CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Импульс"), QStringLiteral("Сигнал для отправки пакета"), 0.0f, 0.4f, CONTACT_INPUT,
                   IN_BOOL, VALUE_LONG, false, false, true);
        AddContact(3, QStringLiteral("Приёмка"), QStringLiteral("Выходной массив принимаемых байт"), 1.0f, 0.25f,
                   CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
        AddContact(4, QStringLiteral("Соединить"),
                   QStringLiteral("Сигнал для соединения/отсоединения с удалённым компьютером"), 0.0f, 0.6f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
        AddContact(5, QStringLiteral("Отправляет"), QStringLiteral("Состояние порта отправляющего пакеты"), 1.0f, 0.5f,
                   CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
        AddContact(6, QStringLiteral("Слушает"), QStringLiteral("Состояние порта принимающего пакеты"), 1.0f, 0.75f,
                   CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
        AddContact(7, QStringLiteral("Слушать"), QStringLiteral("Сигнал для включения/выключения прослушивания"), 0.0f,
                   0.8f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
        AddPropertyManagerContact();
        // OnPacketReceived decodes frames into this buffer and passes the same pointer to the
        // partners, so it has to exist before listening can begin.
        m_output = AllocSharedBuffer(&m_outputIndex);
        return 0;
    }

    void OnClose() override {
        // The sides are stopped before the base class closes, since their callbacks post to this
        // control's window.
        StopSides();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
        case WM_KUV_ETH_PACKET: OnPacketReceived(); return 0;
        case WM_KUV_ETH_SENDER_STATE: OnSenderState(w, l); return 0;
        case WM_KUV_ETH_LISTENER_STATE: OnListenerState(w, l); return 0;
        default: return CKuvBasicOle::windowProc(msg, w, l);
        }
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // The base handles the change first; the branch below then goes by m_bRunning and not by
        // the message parameters.
        CKuvBasicOle::OnRunMode(w, l);
        if (m_bRunning) {
            // Both calls return at once if their Sender or Reciever property is off, so entering
            // run mode starts just the sides that are enabled.
            StartSending();
            StartListening();
        } else {
            StopSending();
            StopListening();
        }
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Only the value 1 sends, so the return of the pulse to 0 does not produce a second frame.
        if (pinNum == 2 && parametr == 1) SendPacket();
        // Contacts 4 and 7 are obeyed in run mode only, and values other than 0 and 1 change
        // nothing. A 1 on contact 4 is also the way to connect again after a failure, as nothing
        // here retries by itself.
        if (pinNum == 4 && m_bRunning) {
            if (parametr == 1) StartSending();
            else if (parametr == 0) StopSending();
        }
        if (pinNum == 7 && m_bRunning) {
            if (parametr == 1) StartListening();
            else if (parametr == 0) StopListening();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // A float array is copied; what does not fit the send buffer is left out.
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override {
        if (pinNum == 1 && kind == ARRAY_FLOAT) {
            // A null pointer or a negative count gives n = 0. That still replaces the stored
            // count, so the next pulse encodes no values instead of repeating the previous array.
            // An array of another kind does not get here and leaves the stored one as it was.
            const std::size_t n = data ? std::size_t(std::clamp<std::int32_t>(count, 0, std::int32_t(kSendValues))) : 0;
            // m_sendBuffer gets its full size of kSendValues at construction and is not resized,
            // so the clamp above is what keeps this copy within bounds.
            if (n) std::copy_n(data.as<const float>(), n, m_sendBuffer.begin());
            m_sendCount = n;
        }
        return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
    }

    QString GetIPAddress() const { return m_address; }
    void SetIPAddress(const QString& address) {
        // Stored only: a connection already open or under way keeps its old target, and the new
        // address is used at the next StartSending. The sending port behaves the same way.
        m_address = address;
        qCDebug(lcEthernet, "IP address set to %s", qUtf8Printable(address));
        SetModifiedFlag();
    }
    std::int32_t GetPort() const { return m_port; }
    void SetPort(std::int32_t port) {
        m_port = port;
        qCDebug(lcEthernet, "Sending port set to %d", port);
        SetModifiedFlag();
    }
    std::int32_t GetRecievePort() const { return m_recievePort; }
    void SetRecievePort(std::int32_t port) {
        // Read by the next StartListening; a side already listening stays on the port it was bound
        // to.
        m_recievePort = port;
        qCDebug(lcEthernet, "Recieving port set to %d", port);
        SetModifiedFlag();
    }
    bool GetSender() const { return m_sender; }
    void SetSender(bool on) {
        // Turning the property off does not end a running connection. It only makes later
        // StartSending calls return early; the Reciever property works likewise for
        // StartListening.
        m_sender = on;
        SetModifiedFlag();
    }
    bool GetReciever() const { return m_reciever; }
    void SetReciever(bool on) {
        m_reciever = on;
        SetModifiedFlag();
    }

private:
    // ---- sending side ----

    void StartSending() {
        // m_connecting closes the gap between start and the first state message. Without it a
        // second 1 on contact 4 would stop the pending attempt and begin another.
        if (m_connected || m_connecting || !m_sender) return;
        m_client.stop();   // a side that failed by itself
        // The number is copied into the callback, so a result that arrives after a stop or restart
        // can be told from a current one.
        const WPARAM generation = ++m_sendGeneration;
        const HWND owner = hwnd();
        m_connecting = true;
        m_client.start(
            toAnsi(m_address), m_port,
            [owner, generation](bool connected) {
                PostMessage(owner, WM_KUV_ETH_SENDER_STATE, connected ? 1 : 0, LPARAM(generation));
            },
            [](std::size_t bytes) {
                qCDebug(lcEthernet, "Отправлены данные размером %d байт", int(bytes - 4));
            });
    }

    void OnSenderState(WPARAM state, LPARAM generation) {
        // Suppose a side started as generation 5 is stopped, which raises the counter to 6. Its
        // late "connected" message still carries 5 and is dropped here, while the 0 posted by
        // StopSending carries 6 and gets through.
        if (WPARAM(generation) != m_sendGeneration) return;   // a side since stopped
        // A pulse during a pending attempt reports kNotSent. The attempt is still running, so
        // m_connecting must survive, or the next StartSending would cut it short.
        if (state != kNotSent) m_connecting = false;
        // Any state but 1 counts as not connected, so a frame that could not be sent also puts 0
        // on contact 5.
        m_connected = state == 1;
        SendRefreshData(5, m_sHelpString, m_connected ? 1 : 0, VT_KUV_LONG);
        if (m_connected) qCDebug(lcEthernet, "Соединение с %s:%d установлено ... ", qUtf8Printable(m_address), m_port);
        else qCDebug(lcEthernet, "Соединение с %s:%d не установлено ... ", qUtf8Printable(m_address), m_port);
    }

    void SendPacket() {
        // The frame is built in a vector obtained from the sender and moved back to it by send, so
        // no second copy of the encoded bytes is made here.
        std::vector<std::uint8_t> frame = m_client.buffer();
        ethernet::encodeFrame(m_sendBuffer.data(), m_sendCount, frame);
        switch (m_client.send(std::move(frame))) {
        case ethernet::Sender::Queued::Yes: break;
        case ethernet::Sender::Queued::NotConnected:
            // Posted and not handled directly, so contact 5 is updated from the message loop and
            // not in the middle of the partner's pulse call.
            PostMessage(hwnd(), WM_KUV_ETH_SENDER_STATE, kNotSent, LPARAM(m_sendGeneration));
            break;
        // A full queue costs this one frame only: the connection state stays as it is and later
        // pulses try again.
        case ethernet::Sender::Queued::Full:
            qCWarning(lcEthernet, "KuvEthernet %s: the peer does not take what is sent; a frame of %d values is dropped",
                      qUtf8Printable(m_sCaption), int(m_sendCount));
            break;
        }
    }

    void StopSending() {
        // Read before the stop, because a side that was neither connected nor connecting needs no
        // state message and keeps its stored array.
        const bool was = m_connected || m_connecting;
        m_client.stop();
        if (!was) return;
        m_connected = m_connecting = false;
        qCDebug(lcEthernet, "Посылающий порт отключается ...");
        // The raised generation makes the stopped side's queued messages stale, while this 0
        // carries the new number and is accepted. If StartSending runs before it is handled, it
        // becomes stale as well.
        PostMessage(hwnd(), WM_KUV_ETH_SENDER_STATE, 0, LPARAM(++m_sendGeneration));
        m_sendCount = 0;   // the stored array is forgotten
    }

    // ---- receiving side ----

    void StartListening() {
        if (m_listening || !m_reciever) return;
        QString why;
        // After a failed bind m_listening stays false, so the guard at the top lets a later 1 on
        // contact 7 try again. The reason goes to the debug log.
        if (m_server.bind(m_recievePort, &why)) {
            qCDebug(lcEthernet, "Принимающий порт прислушивается к порту %d", m_recievePort);
            m_listening = true;
        } else {
            qCDebug(lcEthernet, "Порт %d не открыт: %s", m_recievePort, qUtf8Printable(why));
        }
        const WPARAM generation = ++m_listenGeneration;
        const HWND owner = hwnd();
        // The caption is copied for the callbacks, so their reports keep the name the block had
        // when listening began.
        const QString caption = GetCaption();
        m_junk.reset();   // a new listening period
        m_server.start(
            [this, owner, generation](bool accepted) {
                qCDebug(lcEthernet, accepted ? "Принимающий порт слушает ..." : "Принимающий порт завершает прослушивание ...");
                PostMessage(owner, WM_KUV_ETH_LISTENER_STATE, accepted ? 1 : 0, LPARAM(generation));
            },
            [this, owner, generation, caption] {
                m_junk.up(caption);
                PostMessage(owner, WM_KUV_ETH_PACKET, 0, LPARAM(generation));
            },
            [this, owner, generation, caption](const QString& address) {
                m_junk.down(caption, address, EVENTLOG_WARNING_TYPE);
                PostMessage(owner, WM_KUV_ETH_LISTENER_STATE, kDropped, LPARAM(generation));
            });
    }

    void OnListenerState(WPARAM state, LPARAM generation) {
        // This also protects a restarted side: the 0 queued by StopListening would otherwise reach
        // EndListening below and stop the server that was just started.
        if (WPARAM(generation) != m_listenGeneration) return;   // a side since stopped
        if (state == 1) {
            m_listening = true;
            SendRefreshData(6, m_sHelpString, 1, VT_KUV_LONG);
            qCDebug(lcEthernet, "Порт %d открыт для прослушивания ... ", m_recievePort);
            return;
        }
        // m_listening stays true here, unlike at a real end, so StartListening will not start the
        // server a second time.
        if (state == kDropped) {   // not the peer: no peer yet, still listening
            SendRefreshData(6, m_sHelpString, 0, VT_KUV_LONG);
            return;
        }
        // The side ended by itself: it does not listen again until asked.
        EndListening();
        SendRefreshData(6, m_sHelpString, 0, VT_KUV_LONG);
        qCDebug(lcEthernet, "Порт %d закрыт для прослушивания ... ", m_recievePort);
    }

    void OnPacketReceived() {
        // Remembered because SendRefreshData2 calls into partners, and one of them may switch
        // contact 7 off during the loop. StopListening raises the counter, and the remaining
        // frames are then not delivered.
        const WPARAM generation = m_listenGeneration;
        std::vector<ethernet::Frame> frames = m_server.take();
        for (const ethernet::Frame& f : frames) {
            if (generation != m_listenGeneration) break;   // stopped by a partner meanwhile
            // A payload of 10 bytes leaves a remainder of 2 and is skipped, while one of 12 bytes
            // passes. An empty payload passes too.
            if (f.payload.size() % 4) continue;             // not whole values: dropped
            // Each frame is decoded over the previous one in m_output, with at most KUV_MAX_ARRAY
            // values, so its contents hold only until the next frame.
            const std::size_t n = ethernet::decodeValues(f, m_output, std::size_t(KUV_MAX_ARRAY));
            SendRefreshData2(3, m_sHelpString, m_output, std::int32_t(n));
        }
        // Reached after an early break too, so the undelivered frames are also handed back to the
        // receiver.
        m_server.recycle(frames);
    }

    // Shared by a stop on request and by a side that ended by itself. It returns whether the side
    // was listening, which StopListening uses to post a state message only for a real change.
    bool EndListening() {
        const bool was = m_listening;
        m_server.stop();   // frames not yet delivered go with it
        m_listening = false;
        if (was) qCDebug(lcEthernet, "Принимающий порт отключается ...");
        return was;
    }

    void StopListening() {
        if (!EndListening()) return;
        PostMessage(hwnd(), WM_KUV_ETH_LISTENER_STATE, 0, LPARAM(++m_listenGeneration));
    }

    // Unlike StopSending and StopListening, this posts no messages and leaves the flags alone; it
    // is meant for the end of the control's life.
    void StopSides() {
        m_client.stop();
        m_server.stop();
    }

    QString m_address;
    std::int32_t m_port = 0;
    std::int32_t m_recievePort = 0;
    bool m_sender = false;
    bool m_reciever = false;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_listening = false;
    WPARAM m_sendGeneration = 0;
    WPARAM m_listenGeneration = 0;
    std::vector<float> m_sendBuffer = std::vector<float>(kSendValues, 0.0f);
    std::size_t m_sendCount = 0;
    float* m_output = nullptr;
    std::int32_t m_outputIndex = -1;
    // Connections dropped for a wrong magic, by address; up once a peer's frames arrive.
    LinkReport m_junk{QStringLiteral("KuvEthernet"), QStringLiteral("сброшено соединение с неверной сигнатурой кадра"),
                      QStringLiteral("кадры принимаются")};
    // Both socket objects are declared after m_junk and so are destroyed before it, which matters
    // because the receiver's callbacks use m_junk.
    ethernet::Sender m_client;
    ethernet::Receiver m_server;
};

const DispatchTable& CKuvEthernetCtrl::staticDispatchTable() {
    using C = CKuvEthernetCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvEthernet"), {
        property<&C::GetIPAddress, &C::SetIPAddress>(1, "IPAddress").help("Адрес принимающего компьютера"),
        property<&C::GetPort, &C::SetPort>(2, "Port").help("Номер принимающего порта на принимающем компьютере")
            .persist("Номер принимающего порта на принимающем компьютере", Variant(std::int32_t(0))),
        property<&C::GetRecievePort, &C::SetRecievePort>(3, "RecievePort").help("Номер порта прослушивания")
            .persist("Номер порта прослушивания", Variant(std::int32_t(0))),
        property<&C::GetSender, &C::SetSender>(4, "Sender")
            .help("Выполнять подключение к удалённому компьютеру для отправки данных")
            .persist("Выполнять подключение к удалённому компьютеру для отправки данных", Variant(false)),
        property<&C::GetReciever, &C::SetReciever>(5, "Reciever").help("Прослушивать порт для получения данных")
            .persist("Прослушивать порт для получения данных", Variant(false)),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call. The library version 3.0 is written in after componentModule
    // has filled the other fields.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvEthernet"), "{3CBEF601-B4EF-4FB8-93FC-3695ABF43C53}",
            ::kuv::componentClass<kuv::CKuvEthernetCtrl>("{6640FB36-34CF-4B64-BA28-3E70F1F11D26}",
                                                         QStringLiteral("Kuv.Ethernet.1"),
                                                         QStringLiteral("Локальная сеть"), 1, 0,
                                                         QStringLiteral("KuvEthernet")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
