// The speech output through the test host with the speech recorder in place of
// the voices: texts spoken in order, each to its end on the stepped clock; the
// stop and the close cancel and join the speaking thread; the voice by name and
// from the menu.
#include <component_rig.h>
#include <test_paths.h>
#include <test_threads.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/speech.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>


#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.TextToSpeech.1");
enum : DISPID { ID_TEXT = 1, ID_ENGINE = 2 };
// The recorder holds a text for this many milliseconds of the stepped clock. A step of 799 leaves
// the text unfinished and one more millisecond ends it.
constexpr std::uint32_t kMsPerText = 800;

// The order counts: the menu numbers its items 1000 plus the index here, so Russian is 1001 and
// Italian 1002. The component's engine property takes the second member, the name, and not the
// short identifier.
const std::vector<SpeechVoice> kVoices = {{QStringLiteral("gmw/en"), QStringLiteral("English (Great Britain)")},
                                          {QStringLiteral("zle/ru"), QStringLiteral("Russian")},
                                          {QStringLiteral("roa/it"), QStringLiteral("Italian")}};

using Spoken = std::vector<std::pair<std::string, bool>>;

class TextToSpeech : public ::testing::Test {
protected:
    // The clock is switched to stepping before the component exists, so a speaking thread cannot
    // begin a text on real time.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvTextToSpeech"));
        setSteppedSteadyTime(true);
        speech = &host.create(kProgId);
    }
    // The answerer and the clock mode are set through free functions and would outlast the
    // fixture, so both are put back for the next test. The members, host included, are still alive
    // here and are destroyed afterwards.
    void TearDown() override {
        setPopupMenuAnswerer(nullptr);
        setSteppedSteadyTime(false);
    }

    // Sends the text as a record on contact 1, to the fixture's component unless another one is
    // given. The record is made from the address of the text, so the caller's string has to live
    // until the call returns.
    void say(const QString& text, TestHost::Component* c = nullptr) {
        const ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c ? *c : *speech, 1, &r);
    }
    // What the recorder holds: the texts and whether each ran to its end.
    Spoken spoken() const {
        // The texts become UTF-8 std::string so that they compare directly with the plain literals
        // in the tests.
        Spoken out;
        for (const auto& s : rec.spoken()) out.push_back({s.text.toStdString(), s.finished});
        return out;
    }
    // Waits until the speaking thread sits in the text begun as the n-th.
    void waitForText(std::size_t n) {
        // The deadline runs on the real clock, because the stepped one stands still until a test
        // moves it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (rec.spoken().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Exactly n: a text begun too early fails here as well as one that never came. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(rec.spoken().size(), n);
        // A text is listed before its thread is known to sleep on the stepped clock. Without this
        // wait a test could move the clock before the sleep begins, and that step would not count
        // towards the text.
        ASSERT_TRUE(waitForSteadySleepers(1));
    }
    // Ends the text being spoken and waits for the next one.
    void finishText(std::size_t next) {
        // Needs the thread asleep in a text, as waitForText leaves it. The argument is the total
        // number of texts begun so far, the new one included, and not the number still to come.
        advanceSteadyTime(kMsPerText);
        waitForText(next);
    }

    // Declared before host, so the recorder is in place when the component is created and is
    // destroyed only after the host has gone.
    SpeechRecorder rec{kVoices, kMsPerText};
    TestHost host;
    TestHost::Component* speech = nullptr;
};

} // namespace

TEST_F(TextToSpeech, TextsAreSpokenInArrivalOrderEachToItsEnd) {
    host.start();
    say(QStringLiteral("Насос 1 остановлен"));
    say(QStringLiteral("Давление выше нормы"));
    say(QStringLiteral("Проверьте клапан"));
    // The property follows the arrival of a record and not the speech: it already shows the third
    // text while the first is still due to be spoken.
    EXPECT_EQ(host.get(*speech, ID_TEXT).toString(), QStringLiteral("Проверьте клапан")) << "the last text received";
    waitForText(1);
    EXPECT_EQ(spoken(), (Spoken{{"Насос 1 остановлен", false}}));
    // 799 of the 800 ms pass. The short real pause that follows gives the thread time to go on
    // wrongly, which the count of 1 would reveal.
    advanceSteadyTime(kMsPerText - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rec.spoken().size(), 1u) << "the next waits for the end of the first";
    advanceSteadyTime(1);
    waitForText(2);
    finishText(3);
    // No fourth text is queued, so finishText has nothing to wait for. The loop below watches the
    // finished flag of the last text instead.
    advanceSteadyTime(kMsPerText);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!rec.spoken().back().finished && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(spoken(), (Spoken{{"Насос 1 остановлен", true}, {"Давление выше нормы", true}, {"Проверьте клапан", true}}));

    // A text arriving later, while the thread waits for one.
    say(QStringLiteral("Ещё"));
    // The recorder was not cleared, so the late text counts as the fourth.
    waitForText(4);
    EXPECT_EQ(spoken().back().first, "Ещё");
    host.stop();
}

TEST_F(TextToSpeech, SettingTheTextSpeaksNothingAndOnlyTextRecordsAreQueued) {
    host.start();
    ASSERT_EQ(host.put(*speech, ID_TEXT, Variant(QStringLiteral("Тишина"))), S_OK);
    EXPECT_EQ(host.get(*speech, ID_TEXT).toString(), QStringLiteral("Тишина"));
    host.sendText(*speech, 1, QStringLiteral("не запись"));   // RefreshData with a text: not this input's form
    // Three records that must neither be queued nor change the text follow: one of another type, a
    // text record whose pointer is null, and a proper text that arrives on contact 2 instead of 1.
    ValueRecord number;
    number.type = RECORD_EMPTY;
    host.sendRecord(*speech, 1, &number);
    ValueRecord nullText = ValueRecord::text(nullptr);
    host.sendRecord(*speech, 1, &nullText);
    const QString elsewhere = QStringLiteral("контакт 2");
    const ValueRecord onTwo = ValueRecord::text(&elsewhere);
    host.sendRecord(*speech, 2, &onTwo);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(rec.spoken().empty());
    EXPECT_EQ(host.get(*speech, ID_TEXT).toString(), QStringLiteral("Тишина"));
    say(QStringLiteral("Запись"));
    // waitForText accepts exactly one text, so this also proves that none of the refused inputs
    // was waiting in the queue ahead of it.
    waitForText(1);
    EXPECT_EQ(spoken(), (Spoken{{"Запись", false}}));
    host.stop();
}

TEST_F(TextToSpeech, TextsQueuedBeforeTheRunAreSpokenAndAStopDiscardsTheRest) {
    // Counted with the component already created but no run started, so the speaking thread is the
    // only expected difference later.
    const int before = threadCount();
    say(QStringLiteral("один"));
    say(QStringLiteral("два"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(rec.spoken().empty()) << "not spoken outside a run";
    host.start();
    waitForText(1);
    EXPECT_EQ(threadCount(), before + 1) << "the speaking thread";
    // These three arrive while the first text is being spoken. After finishText(2) they still
    // stand behind the second one, and the stop has to drop them.
    for (const char* t : {"три", "четыре", "пять"}) say(QString::fromUtf8(t));
    finishText(2);

    host.stop();    // in the middle of "два": cancelled at once, no clock step
    EXPECT_EQ(threadCount(), before) << "joined";
    EXPECT_EQ(spoken(), (Spoken{{"один", true}, {"два", false}}));

    host.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(rec.spoken().size(), 2u) << "the rest of the queue was discarded";
    say(QStringLiteral("шесть"));
    // The recorder still holds the finished first text and the cancelled second one, so the first
    // text of the new run is number three.
    waitForText(3);
    EXPECT_EQ(spoken().back().first, "шесть");
    host.stop();
    EXPECT_EQ(threadCount(), before);
}

TEST_F(TextToSpeech, ClosingWhileSpeakingCancelsAndJoinsTheThread) {
    const int before = threadCount();
    host.start();
    say(QStringLiteral("длинный текст"));
    say(QStringLiteral("ещё один"));
    waitForText(1);
    // The handle is read before the destroy, so the check after it needs nothing from the
    // component.
    const HWND w = speech->wnd;
    host.destroy(*speech);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(threadCount(), before);
    // Time for ten texts passes. A thread that had survived the close would mark the first text
    // finished or begin the second, and the comparison below would show either.
    advanceSteadyTime(10 * kMsPerText);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(spoken(), (Spoken{{"длинный текст", false}}));
}

TEST_F(TextToSpeech, TheVoiceByNameAndFromTheMenu) {
    // The second member is the voice name the recorder reports for the spoken text; it is empty
    // when the default voice was used.
    struct Case { const char* engine; const char* voice; };
    const Case cases[] = {
        {"", ""},                              // nothing chosen: the default voice
        {"Russian", "Russian"},
        {"Italian", "Italian"},
        {"russian", ""},                       // names are compared exactly
        {"Klingon", ""},                       // not installed: the default voice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // Each case counts from zero again, so waitForText(1) means the text of this case.
        rec.clear();
        ASSERT_EQ(host.put(*speech, ID_ENGINE, Variant(QString::fromUtf8(c.engine))), S_OK);
        // The property keeps the name as it was given, even one that matches no voice. The
        // fallback to the default voice shows only in what is spoken.
        EXPECT_EQ(host.get(*speech, ID_ENGINE).toString(), QString::fromUtf8(c.engine));
        host.start();
        say(QStringLiteral("проба"));
        waitForText(1);
        EXPECT_EQ(rec.spoken()[0].voice, QString::fromUtf8(c.voice));
        host.stop();
    }

    // The menu lists the voices under the component, the current one checked; a choice sets the name.
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 0; });
    // The cases above leave "Klingon" behind, so the name is emptied first. The answerer returns
    // 0, which picks none of the items.
    ASSERT_EQ(host.put(*speech, ID_ENGINE, Variant(QString())), S_OK);
    clearPopupMenuLog();
    SendMessage(speech->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    const auto unchosen = popupMenuLog();
    ASSERT_EQ(unchosen.size(), 1u);
    for (const MenuItem& item : unchosen[0].menu.items) EXPECT_FALSE(item.checked) << "no voice chosen";
    ASSERT_EQ(host.put(*speech, ID_ENGINE, Variant(QStringLiteral("Russian"))), S_OK);
    clearPopupMenuLog();
    // 1002 is 1000 + 2, the Italian voice, chosen while Russian is the current one. The logged
    // menu is therefore expected to have its check at index 1, and the property to read Italian
    // afterwards.
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 1002; });
    SendMessage(speech->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    processPending();
    const auto log = popupMenuLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].menu.items.size(), kVoices.size());
    for (std::size_t i = 0; i < kVoices.size(); ++i) {
        EXPECT_EQ(log[0].menu.items[i].id, 1000 + i);
        EXPECT_EQ(log[0].menu.items[i].text, kVoices[i].name);
        EXPECT_EQ(log[0].menu.items[i].checked, i == 1) << i;
    }
    QRect page;
    ASSERT_TRUE(GetWindowRect(host.view(0, true), &page));
    EXPECT_EQ(log[0].pos, page.topLeft() + QPoint(10, 10 + 52)) << "under the component";
    EXPECT_EQ(host.get(*speech, ID_ENGINE).toString(), QStringLiteral("Italian"));
    rec.clear();
    host.start();
    say(QStringLiteral("проба"));
    waitForText(1);
    EXPECT_EQ(rec.spoken()[0].voice, QStringLiteral("Italian"));
    host.stop();
}

TEST_F(TextToSpeech, WithoutVoicesTextsAreQueuedAndNeverSpoken) {
    const int before = threadCount();
    // This recorder with an empty voice list is made before the second component, so that
    // component is created while no voice is available.
    SpeechRecorder none({}, kMsPerText);
    TestHost::Component& mute = host.create(kProgId);
    host.start();
    say(QStringLiteral("никто не скажет"), &mute);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(none.spoken().empty());
    EXPECT_EQ(host.get(mute, ID_TEXT).toString(), QStringLiteral("никто не скажет"));
    // The run ends inside the test because the empty recorder dies with this body, while the host
    // and its components live on in the fixture until later.
    host.stop();
    EXPECT_EQ(threadCount(), before);
}

TEST_F(TextToSpeech, ContactsAndTheStoredTextAndVoice) {
    TestHost::Component& d = host.create(kProgId, false);
    const auto& c = announced(host, d);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Вход"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Текст для преобразования"));
    EXPECT_EQ(c.at(1).contactType, IN_STRING);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Преобразование текста в речь_")));

    ASSERT_EQ(host.put(d, ID_TEXT, Variant(QStringLiteral("Внимание"))), S_OK);
    ASSERT_EQ(host.put(d, ID_ENGINE, Variant(QStringLiteral("Italian"))), S_OK);
    PropertyBag bag;
    ASSERT_EQ(persist(d)->Save(bag), S_OK);
    // A saved project is read back by these keys, so a change of their wording would lose the text
    // and the voice of stored projects.
    ASSERT_TRUE(bag.find(QStringLiteral("Текст")));
    EXPECT_EQ(bag.find(QStringLiteral("Текст"))->toString(), QStringLiteral("Внимание"));
    ASSERT_TRUE(bag.find(QStringLiteral("Голосовой модуль")));
    EXPECT_EQ(bag.find(QStringLiteral("Голосовой модуль"))->toString(), QStringLiteral("Italian"));

    TestHost::Component& loaded = host.create(kProgId);
    ASSERT_EQ(persist(loaded)->Load(bag), S_OK);
    EXPECT_EQ(host.get(loaded, ID_TEXT).toString(), QStringLiteral("Внимание"));
    EXPECT_EQ(host.get(loaded, ID_ENGINE).toString(), QStringLiteral("Italian"));
    // The fixture's own component runs too, but only the loaded one is sent a text, so the count
    // of 1 belongs to it.
    host.start();
    say(QStringLiteral("загружен"), &loaded);
    waitForText(1);
    EXPECT_EQ(rec.spoken()[0].voice, QStringLiteral("Italian")) << "the voice found by the loaded name";
    host.stop();
}

TEST(TextToSpeechModule, RegistersItsProgIdAndTheToolListsIt) {
    registerComponentModule(QStringLiteral("KuvTextToSpeech"));
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->progId, kProgId) << "the spelling \"KUV.\" is kept";
    EXPECT_EQ(rec->displayName, QStringLiteral("Преобразование текста в речь"));
    // The name, the ProgID and the two numbers are checked in three places: the registry entry,
    // the module loaded from the registered path, and the output of the listing tool.
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Преобразование текста в речь"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair{a, b}), (std::pair{1, 0}));
    QProcess tool;
    tool.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    // The tab is part of the search, so the ProgID has to fill its whole column and a longer one
    // that begins the same way would not match.
    EXPECT_TRUE(listed.contains(kProgId + u'\t')) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvTextToSpeech.so\tПреобразование текста в речь\t1\t0"))) << listed.toStdString();
}
