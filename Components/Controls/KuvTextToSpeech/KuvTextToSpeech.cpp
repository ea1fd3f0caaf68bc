// Преобразование текста в речь: every text that arrives on the input is queued
// and, while the project runs, spoken one after the other by a speaking thread
// with the voice the engineer picked from the machine's voices (kuv/speech.h).
//
// The queue is shared by the window thread (appends) and the speaking thread
// (takes the first text under the lock and speaks the copy outside it). A stop
// cancels the text being spoken, joins the thread and empties the queue; the
// close does the same.
#include <ComponentModule.h>

#include <kuv/commdlg.h>
#include <kuv/speech.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kuv {

namespace {

constexpr UINT kFirstVoiceCommand = 1000;
constexpr UINT kLastVoiceCommand = 1300;

} // namespace

class CKuvTextToSpeechCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvTextToSpeechCtrl() override { StopSpeaking(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetSpeechText() const { return m_text; }
    void SetSpeechText(const QString& v) {
        m_text = v;
        SetModifiedFlag();
    }
    QString GetSpeechEngine() const { return m_engine; }
    void SetSpeechEngine(const QString& v) {
        m_engine = v;
        m_voiceIndex = VoicePosition(v);
        SetModifiedFlag();
    }

private:
    std::int32_t VoicePosition(const QString& name) const;
    void ShowVoiceMenu();
    void StartSpeaking();
    void StopSpeaking();
    void SpeakingThread(QString voice);

    QString m_text;
    QString m_engine;
    std::int32_t m_voiceIndex = 0;
    std::vector<SpeechVoice> m_voices;
    ValueRecord m_record;
    QString m_recordText;   // what m_record points to: the record's text, copied
    Menu m_menu;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    bool m_run = false;
    Speaker m_speaker;
    std::thread m_thread;
};

const DispatchTable& CKuvTextToSpeechCtrl::staticDispatchTable() {
    using C = CKuvTextToSpeechCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextToSpeech"), {
        property<&C::GetSpeechText, &C::SetSpeechText>(1, "SpeechText").help("Текст"),
        property<&C::GetSpeechEngine, &C::SetSpeechEngine>(2, "SpeechEngine").help("Голосовой модуль"),
    });
    return t;
}

int CKuvTextToSpeechCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Преобразование текста в речь");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Текст для преобразования"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_STRING, VALUE_TEXT, true, false, true);
    AddPropertyManagerContact();
    // In both views, so that a voice chosen by name is found at run.
    m_voices = speechVoices();
    if (std::size_t(kLastVoiceCommand - kFirstVoiceCommand + 1) < m_voices.size())
        m_voices.resize(kLastVoiceCommand - kFirstVoiceCommand + 1);
    if (!m_engine.isEmpty()) m_voiceIndex = VoicePosition(m_engine);
    m_record.type = RECORD_TEXT;
    return 0;
}

void CKuvTextToSpeechCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Текст"), m_text, std::optional<QString>(QString()));
    if (!versionsReach(0x30001)) return;
    px.exchange(QStringLiteral("Голосовой модуль"), m_engine, std::optional<QString>(QString()));
    if (px.isLoading() && !m_engine.isEmpty()) m_voiceIndex = VoicePosition(m_engine);
}

std::int32_t CKuvTextToSpeechCtrl::VoicePosition(const QString& name) const {
    for (std::size_t i = 0; i < m_voices.size(); ++i)
        if (m_voices[i].name == name) return std::int32_t(i);
    return -1;
}

std::int32_t CKuvTextToSpeechCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r && r->type == RECORD_TEXT && r->payload.pointer) {
        m_recordText = *r->textPointer();
        m_record = *r;
        m_record.payload.pointer = &m_recordText;
        m_text = m_recordText;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(m_text);
        }
        m_wake.notify_all();
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

LRESULT CKuvTextToSpeechCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        ShowVoiceMenu();
        return 0;
    }
    if (msg == WM_COMMAND) {
        const UINT id = LOWORD(w);
        if (id >= kFirstVoiceCommand && id <= kLastVoiceCommand) {
            if (const MenuItem* item = m_menu.find(id)) {
                m_voiceIndex = std::int32_t(id - kFirstVoiceCommand);
                m_engine = item->text;
                SetModifiedFlag();
            }
            return 0;
        }
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvTextToSpeechCtrl::ShowVoiceMenu() {
    m_menu = Menu();
    // Nothing is checked while no voice is chosen by name (the default voice speaks).
    const std::int32_t checked = m_engine.isEmpty() ? -1 : m_voiceIndex;
    for (std::size_t i = 0; i < m_voices.size(); ++i)
        m_menu.append(MF_STRING | (std::int32_t(i) == checked ? MF_CHECKED : MF_UNCHECKED),
                      kFirstVoiceCommand + UINT(i), m_voices[i].name);
    QRect page;
    QPoint at;
    if (GetWindowRect(m_hParentWnd, &page)) at = page.topLeft();
    at += QPoint(m_nLeft, m_nTop + m_nHeight);
    TrackPopupMenu(m_menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), hwnd());
}

LRESULT CKuvTextToSpeechCtrl::OnRunMode(WPARAM w, LPARAM l) {
    HideControl(w != 0);
    m_nRunParam = std::int32_t(l);
    m_bRunning = w != 0;
    if (m_bRunning) StartSpeaking();
    else StopSpeaking();
    return 0;
}

void CKuvTextToSpeechCtrl::StartSpeaking() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_run = true;
    }
    // No voices, no speech: the texts stay queued until the stop empties them.
    if (m_voices.empty()) return;
    // Without a voice chosen by name the default voice speaks (not the first one listed).
    const QString voice = !m_engine.isEmpty() && m_voiceIndex >= 0 && std::size_t(m_voiceIndex) < m_voices.size()
                              ? m_voices[std::size_t(m_voiceIndex)].name
                              : QString();
    m_speaker.reset();
    m_thread = std::thread([this, voice] { SpeakingThread(voice); });
}

void CKuvTextToSpeechCtrl::StopSpeaking() {
    {
        std::lock_guard lock(m_mutex);
        m_run = false;
    }
    m_speaker.cancel();
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void CKuvTextToSpeechCtrl::SpeakingThread(QString voice) {
    std::unique_lock lock(m_mutex);
    while (m_run) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const QString text = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        m_speaker.speak(text, voice);
        lock.lock();
    }
}

void CKuvTextToSpeechCtrl::OnClose() {
    StopSpeaking();
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTextToSpeechCtrl, "KuvTextToSpeech", "{4D2B7E91-0C35-4A6F-B8E2-97F1A3C5D064}",
                     "{E8C14F3A-5B62-4D97-A0F3-1B6E2D8C7A45}", "KUV.TextToSpeech.1", "Преобразование текста в речь", 1, 0)
