// Чтение структур: plays recorded structures back on contact 1, from the structure
// writer's data and index files or from the logger's database (CLogger), paced by
// the structure times, by pulses on contact 4 or uniformly; contact 5 follows
// with the time. Reading runs on up to three workers (file, logger read, list
// playback) that hand every structure and time over to the window thread in order.
#include "StructureRecording.h"

#include <ComponentModule.h>
#include <KuvLogger.h>
#include <KuvStructure.h>
#include <KuvTools.h>

#include <kuv/codepage.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

namespace {

constexpr std::int32_t OUT_STRUCTURE = 27;
// Sent in the second field of the contact 1 record when a structure's type has KT_DEFINITION_BIT
// set; any other structure goes out with 0 there.
constexpr std::uint32_t kDefinitionMarker = 0xFFFF0001u;
constexpr double kSecondDays = 1.0 / 86400;

// Messages the workers post to the control's own window. STRUCTURE and TICK carry nothing, because
// their values wait in queues. LIST carries w = 0 for records ready and w = 1 for the logger
// worker having ended. TIME carries whole seconds split over both parameters.
constexpr UINT WM_KUV_READER_STRUCTURE = WM_USER + 1;   // 1025
constexpr UINT WM_KUV_READER_TICK = WM_USER + 2;        // 1026
constexpr UINT WM_KUV_READER_LIST = WM_USER + 3;        // 1027
constexpr UINT WM_KUV_READER_TIME = WM_USER + 4;        // 1028

using recording::IndexEntry;

// The writer's pair of files, read one structure at a time.
class StructureFile {
public:
    ~StructureFile() { Close(); }
    void OpenForReading(const QString& name) {
        std::lock_guard lock(m_mutex);
        const QString path = name.isEmpty() ? QString() : toPosix(name);
        if (path.isEmpty()) return;
        // A file that is already open stays open, even if the name differs, so changing files
        // takes a Close() first. If just one of the two files opens, ReadNext() reports the end at
        // once.
        if (!m_data) m_data = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!m_index) m_index = std::fopen(QFile::encodeName(path + QStringLiteral(".idx")).constData(), "rb");
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        if (m_data) std::fclose(m_data);
        if (m_index) std::fclose(m_index);
        m_data = m_index = nullptr;
    }
    // One index entry and its structure: 1 read, 0 at the end or nothing open,
    // -1 when the bytes cannot be a structure (the file is not read further).
    int ReadNext(IndexEntry* entry, std::vector<std::uint8_t>* bytes) {
        std::lock_guard lock(m_mutex);
        if (!m_data || !m_index) return 0;
        if (std::fread(entry, 1, sizeof *entry, m_index) != sizeof *entry) return 0;
        return recording::ReadStructure(m_data, bytes);
    }

private:
    // Guards both handles, because the window thread may close and reopen the files in
    // SetFileName() while the playback worker is inside ReadNext().
    std::mutex m_mutex;
    std::FILE* m_data = nullptr;
    std::FILE* m_index = nullptr;
};

using recording::ValidStructure;

} // namespace

class CKuvStructureReaderCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The workers use this object, and destroying a std::thread that is still joinable terminates
    // the process, so they are joined before the members go. After OnClose() this second call
    // finds nothing left to join.
    ~CKuvStructureReaderCtrl() override { StopAll(); }

    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Чтение структур");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Данные"), QStringLiteral("Выходные данные"), 1.0f, 1.0f / 3, CONTACT_OUTPUT,
                   OUT_STRUCTURE, VALUE_FLOAT, true, false, true);
        AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включить/выключить запись"), 0.0f, 1.0f / 3,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
        AddPropertyManagerContact();
        AddContact(4, QStringLiteral("Синхро"), QStringLiteral("Внешние импульсы для синхронизации чтения структур"),
                   0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
        AddContact(5, QStringLiteral("Время"), QStringLiteral("Таймер времени, по которому записаны структуры"), 1.0f,
                   2.0f / 3, CONTACT_OUTPUT, OUT_DOUBLE, VT_KUV_DOUBLE, false, false, true);
        m_output.type = RECORD_POINTER;
        m_sPulse = Translate(QStringLiteral("По импульсу"));
        m_sChange = Translate(QStringLiteral("По изменению"));
        m_sStructTimes = Translate(QStringLiteral("Время в структурах"));
        m_sExternal = Translate(QStringLiteral("Внешние импульсы"));
        m_sUniform = Translate(QStringLiteral("Равномерная подача"));
        m_readMode = 1;
        m_synchroMode = 2;
        return 0;
    }

    void OnClose() override {
        StopAll();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
        case WM_KUV_READER_STRUCTURE: SendHandedOver(); return 0;
        case WM_KUV_READER_TICK: SendTick(); return 0;
        case WM_KUV_READER_LIST: OnList(w); return 0;
        // Puts the 64-bit seconds back together from two 32-bit halves, low in w and high in l.
        // Narrowing each to 32 bits first drops whatever sign extension LPARAM brought along. For
        // example, w = 5 and l = 1 give 4294967301.
        case WM_KUV_READER_TIME: SendTime(std::int64_t(std::uint64_t(std::uint32_t(w)) | (std::uint64_t(std::uint32_t(l)) << 32))); return 0;
        default: return CKuvBasicOle::windowProc(msg, w, l);
        }
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        if (w == 1) {
            if (m_readMode == 1 && !m_sFileName.isEmpty()) m_file.OpenForReading(m_sFileName);
        } else {
            // The order matters: the flag ends the worker loops, StopFileAndList() waits for them,
            // and only then are the files they read from closed.
            m_running.store(false);
            StopFileAndList();
            if (m_readMode == 1) m_file.Close();
        }
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (m_bRunning && pinNum == 2) OnSwitch(parametr);
        // Pulses count only in read mode 1; the change-watching mode sends whatever it finds
        // without waiting for them.
        if (m_bRunning && pinNum == 4 && parametr == 1 && m_readMode == 1) OnPulse();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // ---- properties ----
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) {
        m_sFileName = v;
        const qsizetype at = v.indexOf(QLatin1String(".sqlite"));
        // The name alone chooses the source. The match is case-sensitive and needs at least one
        // character before it: "log.sqlite" gives 3 and selects the logger, ".sqlite" gives 0 and
        // does not.
        m_bLogger = at > 0;
        if (m_bRunning && m_readMode == 1 && !m_bLogger) {
            m_file.Close();
            m_file.OpenForReading(v);
        }
        SetModifiedFlag();
    }
    QString GetReadMode() const { return m_readMode == 1 ? m_sPulse : m_sChange; }
    // Text that matches neither translated name leaves the mode as it was, and so does a call in
    // run mode, where the workers and the open files depend on it.
    void SetReadMode(const QString& v) {
        if (m_bRunning) return;
        if (v == m_sPulse) m_readMode = 1;
        else if (v == m_sChange) m_readMode = 0;
        else return;
        SetModifiedFlag();
    }
    QString GetSynchroMode() const {
        return m_synchroMode == 0 ? m_sStructTimes : m_synchroMode == 1 ? m_sExternal : m_sUniform;
    }
    void SetSynchroMode(const QString& v) {
        if (m_bRunning) return;
        // Unlike the read mode, unknown text is not refused here but selects 2, uniform playback.
        m_synchroMode = v == m_sExternal ? 1 : v == m_sStructTimes ? 0 : 2;
        SetModifiedFlag();
    }
// Plain text properties, used by the logger read alone. They are copied into a LoggerJob at
// switch-on, so a change made during a read takes effect with the next one.
#define KUV_READER_TEXT(Name, member)                    \
    QString Get##Name() const { return member; }         \
    void Set##Name(const QString& v) {                   \
        member = v;                                      \
        SetModifiedFlag();                               \
    }
    KUV_READER_TEXT(StartTime, m_sStartTime)
    KUV_READER_TEXT(FinishTime, m_sFinishTime)
    KUV_READER_TEXT(ProgramFilter, m_sProgramFilter)
    KUV_READER_TEXT(ModuleFilter, m_sModuleFilter)
    KUV_READER_TEXT(ProgramNumberFilter, m_sProgramNumberFilter)
    KUV_READER_TEXT(ModuleNumberFilter, m_sModuleNumberFilter)
    KUV_READER_TEXT(TypeFilter, m_sTypeFilter)
#undef KUV_READER_TEXT
    bool GetSortStructureTime() const { return m_bSort; }
    void SetSortStructureTime(bool v) {
        m_bSort = v;
        SetModifiedFlag();
    }

private:
    // ---- the window thread ----
    void OnSwitch(std::int32_t value) {
        if (value != 1) {
            // Only asks the worker to leave. Its thread is joined at the next start or stop, so
            // the window thread does not wait here.
            m_running.store(false);
            return;
        }
        if (m_bLogger) {
            // The flag stays set until OnList(1) has run on the window thread, so a repeated 1 on
            // contact 2 during a read does not start a second one.
            if (m_loggerBusy.load()) return;
            // Assigning to a std::thread that is still joinable terminates the process, so an
            // earlier worker is joined first.
            if (m_loggerThread.joinable()) m_loggerThread.join();
            m_loggerBusy.store(true);
            m_loggerSleeper.reset();
            LoggerJob job{toAnsi(QStringLiteral("Logger_") + m_sCaption), toAnsi(m_sFileName), toAnsi(m_sStartTime),
                          toAnsi(m_sFinishTime), toAnsi(m_sTypeFilter), toAnsi(m_sProgramFilter),
                          toAnsi(m_sProgramNumberFilter), toAnsi(m_sModuleFilter), toAnsi(m_sModuleNumberFilter),
                          m_bSort};
            m_loggerThread = std::thread([this, job = std::move(job)] { LoggerReadThread(job); });
            return;
        }
        if (m_running.load()) return;
        // Collects a worker that ended by itself or was switched off, and resets the sleepers. It
        // relies on m_running being false here, which the check above has just established.
        StopFileAndList();
        // Set before the thread starts, because the worker tests it on its first pass and would
        // otherwise leave at once.
        m_running.store(true);
        // Pulses left over from an earlier run would otherwise release structures immediately.
        m_pulses.store(0);
        if (m_readMode == 1) m_fileThread = std::thread([this, mode = m_synchroMode] { PlaybackThread(mode); });
        else m_fileThread = std::thread([this, name = m_sFileName] { FileWatchThread(name); });
    }

    // Records from the logger come first: while any are waiting, a pulse sends one of them
    // straight from the window thread and is not counted for the file. Otherwise it is added to
    // m_pulses. Three pulses inside one 20 ms sleep therefore still release three structures, one
    // per pass of the worker.
    void OnPulse() {
        {
            std::lock_guard lock(m_listMutex);
            if (!m_records.empty()) {
                std::vector<std::uint8_t> bytes = std::move(m_records.front().bytes);
                m_records.pop_front();
                SendStructure(bytes);
                return;
            }
        }
        if (m_running.load() && m_synchroMode == 1) {
            m_pulses.fetch_add(1);
            m_fileSleeper.wake();
        }
    }

    void OnList(WPARAM w) {
        if (w == 1) {
            // The worker posts this message as its last act, so the join is short. Only after it
            // may the busy flag let OnSwitch() start another read.
            if (m_loggerThread.joinable()) m_loggerThread.join();
            m_loggerBusy.store(false);
            return;
        }
        {
            std::lock_guard lock(m_listMutex);
            if (m_records.empty()) return;
        }
        if (m_synchroMode == 1) return;   // pulses on contact 4 take the records
        if (m_listThread.joinable()) {
            m_listSleeper.stop();
            m_listThread.join();
        }
        m_listSleeper.reset();
        m_running.store(true);
        m_listThread = std::thread([this, mode = m_synchroMode] { ListPlaybackThread(mode); });
    }

    // The record carries a bare pointer into the caller's buffer, valid only during
    // SendRefreshDataU(). It is cleared afterwards so that m_output does not keep an address about
    // to be freed. The validity check comes before the header cast and also covers logger records,
    // which reach this point unchecked.
    void SendStructure(const std::vector<std::uint8_t>& bytes) {
        if (!ValidStructure(bytes)) return;
        const auto* h = reinterpret_cast<const KuvHeader*>(bytes.data());
        m_output.second = (h->type & KT_DEFINITION_BIT) ? kDefinitionMarker : 0;
        m_output.payload.pointer = bytes.data();
        SendRefreshDataU(1, m_sHelpString, &m_output);
        m_output.payload.pointer = nullptr;
    }
    void SendHandedOver() {
        std::vector<std::uint8_t> bytes;
        {
            // Each message takes one entry from the front. The lock is released before sending, so
            // a worker can go on queueing while receivers handle the structure.
            std::lock_guard lock(m_handMutex);
            if (m_handOver.empty()) return;
            bytes = std::move(m_handOver.front());
            m_handOver.pop_front();
        }
        SendStructure(bytes);
    }
    void SendTick() {
        double v = 0;
        {
            std::lock_guard lock(m_handMutex);
            if (m_ticks.empty()) return;
            v = m_ticks.front();
            m_ticks.pop_front();
        }
        SendRefreshData5(5, m_sHelpString, VT_KUV_DOUBLE, v);
    }
    // A header that holds nothing but the time is built so that ktGetStructureTimeLocal() can turn
    // the seconds into the local time contact 5 puts out. If the conversion fails, nothing is
    // sent.
    void SendTime(std::int64_t seconds) {
        KuvHeader h{};
        h.time = CKuvTime(seconds, 0u);
        double local = 0;
        if (ktGetStructureTimeLocal(&h, &local) == KT_OK) SendRefreshData5(5, m_sHelpString, VT_KUV_DOUBLE, local);
    }

    // Both sleepers are stopped before either join, so a worker in a sleep of up to a second does
    // not hold up the window thread. m_running has to be false already, or a loop would carry on
    // and the join would wait for it. The sleepers are reset last, ready for the next workers.
    void StopFileAndList() {
        m_fileSleeper.stop();
        m_listSleeper.stop();
        if (m_fileThread.joinable()) m_fileThread.join();
        if (m_listThread.joinable()) m_listThread.join();
        m_fileSleeper.reset();
        m_listSleeper.reset();
    }
    void StopAll() {
        m_running.store(false);
        // This sleeper is not reset here; OnSwitch() does that before it starts the next logger
        // read.
        m_loggerSleeper.stop();
        StopFileAndList();
        if (m_loggerThread.joinable()) m_loggerThread.join();
        m_loggerBusy.store(false);
    }

    // ---- the workers ----
    void HandOver(std::vector<std::uint8_t> bytes) {
        {
            std::lock_guard lock(m_handMutex);
            m_handOver.push_back(std::move(bytes));
        }
        // Posted after the push, so the window thread finds the entry when the message arrives.
        // Structures and ticks have separate queues, but their messages go to one window in
        // posting order, which keeps a tick posted after a structure behind it.
        PostMessage(hwnd(), WM_KUV_READER_STRUCTURE, 0, 0);
    }
    void PostTick(double v) {
        {
            std::lock_guard lock(m_handMutex);
            m_ticks.push_back(v);
        }
        PostMessage(hwnd(), WM_KUV_READER_TICK, 0, 0);
    }

    // Read mode "По импульсу" from the files.
    void PlaybackThread(std::uint32_t mode) {
        // Every start has its own zero: elapsed counts from here, and the first matching structure
        // read sets the recorded time it corresponds to. The files stay open between switches, so
        // a new start reads on from where the last one stopped.
        const std::uint64_t start = tickCount64();
        double first = 0, tick = 0, t = 0;
        bool needNext = true, pending = false, tickAfterSend = false, firstRead = true;
        std::vector<std::uint8_t> bytes;
        while (m_running.load()) {
            // Milliseconds to days, the unit of the index times: 43200000 ms is 0.5.
            const double elapsed = double(tickCount64() - start) / 86400000.0;
            if (needNext) {
                IndexEntry e{};
                const int rc = m_file.ReadNext(&e, &bytes);
                if (rc <= 0) break;
                if (!recording::MatchesIndex(e, bytes)) continue;   // not the structure its index names: skipped
                // With a NaN here every comparison below would be false, and the loop would hold
                // this structure without ever sending it.
                t = std::isfinite(e.time) ? e.time : 0;
                if (firstRead) {
                    first = t;
                    tick = t;   // the time output starts at the first structure's time
                    firstRead = false;
                }
                needNext = false;
                pending = true;
            }
            bool send = false;
            if (mode == 1) {
                int n = m_pulses.load();
                // Takes one pulse while the window thread may be adding more. A failed exchange
                // reloads n and tries again; on success n keeps the count from before the taking.
                // With 2 waiting, 1 is stored, n stays 2 and the structure goes out; with 0 the
                // loop is skipped and nothing is sent.
                while (n > 0 && !m_pulses.compare_exchange_weak(n, n - 1)) {}
                send = pending && n > 0;
            } else {
                send = pending && elapsed > t - first;
                if (elapsed > tick - first) {
                    // Ticks are one second apart and must not overtake a structure. With
                    // structures at 0 s and 2.5 s, the first goes out, followed by tick 0; ticks 1
                    // and 2 are posted as they fall due, because 2.5 lies beyond them; the second
                    // structure follows, and tick 3 waits for the next one to be read.
                    if (t > tick) {
                        PostTick(tick);
                        tick += kSecondDays;
                    } else {
                        // The structure is no later than the tick, so it is due as well and goes
                        // out in this same pass, with the tick behind it.
                        tickAfterSend = true;
                    }
                }
            }
            if (send) {
                HandOver(bytes);
                pending = false;
                needNext = true;
                if (mode == 1) {
                    PostTick(t);
                } else if (tickAfterSend) {
                    PostTick(tick);
                    tick += kSecondDays;
                    tickAfterSend = false;
                }
            }
            m_fileSleeper.sleepFor(20);
        }
        // Also reached at the end of the files, so that the next 1 on contact 2 can start playback
        // again.
        m_running.store(false);
    }

    // Read mode "По изменению": the whole file again whenever its write time changes.
    void FileWatchThread(const QString& name) {
        const QString path = name.isEmpty() ? QString() : toPosix(name);
        qint64 known = 0;
        bool first = true;
        while (m_running.load()) {
            const QFileInfo info(path);
            const qint64 written = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
            if (first && !info.exists()) known = 1;   // a file that appears later counts as changed
            first = false;
            if (info.exists() && written != known) {
                // The time was taken before the reading, so a write during it that changes the
                // file's time is picked up on the next pass.
                known = written;
                if (std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb")) {
                    std::vector<std::uint8_t> bytes;
                    // An impossible size word or a cut-off structure ends this pass over the file,
                    // while a structure of plausible size that fails its check is merely skipped.
                    while (m_running.load() && recording::ReadStructure(f, &bytes) == 1)
                        if (ValidStructure(bytes)) HandOver(bytes);
                    std::fclose(f);
                }
            }
            m_fileSleeper.sleepFor(1000);
        }
    }

    // The worker's own copy of the settings, so it never touches the QString properties that the
    // window thread may be changing.
    struct LoggerJob {
        QByteArray name, file, start, finish, types, programs, programNumbers, modules, moduleNumbers;
        bool sort;
    };

    void LoggerReadThread(const LoggerJob& job) {
        qDebug("Start ReadFromSqliteFile %s", job.file.constData());
        {
            CLogger log(job.name.constData(), job.file.constData(), "");
            std::vector<kuv::sql::KuvRecord> list;
            if (log.Read(list, job.start.constData(), job.finish.constData(), job.types.constData(),
                         job.programs.constData(), job.programNumbers.constData(), job.modules.constData(),
                         job.moduleNumbers.constData()) == KLG_OK) {
                // Polled every 100 ms for at most 100 s; a failed read or the control's end stops it early.
                for (int i = 0; i < 1000 && log.GetReadResult(2) == KLG_READ_RUNNING; ++i)
                    if (!m_loggerSleeper.sleepFor(100)) break;
                if (log.GetReadResult(2) == KLG_READ_FINISHED && !list.empty()) {
                    // Orders by seconds, then nanoseconds: 5 s 200 ns comes before 5 s 900 ns. The
                    // sort is stable, so records with equal times keep the order in which they
                    // were read.
                    if (job.sort)
                        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                            return a.timeSeconds != b.timeSeconds ? a.timeSeconds < b.timeSeconds
                                                                  : a.timeNanoseconds < b.timeNanoseconds;
                        });
                    {
                        std::lock_guard lock(m_listMutex);
                        for (auto& r : list) m_records.push_back(std::move(r));
                    }
                    PostMessage(hwnd(), WM_KUV_READER_LIST, 0, 0);
                }
            } else {
                qDebug("KuvStructureReader: the logger read did not start: %s", qUtf8Printable(log.lastError()));
            }
        }   // the read has ended or is ended here, before the message says so
        PostMessage(hwnd(), WM_KUV_READER_LIST, 1, 0);
    }

    void ListPlaybackThread(std::uint32_t mode) {
        qDebug("Structure reading from list thread started");
        std::vector<kuv::sql::KuvRecord> records;
        {
            std::lock_guard lock(m_listMutex);
            records.assign(m_records.begin(), m_records.end());
        }
        if (!records.empty()) {
            HandOver(records.front().bytes);
            CKuvTime time(records.front().timeSeconds, records.front().timeNanoseconds);
            // The next whole-second boundary on the write-time scale, while time runs on the
            // structures' own scale. If the first record was written at 10.3 s, the step is 11: a
            // record written at 10.8 s posts no time, one at 11.2 s posts the first record's time,
            // and both then move on by a second. At most one time is posted per record, so after a
            // gap the output catches up record by record.
            CKuvTime step = records.front().writeInstant;
            step.RoundSecondsUp();
            for (std::size_t i = 1; mode == 2 && i < records.size() && m_running.load(); ++i) {
                HandOver(records[i].bytes);
                if (records[i].writeInstant >= step) {
                    const std::uint64_t s = std::uint64_t(time.GetSeconds());
                    // Split into halves so that the value also fits where message parameters are
                    // 32 bits wide; windowProc() joins them again.
                    PostMessage(hwnd(), WM_KUV_READER_TIME, WPARAM(s & 0xFFFFFFFFu), LPARAM(s >> 32));
                    step += CKuvTimeSpan(1.0);
                    time += CKuvTimeSpan(1.0);
                }
                // Uniform playback: about ten records a second, whatever their recorded times.
                // Stopping the sleeper cuts the wait short.
                m_listSleeper.sleepFor(100);
            }
        }
        m_running.store(false);
        qDebug("Structure reading from list thread ended");
    }

    QString m_sFileName, m_sStartTime, m_sFinishTime, m_sProgramFilter, m_sModuleFilter, m_sProgramNumberFilter,
        m_sModuleNumberFilter, m_sTypeFilter;
    QString m_sPulse, m_sChange, m_sStructTimes, m_sExternal, m_sUniform;
    // 1 plays the file pair back step by step, 0 sends the whole file again after each change.
    std::uint8_t m_readMode = 1;
    // 0 paces by the structure times, 1 by pulses on contact 4, 2 uniformly.
    std::uint32_t m_synchroMode = 2;
    bool m_bLogger = false;
    bool m_bSort = false;
    ValueRecord m_output;

    // Shared by the file and list workers: the window thread clears it to stop them, and they
    // clear it themselves when playback runs out.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_loggerBusy{false};
    std::atomic<int> m_pulses{0};
    StructureFile m_file;
    std::mutex m_handMutex;   // the hand-over queues
    std::deque<std::vector<std::uint8_t>> m_handOver;
    std::deque<double> m_ticks;
    std::mutex m_listMutex;   // the record list
    std::deque<kuv::sql::KuvRecord> m_records;
    SteadySleeper m_fileSleeper, m_listSleeper, m_loggerSleeper;
    std::thread m_fileThread, m_listThread, m_loggerThread;
};

const DispatchTable& CKuvStructureReaderCtrl::staticDispatchTable() {
    using C = CKuvStructureReaderCtrl;
    // Built once, on first use, and chained to the base class table. Some outside names differ
    // from the methods behind them: number 7 is "DevicesFilter" but reads and writes the program
    // filter, and number 9 is "ProcessesFilter" for the program numbers.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStructureReader"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Имя файла"),
        property<&C::GetReadMode, &C::SetReadMode>(2, "ReadMode")
            .help("Режим запуска чтения:По импульсу;По изменению;"),
        property<&C::GetSynchroMode, &C::SetSynchroMode>(3, "SynchroMode")
            .help("Метод синхронизации:Время в структурах;Внешние импульсы;Равномерная подача;"),
        property<&C::GetStartTime, &C::SetStartTime>(4, "StartTime")
            .help("Начальное время структур (время записи структуры)"),
        property<&C::GetFinishTime, &C::SetFinishTime>(5, "FinishTime")
            .help("Конечное время структур (время записи структуры)"),
        property<&C::GetSortStructureTime, &C::SetSortStructureTime>(6, "SortStructureTime")
            .help("Сортировать прочитанные структуры по времени из заголовка структур"),
        property<&C::GetProgramFilter, &C::SetProgramFilter>(7, "DevicesFilter").libname("FilterProgramID")
            .help("Фильтр по идентификаторам программ"),
        property<&C::GetModuleFilter, &C::SetModuleFilter>(8, "ModulesFilter").libname("FilterModulesID")
            .help("Фильтр по идентификаторам модулей программ"),
        property<&C::GetProgramNumberFilter, &C::SetProgramNumberFilter>(9, "ProcessesFilter")
            .libname("FilterProgramNumber").help("Фильтр по номером программ"),
        property<&C::GetModuleNumberFilter, &C::SetModuleNumberFilter>(10, "ChannelFilter")
            .libname("FilterModuleNumber").help("Фильтр по номером модулей программ"),
        property<&C::GetTypeFilter, &C::SetTypeFilter>(11, "FilterTypeStructure").help("Фильтр по типам структур"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStructureReaderCtrl, "KuvStructureReader", "{77AF34D6-E484-4275-A000-6559FB96EC9F}",
                     "{8D8E9A4A-B499-409C-98CA-CE803854F40F}", "Kuv.StructureReader.1", "Чтение структур", 1, 0)
