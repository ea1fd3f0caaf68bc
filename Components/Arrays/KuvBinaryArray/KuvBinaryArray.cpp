// Детерминированный массив из архива: on a pulse, reads the stretch of one archive
// channel that begins at a date and time and lasts an interval, on a reader thread,
// and sends the samples (Y) and their times from the stretch's start in seconds (X).
#include <ArrayCommon.h>
#include <ComponentModule.h>
#include <SignalArchive.h>

#include <kuv/numbers.h>

#include <array>
#include <atomic>
#include <thread>

namespace kuv {

// The reader thread posts one of these two as its last act, so joining the thread and sending the
// arrays happen in windowProc and not on the reader.
constexpr UINT WM_KUV_READ_DONE = WM_USER + 1;    // wParam: the samples read into the buffers
constexpr UINT WM_KUV_READ_ENDED = WM_USER + 2;   // the read ended without output

namespace {

// What one read needs, copied when the pulse is accepted, so pins and properties may change during
// the read without affecting it. y and x point into the component's buffers, which must outlive
// the thread and have room for KUV_MAX_ARRAY floats.
struct ReadJob {
    QString directory, date, time;
    std::int32_t number = 1;
    float interval = 0;
    float* y = nullptr;
    float* x = nullptr;
};

// The stretch into y and x; how many samples, or nothing with the reason.
std::optional<std::int64_t> readStretch(const ReadJob& job, const std::atomic<bool>& stop, QString* why) {
    archive::Parameters p;
    if (!archive::readParameters(archive::channelPath(job.directory, job.number, ".anp"), &p, why)) return std::nullopt;
    archive::SampleFile file;
    if (!file.open(archive::channelPath(job.directory, job.number, ".ana"), why)) return std::nullopt;
    const std::optional<std::int64_t> t0 = archive::archiveMoment(p.dateText, p.startText);
    // The time asked for has whole seconds, so a zero fraction is added before archiveMoment
    // parses it: 12:30:05 becomes 12:30:05.000.
    const std::optional<std::int64_t> tr = archive::archiveMoment(job.date, job.time.trimmed() + QStringLiteral(".000"));
    if (!t0 || !tr) {
        *why = !t0 ? QStringLiteral("the archive's DATE and START give no moment")
                   : QStringLiteral("the date and time asked for give no moment");
        return std::nullopt;
    }
    const std::optional<archive::Stretch> s = archive::locateStretch(p, file.sizeBytes(), *t0, *tr, job.interval, why);
    if (!s) return std::nullopt;
    // The size of the output buffers is the limit: a longer stretch is cut to its first
    // KUV_MAX_ARRAY samples.
    const std::int64_t count = std::min<std::int64_t>(s->count, KUV_MAX_ARRAY);
    std::int64_t n = 0;
    // Reading in pieces lets a stop request take effect between two of them. A count of 150000 is
    // read as 65536, 65536 and 18928 samples.
    constexpr std::int64_t chunk = 65536;
    while (n < count && !stop.load()) {
        const std::int64_t want = std::min(chunk, count - n);
        const std::int64_t got = file.read(p, s->first + n, want, job.y + n);
        n += got;
        // A short read ends the loop without an error, and the samples read so far are the result.
        if (got < want) break;
    }
    // Tested again after the loop, because a stop also leaves the loop and a partly read stretch
    // must not be reported as done.
    if (stop.load()) {
        *why = QStringLiteral("stopped");
        return std::nullopt;
    }
    // Divided in double and narrowed last. Index 0 is the first sample of the stretch, so at a
    // rate of 1000 sample 250 gets 0.25.
    for (std::int64_t i = 0; i < n; ++i) job.x[i] = float(double(i) / p.rate);
    return n;
}

} // namespace

// Pins, properties and messages are handled here, while the file work runs in m_reader. Besides
// its own copies the thread uses just the two buffers and m_stop. m_reading, set on an accepted
// pulse and cleared by JoinReader, keeps a second read from writing to the same buffers.
class CKuvBinaryArrayCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The thread uses members through this, so it must have ended before they are destroyed;
    // destroying a std::thread that is still joinable would also terminate the program.
    ~CKuvBinaryArrayCtrl() override { StopReader(); }

    std::uint32_t componentVersion() const override { return 0x10000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Детерминированный массив из архива");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        struct Pin { std::int32_t n; const char* name; const char* text; float x, y; std::int32_t side, type, kind; bool f2; };
        // The numbers are those tested in RefreshDataU (1 to 3) and RefreshData (4 and 5) and sent
        // from windowProc (6 and 7), so a pin can't be renumbered here alone.
        const Pin pins[] = {
            {1, "Директория", "Путь к папке, содержащий архив данных *.ana *.anp", 0.0f, 1.0f / 6, CONTACT_INPUT,
             IN_STRING, VALUE_TEXT, false},
            {2, "Дата", "Время начала данных в формате ДД.ММ.ГГГГ", 0.0f, 1.0f / 3, CONTACT_INPUT, IN_STRING,
             VALUE_TEXT, false},
            {3, "Время", "Время начала данных в формате ЧЧ:ММ:СС", 0.0f, 0.5f, CONTACT_INPUT, IN_STRING, VALUE_TEXT,
             false},
            {4, "Интервал", "Интервал забора данных, с", 0.0f, 2.0f / 3, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false},
            {5, "Импульс", "Импульс для прочтения данных из архива", 0.0f, 5.0f / 6, CONTACT_INPUT, IN_BOOL,
             VALUE_LONG, false},
            {6, "{ Y }", "На выходе массив Y", 1.0f, 1.0f / 3, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true},
            {7, "{ X }", "На выходе массив X", 1.0f, 2.0f / 3, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true},
        };
        for (const Pin& p : pins)
            AddContact(p.n, QString::fromUtf8(p.name), QString::fromUtf8(p.text), p.x, p.y, p.side, p.type, p.kind,
                       true, p.f2, true);
        AddPropertyManagerContact();
        // The buffers have to be there before the first pulse, since StartRead hands their
        // pointers to the reader.
        m_y.acquire(*this);
        m_x.acquire(*this);
        for (StoredRecord& r : m_records) r = StoredRecord();
        return 0;
    }

    void OnClose() override {
        // Comes before the base closes, so no reader is still running or posting to the window
        // from then on.
        StopReader();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
        case WM_KUV_READ_DONE: {
            // The join makes sure that everything the thread wrote to the buffers is visible here
            // before they are sent.
            JoinReader();
            const std::int32_t n = std::int32_t(std::min<WPARAM>(w, WPARAM(KUV_MAX_ARRAY)));
            SendRefreshData2(6, m_sHelpString, m_y.data, n);
            SendRefreshData2(7, m_sHelpString, m_x.data, n);
            return 0;
        }
        // Nothing is sent, but the join is still needed: it clears m_reading, without which later
        // pulses would be dropped.
        case WM_KUV_READ_ENDED:
            JoinReader();
            return 0;
        default:
            return CKuvBasicOle::windowProc(msg, w, l);
        }
    }

    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const ValueRecord* r = record.as<const ValueRecord>();
        if (r && pinNum >= 1 && pinNum <= 3) {
            StoredRecord& s = m_records[std::size_t(pinNum - 1)];
            s.type = r->type;
            s.second = r->second;
            s.stamp = r->stamp;
            s.value = r->type == RECORD_TEXT ? 0 : r->payload.i32;
            // A record without a text pointer leaves the directory, date or time as it was.
            if (const QString* text = r->textPointer()) {
                QString& target = pinNum == 1 ? m_sDirectory : pinNum == 2 ? m_sDate : m_sTime;
                target = *text;
            }
        }
        return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The interval arrives as the bits of a float in an integer. A pulse uses the settings as
        // they stand, so new values on pins 1 to 4 must come before the pulse on pin 5.
        if (pinNum == 4) m_fInterval = bitsFloat(parametr);
        else if (pinNum == 5 && m_bRunning && parametr != 0) StartRead();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    QString GetDirectory() const { return m_sDirectory; }
    void SetDirectory(const QString& v) { m_sDirectory = v; SetModifiedFlag(); }
    std::int32_t GetNumber() const { return m_nNumber; }
    void SetNumber(std::int32_t v) { m_nNumber = v < 1 ? 1 : v; SetModifiedFlag(); }
    QString GetDate() const { return m_sDate; }
    void SetDate(const QString& v) { m_sDate = v; SetModifiedFlag(); }
    QString GetTime() const { return m_sTime; }
    void SetTime(const QString& v) { m_sTime = v; SetModifiedFlag(); }
    float GetInterval() const { return m_fInterval; }
    // A negative interval becomes 0, and with 0 StartRead ignores pulses.
    void SetInterval(float v) { m_fInterval = v < 0 ? 0.0f : v; SetModifiedFlag(); }

private:
    struct StoredRecord {
        std::uint32_t type = RECORD_TEXT;
        std::uint32_t second = 0;
        double stamp = -1.0;
        std::int32_t value = 0;
    };

    // One read at a time: a pulse while one runs (until its arrays were sent) is dropped.
    void StartRead() {
        if (m_reading.load()) return;
        // Written as !(> 0) and not <= 0 so that a NaN interval, which pin 4 stores as it comes,
        // is refused too.
        if (m_sDirectory.isEmpty() || m_sDate.isEmpty() || m_sTime.isEmpty() || !(m_fInterval > 0)) return;
        // Assigning to a std::thread that is still joinable terminates the program, so the old one
        // has to be joined before m_reader is set.
        JoinReader();
        ReadJob job{m_sDirectory, m_sDate, m_sTime, m_nNumber, m_fInterval, m_y.data, m_x.data};
        const HWND owner = hwnd();
        const QString caption = m_sCaption;
        // After an earlier StopReader this flag is still true; unless it is cleared before the
        // thread starts, readStretch would give up at once.
        m_stop.store(false);
        m_reading.store(true);
        m_reader = std::thread([this, owner, caption, job = std::move(job)] {
            QString why;
            const std::optional<std::int64_t> n = readStretch(job, m_stop, &why);
            if (n) {
                PostMessage(owner, WM_KUV_READ_DONE, WPARAM(*n), 0);
            } else {
                // A requested stop is not a failure, so it is not logged.
                if (!m_stop.load())
                    qWarning("KuvBinaryArray %s: nothing read: %s", qUtf8Printable(caption), qUtf8Printable(why));
                PostMessage(owner, WM_KUV_READ_ENDED, 0, 0);
            }
        });
    }

    // Does no harm when there is no thread. It must not be called on the reader itself, because a
    // thread can't join itself.
    void JoinReader() {
        if (m_reader.joinable()) m_reader.join();
        m_reading.store(false);
    }

    void StopReader() {
        // The flag goes first; otherwise the join would wait until the whole stretch was read.
        m_stop.store(true);
        JoinReader();
    }

    QString m_sDirectory, m_sDate, m_sTime;
    std::int32_t m_nNumber = 1;
    float m_fInterval = 1.0f;
    ResultBuffer m_y, m_x;
    std::array<StoredRecord, 3> m_records;
    std::thread m_reader;
    std::atomic<bool> m_reading{false};   // from an accepted pulse until the window has joined the reader
    std::atomic<bool> m_stop{false};
};

// Built once, on the first call, on top of the base class's table. The numbers here are not pin
// numbers: 2 is the channel as a property but the date as a pin.
const DispatchTable& CKuvBinaryArrayCtrl::staticDispatchTable() {
    using C = CKuvBinaryArrayCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBinaryArray"), {
        property<&C::GetDirectory, &C::SetDirectory>(1, "Directory")
            .help("Путь к папке, содержащий архив данных *.ana *.anp"),
        property<&C::GetNumber, &C::SetNumber>(2, "Number").help("Номер канала в архиве"),
        property<&C::GetDate, &C::SetDate>(3, "Date").help("Дата начала данных в формате ДД.ММ.ГГГГ"),
        property<&C::GetTime, &C::SetTime>(4, "Time").help("Время начала данных в формате ЧЧ:ММ:СС"),
        property<&C::GetInterval, &C::SetInterval>(5, "Interval").help("Интервал забора данных, с"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvBinaryArrayCtrl, "KuvBinaryArray", "{9FBF7E4D-5136-4578-9794-0E69C986DC6C}",
                     "{75A12CFC-BA8A-43AD-A40B-6077B6180E78}", "Kuv.BinaryArray.1",
                     "Детерминированный массив из архива", 1, 0)
