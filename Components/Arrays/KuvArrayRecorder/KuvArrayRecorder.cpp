// Запись массива: keeps copies of the last Y and X arrays and, on a pulse, writes
// them into a result file from a writer thread, one file at a time.
#include "RecorderText.h"

#include <ArrayCommon.h>
#include <ComponentModule.h>
#include <KuvFile.h>
#include <ResolveFileName.h>

#include <kuv/commdlg.h>

#include <atomic>
#include <thread>

namespace kuv {

// Takes arrays and a pulse on the window's side and leaves the slow file work to a thread.
// RefreshData2 keeps refreshing the two columns; a pulse leads through RefreshData to
// RequestWrite, which settles the path, packs path, columns and time into a job and starts the
// writer. When done, the writer posts this message, and windowProc joins it and clears m_busy,
// which lets the next pulse through. The thread captures only the job and the window handle, so it
// needs no lock on the members.
constexpr UINT WM_KUV_WRITE_DONE = WM_USER + 1;   // the writer has ended; the window joins it

class CKuvArrayRecorderCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvArrayRecorderCtrl() override { JoinWriter(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x10000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Запись массива");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("{Y}"), QStringLiteral("Массив значений для записи"), 0.0f, 0.25f, CONTACT_INPUT,
                   IN_PARRAY, ARRAY_FLOAT, true, false, true);
        AddContact(2, QStringLiteral("{X}"), QStringLiteral("Массив разметки по оси X для записи"), 0.0f, 0.5f,
                   CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, true, false, true);
        AddContact(3, QStringLiteral("Импульс"), QStringLiteral("Импульс на запись массива в файл"), 0.0f, 0.75f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, true, true);
        AddPropertyManagerContact();
        return 0;
    }

    void OnClose() override {
        // Joined before the base closes, so a write under way is finished first; this also covers
        // a done message that the closing window may no longer handle.
        JoinWriter();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
        case WM_KUV_WRITE_DONE:
            JoinWriter();
            return 0;
        default:
            return CKuvBasicOle::windowProc(msg, w, l);
        }
    }

    // Arrays are copied here; a count of 0 keeps an empty array that is still present.
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t) override {
        if (pinNum == 1 || pinNum == 2) {
            recorder::Column& c = pinNum == 1 ? m_y : m_x;
            // Set on the first arrival and not cleared afterwards in this class, so a column once
            // received takes part in each later write.
            c.present = true;
            c.name = helpString;
            c.values.receive(data, count);
        }
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Any non-zero value counts as a pulse, but only while running.
        if (pinNum == 3 && m_bRunning && parametr != 0) RequestWrite();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name) {
        m_sFileName = name;
        SetModifiedFlag();
    }

private:
    void RequestWrite() {
        QString path = ResolveFileName(m_sFileName, resultFileNameRules());
        // A path chosen in the dialog serves this one write; it is not stored in m_sFileName, so
        // the next pulse with no resolved name asks again.
        if (path.isEmpty()) {
            FileDialogRequest r;
            r.kind = FileDialogKind::Save;
            r.owner = hwnd();
            r.initial = QStringLiteral("arr.dtu");
            r.defaultExt = QStringLiteral("dtu");
            r.filter = Translate(QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
            path = FileDialog(r).value_or(QString());
        }
        // Tested after the dialog, so it judges the state at the time of writing. A pulse during a
        // write is dropped, not queued; a cancelled dialog ends here through the empty path.
        if (m_busy.load() || path.isEmpty()) return;
        // A failure returns before m_busy is set, so the next pulse can try again.
        if (const int rc = kfCreatePath(path); rc != 0) {
            qWarning("KuvArrayRecorder %s: the folders of \"%s\" cannot be made (%d)", qUtf8Printable(m_sCaption),
                     qUtf8Printable(path), rc);
            return;
        }
        // Assigning to a std::thread that is still joinable would end the process. JoinWriter also
        // clears m_busy, so the flag can be raised only after it.
        JoinWriter();
        m_busy.store(true);
        recorder::Job job{path, m_y, m_x, ResultStamp::now()};
        const HWND owner = hwnd();
        m_writer = std::thread([owner, job = std::move(job)] {
            QString error;
            if (!recorder::text(job).save(job.path, &error))
                qWarning("KuvArrayRecorder: nothing written: %s", qUtf8Printable(error));
            // Posted after a failed save too; without it m_busy would stay set and later pulses
            // would be dropped. Posting does not wait for the window, so the thread can end while
            // JoinWriter waits for it.
            PostMessage(owner, WM_KUV_WRITE_DONE, 0, 0);
        });
    }

    void JoinWriter() {
        // The test makes repeated calls harmless: message, close and destructor may each come
        // here, and only the first finds a thread to join.
        if (m_writer.joinable()) m_writer.join();
        m_busy.store(false);
    }

    QString m_sFileName;
    recorder::Column m_y, m_x;
    std::thread m_writer;
    std::atomic<bool> m_busy{false};   // from an accepted pulse until the window has joined the writer
};

const DispatchTable& CKuvArrayRecorderCtrl::staticDispatchTable() {
    using C = CKuvArrayRecorderCtrl;
    // The file name is the one property kept here, and it is saved through persist in this table,
    // with an empty string as its default, not through an exchange method of the class.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayRecorder"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Имя файла")
            .persist("Имя файла", Variant(QString())),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayRecorderCtrl, "KuvArrayRecorder", "{4EA8AAD9-1054-490C-89C8-4FF3236ECFA5}",
                     "{9F95A3A2-819C-4407-A2A7-EBF24D2F26C0}", "Kuv.ArrayRecorder.1", "Запись массива", 1, 0)
