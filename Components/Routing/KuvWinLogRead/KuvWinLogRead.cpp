// Чтение системного журнала: while the project runs, once a second, the records of
// an event log channel ("Application": the program's event log, "System": the
// systemd journal) written since the run started, of one source or of all, go out
// one by one, oldest first: local date and time, the record's own text and its
// identifier. Records of other sources are passed over, not waited for. Records the
// channel let go before they were read (a burst beyond its capacity) are counted
// in a pane line.
#include <FileBlocks.h>

#include <ComponentModule.h>

#include <kuv/eventchannel.h>
#include <kuv/eventlog.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <algorithm>

namespace kuv {

namespace {

constexpr std::uintptr_t kPollTimer = 1;
constexpr UINT kPollMs = 1000;
// Records taken in one poll; the rest follow in the next ones.
constexpr std::size_t kMaxPerPoll = 1000;
constexpr DWORD kEventChannelNotRead = 1;

QString LocalTimeText(const QDateTime& utc) {
    LocalTimeFields t;
    if (utc.isValid()) t = localFieldsFromUnix(utc.toSecsSinceEpoch());
    return csprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

} // namespace

class CKuvWinLogReadCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x10000; }
    void ExchangeOwnProperties(PropExchange&) override {}
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;

    QString GetSourseName() const { return m_sSourseName; }
    void SetSourseName(const QString& s) {
        m_sSourseName = s;
        SetModifiedFlag();
    }
    QString GetPath() const { return m_sPath; }
    void SetPath(const QString& s) {
        m_sPath = s;
        SetModifiedFlag();
    }

private:
    void Open(const QString& path);
    void PollLog(const QString& path);

    QString m_sSourseName = QStringLiteral("KUV");
    QString m_sPath = QStringLiteral("Application");
    std::unique_ptr<EventChannelReader> m_reader;
    QString m_sOpenPath;        // the channel the reader reads
    QString m_sReported;        // the channel whose failure the event log was told of
    ValueRecord m_timeRecord, m_textRecord;
};

const DispatchTable& CKuvWinLogReadCtrl::staticDispatchTable() {
    using C = CKuvWinLogReadCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvWinLogRead"), {
        property<&C::GetSourseName, &C::SetSourseName>(1, "SourseName").help("Название источника сообщений"),
        property<&C::GetPath, &C::SetPath>(2, "Path").help("Источник считывания:Application;System;"),
    });
    return t;
}

int CKuvWinLogReadCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Чтение системного журнала");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Дата/Время"), QStringLiteral("Дата/Время события"), 1.0f, 0.25f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(2, QStringLiteral("Событие"), QStringLiteral("Текст события"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddContact(3, QStringLiteral("Идентиф."), QStringLiteral("Идентификатор события"), 1.0f, 0.75f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_timeRecord.type = m_textRecord.type = RECORD_TEXT;
    return 0;
}

LRESULT CKuvWinLogReadCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // Only what is written from now on is reported.
        Open(m_sPath);
        SetTimer(hwnd(), kPollTimer, kPollMs);
    } else {
        KillTimer(hwnd(), kPollTimer);
        m_reader.reset();
        m_sOpenPath.clear();
    }
    return 0;
}

void CKuvWinLogReadCtrl::OnClose() {
    if (hwnd()) KillTimer(hwnd(), kPollTimer);
    m_reader.reset();
    CKuvBasicOle::OnClose();
}

void CKuvWinLogReadCtrl::OnTimer(std::uintptr_t id) {
    if (m_bRunning) PollLog(m_sPath);
    CKuvBasicOle::OnTimer(id);
}

void CKuvWinLogReadCtrl::Open(const QString& path) {
    m_sOpenPath = path;
    QString error;
    m_reader = openEventChannel(path, &error);
    if (m_reader && !m_reader->seekToEnd()) {
        m_reader.reset();
        error = QStringLiteral("the channel cannot be read");
    }
    if (m_reader) {
        m_sReported.clear();
        return;
    }
    // Once per channel, not once a second.
    if (m_sReported == path) return;
    m_sReported = path;
    ReportEvent(QStringLiteral("KuvWinLogRead"), EVENTLOG_WARNING_TYPE, 0, kEventChannelNotRead,
                {QStringLiteral("%1: the event log channel is not read").arg(m_sCaption), path, error});
}

void CKuvWinLogReadCtrl::PollLog(const QString& path) {
    // Another channel, or one that did not open before: it is read from its end on.
    if (path != m_sOpenPath || !m_reader) {
        Open(path);
        return;
    }
    std::vector<EventChannelRecord> records;
    if (!m_reader->readNext(kMaxPerPoll, &records)) return;
    if (const std::uint64_t missed = m_reader->takeMissed())
        ReportToUser(EVENTLOG_WARNING_TYPE, QStringLiteral("журнал %1: потеряно записей: %2 (вытеснены новыми до чтения)")
                                                .arg(path)
                                                .arg(missed));
    std::vector<EventChannelRecord> accepted;
    for (EventChannelRecord& r : records)
        if (m_sSourseName.isEmpty() || r.provider == m_sSourseName) accepted.push_back(std::move(r));
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const EventChannelRecord& a, const EventChannelRecord& b) { return a.recordId < b.recordId; });
    for (const EventChannelRecord& r : accepted) {
        files::SendText(*this, 1, LocalTimeText(r.timeCreated), m_timeRecord);
        files::SendText(*this, 2, r.text, m_textRecord);
        SendFloat(3, float(r.eventId));
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvWinLogReadCtrl, "KuvWinLogRead", "{E352041B-16FB-4968-905C-73098CEDC478}",
                     "{0D0A5E64-70D3-4D0D-8A7A-C1464DA6EF99}", "Kuv.WinLogRead.1", "Чтение системного журнала", 1, 0)
