// Структурная запись: records the structures arriving on contact 1 while contact 2
// has switched recording on, into a data file and its ".idx" index (one worker
// thread per switching-on) or, with WriteSQLite, through the logger client.
//
// Data file: the structures one after another, as received. Index: 16 bytes per
// structure, little-endian: u32 type word, u32 offset in the data file, f64 the
// structure's local time (OLE days; 0 when it has none).
#include <ComponentModule.h>
#include <KuvBasicLogger.h>
#include <KuvStructure.h>

#include <kuv/paths.h>

#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

namespace {

constexpr std::int32_t IN_STRUCTURE = 28;
// Structures whose record carries this in its second field are kept from the logger client; the
// file route does not look at it and queues them like the rest.
constexpr std::uint32_t kDefinitionMarker = 0xFFFF0001u;
// Queued bytes while the files cannot be written; beyond it the oldest go (reported once).
constexpr std::size_t kMaxQueuedBytes = 64u << 20;
// The limit applies to where a structure starts, since the start is what the u32 in the index
// holds. A structure that starts below it may end beyond it.
constexpr std::uint64_t kMaxIndexOffset = 0xFFFFFFFFu;

struct IndexEntry {
    std::uint32_t type;
    std::uint32_t offset;
    double time;
};
// Entries go into the index as raw memory, so the field order and sizes here are the file format:
// 4 + 4 + 8 = 16 bytes with no padding.
static_assert(sizeof(IndexEntry) == 16);

// Guards every writer's queue and worker file name (one for the module).
std::mutex g_writerMutex;

// The pair of files and the queue in front of them.
class StructureFile {
public:
    // Only the streams are closed here and nothing is flushed from the queue, so the owner has to
    // end its worker first.
    ~StructureFile() { Close(); }

    // Opens both streams for appending; the next offset is the data file's size.
    int Open(const QString& name) {
        // A stream that is already open is kept, so a repeated call opens only what is missing. If
        // one of the two fails, the other stays open, but FlushAppend writes nothing until both
        // are there.
        std::lock_guard lock(m_streamMutex);
        if (name.isEmpty()) return -1;
        const QString path = toPosix(name);
        if (path.isEmpty()) return -1;
        if (!m_data) m_data = std::fopen(QFile::encodeName(path).constData(), "ab");
        if (!m_index) m_index = std::fopen(QFile::encodeName(path + QStringLiteral(".idx")).constData(), "ab");
        // The initial position of an append stream is not fixed by the C standard, hence the seek
        // to the end before ftell gives the size. For a file of 1000 bytes the next structure is
        // indexed at 1000.
        if (m_data && std::fseek(m_data, 0, SEEK_END) == 0) m_offset = std::uint64_t(std::ftell(m_data));
        return m_data && m_index ? 0 : -1;
    }
    void Close() {
        std::lock_guard lock(m_streamMutex);
        if (m_data) std::fclose(m_data);
        if (m_index) std::fclose(m_index);
        m_data = m_index = nullptr;
        m_offset = 0;
    }
    bool IsOpen() {
        std::lock_guard lock(m_streamMutex);
        return m_data && m_index;
    }

    // Copies s->size bytes, so the structure need not outlive the call. It must have been
    // validated before, because its size field is trusted for the copy. No file is touched here:
    // the caller waits only for the queue's mutex, not for the disk.
    void Push(const KuvHeader* s) {
        Entry e;
        const auto* b = reinterpret_cast<const std::uint8_t*>(s);
        e.bytes.assign(b, b + s->size);
        double local = 0;   // a zero time field stays 0 (played back as now)
        if (s->time == CKuvTime() || ktGetStructureTimeLocal(s, &local) != KT_OK) local = 0;
        // The offset stays 0 until FlushAppend sets it, because the place in the file is known
        // only at the time of writing.
        e.index = {s->type, 0, local};
        std::lock_guard lock(g_writerMutex);
        m_queued += e.bytes.size();
        m_queue.push_back(std::move(e));
        // The newest structure is always kept, even if it alone exceeds the limit. With three of
        // 30 MiB queued the sum is 90 MiB; the first one goes and 60 MiB remain.
        while (m_queued > kMaxQueuedBytes && m_queue.size() > 1) {
            m_queued -= m_queue.front().bytes.size();
            m_queue.pop_front();
            if (!m_reportedDrop) {
                m_reportedDrop = true;
                qWarning("KuvStructureWriter: the files take nothing; the oldest queued structures are dropped");
            }
        }
    }

    // Everything queued goes to the open pair, in one write each. With the
    // streams closed the queue stays for a later flush.
    void FlushAppend() {
        // Lock order is streams first, then g_writerMutex. Push takes only the second, so it never
        // waits for a write in progress; code that takes both must keep this order.
        std::lock_guard streams(m_streamMutex);
        if (!m_data || !m_index) return;
        std::deque<Entry> batch;
        {
            std::lock_guard lock(g_writerMutex);
            // Swapping takes the whole queue in constant time, so the module-wide mutex is free
            // again before the buffers are built and written.
            batch.swap(m_queue);
            m_queued = 0;
        }
        if (batch.empty()) return;
        std::size_t total = 0;
        for (const Entry& e : batch) total += e.bytes.size();
        m_dataBuffer.resize(total);
        m_indexBuffer.clear();
        std::size_t at = 0, written = 0;
        for (Entry& e : batch) {
            // With m_offset at 0xFFFFFFF0 and two structures of 48 bytes, the first passes; the
            // second would start at 0x100000020 and ends the loop. It and those behind it are not
            // written.
            if (m_offset + at > kMaxIndexOffset) break;   // past what an index offset can name
            // With m_offset 1000 and structures of 48 and 100 bytes, the entries get 1000 and
            // 1048, and m_offset becomes 1148 after the write.
            e.index.offset = std::uint32_t(m_offset + at);
            std::memcpy(m_dataBuffer.data() + at, e.bytes.data(), e.bytes.size());
            const auto* ib = reinterpret_cast<const std::uint8_t*>(&e.index);
            m_indexBuffer.insert(m_indexBuffer.end(), ib, ib + sizeof(IndexEntry));
            at += e.bytes.size();
            ++written;
        }
        if (written < batch.size() && !m_reportedFull) {
            m_reportedFull = true;
            qWarning("KuvStructureWriter: the data file is at its 4 GiB index limit; structures are not written");
        }
        if (at == 0) return;
        // The data is written and flushed before the index, so no index entry is handed over ahead
        // of the bytes it points to.
        const bool dataOk = std::fwrite(m_dataBuffer.data(), 1, at, m_data) == at && std::fflush(m_data) == 0;
        if (!dataOk) {
            // A short write leaves the file where it was, and the index unwritten.
            std::clearerr(m_data);
            if (!m_reportedError) {
                m_reportedError = true;
                qWarning("KuvStructureWriter: the data file cannot be written");
            }
            // Part of the bytes may have reached the file, so the offset is taken again from its
            // real end. Otherwise all later index entries would point to wrong places.
            if (std::fseek(m_data, 0, SEEK_END) == 0) m_offset = std::uint64_t(std::ftell(m_data));
            return;
        }
        m_offset += at;
        if (std::fwrite(m_indexBuffer.data(), 1, m_indexBuffer.size(), m_index) != m_indexBuffer.size() ||
            std::fflush(m_index) != 0)
            std::clearerr(m_index);
    }

    // Overwrite mode: the newest queued structure replaces the file; older ones go.
    void WriteLatest(const QString& name) {
        Entry last;
        {
            std::lock_guard lock(g_writerMutex);
            if (m_queue.empty()) return;
            // Moved out under the lock, so that the file is written without holding up Push.
            last = std::move(m_queue.back());
            m_queue.clear();
            m_queued = 0;
        }
        const QString path = name.isEmpty() ? QString() : toPosix(name);
        if (path.isEmpty()) return;
        std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
        if (!f) return;
        std::fwrite(last.bytes.data(), 1, last.bytes.size(), f);
        std::fclose(f);
    }

    std::size_t Queued() {
        std::lock_guard lock(g_writerMutex);
        return m_queue.size();
    }

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        IndexEntry index{};
    };
    std::deque<Entry> m_queue;        // under g_writerMutex
    // Sum of the byte sizes in m_queue; it has to change together with the queue under the same
    // mutex, as the drop loop in Push relies on it.
    std::size_t m_queued = 0;
    // Never reset, so the warning comes once in the life of the object; the two report flags below
    // work the same way.
    bool m_reportedDrop = false;
    std::mutex m_streamMutex;         // the streams, their offset and the assembly buffers
    std::FILE* m_data = nullptr;
    std::FILE* m_index = nullptr;
    std::uint64_t m_offset = 0;
    std::vector<std::uint8_t> m_dataBuffer, m_indexBuffer;
    bool m_reportedFull = false, m_reportedError = false;
};

} // namespace

// Calls on the contacts only queue structures and wake the worker; the worker alone writes to the
// files. Three mutexes divide the state: m_wakeMutex for the wake-up, g_writerMutex for the queue
// and the worker's file name, and the one inside StructureFile for the streams.
class CKuvStructureWriterCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    // The thread uses members of this object, and destroying a joinable std::thread ends the
    // program, so it is joined before the members go.
    ~CKuvStructureWriterCtrl() override { StopWorker(); }

    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Структурная запись");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Данные"), QStringLiteral("Входные данные"), 0.0f, 1.0f / 3, CONTACT_INPUT,
                   IN_STRUCTURE, VALUE_FLOAT, true, false, true);
        AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включить/выключить запись"), 0.0f, 2.0f / 3,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
        AddPropertyManagerContact();
        m_sAppend = Translate(QStringLiteral("Добавлять в конец"));
        m_sOverwrite = Translate(QStringLiteral("Перезаписывать"));
        if (versionsReach(0x10000)) m_sWriteMethod = m_sAppend;
        return 0;
    }

    void OnClose() override {
        StopWorker();
        CKuvBasicLogger::OnClose();
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicLogger::OnRunMode(w, l);
        if (w == 1) {
            if (!m_bWriteSQLite && m_bAppend) m_file.Open(m_sFileName);
        } else if (!m_bWriteSQLite) {
            // The worker's last flush needs the streams open, so it is joined before they are
            // closed. In the other order the rest of the queue would stay unwritten.
            StopWorker();
            if (m_bAppend) m_file.Close();
        }
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 2 && m_bRunning) {
            if (parametr == 1 && !m_recording.load()) StartWorker();
            else StopWorker();
        }
        return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const auto* r = record.as<const ValueRecord>();
        if (pinNum == 1 && m_recording.load() && r && r->type == RECORD_POINTER) {
            const auto* s = static_cast<const KuvHeader*>(r->payload.pointer);
            // The pointer comes from another block, so it is checked for null and for a valid
            // structure before its size or type is used.
            if (s && ktIsStructureValid(s) == KT_OK) {
                if (!m_bWriteSQLite) {
                    m_file.Push(s);
                    Wake();
                } else if (r->second != kDefinitionMarker && loggerClient()) {
                    try {
                        loggerClient()->writeStructureToBuff(s);
                    } catch (const std::exception& e) {
                        // The exception ends here and is not passed on to the block that sent the
                        // structure; that one structure is skipped and recording goes on.
                        qWarning("KuvStructureWriter: the logger took no structure: %s", e.what());
                    }
                }
            }
        }
        return CKuvBasicLogger::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name) {
        // The name is held twice: m_sFileName for the property, and a copy under g_writerMutex
        // that the worker reads when overwriting.
        m_sFileName = name;
        {
            std::lock_guard lock(g_writerMutex);
            m_sWorkerFileName = name;
        }
        if (m_bRunning && !m_bWriteSQLite && m_bAppend) {
            // Open keeps streams that are already open, so without this Close the old files would
            // stay in use. A flush that falls between the two calls finds no streams and leaves
            // the queue as it is.
            m_file.Close();
            m_file.Open(name);
            Wake();   // what waited for open files goes now
        }
        SetModifiedFlag();
    }

    QString GetWriteMethod() const { return m_sWriteMethod; }
    void SetWriteMethod(const QString& text) {
        // The mode is fixed while running, because the file pair is opened or left closed at the
        // start according to it.
        if (m_bRunning) return;
        m_sWriteMethod = text;
        // Compared with the translated texts set in OnCreateComponent. A text that matches neither
        // is stored, but the mode stays as it was.
        if (text == m_sAppend) m_bAppend = true;
        else if (text == m_sOverwrite) m_bAppend = false;
        SetModifiedFlag();
    }

    bool GetWriteSQLite() const { return m_bWriteSQLite; }
    void SetWriteSQLite(bool on) {
        m_bWriteSQLite = on;
        SetModifiedFlag();
    }

private:
    void StartWorker() {
        // Assigning to a joinable std::thread ends the program, so an earlier worker is joined
        // first.
        StopWorker();
        // Set before the thread starts; otherwise the loop could find recording off at its first
        // wait, flush once and end.
        m_recording.store(true);
        m_wake = false;
        m_worker = std::thread([this] { WorkerLoop(); });
    }

    // Recording off; the worker writes what is queued and ends; it is joined here.
    void StopWorker() {
        {
            // Changing the flag under the mutex keeps the change from falling between the worker's
            // check and its sleep, where the notification would be lost and the join would wait
            // forever.
            std::lock_guard lock(m_wakeMutex);
            m_recording.store(false);
        }
        m_wakeCv.notify_all();
        // After a join the thread is no longer joinable, so further calls from OnRunMode, OnClose
        // or the destructor pass through.
        if (m_worker.joinable()) m_worker.join();
    }

    void Wake() {
        {
            std::lock_guard lock(m_wakeMutex);
            m_wake = true;
        }
        m_wakeCv.notify_all();
    }

    void WorkerLoop() {
        std::unique_lock lock(m_wakeMutex);
        for (;;) {
            m_wakeCv.wait(lock, [this] { return m_wake || !m_recording.load(); });
            // Read before the flush, not after it. If recording is switched off during a flush,
            // the next round sees it at once and flushes again, so structures queued in the
            // meantime are still written.
            const bool last = !m_recording.load();
            // Cleared before the mutex is released, so a Wake during the flush brings another
            // round. Several wakes before one round lead to a single flush that takes all that is
            // queued.
            m_wake = false;
            lock.unlock();
            Flush();
            lock.lock();
            if (last) return;
        }
    }

    void Flush() {
        if (m_bAppend) {
            m_file.FlushAppend();
        } else {
            QString name;
            {
                std::lock_guard lock(g_writerMutex);
                name = m_sWorkerFileName;
            }
            m_file.WriteLatest(name);
        }
    }

    QString m_sFileName, m_sWorkerFileName, m_sWriteMethod;
    QString m_sAppend, m_sOverwrite;
    // Atomic because the worker reads it in Flush on its own thread.
    std::atomic<bool> m_bAppend{true};
    bool m_bWriteSQLite = false;
    std::atomic<bool> m_recording{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_wake = false;
    std::thread m_worker;
    StructureFile m_file;
};

const DispatchTable& CKuvStructureWriterCtrl::staticDispatchTable() {
    using C = CKuvStructureWriterCtrl;
    // Built once, on the first call, and linked to the CKuvBasicOle table. The numbers 1 to 3 are
    // the dispatch ids by which callers reach the properties.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStructureWriter"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Имя файла"),
        property<&C::GetWriteMethod, &C::SetWriteMethod>(2, "WriteMethod")
            .help("Режим записи:Добавлять в конец;Перезаписывать;"),
        property<&C::GetWriteSQLite, &C::SetWriteSQLite>(3, "WriteSQLite")
            .help("Записывать структуры в SQLite файл"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStructureWriterCtrl, "KuvStructureWriter", "{25FB8B84-B179-4205-B10E-281AFF6D0DE0}",
                     "{8DFF705A-4843-4D07-9940-D7055D6F64C3}", "Kuv.StructureWriter.1", "Структурная запись", 1, 0)
