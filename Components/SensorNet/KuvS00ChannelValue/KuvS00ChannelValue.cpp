// KuvS00 значение канала: the newest sample of one channel of a sensor-network
// device, found in the data server by the identifier that its type, serial
// number and channel number give. A worker thread runs from window creation to
// close and polls its own data-server control; it sends only while the project
// runs, NaN while no channel has the identifier.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <SensorDevice.h>
#include <SensorNet.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QStringList>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace kuv {

using namespace sensornet;

namespace {

constexpr int kFluxId = 1000;
constexpr int kTypeCount = 68;   // codes 0-67
constexpr std::uint64_t kMissingPauseMs = 100;
constexpr std::uint64_t kShortestPauseMs = 10;

// Short names of this component's table: codes 0-67, "S38" at 1 and "S94" at 27.
const std::array<QString, kTypeCount>& typeNames() {
    static const std::array<QString, kTypeCount> names = [] {
        std::array<QString, kTypeCount> n;
        for (int code = 0; code < kTypeCount; ++code) n[std::size_t(code)] = QString::fromStdString(sensorShortName(code));
        n[1] = QStringLiteral("S38");
        n[27] = QStringLiteral("S94");
        return n;
    }();
    return names;
}

QString typeHelp() {
    QStringList names;
    for (const QString& n : typeNames())
        if (!n.isEmpty()) names << n;
    return QStringLiteral("Тип устройства:") + names.join(QLatin1Char(';'));
}

} // namespace

class CKuvS00ChannelValueCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvS00ChannelValueCtrl() override { m_worker.stop(); }

    int OnCreateComponent() override;
    void OnClose() override;

    QString GetTermoType() const { return typeNames()[std::size_t(m_type)]; }
    void SetTermoType(const QString& text);
    QString GetDeviceSerNum() const { return QString::fromStdString(formatSerial(m_serial)); }
    void SetDeviceSerNum(const QString& text);
    std::uint32_t GetNumChannel() const { return m_channel; }
    void SetNumChannel(std::uint32_t n);

    std::int32_t channelId() const { return m_id.load(); }

private:
    void Recompute();
    void Loop();
    void Send(float value);

    CDFlux m_server;
    DeviceWorker m_worker;
    std::int32_t m_type = 0;
    std::uint64_t m_serial = 0;
    std::uint32_t m_channel = 0;
    std::atomic<std::int32_t> m_id{sensorChannelId(0, 0, 0)};
    float m_sample = 0;   // the worker's: what the last read left
};

const DispatchTable& CKuvS00ChannelValueCtrl::staticDispatchTable() {
    using C = CKuvS00ChannelValueCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS00ChannelValue"), {
        property<&C::GetTermoType, &C::SetTermoType>(1, "TermoType").help(typeHelp()),
        property<&C::GetDeviceSerNum, &C::SetDeviceSerNum>(2, "DeviceSerNum").help("Серийный номер"),
        property<&C::GetNumChannel, &C::SetNumChannel>(3, "NumChannel").help("Номер канала"),
    });
    return t;
}

int CKuvS00ChannelValueCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("KuvS00 чтение канала");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("Значение канала"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, false, false, true);
    if (m_server.Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId) && m_server.isWindow()) m_server.Connect();
    m_worker.start("kuv-s00value", [this] { Loop(); });
    return 0;
}

void CKuvS00ChannelValueCtrl::OnClose() {
    // The worker uses the data-server control: it ends before the control goes.
    m_worker.stop();
    if (m_server.isWindow()) m_server.Disconnect();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvS00ChannelValueCtrl::Recompute() {
    // NumChannel is added without limit: 256 reaches the next type code.
    m_id = std::int32_t(std::uint32_t(sensorChannelId(m_serial, m_type, 0)) + m_channel);
    m_worker.sleeper().wake();   // a long pause (a slow channel) ends for the new identifier
}

void CKuvS00ChannelValueCtrl::SetTermoType(const QString& text) {
    std::int32_t code = 0;
    const auto& names = typeNames();
    for (int c = 0; c < kTypeCount; ++c)
        if (!names[std::size_t(c)].isEmpty() && names[std::size_t(c)] == text) code = c;   // the last equal row
    m_type = code;
    Recompute();
    SetModifiedFlag();
}

void CKuvS00ChannelValueCtrl::SetDeviceSerNum(const QString& text) {
    m_serial = parseSerial(text.toStdString()).value_or(0);
    Recompute();
    SetModifiedFlag();
}

void CKuvS00ChannelValueCtrl::SetNumChannel(std::uint32_t n) {
    m_channel = n;
    Recompute();
    SetModifiedFlag();
}

void CKuvS00ChannelValueCtrl::Send(float value) {
    // The running flag, the caption and the links belong to the window thread.
    runOnWindowThread(hwnd(), [&] {
        if (m_bRunning) SendRefreshData(1, m_sHelpString, floatBits(value), VT_KUV_FLOAT);
    });
}

void CKuvS00ChannelValueCtrl::Loop() {
    while (!m_worker.stopping()) {
        std::uint64_t pause = kMissingPauseMs;
        const std::int32_t wanted = m_id.load();
        const std::int32_t count = std::max(0, m_server.GetChannelCount());
        bool found = false;
        for (std::int32_t ch = 0; ch < count && !m_worker.stopping(); ++ch) {
            std::int32_t id = 0;
            if (m_server.GetChannelId(ch, &id) != 0 || id != wanted) continue;
            const float f = m_server.GetChannelFrequency(ch);
            // trunc(1000 / f), at least 10 ms; a rate of 0, NaN or an error value gives 10 ms.
            const double ms = f > 0 && std::isfinite(f) ? std::trunc(1000.0 / double(f)) : 0.0;
            pause = ms > double(kShortestPauseMs) ? std::uint64_t(std::min(ms, 3.6e6)) : kShortestPauseMs;
            const double time = m_server.GetChannelTime(ch);
            m_server.GetChannelData(ch, 0, time, 1, &m_sample);
            Send(m_sample);
            found = true;
            break;
        }
        if (!found) Send(std::numeric_limits<float>::quiet_NaN());
        m_worker.sleep(pause);
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS00ChannelValueCtrl, "KuvS00ChannelValue", "{3B821A04-38C3-4B24-9BA0-6CFC4CE2C645}",
                     "{F92E100D-FFFC-4325-9A2E-E4674E15366F}", "Kuv.KuvS00ChannelValue.1", "KuvS00 значение канала", 1,
                     0)
