// The programmable component through the test host: its program runs in its own
// engine with "This" and the neighbours the host lists; values become queued
// calls, the program sends on contact 2, errors stop the calls and open the editor.
#include <test_host.h>

#include <gtest/gtest.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/process.h>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

// Has to equal the message number the component uses for its queued calls, because one test posts
// it by hand to bring such a message into a modal loop.
constexpr UINT kScriptCall = 1524;

// A program that reports every entry point as a text on contact 2.
const char* const kReporter =
    "sub Initialization(param)\n"
    "\tThis.SendText \"\", \"init \" & param\n"
    "end sub\n"
    "sub NeighborCall(pType, helpString, param)\n"
    "\tThis.SendText helpString, \"call \" & pType & \" \" & helpString & \" \" & param\n"
    "end sub\n"
    "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n"
    "\tThis.SendText helpString, \"array \" & arrSize & \" \" & arrVector(UBound(arrVector))\n"
    "end sub\n"
    "function onClose(param)\n"
    "\tThis.SendText \"\", \"close \" & param\n"
    "end function\n";

// Each test gets its own host with one running-view component and one probe on the component's
// contact 2. Values go in through the host's send functions, the program answers with SendText,
// and texts() reads what reached the probe. Calls to the program are queued, so a test normally
// has to run processPending between sending a value and reading the answer.
class KuvScript : public ::testing::Test {
protected:
    // The module must be registered before the host can create the component by its ProgID. The
    // link joins contact 2 of the script to contact 8 of the probe. The event log is cleared
    // because a later test counts its records from the start.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvScript"));
        script = &host.create(QStringLiteral("Kuv.Script.1"));
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*script, 2, *probeComponent, 8);
        clearEventLog();
    }
    // The answerers are set globally and often capture locals of the test by reference. Those
    // locals are gone when TearDown runs, while the host is destroyed only afterwards, so an
    // answerer left in place could be called with dead references.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
    }

    // Goes through property 2, the same way a container sets the text. A failing ASSERT leaves
    // only this helper, not the test that called it.
    void setProgram(const QString& text) { ASSERT_EQ(host.put(*script, 2, Variant(text)), S_OK); }
    QString program() { return host.get(*script, 2).toString(); }
    // The texts contact 2 sent since the last call, in order.
    QStringList texts() {
        QStringList out;
        // Only the Unicode text member is collected, but the clear below drops everything the
        // probe received. Tests also call texts() just to discard what has come so far, such as
        // the "init 0" of a run start.
        for (const Received& r : probe->received)
            if (r.member == DISPID_KUV_REFRESHDATAU) out << r.text;
        probe->clear();
        return out;
    }
    // What the host does at run start and on a double click: the list, then the components.
    void fillNeighbours() {
        // Window 0 with no interface empties the component's list, so it has to come before the
        // entries are offered.
        host.call(*script, 1, {Variant(std::int32_t(0)), Variant(QString()), Variant(static_cast<IDispatch*>(nullptr))});
        for (auto& c : host.components) {
            if (!c->control) continue;
            // The script component is not left out here; ignoring its own entry is up to the
            // component, which the neighbour list test checks.
            host.call(*script, 1,
                      {Variant(std::int32_t(c->wnd)), host.get(*c, DISPID_KUV_CAPTION), Variant(c->dispatch())});
        }
    }
    // Dialogs of the editor the component opened, answered with Cancel.
    // Each showing records its request, the caret's line and the error grid's rows.
    struct Shown {
        ModalDialogRequest request;
        // Counted from 1 like the line numbers in error messages; 0 means that the dialog had no
        // program text field.
        int caretLine = 0;
        // Stays -1 when there is no error grid, which keeps that case apart from a grid with no
        // rows.
        int errorRows = -1;
    };
    void answerEditor(std::vector<Shown>* seen) {
        // The dialog is read inside the callback, while its widgets exist; the tests then look
        // only at the copies. The pointer is kept by the answerer, so the vector has to live until
        // another answerer is set or TearDown runs.
        setModalDialogAnswerer([seen](QDialog& d, const ModalDialogRequest& r) {
            Shown s;
            s.request = r;
            if (auto* edit = d.findChild<QPlainTextEdit*>(QStringLiteral("ProgramText")))
                s.caretLine = edit->textCursor().blockNumber() + 1;
            if (auto* grid = d.findChild<QTableWidget*>(QStringLiteral("ErrorGrid"))) s.errorRows = grid->rowCount();
            seen->push_back(s);
            return int(QDialog::Rejected);
        });
    }

    TestHost host;
    TestHost::Component* script = nullptr;
    TestHost::Component* probeComponent = nullptr;
    Probe* probe = nullptr;
};

TEST_F(KuvScript, RegistersWithItsContactsDefaultProgramAndDocumentedMembers) {
    TestHost::Component& design = host.create(QStringLiteral("Kuv.Script.1"), false);
    // The contacts are filed under the window number of the component, and within it by contact
    // number starting at 1.
    const auto& pins = host.contacts[std::int32_t(design.wnd)];
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Возд-е"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Условные воздействия"));
    EXPECT_EQ(pins.at(1).contactType, IN_ALL);
    EXPECT_EQ(pins.at(1).kind, CONTACT_INPUT);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Связи"));
    EXPECT_EQ(pins.at(2).contactType, OUT_ALL);
    EXPECT_TRUE(pins.at(2).flag2);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(*script, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Программируемый компонент_")));

    // A text of 27 lines whose last one is "end function" has no closing line feed; with one, the
    // split would give a 28th, empty element.
    const QStringList lines = program().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[0], QStringLiteral("'******************** точка входа в программу *******************"));
    EXPECT_EQ(lines[1], QStringLiteral(" 'вызывается по сообщению при старте основной программы"));
    EXPECT_EQ(lines[3], QStringLiteral("sub Initialization(param)"));
    EXPECT_EQ(lines[5], QStringLiteral("\t"));
    EXPECT_EQ(lines[14], QStringLiteral("\tImax = UBound(arrVector)\t'максимальный индекс"));
    EXPECT_EQ(lines[18], QStringLiteral("\t\tmsgbox \"No array detected\""));
    EXPECT_EQ(lines[21], QString());
    EXPECT_EQ(lines[26], QStringLiteral("end function"));

    // The member list reads names, arguments and documentation from the type information.
    const TypeInfo* info = script->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvScript"));
    const struct { DISPID id; const char* name; const char* doc; } members[] = {
        {1, "FillNaibList", "Заполняет список компонентов проекта"},
        {2, "ScriptText", "Установка и чтение ScriptText Сценарий действий (любой текст)"},
        {505, "Sleep", "Задержка (время в мС)"},
        {514, "Send", "Посылает сообщение компоненту подключенному по соединительной линии"},
        {523, "component", "Обращение к компоненту по имени"},
        {526, "Translate", "Переводит текстовую строку на другой язык"},
        {528, "SendText", "Передача строки с выходной ножки"},
        {510, "GetHandleNeighbor", "Запросить хэндл окна соседнего компонента (Имя компонента)"},
    };
    // Looks each member up by its dispatch id, so a changed id fails here just as a changed name
    // or text does. Stored programs depend on the names, and other callers may use the ids.
    for (const auto& m : members) {
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(m.id, &name, &doc), S_OK) << m.id;
        EXPECT_EQ(name, QString::fromUtf8(m.name));
        EXPECT_EQ(doc, QString::fromUtf8(m.doc));
    }
    // Without this flag the test would also pass if member 521 were missing, since the checks
    // inside the loop would never run.
    bool sawSendArray = false;
    for (const FuncDesc& f : info->funcs)
        if (f.memid == 521) {
            sawSendArray = true;
            ASSERT_EQ(f.params.size(), 2u);
            EXPECT_EQ(f.params[0].name, QStringLiteral("helpString"));
            EXPECT_EQ(f.params[1].name, QStringLiteral("uBound"));
        }
    EXPECT_TRUE(sawSendArray);
}

TEST_F(KuvScript, InitializationAtRunValuesQueuedOnCloseAtStop) {
    setProgram(QString::fromUtf8(kReporter));
    // The value is dropped, not kept for later: after the run has started below, only "init 0"
    // arrives.
    host.sendLong(*script, 1, 5, QStringLiteral("before"));   // not running: no call
    processPending();
    EXPECT_TRUE(texts().isEmpty());

    // No processPending follows, so the text can only be there if Initialization ran before
    // runMode returned.
    host.runMode(*script, true);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("init 0")}) << "Initialization runs inside the run message";

    // Seven values are sent and six calls follow. The number after "call" is the value type: 0 for
    // long, 1 for float, 14 for double, 4 for text. A plain text arrives as helpString with param
    // 0, whereas a text record passes its name as helpString and its text as param. The float on
    // contact 2 does call the program; the record on contact 2 does not.
    host.sendLong(*script, 1, 7, QStringLiteral("n"));
    host.sendFloat(*script, 2, 1.5f, QStringLiteral("f"));
    host.sendDouble(*script, 1, 2.25, VT_KUV_DOUBLE, QStringLiteral("d"));
    host.sendText(*script, 1, QStringLiteral("слово"));
    const QString recordText = QStringLiteral("текст");
    const ValueRecord record = ValueRecord::text(&recordText);
    host.sendRecord(*script, 1, &record, QStringLiteral("r"));
    host.sendRecord(*script, 2, &record, QStringLiteral("r"));   // texts only on contact 1
    // The program gets the element count and the array itself: size 3, and the element at UBound
    // is the last one, 3.5.
    const float arr[] = {1.f, 2.f, 3.5f};
    host.sendArray(*script, 1, arr, 3, ARRAY_FLOAT, QStringLiteral("a"));
    EXPECT_TRUE(texts().isEmpty()) << "calls other than Initialization wait for the posted message";
    processPending();
    const QStringList got = texts();
    EXPECT_EQ(got, (QStringList{QStringLiteral("call 0 n 7"), QStringLiteral("call 1 f 1.5"),
                                QStringLiteral("call 14 d 2.25"), QStringLiteral("call 4 слово 0"),
                                QStringLiteral("call 4 r текст"), QStringLiteral("array 3 3.5")}));

    // Globals of the program live from Initialization to the stop.
    setProgram(QStringLiteral("dim n\nsub Initialization(param)\n n = 10\nend sub\n"
                              "sub NeighborCall(a, b, c)\n n = n + 1\n This.SendText \"\", \"n=\" & n\nend sub\n"
                              "function onClose(param)\n This.SendText \"\", \"bye \" & n\nend function\n"));
    // The program is replaced during a run, so the old run is stopped and a new one started for
    // its Initialization to set n. The texts() after it throws away whatever the change of runs
    // sent.
    host.runMode(*script, false);
    processPending();
    host.runMode(*script, true);
    texts();
    host.sendLong(*script, 1, 1);
    host.sendLong(*script, 1, 1);
    processPending();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("n=11"), QStringLiteral("n=12")}));
    host.runMode(*script, false);
    // Unlike Initialization, onClose is looked for only after the pending messages have been
    // handled.
    processPending();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("bye 12")});
    host.sendLong(*script, 1, 1);
    processPending();
    EXPECT_TRUE(texts().isEmpty()) << "stopped: values no longer call the program";
}

// Three values while NeighborCall shows a message box: each a later call, in
// arrival order; a call message delivered by the box's modal loop runs nothing nested.
TEST_F(KuvScript, ValuesDuringACallRunAfterItInArrivalOrder) {
    // The "in" and "out" texts frame each call. A nested call would show as "in 2" between "in 1"
    // and "out 1". Only param 1 shows the box, so the later calls do not enter the answerer again.
    setProgram(QStringLiteral("sub Initialization(param)\nend sub\n"
                              "sub NeighborCall(pType, helpString, param)\n"
                              "\tThis.SendText \"\", \"in \" & param\n"
                              "\tIf param = 1 Then MsgBox \"wait\"\n"
                              "\tThis.SendText \"\", \"out \" & param\n"
                              "end sub\n"));
    host.runMode(*script, true);
    int boxes = 0;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        ++boxes;
        EXPECT_EQ(r.text, QStringLiteral("wait"));
        // These arrive while the call with 1 is still inside MsgBox. The message posted after them
        // makes sure that processPending, which here plays the box's modal loop, has a call
        // message to deliver at that moment.
        for (std::int32_t v : {2, 3, 4}) host.sendLong(*script, 1, v);
        PostMessage(script->wnd, kScriptCall, 0, 0);
        processPending();
        return IDOK;
    });
    host.sendLong(*script, 1, 1);
    // The first pass runs the call with the box inside it; the second handles whatever is still
    // posted afterwards.
    processPending();
    processPending();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(texts(), (QStringList{"in 1", "out 1", "in 2", "out 2", "in 3", "out 3", "in 4", "out 4"}));
}

// Values that other threads send are handed to the window thread and queued there.
TEST_F(KuvScript, ValuesFromWorkerThreadsBecomeCallsOnTheWindowThread) {
    setProgram(QString::fromUtf8(kReporter));
    host.runMode(*script, true);
    texts();
    // Raised by the workers and read by this thread, hence atomic. It counts finished calls, so it
    // reaches 3 only when the component has returned to every worker.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (std::int32_t v : {10, 20, 30})
        workers.emplace_back([&, v] {
            // Each worker has its own result Variant and its own copy of v; only the counter and
            // the component are shared.
            Variant r;
            callMethod(script->dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1),
                       QStringLiteral("w"), v, std::int32_t(VT_KUV_LONG));
            ++finished;
        });
    // This thread has to go on handling sent messages while the workers are inside their calls.
    // Joining first could leave a worker waiting for this thread and this thread waiting for the
    // worker. EXPECT and not ASSERT, because returning with unjoined threads would end the whole
    // process.
    EXPECT_TRUE(waitHandlingSent([&] { return finished.load() == 3; }, 10000));
    for (std::thread& t : workers) t.join();
    processPending();
    QStringList got = texts();
    // The order in which the three threads get through is not fixed, so only the set of calls is
    // compared.
    got.sort();
    EXPECT_EQ(got, (QStringList{"call 0 w 10", "call 0 w 20", "call 0 w 30"}));
}

// Closed from the modal loop of a message box inside a call: the run ends, nothing is shown.
TEST_F(KuvScript, ClosedDuringACallEndsTheRunQuietly) {
    // onClose sends a text as well, so the empty result below also shows that it is not run when
    // the close comes from inside a call. Closing an idle component does run it, as the last test
    // shows.
    setProgram(QStringLiteral("sub Initialization(param)\nend sub\n"
                              "sub NeighborCall(pType, helpString, param)\n"
                              "\tMsgBox \"wait\"\n"
                              "\tThis.SendText \"\", \"after\"\n"
                              "end sub\n"
                              "function onClose(param)\n\tThis.SendText \"\", \"close\"\nend function\n"));
    host.runMode(*script, true);
    std::vector<Shown> dialogs;
    answerEditor(&dialogs);
    setMessageBoxAnswerer([&](const MessageBoxRequest&) {
        // Destroys the component while its own call is still on the stack below the box. When the
        // box returns, the engine has to unwind without going on to the SendText. From here on the
        // test reads only the probe and the dialog list.
        host.destroy(*script);
        return IDOK;
    });
    host.sendLong(*script, 1, 1);
    processPending();
    processPending();
    EXPECT_TRUE(texts().isEmpty()) << "the rest of the call does not run";
    EXPECT_TRUE(dialogs.empty()) << "errors are silent once closing";
}

TEST_F(KuvScript, ErrorInInitializationOpensTheEditorAndStopsCallsUntilTheNextRun) {
    setProgram(QStringLiteral("sub Initialization(param)\n"
                              "\tx = 1\n"
                              "\ty = x / 0\n"
                              "end sub\n"
                              "sub NeighborCall(pType, helpString, param)\n"
                              "\tThis.SendText \"\", \"call\"\n"
                              "end sub\n"));
    std::vector<Shown> dialogs;
    answerEditor(&dialogs);
    host.runMode(*script, true);
    ASSERT_EQ(dialogs.size(), 1u) << "the editor is shown inside the run message";
    EXPECT_EQ(dialogs[0].request.owner, script->wnd);
    EXPECT_EQ(dialogs[0].caretLine, 3) << "the caret on the failing line";
    EXPECT_EQ(dialogs[0].errorRows, 1) << "one error row";
    // one message-log line for the error, under the component's name, with the procedure and line
    const auto records = eventLogRecordsAfter(0, 100);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, QStringLiteral("KuvScript ") + host.get(*script, DISPID_KUV_CAPTION).toString());
    // Joined so that the check does not depend on how the record divides the message into strings.
    // The code 800a000b holds the script error number 11, division by zero, in its low part.
    const QString line = records[0].strings.join(QLatin1Char('|'));
    for (const char* part : {"Error (800a000b)", "Division by zero", " line 3", "in Initialization"})
        EXPECT_TRUE(line.contains(QString::fromUtf8(part))) << part << " in " << line.toStdString();

    // Two values, because a stop that held back only the first call would let the second one
    // through.
    host.sendLong(*script, 1, 1);
    host.sendLong(*script, 1, 2);
    processPending();
    EXPECT_TRUE(texts().isEmpty()) << "no calls after the error in this run";
    EXPECT_EQ(dialogs.size(), 1u);

    host.runMode(*script, false);
    processPending();
    // The program is still the faulty one, so a second dialog proves that the stop after an error
    // lasts only for that run.
    host.runMode(*script, true);
    EXPECT_EQ(dialogs.size(), 2u) << "the next run calls Initialization again";

    // Mended, the next run goes on.
    setProgram(QStringLiteral("sub Initialization(param)\nend sub\n"
                              "sub NeighborCall(pType, helpString, param)\n\tThis.SendText \"\", \"call\"\nend sub\n"));
    // A new text alone does not end the stopped state in this test; the run is ended and started
    // again, and the dialog count staying at 2 shows that the new Initialization passes.
    host.runMode(*script, false);
    host.runMode(*script, true);
    host.sendLong(*script, 1, 1);
    processPending();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("call")});
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(KuvScript, ProgramErrorsOfLoadingAndUnknownMembersAlsoOpenTheEditor) {
    const char* const programs[] = {
        "sub Initialization(param)\n\tIf param Then\nend sub\n",          // a compile error
        "sub Initialization(param)\n\tThis.scriptReady 1\nend sub\n",     // declared, without behaviour
        "sub Initialization(param)\n\tThis.NoSuchMember\nend sub\n",
        "sub Initialization(param)\n\tThis.Send \"\", \"abc\", 0\nend sub\n",   // not a number for type 0
    };
    // The same component takes all the programs in turn, so each pass also shows that it recovers
    // from the error before. The answerer is set anew because it points to the vector of the
    // current pass.
    for (const char* text : programs) {
        std::vector<Shown> dialogs;
        answerEditor(&dialogs);
        setProgram(QString::fromUtf8(text));
        host.runMode(*script, true);
        EXPECT_EQ(dialogs.size(), 1u) << text;
        // Ends the failed run, so that the next runMode(true) is a real start and calls
        // Initialization again.
        host.runMode(*script, false);
        processPending();
    }
}

// The settings message (and a right click) open the editor with the caption as title;
// an applied text is the program from the next call on.
TEST_F(KuvScript, TheEditorOpensOnSettingsAndItsAppliedTextRunsNext) {
    setProgram(QString::fromUtf8(kReporter));
    host.runMode(*script, true);
    texts();
    const QString edited = QStringLiteral("sub Initialization(param)\nend sub\n"
                                          "sub NeighborCall(pType, helpString, param)\n"
                                          "\tThis.SendText \"\", \"edited \" & param\nend sub\n");
    std::vector<ModalDialogRequest> shown;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest& r) {
        shown.push_back(r);
        auto* edit = d.findChild<QPlainTextEdit*>(QStringLiteral("ProgramText"));
        // Without the text field the dialog is cancelled, so the test fails at the checks below
        // and not on a null pointer.
        if (!edit) return int(QDialog::Rejected);
        EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("sub NeighborCall"), Qt::CaseInsensitive));
        edit->setPlainText(edited);
        return int(QDialog::Accepted);
    });
    // SendMessage returns only after the window has handled the message, so the dialog has been
    // shown and answered by the next line.
    SendMessage(script->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, host.get(*script, DISPID_KUV_CAPTION).toString());
    EXPECT_TRUE(program().contains(QStringLiteral("\"edited \"")));
    // The run is not restarted: the applied text takes over within the running state, and the
    // value 4 already reaches the new NeighborCall.
    host.sendLong(*script, 1, 4);
    processPending();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("edited 4")});

    // Adds to the same list as before, so the expected size 2 means one more dialog for the right
    // click.
    setModalDialogAnswerer([&](QDialog&, const ModalDialogRequest& r) {
        shown.push_back(r);
        return int(QDialog::Rejected);
    });
    SendMessage(script->wnd, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(program().contains(QStringLiteral("\"edited \""))) << "cancelled: the text stays";
}

// The operate view lends no buffer (the component works on a private one), the design view does.
TEST_F(KuvScript, ArrayElementsAreClampedAndCountsBounded) {
    ASSERT_FALSE(host.lendBuffersInOperateView);
    TestHost::Component& design = host.create(QStringLiteral("Kuv.Script.1"), false);
    // Both components send to the same probe contact, so the probe is cleared at the start of each
    // pass to keep their calls apart.
    host.link(design, 2, *probeComponent, 8);
    for (TestHost::Component* c : {script, &design}) {
        // The first allocation event is taken and its argument 4 read after the host has answered;
        // a value other than zero means that the host lent a buffer. Both ways must give the same
        // results below.
        const bool lent = !host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, c).empty() &&
                          host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, c).front()->args.at(4).toInt64() != 0;
        EXPECT_EQ(lent, c == &design) << "event 140 answered in the design view only";
        probe->clear();
        // The buffer has 500000 elements, so the index 600000 is moved to 499999 and -5 to 0.
        // Member 525 stores the bits of a long: 0x3F800000 is 1.0f. Asking for 500001 elements
        // sends 500000. The calls return S_OK, so a program gets no error for an index out of
        // range.
        EXPECT_EQ(host.call(*c, 512, {Variant(7.5f), Variant(std::int32_t(600000))}), S_OK);
        EXPECT_EQ(host.call(*c, 512, {Variant(1.25f), Variant(std::int32_t(-5))}), S_OK);
        EXPECT_EQ(host.call(*c, 525, {Variant(std::int32_t(0x3F800000)), Variant(std::int32_t(1))}), S_OK);
        EXPECT_EQ(host.call(*c, 521, {Variant(QStringLiteral("all")), Variant(std::int32_t(500001))}), S_OK);
        ASSERT_EQ(probe->received.size(), 1u);
        // A reference into the probe's list, not to be used after the clear below.
        const Received& all = probe->received[0];
        EXPECT_EQ(all.member, DISPID_KUV_REFRESHDATA2);
        EXPECT_EQ(all.value, 500000);
        EXPECT_EQ(all.type, ARRAY_FLOAT);
        EXPECT_EQ(all.text, QStringLiteral("all"));
        ASSERT_EQ(all.floats.size(), 500000u);
        EXPECT_EQ(all.floats[0], 1.25f);
        EXPECT_EQ(all.floats[1], 1.0f) << "the long's bits";
        EXPECT_EQ(all.floats[499999], 7.5f);
        probe->clear();
        // A negative count becomes 0, and the array call is still sent, with no elements.
        EXPECT_EQ(host.call(*c, 521, {Variant(QStringLiteral("none")), Variant(std::int32_t(-3))}), S_OK);
        ASSERT_EQ(probe->received.size(), 1u);
        EXPECT_EQ(probe->received[0].value, 0);
        EXPECT_TRUE(probe->received[0].floats.empty());
    }
}

TEST_F(KuvScript, SendConvertsByType) {
    struct Case {
        Variant value;
        std::int32_t type;
        DISPID member;     // 0: nothing sent
        std::int32_t word;
        double dvalue;
        QString text;
    };
    // Whole numbers are rounded and not cut: 2.7 gives 3, and the tie -2.5 goes to the even -2.
    // Type 7 is sent as a float under type 1, with the float's bits in the value word. For type 4
    // any value is turned into text, so 3.25 arrives as "3.25". Texts holding a number are
    // accepted for number types.
    const Case cases[] = {
        {Variant(2.7), 0, DISPID_KUV_REFRESHDATA, 3, 0, {}},
        {Variant(-2.5), 0, DISPID_KUV_REFRESHDATA, -2, 0, {}},
        {Variant(QStringLiteral("12")), 3, DISPID_KUV_REFRESHDATA, 12, 0, {}},
        {Variant(2.5), 1, DISPID_KUV_REFRESHDATA, floatBits(2.5f), 0, {}},
        {Variant(std::int32_t(4)), 7, DISPID_KUV_REFRESHDATA, floatBits(4.0f), 0, {}},
        {Variant(QStringLiteral("текст")), 4, DISPID_KUV_REFRESHDATAU, 0, 0, QStringLiteral("текст")},
        {Variant(3.25), 4, DISPID_KUV_REFRESHDATAU, 0, 0, QStringLiteral("3.25")},
        {Variant(1.5), 14, DISPID_KUV_REFRESHDATA5, 0, 1.5, {}},
        {Variant(QStringLiteral("0.125")), 16, DISPID_KUV_REFRESHDATA5, 0, 0.125, {}},
    };
    for (const Case& c : cases) {
        probe->clear();
        // The member id alone decides how the probe record is read: the word for REFRESHDATA, the
        // double for REFRESHDATA5, the text for REFRESHDATAU. In the text case the value takes the
        // place of the name "h", which is not passed on.
        ASSERT_EQ(host.call(*script, 514, {Variant(QStringLiteral("h")), c.value, Variant(c.type)}), S_OK) << c.type;
        ASSERT_EQ(probe->received.size(), 1u) << c.type;
        const Received& r = probe->received[0];
        EXPECT_EQ(r.member, c.member) << c.type;
        EXPECT_EQ(r.text, c.member == DISPID_KUV_REFRESHDATAU ? c.text : QStringLiteral("h"));
        if (c.member == DISPID_KUV_REFRESHDATA) {
            EXPECT_EQ(r.value, c.word) << c.type;
            EXPECT_EQ(r.type, c.type == 7 ? 1 : c.type) << "floats go as type 1";
        }
        if (c.member == DISPID_KUV_REFRESHDATA5) {
            EXPECT_EQ(r.dvalue, c.dvalue);
            EXPECT_EQ(r.type, c.type);
        }
    }
    // A value that is no number for the type fails the call and sends nothing.
    probe->clear();
    // "abc" is no number, and 1e12 does not fit a 32-bit long. Both fail instead of sending 0 or a
    // wrapped value, and the program sees that as a script error.
    EXPECT_TRUE(FAILED(host.call(*script, 514, {Variant(QStringLiteral("h")), Variant(QStringLiteral("abc")), Variant(0)})));
    EXPECT_TRUE(FAILED(host.call(*script, 514, {Variant(QStringLiteral("h")), Variant(1e12), Variant(0)})));
    // SendDouble sends only the double types.
    EXPECT_EQ(host.call(*script, 522, {Variant(QStringLiteral("h")), Variant(1.0), Variant(std::int32_t(1))}), S_OK);
    // Type 1 is no double type: the call succeeds but nothing goes out, unlike the failures just
    // above.
    EXPECT_TRUE(probe->received.empty());
    EXPECT_EQ(host.call(*script, 522, {Variant(QStringLiteral("h")), Variant(1.0), Variant(std::int32_t(15))}), S_OK);
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_EQ(probe->received[0].type, 15);
    // SendFloat and SendText.
    probe->clear();
    host.call(*script, 527, {Variant(QStringLiteral("f")), Variant(0.5f)});
    host.call(*script, 528, {Variant(QStringLiteral("t")), Variant(QStringLiteral("строка"))});
    ASSERT_EQ(probe->received.size(), 2u);
    EXPECT_EQ(probe->received[0].asFloat(), 0.5f);
    EXPECT_EQ(probe->received[0].type, VT_KUV_FLOAT);
    EXPECT_EQ(probe->received[1].text, QStringLiteral("строка"));
    // The text is sent with the text record type, not only as a plain string.
    EXPECT_EQ(probe->received[1].record.type, std::uint32_t(RECORD_TEXT));
}

TEST_F(KuvScript, CyrillicNeighboursByTransliteratedAndTextNames) {
    // The caption must be set before the list is filled, because the host passes the caption with
    // each entry and the script names are built from it: "Счётчик 1" gives счётчик_1 for the text
    // and schetchik_1 for the engine.
    ASSERT_EQ(host.put(*probeComponent, DISPID_KUV_CAPTION, Variant(QStringLiteral("Счётчик 1"))), S_OK);
    fillNeighbours();

    // component(): by the caption, through its script name.
    Variant found;
    ASSERT_EQ(host.call(*script, 523, {Variant(QStringLiteral("Счётчик 1"))}, &found), S_OK);
    ASSERT_EQ(found.vt(), VT_DISPATCH);
    EXPECT_EQ(found.dispatch(), probeComponent->dispatch());
    Variant none;
    ASSERT_EQ(host.call(*script, 523, {Variant(QStringLiteral("Нет такого"))}, &none), S_OK);
    // An unknown name may come back as no object at all or as an empty one; both count as nothing
    // found.
    EXPECT_EQ(none.vt() == VT_DISPATCH ? none.dispatch() : nullptr, nullptr);

    // Reaches the neighbour in three ways: by its Cyrillic name, through component() and by its
    // transliterated name. The Is Nothing line shows that a program can test for a missing
    // component without raising an error.
    const QString text = QStringLiteral("sub Initialization(param)\n"
                                        "\tThis.SendText \"\", счётчик_1.Caption\n"
                                        "\tset c = This.component(\"Счётчик 1\")\n"
                                        "\tThis.SendText \"\", \"by name \" & c.Caption\n"
                                        "\tIf This.component(\"Нет такого\") Is Nothing Then This.SendText \"\", \"nothing\"\n"
                                        "\tThis.SendText \"\", \"direct \" & (schetchik_1.Caption)\n"
                                        "end sub\n");
    setProgram(text);
    host.runMode(*script, true);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Счётчик 1"), QStringLiteral("by name Счётчик 1"),
                                    QStringLiteral("nothing"), QStringLiteral("direct Счётчик 1")}));
    EXPECT_EQ(program(), text) << "the stored text keeps the user's spelling";

    // A text that uses the engine's names is stored with the text names.
    setProgram(QStringLiteral("x = 1: y =\tschetchik_1.Caption: z = aschetchik_1.Caption\n"));
    // Only whole names are replaced: aschetchik_1 contains the name but stays as it is. The tab
    // and the blanks around the replaced name are kept.
    EXPECT_EQ(program(), QStringLiteral("x = 1: y =\tсчётчик_1.Caption: z = aschetchik_1.Caption\n"));
    // Persistence takes the same way back.
    PropertyBag bag;
    // Loading does not go through the ScriptText property, so the change back to the text names is
    // checked here separately.
    bag.set(QStringLiteral("Текст программы"), Variant(QStringLiteral(" schetchik_1.Value = 2\n")));
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(script->dispatch())->Load(bag), S_OK);
    EXPECT_EQ(program(), QStringLiteral(" счётчик_1.Value = 2\n"));
}

TEST_F(KuvScript, NeighbourListResetsSkipsItselfDuplicatesAndMissingInterfaces) {
    TestHost::Component* twin = nullptr;
    host.createProbe(true, 0, &twin);
    host.call(*script, 1, {Variant(std::int32_t(0)), Variant(QString()), Variant(static_cast<IDispatch*>(nullptr))});
    // Each offer returns 0 whether the entry is taken or ignored, so the caller cannot tell; the
    // test has to ask component() afterwards.
    auto offer = [&](const TestHost::Component& c, const QString& caption, IDispatch* d) {
        Variant r;
        host.call(*script, 1, {Variant(std::int32_t(c.wnd)), Variant(caption), Variant(d)}, &r);
        EXPECT_EQ(r.toInt(), 0);
    };
    offer(*probeComponent, QStringLiteral("Бак"), probeComponent->dispatch());
    // Names ignore case, so "бак" collides with "Бак". The first entry wins, and component("Бак")
    // below must still give the probe and not the twin.
    offer(*twin, QStringLiteral("бак"), twin->dispatch());                       // same script name: ignored
    offer(*twin, QStringLiteral("Насос"), nullptr);                              // no interface: ignored
    offer(*script, QStringLiteral("Сам"), script->dispatch());                   // itself: ignored
    Variant r;
    host.call(*script, 523, {Variant(QStringLiteral("Бак"))}, &r);
    EXPECT_EQ(r.dispatch(), probeComponent->dispatch());
    host.call(*script, 523, {Variant(QStringLiteral("Насос"))}, &r);
    EXPECT_EQ(r.vt() == VT_DISPATCH ? r.dispatch() : nullptr, nullptr);
    host.call(*script, 523, {Variant(QStringLiteral("Сам"))}, &r);
    // Finding itself would give a program a second way to its own component besides "This"; the
    // list leaves that entry out.
    EXPECT_EQ(r.vt() == VT_DISPATCH ? r.dispatch() : nullptr, nullptr);
    // A reset empties the list.
    host.call(*script, 1, {Variant(std::int32_t(0)), Variant(QString()), Variant(static_cast<IDispatch*>(nullptr))});
    host.call(*script, 523, {Variant(QStringLiteral("Бак"))}, &r);
    EXPECT_EQ(r.vt() == VT_DISPATCH ? r.dispatch() : nullptr, nullptr);
}

TEST_F(KuvScript, OldInitializationSignaturesAreReplaced) {
    // The spellings differ only in their blanks, and each must become exactly
    // "Initialization(param)". The engine passes one argument, so the three-parameter form could
    // not be called.
    const char* const old[] = {
        "Initialization(MessageID, CallMessageName, param)", "Initialization(MessageID,CallMessageName,param)",
        "Initialization(MessageID, CallMessageName,param)", "Initialization(MessageID,CallMessageName, param)",
        "Initialization( MessageID,CallMessageName,param )",
    };
    for (const char* sig : old) {
        PropertyBag bag;
        bag.set(QStringLiteral("Текст программы"),
                Variant(QStringLiteral("sub %1\n\tThis.SendText \"\", \"init \" & param\nend sub\n").arg(QLatin1String(sig))));
        ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(script->dispatch())->Load(bag), S_OK);
        EXPECT_EQ(program(), QStringLiteral("sub Initialization(param)\n\tThis.SendText \"\", \"init \" & param\nend sub\n"))
            << sig;
    }
    // Runs the text loaded last, which shows that the replaced signature can be called and that
    // param arrives as 0.
    host.runMode(*script, true);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("init 0")});
    // Saved under its Russian name.
    PropertyBag saved;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(script->dispatch())->Save(saved), S_OK);
    ASSERT_TRUE(saved.contains(QStringLiteral("Текст программы")));
    // What is saved equals what the property returns, so saving and loading do not change the
    // user's text.
    EXPECT_EQ(saved.find(QStringLiteral("Текст программы"))->toString(), program());
}

TEST_F(KuvScript, ThisKeepsNoReferenceOnTheComponent) {
    fillNeighbours();
    setProgram(QStringLiteral("sub Initialization(param)\n\tThis.SendText \"\", \"h \" & This.GetHandle\nend sub\n"));
    // Read with the list already filled and before the run. The same count while the program is
    // running means that the engine did not add a reference for "This". Such a reference would
    // form a ring, since the component owns the engine, and would keep the component alive after
    // its container let go.
    const std::uint32_t before = script->control->refCount();
    host.runMode(*script, true);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("h %1").arg(std::int32_t(script->wnd))});
    EXPECT_EQ(script->control->refCount(), before) << "neither the list nor the engine owns the component";
}

TEST_F(KuvScript, ConsoleEventsAndSmallMembers) {
    // Creating and linking the components may already have raised events; clearing them makes the
    // counts below belong to these three calls.
    host.clearEvents();
    host.call(*script, 518, {});
    host.call(*script, 519, {});
    host.call(*script, 520, {Variant(QStringLiteral("строка"))});
    EXPECT_EQ(host.eventsOf(EVENT_KUV_SHOW_CONSOLE, script).size(), 1u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_HIDE_CONSOLE, script).size(), 1u);
    const auto printed = host.eventsOf(EVENT_KUV_PRINT_CONSOLE, script);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0]->args.at(0).toString(), QStringLiteral("строка"));

    Variant r;
    // Cuts towards zero: -2.9 gives -2. This differs from Send, where a value for type 0 is
    // rounded.
    host.call(*script, 513, {Variant(-2.9f)}, &r);
    EXPECT_EQ(r.toInt(), -2);
    // Converts the long by its value, 7 to 7.0f, whereas member 525 takes the same kind of
    // argument as raw bits.
    host.call(*script, 511, {Variant(std::int32_t(7)), Variant(std::int32_t(3))}, &r);
    EXPECT_EQ(r.vt(), VT_R4);
    EXPECT_EQ(r.toFloat(), 7.0f);
    host.call(*script, 508, {}, &r);
    EXPECT_EQ(r.toInt(), std::int32_t(script->wnd));
    host.call(*script, 526, {Variant(QStringLiteral("  без перевода "))}, &r);
    // A text without a translation comes back unchanged, with its outer blanks.
    EXPECT_EQ(r.toString(), QStringLiteral("  без перевода "));
    EXPECT_EQ(host.call(*script, 507, {Variant(QString()), Variant(QString()), Variant(1.0), Variant(0)}), S_OK);
    EXPECT_TRUE(FAILED(host.call(*script, 500, {Variant(std::int32_t(1))})));

    // defNaibCall as a value from nowhere, while running.
    setProgram(QString::fromUtf8(kReporter));
    host.runMode(*script, true);
    texts();
    host.call(*script, 515, {});
    processPending();
    // Type 0, an empty name and the value 0; the two blanks in the middle stand around the empty
    // name.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("call 0  0")});
}

TEST_F(KuvScript, ShellExecuteStartsAnArgumentListNeverAShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One name contains a blank and the other a semicolon, the two characters a shell would split
    // at. The first is put in quotes in the argument line. The second is not, so only the missing
    // shell keeps it whole.
    const QString a = dir.filePath(QStringLiteral("a b"));
    const QString b = dir.filePath(QStringLiteral("c;d"));
    ASSERT_EQ(host.call(*script, 516, {Variant(QStringLiteral("/usr/bin/touch")),
                                       Variant(QStringLiteral("\"%1\" %2").arg(a, b))}),
              S_OK);
    // The process runs on its own after the call returns, so the files are awaited for up to 500 x
    // 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !(QFileInfo::exists(a) && QFileInfo::exists(b)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b)) << "\";\" is part of an argument";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c")))) << "no shell split the line";

    // The next start ends the last one; ShellKill ends it; the reaper takes them.
    host.call(*script, 516, {Variant(QStringLiteral("/usr/bin/sleep")), Variant(QStringLiteral("100"))});
    host.call(*script, 516, {Variant(QStringLiteral("/usr/bin/sleep")), Variant(QStringLiteral("100"))});
    host.call(*script, 517, {Variant(QString())});
    // Both processes would sleep for 100 seconds if left alone, so reaching zero children means
    // that the second start ended the first and ShellKill ended the second.
    EXPECT_TRUE(waitForReaperChildren(0));
    // A line above 255 characters is not started.
    host.call(*script, 516, {Variant(QStringLiteral("/usr/bin/touch")), Variant(dir.filePath(QString(260, QLatin1Char('x'))))});
    host.call(*script, 517, {Variant(QString())});
    // Exactly the two files from the first start. The 260 letters of the name alone are over the
    // limit, whatever the length of the temporary directory's path.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).size() == 2);
}

TEST_F(KuvScript, ClosingRunsOnCloseWithoutTheNeighbours) {
    setProgram(QString::fromUtf8(kReporter));
    host.runMode(*script, true);
    texts();
    // No processPending follows: onClose has to run and send inside destroy, while the engine and
    // the link to the probe still exist. The neighbour list was never filled in this test, so
    // onClose has only "This" to work with.
    host.destroy(*script);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("close 0")});
}

} // namespace
