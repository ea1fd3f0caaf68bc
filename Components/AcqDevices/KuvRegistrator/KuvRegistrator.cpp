// Автономный регистратор: sets and polls the recorder's clock, lists, reads,
// writes and deletes files on its disk, keeps a log file there and changes
// three settings of its CONFIG.PAR, all over the device's exclusive command
// channel. Work files go to a private owner-only folder.
#include <ComponentModule.h>
#include <KadcClient.h>

#include <kuv/commdlg.h>
#include <RecPacket.h>

#include <kuv/codepage.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

namespace kuv {

using namespace kuv::kadc;

namespace {

// Contact values become exchanges with the recorder, and the answers go out on other contacts.
// RefreshData and RefreshDataU pick an operation, which passes a lambda to Exchange; that opens
// the current device, takes its exclusive channel and runs the lambda on a RecorderSession over
// KadcRecLink. Log and settings changes read a whole file, alter it in memory and write it back
// within one exchange. Probe fills m_devices, and m_nDevice indexes it, so a probe must come
// before any exchange. While the project runs, a timer also reads the recorder's time once
// m_bClockSet is on.
constexpr std::uintptr_t kPollTimer = 1;
constexpr UINT kPollMs = 2000;
const QString kConfigName = QStringLiteral("CONFIG.PAR");

// The folder of the recorder's work files: the user's cache, owner only.
QString workFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask; otherwise the
    // folder would depend on the current directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/kuvview/registrator");
    QDir().mkpath(dir);
    struct stat st {};
    const QByteArray local = QFile::encodeName(dir);
    // lstat does not follow a symbolic link, so a link in place of the last folder fails the
    // directory test. The empty result passes through WorkFile to SaveWorkFile, which then returns
    // false, and the callers go on with the bytes they hold in memory.
    if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 0777) != 0700) ::chmod(local.constData(), 0700);
    return dir;
}

// Converts towards zero, so 12.9 gives 12 and -12.9 gives -12. Converting a NaN or an out-of-range
// float to an integer is undefined in C++, so those cases are settled first. The upper constant
// rounds to 2147483648 as a float; the next smaller float, 2147483520, still fits.
std::int32_t truncated(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return std::int32_t(-2147483647 - 1);
    return std::int32_t(v);
}

// The device-access library's command channel as the recorder's packet link.
class KadcRecLink : public RecLink {
public:
    KadcRecLink(KadcLibrary& lib, std::int32_t type, std::int32_t number) : m_lib(lib), m_t(type), m_n(number) {}
    bool send(REC_PACKET& p) override {
        std::int32_t size = REC_PACKET_SIZE;
        return m_lib.KSendCommand(m_t, m_n, &p, &size) == KADC_OK;
    }
    bool receive(REC_PACKET& p) override {
        std::int32_t size = REC_PACKET_SIZE;
        return m_lib.KReceiveCommand(m_t, m_n, &p, &size) == KADC_OK;
    }
    void pause(int ms) override {
        // A test's stepped clock stands still: the pause is taken as passed.
        if (!steadyTimeStepped()) QThread::msleep(unsigned(ms));
    }

private:
    KadcLibrary& m_lib;
    std::int32_t m_t, m_n;
};

} // namespace

class CKuvRegistratorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvRegistratorCtrl();
    ~CKuvRegistratorCtrl() override;

    // Equals the highest version tested in OnCreateComponent, the one that adds contact 16.
    std::uint32_t componentVersion() const override { return 0x30007; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetLogFileName() const { return m_sLogFileName; }
    void SetLogFileName(const QString& v) {
        m_sLogFileName = v;
        SetModifiedFlag();
    }
    QString GetCompFileName() const { return m_sCompFileName; }
    void SetCompFileName(const QString& v) {
        m_sCompFileName = v;
        SetModifiedFlag();
    }
    // Switches the periodic time reading on or off without touching the recorder's clock.
    void AllowUpdateTime(std::uint8_t allow) { m_bClockSet = allow != 0; }

private:
    struct DeviceS {
        std::int32_t type = 0;
        std::int32_t number = 0;
        QString name;
        std::int32_t adcChannels = 0;
        std::int32_t dacChannels = 0;
    };

    void Probe();
    void ShowDeviceMenu();
    // Runs op inside the device's open and exclusive channel; false when there was no exchange.
    bool Exchange(const std::function<void(RecorderSession&)>& op);
    // The reference points into m_devices and dies when Probe clears the list, so an operation run
    // by Exchange must not probe.
    const DeviceS& CurrentDevice() const;

    // A recorder file read whole; the computer copy is written on a complete read.
    RecReadResult ReadWhole(RecorderSession& s, const QString& name, QByteArray* bytes);
    // Writes bytes under name; a recorder that refuses an existing name gets it removed first.
    RecWriteResult WriteWhole(RecorderSession& s, const QString& name, const QByteArray& bytes, bool exists);

    void SetClock();
    void PollTime();
    void AppendLog();
    void ReadLog();
    void DeleteLog();
    void ListFiles();
    void ReadSettings();
    void WriteSetting(const std::function<void(RecConfig&)>& change);
    void SendText(std::int32_t contact, const QString& text);

    QString WorkFile(const QString& name) const;
    bool SaveWorkFile(const QString& path, const QByteArray& bytes) const;
    static void RemoveWorkFile(const QString& path) { if (!path.isEmpty()) QFile::remove(path); }

    std::vector<DeviceS> m_devices;
    DeviceUse m_use{QStringLiteral("KuvRegistrator")};
    std::int32_t m_nDevice = 0;
    // Gates PollTime. SetClock and AllowUpdateTime change it, and it is not among the exchanged
    // properties, so a new instance starts with polling off.
    bool m_bClockSet = false;
    QString m_sLogFileName;
    QString m_sCompFileName;
    // Text from contact 2 waits here until contact 3 orders the write.
    QString m_sTextToWrite;
    ValueRecord m_records[6];   // contacts 2, 14 received; 5, 8, 15, 16 sent
    int m_nSerial = 0;
};

const DispatchTable& CKuvRegistratorCtrl::staticDispatchTable() {
    using C = CKuvRegistratorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRegistrator"), {
        property<&C::GetLogFileName, &C::SetLogFileName>(1, "LogFileName").help("Имя лог-файла"),
        property<&C::GetCompFileName, &C::SetCompFileName>(2, "CompFileName").help("Имя файла на компьютере"),
        method<&C::AllowUpdateTime>(3, "AllowUpdateTime").params({"allow"})
            .help("Устанавливает разрешение времени обновления"),
    });
    return t;
}

CKuvRegistratorCtrl::CKuvRegistratorCtrl() {
    static std::atomic<int> serials{0};
    // Numbers the instances of this process from 1. Together with the process id it keeps their
    // work file names apart.
    m_nSerial = ++serials;
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
}

CKuvRegistratorCtrl::~CKuvRegistratorCtrl() = default;

void CKuvRegistratorCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Текущее устройство"), m_nDevice, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Имя лог-файла"), m_sLogFileName, std::optional<QString>(QStringLiteral("LOG.log")));
    }
    if (versionsReach(0x30006))
        px.exchange(QStringLiteral("Имя файла на компьютере"), m_sCompFileName, std::optional<QString>(QString()));
}

int CKuvRegistratorCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Автономный регистратор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact number n is the identity that RefreshData switches on, while k only sets the
    // height on the edge. Contact 14, for example, has k 9 and sits at 9/11, above contact 10 at
    // 10/11.
    auto in = [&](std::int32_t n, const char* name, const char* descr, int k, std::int32_t type, std::int32_t kind) {
        AddContact(n, QString::fromUtf8(name), QString::fromUtf8(descr), 0.0f, float(k) / 11.0f, CONTACT_INPUT, type,
                   kind, true, false, true);
    };
    auto out = [&](std::int32_t n, const char* name, const char* descr, int k, std::int32_t type, std::int32_t kind) {
        AddContact(n, QString::fromUtf8(name), QString::fromUtf8(descr), 1.0f, float(k) / 7.0f, CONTACT_OUTPUT, type,
                   kind, true, true, true);
    };
    in(1, "Синхро", "Синхронизовать часы регистратора с часами компьютера", 1, IN_BOOL, VALUE_LONG);
    in(2, "Запись", "Текст для записи в лог-файл", 2, IN_STRING, VALUE_TEXT);
    in(3, "Записать", "Команда на запись в лог-файл", 3, IN_BOOL, VALUE_LONG);
    in(4, "Читать", "Команда на чтение файла с носителя автономного регистратора", 4, IN_BOOL, VALUE_LONG);
    out(5, "Данные", "Данные лог-файла", 1, OUT_STRING, VALUE_TEXT);
    // Contacts added by later versions are created only when the version test passes, so their
    // numbers must stay as they are and a new contact needs a test of its own.
    if (versionsReach(0x30001)) in(6, "Удалить", "Удалить файл с регистратора", 5, IN_BOOL, VALUE_LONG);
    if (versionsReach(0x30002)) {
        in(7, "Список", "Получить список файлов с регистратора", 6, IN_BOOL, VALUE_LONG);
        out(8, "Список", "Список файлов регистратора", 2, OUT_STRING, VALUE_TEXT);
    }
    if (versionsReach(0x30004)) {
        in(9, "GPS", "Установить задержку на включение GPS (с)", 7, IN_SIGNAL, VALUE_FLOAT);
        in(13, "Длит.", "Установить длительность регистрации", 8, IN_SIGNAL, VALUE_FLOAT);
    }
    if (versionsReach(0x30005)) in(14, "Начало", "Установить время начала регистрации", 9, IN_STRING, VALUE_TEXT);
    if (versionsReach(0x30004)) {
        in(10, "Получить", "Получить значение переменных", 10, IN_BOOL, VALUE_LONG);
        out(11, "GPS", "Значение задержки на включение GPS", 3, OUT_SIGNAL, VALUE_FLOAT);
        out(12, "Длит.", "Длительность регистрации", 4, OUT_SIGNAL, VALUE_FLOAT);
    }
    if (versionsReach(0x30005)) out(15, "Начало", "Время начала регистрации", 5, OUT_STRING, VALUE_TEXT);
    if (versionsReach(0x30007)) out(16, "Время", "Внутреннее время регистратора", 6, OUT_STRING, VALUE_TEXT);
    AddPropertyManagerContact();
    Probe();
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
    return 0;
}

void CKuvRegistratorCtrl::OnClose() {
    KillTimer(hwnd(), kPollTimer);
    CKuvBasicOle::OnClose();
}

// ---- devices ----------------------------------------------------------------------------------

void CKuvRegistratorCtrl::Probe() {
    m_devices.clear();
    ProbeKadcDevices(0, kProbeLastNumber, [this](KadcLibrary& lib, const KadcDeviceId& id) {
        DeviceS d;
        d.type = id.type;
        d.number = id.number;
        d.name = id.display;
        std::int32_t enabled = 0;
        // The count is asked for only when the converter is enabled and otherwise stays 0. The
        // flag is cleared again before the DAC query so that the ADC answer cannot carry over if
        // that call leaves it unset.
        lib.KGetEnableADC(id.type, id.number, &enabled);
        if (enabled) lib.KGetQuantityChannelADC(id.type, id.number, &d.adcChannels);
        enabled = 0;
        lib.KGetEnableDAC(id.type, id.number, &enabled);
        if (enabled) lib.KGetQuantityChannelDAC(id.type, id.number, &d.dacChannels);
        m_devices.push_back(d);
    });
    // The list may have become shorter since the index was chosen or loaded, so the index is
    // fitted to the new size.
    m_nDevice = clampDeviceIndex(m_nDevice, m_devices.size());
}

void CKuvRegistratorCtrl::ShowDeviceMenu() {
    // A fresh probe makes the menu show the devices present now; with none there is no menu.
    Probe();
    if (m_devices.empty()) return;
    trackDeviceMenu(hwnd(), m_hParentWnd, QPoint(m_nLeft, m_nTop + m_nHeight), deviceNames(m_devices), m_nDevice);
}

// Throws when the index has no device, and the exception passes through Exchange to the caller.
// PollTime tests the index itself first, so a timer tick without a device just returns.
const CKuvRegistratorCtrl::DeviceS& CKuvRegistratorCtrl::CurrentDevice() const {
    if (m_nDevice < 0 || std::size_t(m_nDevice) >= m_devices.size())
        throw DispatchException(QStringLiteral("Нет устройства с номером %1").arg(m_nDevice), E_INVALIDARG);
    return m_devices[std::size_t(m_nDevice)];
}

// True means that op ran, not that it succeeded; the operations carry their own result out through
// captured variables. op runs before this returns, so its lambda may capture locals by reference.
bool CKuvRegistratorCtrl::Exchange(const std::function<void(RecorderSession&)>& op) {
    const DeviceS& d = CurrentDevice();
    KadcLibrary& lib = library();
    KadcOpen open(lib, d.type, d.number);
    if (!m_use.opened(GetCaption(), open)) return false;
    if (const std::int32_t r = lib.KExclusive1Open(d.type, d.number); r != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не отдаётся для обмена (код %1)").arg(r));
        return false;
    }
    KadcRecLink link(lib, d.type, d.number);
    RecorderSession session(link);
    // Replies a broken exchange left behind are not taken for the next one's.
    auto drain = [&] {
        REC_PACKET stale;
        // Stops at the first receive that brings nothing. The limit of 1024 packets ends the loop
        // even if the device keeps sending.
        for (int i = 0; i < 1024 && link.receive(stale); ++i) {}
    };
    try {
        op(session);
    } catch (...) {
        // The same cleanup as on the normal path: an exception from op must not leave the
        // exclusive channel taken.
        drain();
        lib.KExclusive1Close(d.type, d.number);
        throw;
    }
    drain();
    lib.KExclusive1Close(d.type, d.number);
    m_use.worked(GetCaption());
    return true;
}

// ---- work files ---------------------------------------------------------------------------------

QString CKuvRegistratorCtrl::WorkFile(const QString& name) const {
    const QString dir = workFolder();
    if (dir.isEmpty()) return {};
    // A recorder name never leaves the folder.
    QString flat = name;
    // Both separators are replaced, so A\B.log becomes A_B.log. With process id 1234 and instance
    // 1, the name r-LOG.log gives the file 1234-1-r-LOG.log.
    flat.replace(u'/', u'_').replace(u'\\', u'_');
    return QStringLiteral("%1/%2-%3-%4").arg(dir).arg(::getpid()).arg(m_nSerial).arg(flat);
}

bool CKuvRegistratorCtrl::SaveWorkFile(const QString& path, const QByteArray& bytes) const {
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Access is narrowed to the owner before the first byte is written. The file closes when f
    // goes out of scope, so the caller can then open it and find the whole content.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(bytes) == bytes.size();
}

RecReadResult CKuvRegistratorCtrl::ReadWhole(RecorderSession& s, const QString& name, QByteArray* bytes) {
    const RecReadResult r = s.readAll(name, bytes);
    if (r != RecReadResult::Complete) {
        // A partial read is discarded, so callers see either the whole file or no bytes.
        bytes->clear();
        return r;
    }
    // This runs for settings reads as well as log reads, so the computer copy holds whichever file
    // was last read whole. During AppendLog that is the log before the new line. A failed copy
    // does not change the result.
    const QString copy = recCopyFileName(m_sCompFileName, winCurrentDirectory());
    if (!copy.isEmpty()) {
        QFile f(toPosix(copy));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(*bytes);
    }
    return r;
}

// Sends the bytes in up to three transfers: a broken one is repeated once, and a refusal of an
// existing name is followed by removal and another try. A result of Broken, then Refused, then
// success uses all three. With exists false a refusal is returned and nothing is removed.
RecWriteResult CKuvRegistratorCtrl::WriteWhole(RecorderSession& s, const QString& name, const QByteArray& bytes,
                                              bool exists) {
    const QString path = WorkFile(QStringLiteral("w-") + name);
    QByteArray data = bytes;
    QFile local(path);
    // If the work file cannot be saved or opened, data still holds the caller's bytes and the
    // transfer goes ahead with them.
    if (SaveWorkFile(path, bytes) && local.open(QIODevice::ReadOnly)) data = local.readAll();
    local.close();
    auto once = [&] {
        // A new buffer for each attempt starts at the first byte, which a repeated transfer needs.
        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        return s.writeFile(name, &source);
    };
    RecWriteResult r = once();
    // A transfer broken after the recorder took the file is made again whole.
    if (r == RecWriteResult::Broken) r = once();
    if (r == RecWriteResult::Refused && exists) {
        s.removeFile(name);
        r = once();
    }
    RemoveWorkFile(path);
    return r;
}

// ---- operations ---------------------------------------------------------------------------------

void CKuvRegistratorCtrl::SendText(std::int32_t contact, const QString& text) {
    const int slot = contact == 5 ? 2 : contact == 8 ? 3 : contact == 15 ? 4 : 5;
    m_records[slot] = ValueRecord::text(&text);
    SendRefreshDataU(contact, m_sHelpString, &m_records[slot]);
    // The record points at the caller's string, which may be gone after this call, so the pointer
    // is cleared once the value is sent.
    m_records[slot].payload.pointer = nullptr;
}

void CKuvRegistratorCtrl::SetClock() {
    // Cleared first so that polling stays off if Exchange throws.
    m_bClockSet = false;
    Exchange([](RecorderSession& s) { s.setClock(systemTimeNow()); });
    m_bClockSet = true;
}

void CKuvRegistratorCtrl::PollTime() {
    if (!m_bClockSet || m_nDevice < 0 || std::size_t(m_nDevice) >= m_devices.size()) return;
    RecTime utc;
    bool ok = false;
    // ok is set by the status reply alone, so without an answer contact 16 keeps its last value.
    Exchange([&](RecorderSession& s) { ok = s.status(&utc); });
    if (ok) SendText(16, recTimeText(recUtcToLocal(utc)));
}

// Rewrites the log with one more line. A log of "a" and CR LF (3 bytes) plus the text "b" becomes
// 6 bytes. When the read is neither complete nor broken, the log is empty and a new file is
// written with just this line.
void CKuvRegistratorCtrl::AppendLog() {
    const QByteArray line = toAnsi(m_sTextToWrite) + "\r\n";
    Exchange([&](RecorderSession& s) {
        QByteArray log;
        const RecReadResult r = ReadWhole(s, m_sLogFileName, &log);
        // A log that did not come whole stays on the recorder as it is.
        if (r == RecReadResult::Broken) return;
        WriteWhole(s, m_sLogFileName, log + line, r == RecReadResult::Complete);
    });
}

void CKuvRegistratorCtrl::ReadLog() {
    QString text;
    Exchange([&](RecorderSession& s) {
        QByteArray log;
        if (ReadWhole(s, m_sLogFileName, &log) != RecReadResult::Complete) return;
        const QString path = WorkFile(QStringLiteral("r-") + m_sLogFileName);
        QFile local(path);
        if (SaveWorkFile(path, log) && local.open(QIODevice::ReadOnly)) log = local.readAll();
        local.close();
        RemoveWorkFile(path);
        text = fromAnsi(log);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    });
    // Sent even when nothing was read, so contact 5 then gets an empty text instead of keeping the
    // old log.
    SendText(5, text);
}

void CKuvRegistratorCtrl::DeleteLog() {
    Exchange([&](RecorderSession& s) { s.removeFile(m_sLogFileName); });
}

void CKuvRegistratorCtrl::ListFiles() {
    QString text;
    Exchange([&](RecorderSession& s) { text = s.listFiles(); });
    SendText(8, text);
}

void CKuvRegistratorCtrl::ReadSettings() {
    // Each setting is read with a transfer of its own; the first that fails ends the reading.
    auto readConfig = [&](RecConfig* config) {
        bool ok = false;
        Exchange([&](RecorderSession& s) {
            QByteArray bytes;
            ok = ReadWhole(s, kConfigName, &bytes) == RecReadResult::Complete && config->assign(bytes);
        });
        return ok;
    };
    RecConfig c;
    // Contacts already sent keep their new values when a later read fails; the remaining ones are
    // not sent.
    if (!readConfig(&c)) return;
    SendFloat(11, float(c.gpsDelay()));
    if (!readConfig(&c)) return;
    SendFloat(12, float(c.duration()));
    if (!readConfig(&c)) return;
    bool ok = false;
    // The start is kept as Unix time and shown as local time. If it has no local form, the text of
    // an empty RecTime is sent instead.
    const LocalTimeFields l = localFieldsFromUnix(c.start(), &ok);
    SendText(15, recTimeText(ok ? RecTime{l.year, l.month, l.day, l.hour, l.minute, l.second} : RecTime{}));
}

// Reads the whole CONFIG.PAR, lets change alter one setting and writes everything back, so the
// other settings survive. Reading and writing stay in one exchange, under the same exclusive
// channel.
void CKuvRegistratorCtrl::WriteSetting(const std::function<void(RecConfig&)>& change) {
    Exchange([&](RecorderSession& s) {
        QByteArray bytes;
        RecConfig config;
        // Without the recorder's own 80 bytes nothing is written.
        if (ReadWhole(s, kConfigName, &bytes) != RecReadResult::Complete || !config.assign(bytes)) return;
        change(config);
        WriteWhole(s, kConfigName, config.toBytes(), true);
    });
}

// ---- messages and values ------------------------------------------------------------------------

LRESULT CKuvRegistratorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (const auto r = deviceMenuMessage(msg, w, m_devices.size(), &m_nDevice, [this] { ShowDeviceMenu(); },
                                         [this] { SetModifiedFlag(); }))
        return *r;
    return CKuvBasicOle::windowProc(msg, w, l);
}

// The timer follows the run state, and the devices are probed at each change, so one attached
// since the last probe is found at the next start or stop.
LRESULT CKuvRegistratorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) SetTimer(hwnd(), kPollTimer, kPollMs);
    else KillTimer(hwnd(), kPollTimer);
    Probe();
    return 0;
}

void CKuvRegistratorCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPollTimer) PollTime();
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvRegistratorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    // Command contacts act on a nonzero value only, so the return to 0 does not repeat the
    // command. Contacts 9 and 13 ignore this flag, because 0 is a value for them.
    const bool set = parametr != 0;
    switch (pinNum) {
    case 1:
        if (set) SetClock();
        break;
    case 3:
        if (set) AppendLog();
        break;
    case 4:
        if (set) ReadLog();
        break;
    case 6:
        if (set) DeleteLog();
        break;
    case 7:
        if (set) ListFiles();
        break;
    case 9: {
        // The integer carries the bits of a float: 0x41200000 is 10.0. The fraction is dropped for
        // the file, while contact 11 passes on the value as it came.
        const std::int32_t delay = truncated(bitsFloat(parametr));
        WriteSetting([delay](RecConfig& c) { c.setGpsDelay(delay); });
        SendRefreshData(11, m_sHelpString, parametr, VT_KUV_FLOAT);
        break;
    }
    case 10:
        if (set) ReadSettings();
        break;
    case 13: {
        const std::int32_t duration = truncated(bitsFloat(parametr));
        WriteSetting([duration](RecConfig& c) { c.setDuration(duration); });
        SendRefreshData(12, m_sHelpString, parametr, VT_KUV_FLOAT);
        break;
    }
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Takes the text contacts. Contact 2 just stores its text, whereas contact 14 writes the start
// time to the recorder at once.
std::int32_t CKuvRegistratorCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (r && (pinNum == 2 || pinNum == 14)) {
        ValueRecord& own = m_records[pinNum == 2 ? 0 : 1];
        own = *r;
        own.payload.pointer = nullptr;   // the sender's text is not kept
        if (const QString* text = r->textPointer()) {
            if (pinNum == 2) {
                m_sTextToWrite = *text;
            } else {
                std::int64_t start = 0;
                // A text that gives no time sets nothing.
                if (recParseStartText(*text, &start)) WriteSetting([start](RecConfig& c) { c.setStart(start); });
                // Contact 15 is emptied whether or not the text gave a time; ReadSettings fills it
                // again from the recorder when contact 10 is triggered.
                SendText(15, QString());
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRegistratorCtrl, "KuvRegistrator", "{4A980325-3114-40E7-BA88-B15A0FC8834A}",
                     "{0D416B5B-9A5F-449F-86E1-80C2756A19D2}", "Kuv.Registrator.1", "Автономный регистратор", 1, 0)
