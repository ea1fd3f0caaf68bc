// The assistant through the test host: its contacts, the neighbour list, runs of
// its step table on the stepped clock (steps, Wait, cycles, the stop position,
// Execute of another assistant, Break, variables), restarts and nesting, its
// message boxes, and the step editor with scenario files.
#include <component_rig.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/persist.h>
#include <kuv/registry.h>
#include <kuv/settings.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;

namespace {

const QString kProgId = QStringLiteral("Kuv.Assistant.1");
const QString kTargetProgId = QStringLiteral("Kuv.AssistTarget.1");
const CLSID kTargetClsid = Guid::parse(QStringLiteral("{3C9B7E21-55A4-4F0E-9D7B-1A2B3C4D5E6F}"));
enum : DISPID {
    ID_FILL = 1, ID_EXECUTE = 2, ID_SCRIPTTEXT = 3, ID_BREAK = 6, ID_CYCLES = 10, ID_CYCLEWAIT = 11,
    ID_HAPPY = 12, ID_BAD = 13, ID_PROCESS = 14, ID_STOP = 17,
};
const QString kHappy = QStringLiteral("Сценарий успешно выполнен!");
const QString kBad = QStringLiteral("Выполнение сценария прервано!");
const QString kProcess = QStringLiteral("Сценарий выполняется...");

// One log for all neighbours, so it shows the order of calls across components as well as their
// number. It outlives a test and is therefore cleared in SetUp.
std::vector<QString>& calls() {
    static std::vector<QString> c;
    return c;
}

// A neighbour the steps address: it records every call.
class CTarget final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Цель")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Цель"));
        return 0;
    }
    void Record(std::int32_t n, const QString& text) {
        // The caption is read at the moment of the call, so the entry carries the name the test
        // gave the component, as in "Т.Record(1,x)".
        calls().push_back(QStringLiteral("%1.Record(%2,%3)").arg(GetCaption()).arg(n).arg(text));
    }
    void Mark() { calls().push_back(GetCaption() + QStringLiteral(".Mark")); }
    double GetLevel() const { return m_level; }
    void SetLevel(double v) {
        m_level = v;
        // The number is written in Qt's short form: the step's expression 1.5*2 is logged as
        // "Level=3", without decimals.
        calls().push_back(QStringLiteral("%1.Level=%2").arg(GetCaption()).arg(v));
    }
    QString GetMode() const { return m_mode; }
    void SetMode(const QString& v) {
        m_mode = v;
        calls().push_back(GetCaption() + QStringLiteral(".Mode=") + v);
    }

private:
    double m_level = 0;
    QString m_mode;
};

const DispatchTable& CTarget::staticDispatchTable() {
    using C = CTarget;
    // The table is chained to the base class's, so inherited members such as the caption remain
    // reachable. The help texts matter to the editor tests: "Запись" appears in the parameter
    // cell, and the part after the colon in "Режим:Выкл;Вкл;" becomes the menu of values.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DTarget"), {
        method<&C::Record>(1, "Record").help(QStringLiteral("Запись")),
        method<&C::Mark>(2, "Mark").help(QStringLiteral("Метка")),
        property<&C::GetLevel, &C::SetLevel>(3, "Level").help(QStringLiteral("Уровень")),
        property<&C::GetMode, &C::SetMode>(4, "Mode").help(QStringLiteral("Режим:Выкл;Вкл;")),
    });
    return t;
}

// SetUp registers this factory for the class; the neighbours used in the tests are made directly
// by target() through createLocal.
class TargetFactory final : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        *out = makeObject<CTarget>();
        return S_OK;
    }
};

// A neighbour with 150 methods F0..F149 (more than a hundred menu items).
const CLSID kWideClsid = Guid::parse(QStringLiteral("{8E2D4A61-0B37-4C5F-A9E8-3F1B2C4D6A70}"));
const QString kWideProgId = QStringLiteral("Kuv.AssistWide.1");

class CWideTarget final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The members exist just in this hand-made type information, with ids 1000 to 1149. Invoke
    // must accept the same range: F120 has id 1120 and is logged by subtracting 1000 again.
    const TypeInfo* GetTypeInfo() const override {
        static const TypeInfo info = [] {
            TypeInfo t;
            t.name = QStringLiteral("_DWide");
            for (int i = 0; i < 150; ++i) {
                FuncDesc f;
                f.memid = 1000 + i;
                f.name = QStringLiteral("F%1").arg(i);
                t.funcs.push_back(f);
            }
            return t;
        }();
        return &info;
    }
    HRESULT Invoke(DISPID id, WORD flags, DispParams& p, Variant* r, ExcepInfo* e) override {
        if (id >= 1000 && id < 1150) {
            calls().push_back(QStringLiteral("F%1").arg(id - 1000));
            return S_OK;
        }
        // Ids outside the range go to the base class, which the test needs for setting the
        // caption.
        return CKuvBasicOle::Invoke(id, flags, p, r, e);
    }
};

const DispatchTable& CWideTarget::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DWide"), {});
    return t;
}

class WideFactory final : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        *out = makeObject<CWideTarget>();
        return S_OK;
    }
};

// Builds one step of the table: seven fields separated by tabs and ended by a newline. They are
// caption, an identifier left empty here, function, kind, argument types, parameters and an empty
// comment, for example "Т\t\tMark\tmethod\tvoid\t\t\n".
QString line(const QString& caption, const char* function, const char* kind = "method", const char* types = "void",
             const QString& params = {}) {
    return caption + QStringLiteral("\t\t") + QString::fromUtf8(function) + QLatin1Char('\t') + QString::fromUtf8(kind) +
           QLatin1Char('\t') + QString::fromUtf8(types) + QLatin1Char('\t') + params + QStringLiteral("\t\n");
}

// The steady time jumps by the whole amount and messages are handled afterwards. Tests at a limit
// therefore take two jumps, such as 1999 and then 1, to see both sides of it.
void pump(std::uint64_t ms) {
    advanceSteadyTime(ms);
    processPending();
}

// A test creates neighbours and assistants, sets the steps, calls startAll() and then execute().
// Steps run inside that call until one has to wait; pump() moves the time on from there. Results
// are read from calls(), texts() and ends().
class Assistant : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvAssistant"));
        flexgrid::registerFlexGridControl();
        CoRegisterClassObject(kTargetClsid, makeObject<TargetFactory>().get(), kTargetProgId);
        CoRegisterClassObject(kWideClsid, makeObject<WideFactory>().get(), kWideProgId);
        // Drive C is mapped to the temporary directory and the install location lies on it, so the
        // assistant finds its scada folder there and no test touches a real installation.
        Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Drives"), QStringLiteral("C"), m_drive.path());
        Settings::instance().writeString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("InstallLocation"),
                                         QStringLiteral("C:\\KuvLab"));
        QDir().mkpath(scada());
        // Time stands still from here on unless pump() moves it, so delays neither slow the tests
        // down nor depend on the machine's speed.
        setSteppedSteadyTime(true);
        calls().clear();
    }
    void TearDown() override {
        // The answerers are global and many of them refer to local variables of the test that set
        // them. Left in place, they would be called after those variables are gone.
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
        setPopupMenuAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
        setSteppedSteadyTime(false);
    }
    QString scada() const { return m_drive.path() + QStringLiteral("/KuvLab/scada/"); }

    // An assistant with a probe on its text (contact 2 -> probe 6) and end (6 -> 4) outputs.
    TestHost::Component& assistant(const QString& caption) {
        // Both outputs go to one probe but to different pins, 6 for the texts and 4 for the end
        // signal, so that texts() and ends() can tell them apart.
        TestHost::Component& a = host.create(kProgId, true);
        EXPECT_EQ(host.put(a, DISPID_KUV_CAPTION, Variant(caption)), S_OK);
        Probe& p = host.createProbe(true, 0, &m_probeComponent);
        host.link(a, 2, *m_probeComponent, 6);
        host.link(a, 6, *m_probeComponent, 4);
        // Probes are kept by the assistant's window, because m_probeComponent holds just the
        // latest one when a test creates several assistants.
        m_probes[a.wnd] = &p;
        return a;
    }
    TestHost::Component& target(const QString& caption) {
        TestHost::Component* c = nullptr;
        CTarget& t = host.createLocal<CTarget>(kTargetProgId, true, 0, &c);
        // The object is made in the test and not through its registered class, so its class id is
        // set by hand.
        t.setClassId(kTargetClsid);
        EXPECT_EQ(host.put(*c, DISPID_KUV_CAPTION, Variant(caption)), S_OK);
        return *c;
    }
    // The host's wiring: the reset call, then every component with its caption.
    void wire(const TestHost::Component& a) {
        // Zero handle, empty caption and no object mean reset: the old list goes before the new
        // one is built. The loop then reports the assistant itself too, which is how a step can
        // address its own Wait or Break by caption.
        host.call(a, ID_FILL, {Variant(std::int32_t(0)), Variant(QString()), Variant(static_cast<IDispatch*>(nullptr))});
        for (const auto& c : host.components) {
            const QString caption = host.get(*c, DISPID_KUV_CAPTION).toString();
            host.call(a, ID_FILL, {Variant(std::int32_t(c->wnd)), Variant(caption), Variant(c->dispatch())});
        }
    }
    void setSteps(const TestHost::Component& a, const QString& text) {
        ASSERT_EQ(host.put(a, ID_SCRIPTTEXT, Variant(text)), S_OK);
    }
    // Wires every assistant and starts the project.
    void startAll() {
        // Wiring comes before the start, because steps are bound to their neighbours when running
        // begins. Tests that change the steps later call this again, or runMode() for one
        // assistant, to bind the new ones.
        for (const auto& c : host.components)
            if (c->progId == kProgId) wire(*c);
        host.start();
    }
    void execute(const TestHost::Component& a) { host.call(a, ID_EXECUTE, {}); }
    // The texts of contact 2 and the words of contact 6, in order, since the last call.
    std::vector<QString> texts(const TestHost::Component& a) {
        // Reading does not empty the probe: the list goes back to the last clear(), so a test that
        // runs an assistant twice has to clear in between to see the second run alone.
        std::vector<QString> out;
        for (const Received& r : m_probes[a.wnd]->received)
            if (r.pin == 6) out.push_back(r.text);
        return out;
    }
    std::vector<std::int32_t> ends(const TestHost::Component& a) {
        std::vector<std::int32_t> out;
        for (const Received& r : m_probes[a.wnd]->received)
            if (r.pin == 4) out.push_back(r.value);
        return out;
    }
    void clear(const TestHost::Component& a) { m_probes[a.wnd]->clear(); }
    // Gives null when the component is not derived from CKuvBasicOle.
    CKuvBasicOle* ctrl(const TestHost::Component& a) { return dynamic_cast<CKuvBasicOle*>(a.dispatch()); }

    // Declared before host and so destroyed after it: the folder is still there while the
    // components are torn down.
    QTemporaryDir m_drive;
    TestHost host;
    std::map<HWND, Probe*> m_probes;
    TestHost::Component* m_probeComponent = nullptr;
};

using Calls = std::vector<QString>;

TEST_F(Assistant, AnnouncesItsContactsAndDefaults) {
    const auto& c = announced(host, host.create(kProgId, false));
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Выполнить"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_EQ(c.at(2).contactType, OUT_STRING);
    EXPECT_EQ(c.at(3).valueKind, VALUE_FLOAT);
    EXPECT_FALSE(c.at(3).flag1);
    EXPECT_EQ(c.at(5).contactType, IN_STRING);
    EXPECT_EQ(c.at(6).name, QStringLiteral("Состояние"));
    EXPECT_EQ(c.at(6).contactType, OUT_BOOL);
    EXPECT_EQ(c.at(7).contactType, IN_MANAGE);
    TestHost::Component& a = host.create(kProgId, true);
    EXPECT_EQ(host.get(a, ID_CYCLES).toInt(), 1);
    // The default stop position of 500 is relied on by the test with a table of exactly 500 steps.
    EXPECT_EQ(host.get(a, ID_STOP).toInt(), 500);
    EXPECT_EQ(host.get(a, ID_HAPPY).toString(), kHappy);
    EXPECT_EQ(host.get(a, ID_BAD).toString(), kBad);
    EXPECT_EQ(host.get(a, ID_PROCESS).toString(), kProcess);
    EXPECT_TRUE(host.get(a, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Сценарий_")));
    // The table must be visible as a variable in the type information, not just work through its
    // number.
    const TypeInfo* ti = a.dispatch()->GetTypeInfo();
    ASSERT_TRUE(ti);
    EXPECT_TRUE(std::any_of(ti->vars.begin(), ti->vars.end(), [](const VarDesc& v) { return v.name == QLatin1String("ScriptText"); }));
}

TEST_F(Assistant, StepsWaitAndTheEndOnTheSteppedClock) {
    TestHost::Component& t = target(QStringLiteral("Генератор"));
    TestHost::Component& a = assistant(QStringLiteral("Процесс"));
    setSteps(a, line(QStringLiteral("Генератор"), "Record", "method", "long, LPCOLESTR", QStringLiteral("5,\"abc\"")) +
                    line(QStringLiteral("Процесс"), "Wait", "method", "long", QStringLiteral("2000")) +
                    line(QStringLiteral("Генератор"), "Level", "property", "double", QStringLiteral("1.5*2")) +
                    line(QStringLiteral("Нет такого"), "Mark") + line(QStringLiteral("Генератор"), "Mark"));
    (void)t;
    startAll();
    // The first step and the start of the wait happen inside this call, so the first record is
    // there before any message is handled.
    execute(a);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Генератор.Record(5,abc)")}));
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess}));
    pump(1999);
    EXPECT_EQ(calls().size(), 1u) << "the wait lasts 2 s";
    // The last millisecond completes the 2000. The remaining steps then run in one go: 1.5*2 is
    // evaluated to 3, the step for the missing component is skipped, and the run still ends with
    // success.
    pump(1);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Генератор.Record(5,abc)"), QStringLiteral("Генератор.Level=3"),
                              QStringLiteral("Генератор.Mark")}))
        << "an unbound step is passed over";
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kHappy}));
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{1}));
    // The skipped step is not removed from the table: all five lines are still there.
    EXPECT_EQ(host.get(a, ID_SCRIPTTEXT).toString().count(QLatin1Char('\n')), 5);
}

TEST_F(Assistant, VariablesOnContact5) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("А"), "Wait", "method", "long", QStringLiteral("&t")) +
                    line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("&ab,&a")));
    startAll();
    // One variable a line: name, tab, value. In "&ab,&a" both &a and &ab occur; the longer &ab is
    // replaced by 2 and the other name stays as text, hence Record(2,&a).
    const QString vars = QStringLiteral("&t\t1500\n&a\t1\n&ab\t2\n");
    // The record refers to the string by address, so vars has to stay alive until the record has
    // been sent.
    const ValueRecord rec = ValueRecord::text(&vars);
    host.sendRecord(a, 5, &rec);
    execute(a);
    // The parameter &t was replaced by 1500, so nothing happens up to 1499 ms.
    pump(1499);
    EXPECT_TRUE(calls().empty());
    pump(1);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Т.Record(2,&a)")})) << "one variable, the longest name that occurs";
}

TEST_F(Assistant, CyclesAndStopPosition) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("Т"), "Mark") + line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR",
                                                            QStringLiteral("1,x")));
    // Three passes over two steps with half a second between them: two calls at once, four at 500
    // ms and six at 1000 ms. The end is reported with the last step, without another pause.
    host.put(a, ID_CYCLES, Variant(std::int32_t(3)));
    host.put(a, ID_CYCLEWAIT, Variant(0.5f));
    startAll();
    execute(a);
    EXPECT_EQ(calls().size(), 2u);
    pump(499);
    EXPECT_EQ(calls().size(), 2u);
    pump(1);
    EXPECT_EQ(calls().size(), 4u);
    pump(500);
    EXPECT_EQ(calls().size(), 6u);
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{1}));
    pump(1000);
    EXPECT_EQ(calls().size(), 6u) << "three cycles";

    struct Case {
        std::int32_t stop;
        std::size_t calls;
    };
    // The stop position counts steps carried out: 1 runs the first step, 0 none, and 7 lies beyond
    // the table, so both steps run. Reaching it counts as success: the closing text and the end
    // signal 1 are the same in all three cases.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{7, 2}}) {
        calls().clear();
        clear(a);
        host.put(a, ID_CYCLES, Variant(std::int32_t(1)));
        host.put(a, ID_STOP, Variant(c.stop));
        execute(a);
        processPending();
        EXPECT_EQ(calls().size(), c.calls) << "stop " << c.stop;
        EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kHappy})) << "stop " << c.stop;
        EXPECT_EQ(ends(a), (std::vector<std::int32_t>{1}));
    }
}

TEST_F(Assistant, AStopPositionAtTheTablesEndEndsTheFirstCycle) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    QString table;
    // The table is as long as the default stop position. The run therefore ends after 500 calls,
    // although three cycles were asked for and would make 1500.
    for (int i = 0; i < 500; ++i) table += line(QStringLiteral("Т"), "Mark");
    setSteps(a, table);
    host.put(a, ID_CYCLES, Variant(std::int32_t(3)));
    startAll();
    execute(a);
    pump(1000);
    EXPECT_EQ(calls().size(), 500u) << "the default stop position 500 comes before the next cycle";
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kHappy}));
}

TEST_F(Assistant, ExecuteOfAnotherAssistantAwaitsItsEnd) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    TestHost::Component& b = assistant(QStringLiteral("Б"));
    setSteps(a, line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("1,a")) +
                    line(QStringLiteral("Б"), "Execute") +
                    line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("3,a")));
    // The partner's step lies between the two steps of the first assistant in the expected order,
    // so the log shows whether the caller waited for it.
    setSteps(b, line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("2,b")));
    startAll();
    execute(a);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Т.Record(1,a)"), QStringLiteral("Т.Record(2,b)"),
                              QStringLiteral("Т.Record(3,a)")}))
        << "a partner without a delay: the run goes on inside the same call";
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(ends(b), (std::vector<std::int32_t>{1}));

    calls().clear();
    // With a delay in the partner, the caller stays at its second step. Once the partner ends
    // after 1000 ms, the caller's third step follows in the same pump.
    setSteps(b, line(QStringLiteral("Б"), "Wait", "method", "long", QStringLiteral("1000")) +
                    line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("2,b")));
    // The partner got new steps, which have to be bound before they can run.
    startAll();
    execute(a);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Т.Record(1,a)")}));
    pump(1000);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls().back(), QStringLiteral("Т.Record(3,a)"));

    // A long chain of partners that end at once runs at one depth.
    calls().clear();
    QString chain;
    for (int i = 0; i < 100; ++i) chain += line(QStringLiteral("Б"), "Execute");
    setSteps(a, chain);
    setSteps(b, line(QStringLiteral("Т"), "Mark"));
    startAll();
    clear(a);
    execute(a);
    EXPECT_EQ(calls().size(), 100u);
    // The successful end matters as much as the count: a hundred partners one after the other must
    // not be taken for a hundred nested ones, which would end in an abort.
    EXPECT_EQ(texts(a).back(), kHappy);
}

TEST_F(Assistant, BreakStepsAndTheBreakMethod) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    // The second Mark shows that nothing after a Break step is carried out. The run ends with the
    // abort text and the end signal 0 instead of 1.
    setSteps(a, line(QStringLiteral("Т"), "Mark") + line(QStringLiteral("А"), "Break") + line(QStringLiteral("Т"), "Mark"));
    startAll();
    execute(a);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kBad}));
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{0}));

    clear(a);
    host.call(a, ID_BREAK, {});
    EXPECT_TRUE(texts(a).empty()) << "Break without a run sends nothing";

    calls().clear();
    setSteps(a, line(QStringLiteral("А"), "Wait", "method", "long", QStringLiteral("1000")) + line(QStringLiteral("Т"), "Mark"));
    host.runMode(a, true);   // binds the new steps
    execute(a);
    // The abort comes 400 ms into a wait of 1000. Pumping another 2000 goes past the original end
    // of the wait, so a timer left running would carry out the Mark.
    pump(400);
    host.call(a, ID_BREAK, {});
    pump(2000);
    EXPECT_TRUE(calls().empty()) << "no tick after the abort";
    EXPECT_EQ(texts(a).back(), kBad);

    // Going into design mode aborts a run under way.
    clear(a);
    execute(a);
    // Leaving run mode in the middle of the wait has to report the abort just as Break does and
    // must also stop the timer.
    host.stop();
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kBad}));
    pump(2000);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Assistant, RestartDuringADelayLeavesNoStaleTick) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("Т"), "Mark") + line(QStringLiteral("А"), "Wait", "method", "long", QStringLiteral("1000")) +
                    line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("2,x")));
    startAll();
    execute(a);
    pump(600);
    // The first wait would end at 1000 ms, the one of the new run at 1600 ms. Execute on a running
    // assistant starts it over, unlike a pulse on contact 1, which is ignored during a run.
    execute(a);   // the restart
    EXPECT_EQ(calls().size(), 2u);
    pump(400);    // where the first delay would have ended
    EXPECT_EQ(calls().size(), 2u) << "the first delay's tick does not advance the new run";
    pump(600);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Т.Mark"), QStringLiteral("Т.Mark"), QStringLiteral("Т.Record(2,x)")}));
    // One end signal for two starts: the run cut off by the restart does not report an end of its
    // own.
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{1}));
}

TEST_F(Assistant, AssistantsThatStartEachOtherAreBounded) {
    TestHost::Component& a = assistant(QStringLiteral("А"));
    TestHost::Component& b = assistant(QStringLiteral("Б"));
    // Each assistant's single step starts the other one, so without a limit this would nest until
    // the stack ran out.
    setSteps(a, line(QStringLiteral("Б"), "Execute"));
    setSteps(b, line(QStringLiteral("А"), "Execute"));
    startAll();
    execute(a);   // returns: the nesting is cut off
    processPending();
    ASSERT_FALSE(texts(a).empty());
    EXPECT_EQ(texts(a).back(), kBad) << "the innermost run is aborted";
    EXPECT_EQ(ends(a).back(), 0);
    EXPECT_FALSE(texts(b).empty());
    // The abort by nesting also leaves an entry in the event log, which is what tells it from a
    // Break.
    const auto log = eventLogRecords();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().strings.join(QLatin1Char(' ')).contains(QStringLiteral("nest too deep")));
    // Both are idle again: a pulse on contact 1 starts a run.
    clear(a);
    // Emptying one table breaks the circle, so the next run can finish. It would not start at all
    // if the assistant still took itself for running.
    setSteps(b, QString());
    host.sendLong(a, 1, 1);
    EXPECT_EQ(texts(a).back(), kHappy);
}

TEST_F(Assistant, ContactInputs) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    // This probe stands at the source end of contact 3. It receives what the assistant sends back
    // when it corrects a value.
    Probe& cycles = sourceProbe(host, a, 3, 1);
    setSteps(a, line(QStringLiteral("А"), "Wait", "method", "long", QStringLiteral("100")) + line(QStringLiteral("Т"), "Mark"));
    host.sendLong(a, 1, 1);
    EXPECT_TRUE(texts(a).empty()) << "not running";
    startAll();
    host.sendFloat(a, 1, 1.0f);
    EXPECT_TRUE(texts(a).empty()) << "a float 1.0 is no pulse";
    // Both pulses arrive before the wait of 100 ms has passed. A single start text shows that the
    // second neither queued nor restarted a run.
    host.sendLong(a, 1, 1);
    host.sendLong(a, 1, 1);
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess})) << "a pulse during a run starts nothing";
    pump(100);
    EXPECT_EQ(calls().size(), 1u);

    // The fraction is cut off, not rounded: 2.9 gives 2 cycles.
    host.sendFloat(a, 3, 2.9f);
    EXPECT_EQ(host.get(a, ID_CYCLES).toInt(), 2);
    cycles.clear();
    // Zero cycles are raised to 1, and the source is told the corrected value with SetCurrent so
    // that it can show what really applies.
    host.sendFloat(a, 3, 0.0f);
    EXPECT_EQ(host.get(a, ID_CYCLES).toInt(), 1);
    ASSERT_EQ(cycles.received.size(), 1u);
    EXPECT_EQ(cycles.received[0].text, QStringLiteral("SetCurrent"));
    EXPECT_EQ(cycles.received[0].value, 1);
    // The pause between cycles is in seconds and keeps its fraction.
    host.sendFloat(a, 4, 2.5f);
    EXPECT_FLOAT_EQ(host.get(a, ID_CYCLEWAIT).toDouble(), 2.5);
}

TEST_F(Assistant, NeighbourListAndExcludedProgIds) {
    // Each line carries a flag, a name and a ProgID. With flag 1 the target is left out of the
    // neighbour list, so its step stays unbound and the run passes over it.
    ASSERT_EQ(kfWriteFileTextW(scada() + QStringLiteral("_IDlist.inf"),
                               QStringLiteral("<begin><1><Цели><ROOT><end>\n<begin><1><Цель><Kuv.AssistTarget.1><end>\n")),
              0);
    TestHost::Component& t = target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("Т"), "Mark"));
    wire(a);
    host.start();
    execute(a);
    EXPECT_TRUE(calls().empty()) << "an excluded ProgID is never a neighbour";
    (void)t;

    ASSERT_EQ(kfWriteFileTextW(scada() + QStringLiteral("_IDlist.inf"),
                               QStringLiteral("<begin><0><Цель><Kuv.AssistTarget.1><end>\n")),
              0);
    // A new assistant is made after the file was rewritten with flag 0. The target is now accepted
    // and the same step runs.
    TestHost::Component& b = assistant(QStringLiteral("Б"));
    setSteps(b, line(QStringLiteral("Т"), "Mark"));
    wire(b);
    // The host is already running, so the new assistant alone is put into run mode, which binds
    // its steps.
    host.runMode(b, true);
    execute(b);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Assistant, AlternativeBoxContinuesOrAborts) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("А"), "AlternativeInfoBox", "method", "LPCOLESTR", QStringLiteral("\"Дальше?\"")) +
                    line(QStringLiteral("Т"), "Mark") +
                    line(QStringLiteral("А"), "BreakInfoBox", "method", "LPCOLESTR", QStringLiteral("Готово")));
    startAll();
    QString shown;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        // The quotes around the parameter are not part of the shown text. The last step passes its
        // text without quotes, and it arrives just the same.
        shown = d.findChild<QLabel*>(QStringLiteral("text"))->text();
        return int(QDialog::Accepted);
    });
    std::vector<QString> boxes;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r.caption + QLatin1Char('|') + r.text);
        return IDOK;
    });
    execute(a);
    EXPECT_EQ(shown, QStringLiteral("Дальше?"));
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("Сообщение|Готово")}));
    EXPECT_EQ(texts(a).back(), kHappy);

    // Declining the box ends the run like a Break: the following Mark is not carried out and the
    // end signal is 0.
    setModalDialogAnswerer([](QDialog&, const ModalDialogRequest&) { return int(QDialog::Rejected); });
    calls().clear();
    clear(a);
    execute(a);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(texts(a), (std::vector<QString>{kProcess, kBad}));
    EXPECT_EQ(ends(a), (std::vector<std::int32_t>{0}));
}

TEST_F(Assistant, PictureBoxAndSound) {
    QDir().mkpath(scada() + QStringLiteral("pictures"));
    // The picture is 40 by 30 and the frame measured below 41 by 31, one more each way. With the
    // missing file the frame is 121 by 61, and the run still goes on to a successful end.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(scada() + QStringLiteral("pictures/alarm.png")));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("А"), "BreakPictureBox", "method", "LPCOLESTR", QStringLiteral("\"alarm.png\"")) +
                    line(QStringLiteral("А"), "Sound") +
                    line(QStringLiteral("А"), "BreakPictureBox", "method", "LPCOLESTR", QStringLiteral("missing.png")));
    startAll();
    std::vector<QSize> pictures;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest& r) {
        EXPECT_EQ(r.name, QStringLiteral("CBreakBox"));
        // isVisibleTo asks whether the widget would show if the dialog did. Plain isVisible would
        // be false for everything here, as the dialog is answered without being opened.
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("cancel"))->isVisibleTo(&d));
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("text"))->isVisibleTo(&d));
        const QWidget* face = d.findChild<QWidget*>(QStringLiteral("picture"));
        pictures.push_back(face ? face->size() : QSize());
        return int(QDialog::Accepted);
    });
    SoundRecorder sounds;
    execute(a);
    EXPECT_EQ(pictures, (std::vector<QSize>{QSize(41, 31), QSize(121, 61)})) << "a missing picture leaves the frame";
    EXPECT_EQ(sounds.tones(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{500, 1000}}));
    EXPECT_EQ(texts(a).back(), kHappy);
}

// ---- the step editor ---------------------------------------------------------------------------------------------------

struct Sheet {
    QDialog* dialog = nullptr;
    FlexGridCtrl* grid = nullptr;
    QString cell(std::int32_t r, std::int32_t c) const { return grid->GetTextMatrix(r, c); }
    // Sends the grid a window message aimed at the middle of a cell. Just the two button-down
    // messages carry the pressed button; the others pass 0.
    void mouse(UINT msg, std::int32_t row, std::int32_t col) const {
        const QPoint at = grid->cellRect(row, col).center();
        const WPARAM w = msg == WM_LBUTTONDOWN ? MK_LBUTTON : msg == WM_RBUTTONDOWN ? MK_RBUTTON : 0;
        SendMessage(grid->hwnd(), msg, w, MAKELPARAM(at.x(), at.y()));
    }
    void click(std::int32_t r, std::int32_t c) const {
        mouse(WM_LBUTTONDOWN, r, c);
        mouse(WM_LBUTTONUP, r, c);
    }
    void rightClick(std::int32_t r, std::int32_t c) const {
        mouse(WM_RBUTTONDOWN, r, c);
        mouse(WM_RBUTTONUP, r, c);
    }
    // Follows the order in which Windows reports a double click: down, up, double click, up. The
    // first click also makes the cell the current one.
    void doubleClick(std::int32_t r, std::int32_t c) const {
        click(r, c);
        mouse(WM_LBUTTONDBLCLK, r, c);
        mouse(WM_LBUTTONUP, r, c);
    }
    // The cell editor is a child window that exists while a cell is being edited. IsWindow on the
    // result therefore tells whether a double click opened one.
    HWND editor() const { return GetDlgItem(grid->hwnd(), 2); }
    // Replaces the whole text at once, passing the address of a QString and not of a character
    // buffer.
    void type(const QString& text) const { SendMessage(editor(), WM_SETTEXT, 0, LPARAM(&text)); }
    // The user's hands as Qt gives them: mouse events on a cell of the grid's face, keys into the open editor.
    void hand(QEvent::Type type, Qt::MouseButton button, std::int32_t r, std::int32_t c) const {
        QWidget* face = grid->widget();
        const QPoint at = grid->cellRect(r, c).center();
        // Goes through Qt's event delivery and not through window messages, so it also covers the
        // way from the widget to the control. sendEvent handles the event before it returns, so an
        // event on the stack is enough.
        QMouseEvent e(type, QPointF(at), QPointF(face->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(face, &e);
    }
    void handDoubleClick(std::int32_t r, std::int32_t c) const {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease})
            hand(t, Qt::LeftButton, r, c);
    }
    void handRightClick(std::int32_t r, std::int32_t c) const {
        hand(QEvent::MouseButtonPress, Qt::RightButton, r, c);
        hand(QEvent::MouseButtonRelease, Qt::RightButton, r, c);
    }
    void handType(const QString& text) const {
        // The editor has to be open already. The assertion leaves just this helper, so a test with
        // no editor fails here and goes on without typing.
        Window* w = windowFromHandle(editor());
        QWidget* edit = w ? w->widget() : nullptr;
        ASSERT_TRUE(edit) << "no editor open";
        for (QChar ch : text)
            for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // Digits get their real key code; other characters go with key 0 and are carried
                // by the event's text alone.
                QKeyEvent e(t, ch.isDigit() ? Qt::Key_0 + (ch.unicode() - u'0') : 0, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &e);
            }
    }
    void press(const char* name) const { dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    // The grid gives the colour of its current cell, so row and column are moved there for the
    // reading and put back afterwards. Otherwise the check itself would change the selection.
    std::uint32_t colour(std::int32_t r, std::int32_t c) const {
        const std::int32_t row = grid->GetRow(), col = grid->GetCol();
        grid->SetRow(r);
        grid->SetCol(c);
        const std::uint32_t v = grid->GetCellBackColor();
        grid->SetRow(row);
        grid->SetCol(col);
        return v;
    }
};

class StepEditor : public Assistant {
protected:
    // Opens the settings as the host does; act works on the sheet and gives its answer.
    void settings(const TestHost::Component& a, const std::function<int(Sheet&)>& act) {
        // Wiring first gives the sheet the current neighbours for its object menu and for marking
        // steps whose component is missing.
        wire(a);
        // The answerer runs while the modal dialog is open, inside the SendMessage below. The
        // result of act closes the sheet: Accepted stores the edited table, Rejected throws it
        // away.
        setModalDialogAnswerer([act](QDialog& d, const ModalDialogRequest&) {
            Sheet s;
            s.dialog = &d;
            // The grid is found as child 1 of the window whose handle the dialog carries in a
            // property. Should it be missing, the sheet is closed as cancelled and the test marked
            // as failed.
            s.grid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(HWND(d.property("kuvHwnd").toUInt()), 1)));
            if (!s.grid) {
                ADD_FAILURE() << "the sheet has no grid";
                return int(QDialog::Rejected);
            }
            return act(s);
        });
        SendMessage(a.wnd, WM_KUV_SHOW_SETTINGS);
    }
    // Menus answered by the text of the item to choose (in submenus too).
    void chooseMenuItems(std::vector<QString> texts) {
        // Each menu that opens uses up one text; when none is left, 0 is returned and nothing is
        // chosen. The same happens if no item has the wanted text.
        setPopupMenuAnswerer([texts = std::move(texts), n = std::size_t(0), this](const PopupMenuRequest& r) mutable -> UINT {
            if (n >= texts.size()) return 0;
            const QString want = texts[n++];
            m_lastMenu.clear();
            UINT chosen = 0;
            std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
                for (const MenuItem& i : items) {
                    // Separators and the titles of submenus are left out, so m_lastMenu lists just
                    // what could be chosen in the last menu answered.
                    if (!i.separator && i.submenu.empty()) m_lastMenu.push_back(i.text);
                    // The first match wins; an item without a command id is never chosen.
                    if (i.text == want && i.id && !chosen) chosen = i.id;
                    walk(i.submenu);
                }
            };
            walk(r.menu.items);
            return chosen;
        });
    }
    void writeLibInfo() {
        // The library file groups components into pages for the object menu. The second page has
        // no components.
        ASSERT_EQ(kfWriteFileTextW(scada() + QStringLiteral("_LibInfo.xml"),
                                   QStringLiteral("<?xml version=\"1.0\"?><Library><Page root=\"Цели\">"
                                                  "<Component ProgID=\"Kuv.AssistTarget.1\" name=\"Цель\"/></Page>"
                                                  "<Page root=\"Пусто\"/></Library>")),
                  0);
    }
    std::vector<QString> m_lastMenu;
};

TEST_F(StepEditor, AnEmptyTableShowsTitlesAndTheNewRow) {
    TestHost::Component& a = assistant(QStringLiteral("А"));
    settings(a, [](Sheet& s) {
        // An empty table has two rows: the titles and one row waiting for a new step. Of the six
        // columns, 0 holds the number, 1 the object, 2 the function, 3 the parameters, 4 the
        // argument types and 5 the comment.
        EXPECT_EQ(s.grid->GetRows(), 2);
        EXPECT_EQ(s.grid->GetCols(), 6);
        EXPECT_EQ(s.cell(0, 1), QStringLiteral("Объект"));
        EXPECT_EQ(s.cell(0, 5), QStringLiteral("Комментарий"));
        EXPECT_EQ(s.cell(1, 0), QStringLiteral("1"));
        EXPECT_TRUE(s.cell(1, 1).isEmpty());
        EXPECT_EQ(s.dialog->windowTitle(), QStringLiteral("А"));
        return int(QDialog::Rejected);
    });
}

TEST_F(StepEditor, BuildsAStepFromTheMenusAndCells) {
    writeLibInfo();
    target(QStringLiteral("Генератор"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    settings(a, [&](Sheet& s) {
        // Choosing an object in the waiting row turns it into a step and adds a fresh row below,
        // so the count goes from 2 to 3.
        chooseMenuItems({QStringLiteral("Генератор")});
        s.rightClick(1, 1);
        EXPECT_EQ(s.grid->GetRows(), 3) << "the new row became a step";
        EXPECT_EQ(s.cell(1, 1), QStringLiteral("Генератор"));
        // A function brings its help text and argument types along. The help text stands where the
        // parameters belong until the user types some.
        chooseMenuItems({QStringLiteral("Record")});
        s.rightClick(1, 2);
        EXPECT_NE(std::find(m_lastMenu.begin(), m_lastMenu.end(), QStringLiteral("Level")), m_lastMenu.end());
        EXPECT_EQ(s.cell(1, 2), QStringLiteral("Record"));
        EXPECT_EQ(s.cell(1, 3), QStringLiteral("Запись")) << "the help text stands in the parameter cell";
        EXPECT_EQ(s.cell(1, 4), QStringLiteral("long, LPCOLESTR"));
        s.doubleClick(1, 3);
        EXPECT_TRUE(IsWindow(s.editor()));
        s.type(QStringLiteral("5,\"abc\""));
        // The click on another cell is what takes the typed text over into the table.
        s.click(1, 4);
        EXPECT_EQ(s.cell(1, 3), QStringLiteral("5,\"abc\""));
        s.doubleClick(1, 5);
        s.type(QStringLiteral("первый шаг"));
        s.click(1, 1);
        s.doubleClick(1, 1);
        EXPECT_FALSE(IsWindow(s.editor())) << "objects are chosen from the menu only";

        return int(QDialog::Accepted);
    });
    // An accepted sheet writes the step with all seven fields. The second holds the transliterated
    // caption, which the test asks of the control itself so as not to repeat its rules.
    EXPECT_EQ(host.get(a, ID_SCRIPTTEXT).toString(),
              QStringLiteral("Генератор\tgeneratorr\tRecord\tmethod\tlong, LPCOLESTR\t5,\"abc\"\tпервый шаг\n")
                  .replace(QStringLiteral("generatorr"), ctrl(a)->Transliterate(QStringLiteral("Генератор"))));
    host.start();
    execute(a);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Генератор.Record(5,abc)")}));
}

TEST_F(StepEditor, TheAssistantsOwnFunctionsAndPropertyValues) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    // Each row shows another state: a function of its own, a property with a list of values, an
    // unknown function, a Mark with argument types it does not have, and a component that is not
    // there.
    setSteps(a, line(QStringLiteral("А"), "Sound") + line(QStringLiteral("Т"), "Mode", "property", "LPCOLESTR", QString()) +
                    line(QStringLiteral("Т"), "Gone") + line(QStringLiteral("Т"), "Mark", "method", "long") +
                    line(QStringLiteral("Нет"), "Mark"));
    settings(a, [&](Sheet& s) {
        EXPECT_EQ(s.grid->GetRows(), 7);
        EXPECT_EQ(s.colour(3, 2), 0x4646FFu) << "a function that does not exist";
        EXPECT_EQ(s.colour(4, 4), 0x64FFFFu) << "other argument types";
        EXPECT_EQ(s.colour(5, 1), 0x4646FFu) << "a component that is missing";
        EXPECT_EQ(s.colour(2, 2), 0xDCDCDCu);
        chooseMenuItems({QStringLiteral("Wait")});
        s.rightClick(1, 2);
        EXPECT_NE(std::find(m_lastMenu.begin(), m_lastMenu.end(), QStringLiteral("Wait")), m_lastMenu.end());
        // For its own steps the assistant offers Wait but neither Execute nor FillNeighbourList.
        EXPECT_EQ(std::find(m_lastMenu.begin(), m_lastMenu.end(), QStringLiteral("Execute")), m_lastMenu.end());
        EXPECT_EQ(std::find(m_lastMenu.begin(), m_lastMenu.end(), QStringLiteral("FillNeighbourList")), m_lastMenu.end());
        EXPECT_EQ(s.cell(1, 3), QStringLiteral("Задержка"));
        EXPECT_EQ(s.cell(1, 4), QStringLiteral("long"));
        chooseMenuItems({QStringLiteral("Вкл")});
        s.rightClick(2, 3);
        EXPECT_EQ(m_lastMenu, (std::vector<QString>{QStringLiteral("Выкл"), QStringLiteral("Вкл")}));
        // The value chosen from the menu is put in quotes, as a text parameter.
        EXPECT_EQ(s.cell(2, 3), QStringLiteral("\"Вкл\""));
        s.doubleClick(2, 3);
        EXPECT_FALSE(IsWindow(s.editor())) << "a property with values is chosen from its menu";
        // Deleting a step hides its row at once.
        chooseMenuItems({QStringLiteral("Удалить")});
        s.rightClick(3, 1);
        EXPECT_EQ(s.grid->GetRows(), 6);
        // The step with the unknown function is gone and the one below has moved up from row 4 to
        // row 3.
        EXPECT_EQ(s.cell(3, 2), QStringLiteral("Mark"));
        return int(QDialog::Accepted);
    });
    const QString text = host.get(a, ID_SCRIPTTEXT).toString();
    // Five steps less the deleted one. The first line now holds the Wait chosen above, with the
    // help text still in its parameter field.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(text.startsWith(QStringLiteral("А\t\tWait\tmethod\tlong\tЗадержка\t\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Gone")));
    // Cancel keeps the table.
    settings(a, [&](Sheet& s) {
        // The same deletion as before, but the sheet is cancelled, so the stored table has to stay
        // the same to the letter.
        chooseMenuItems({QStringLiteral("Удалить")});
        s.rightClick(1, 1);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(host.get(a, ID_SCRIPTTEXT).toString(), text);
}

// What the user typed into a cell stays when the next thing done is a command of a context menu.
class NothingLost : public StepEditor {};

// Typing is followed straight by a right click, without a click elsewhere that would take the text
// over. The open editor has to hand over its text before the menu command changes or redraws the
// table.
TEST_F(NothingLost, ATypedCellOutlivesTheNextContextMenuCommand) {
    struct Case {
        const char* name;
        std::int32_t col;          // the cell typed into (row 1)
        const char* typed;
        std::int32_t menuRow, menuCol;
        const char* command;       // the menu item chosen
    };
    const Case cases[] = {
        {"a parameter, then a component for the new row", 3, "7", 2, 1, "Т"},
        {"a comment, then a component for the new row", 5, "мой шаг", 2, 1, "Т"},
        {"a comment, then another function of its own step", 5, "второй", 1, 2, "Mark"},
    };
    writeLibInfo();
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case accepts the sheet and so changes the stored table; setting it again gives the
        // next case the same single step. Row 2 is then the row waiting for a new step.
        setSteps(a, line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("Запись")));
        const QString typed = QString::fromUtf8(k.typed);
        settings(a, [&](Sheet& s) {
            // Real Qt events are used here, because the loss to be caught depends on how the
            // editor and the grid receive the user's input.
            s.handDoubleClick(1, k.col);
            EXPECT_TRUE(IsWindow(s.editor()));
            s.handType(typed);
            chooseMenuItems({QString::fromUtf8(k.command)});
            s.handRightClick(k.menuRow, k.menuCol);
            EXPECT_FALSE(m_lastMenu.empty()) << "the menu opened";
            // Converted to std::string so that a failure prints the readable text.
            EXPECT_EQ(s.cell(1, k.col).toStdString(), typed.toStdString());
            return int(QDialog::Accepted);
        });
        const QString saved = host.get(a, ID_SCRIPTTEXT).toString().section(QLatin1Char('\n'), 0, 0);
        // Columns and stored fields are numbered differently, since the text also holds the
        // identifier and the kind: column 3 is field 5 and column 5 is field 6, both counted from
        // 0.
        const int field = k.col == 3 ? 5 : 6;   // the step's parameters or its comment
        EXPECT_EQ(saved.section(QLatin1Char('\t'), field, field).toStdString(), typed.toStdString()) << saved.toStdString();
    }
}

TEST_F(StepEditor, MoreThanAHundredMembersKeepTheirOwnCommands) {
    TestHost::Component* w = nullptr;
    host.createLocal<CWideTarget>(kWideProgId, true, 0, &w).setClassId(kWideClsid);
    ASSERT_EQ(host.put(*w, DISPID_KUV_CAPTION, Variant(QStringLiteral("Широкий"))), S_OK);
    TestHost::Component& a = assistant(QStringLiteral("А"));
    setSteps(a, line(QStringLiteral("Широкий"), "F1"));
    std::vector<UINT> ids;
    settings(a, [&](Sheet& s) {
        // This answerer notes the command id of each item and picks F120, which lies beyond the
        // first hundred.
        setPopupMenuAnswerer([&](const PopupMenuRequest& r) -> UINT {
            UINT chosen = 0;
            for (const MenuItem& i : r.menu.items) {
                if (i.separator) continue;
                ids.push_back(i.id);
                if (i.text == QLatin1String("F120")) chosen = i.id;
            }
            return chosen;
        });
        s.rightClick(1, 2);
        EXPECT_EQ(s.cell(1, 2), QStringLiteral("F120"));
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(ids.size(), 151u) << "150 members and Удалить";
    std::vector<UINT> sorted = ids;
    // Sorting puts equal ids side by side, so one pass over neighbours finds any id used twice.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no two items share a command";
    host.start();
    execute(a);
    // The cell showing F120 is not enough: the stored step must also call that member when it
    // runs.
    EXPECT_EQ(calls(), (Calls{QStringLiteral("F120")}));
}

TEST_F(StepEditor, ScenarioFilesRoundTrip) {
    target(QStringLiteral("Т"));
    TestHost::Component& a = assistant(QStringLiteral("А"));
    const QString steps = line(QStringLiteral("А"), "Wait", "method", "long", QStringLiteral("500")) +
                          line(QStringLiteral("Т"), "Record", "method", "long, LPCOLESTR", QStringLiteral("7,\"z\""));
    setSteps(a, steps);
    const QString file = m_drive.path() + QStringLiteral("/steps.scn");
    // The same answer serves the save and the load dialog, so both work on one file.
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.defaultExt, QStringLiteral("scn"));
        return file;
    });
    settings(a, [&](Sheet& s) {
        s.press("save");
        // The sheet is cancelled after saving: the file is written by the button, whether or not
        // the table is accepted.
        return int(QDialog::Rejected);
    });
    QByteArray bytes;
    ASSERT_EQ(kfReadFileBinary(file, &bytes), 0);
    // The file starts with the UTF-8 byte order mark and ends its lines with CR LF. Its field
    // order differs from the stored text: the kind comes before the function and the types follow.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("\tmethod\tWait\tlong\t500\t\r\n"));

    setSteps(a, QString());
    settings(a, [&](Sheet& s) {
        s.press("load");
        // Two loaded steps plus the titles and the waiting row make four rows.
        EXPECT_EQ(s.grid->GetRows(), 4);
        EXPECT_EQ(s.cell(2, 1), QStringLiteral("Т"));
        EXPECT_EQ(s.cell(2, 3), QStringLiteral("7,\"z\""));
        return int(QDialog::Accepted);
    });
    QString back = host.get(a, ID_SCRIPTTEXT).toString();
    // After loading, a step of the assistant itself carries "This" in its second field, where the
    // text set by the test had nothing. The run below shows that such a step still finds its own
    // Wait.
    EXPECT_EQ(back.section(QLatin1Char('\n'), 0, 0), QStringLiteral("А\tThis\tWait\tmethod\tlong\t500\t"));
    host.start();
    execute(a);
    pump(500);
    EXPECT_EQ(calls(), (Calls{QStringLiteral("Т.Record(7,z)")}));

    // A file that cannot be read leaves the table; a line of too few fields is reported.
    ASSERT_EQ(kfWriteFileTextW(file, QStringLiteral("Т\tmethod\n")), 0);
    std::vector<QString> boxes;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    settings(a, [&](Sheet& s) {
        s.press("load");
        // The file could be read, but its one line has too few fields, so no step is left, and one
        // message is shown. Cancelling keeps the stored table for the next part.
        EXPECT_EQ(s.grid->GetRows(), 2);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(boxes.size(), 1u);
    // This path does not exist, so the load fails before the table is touched: all four rows
    // remain, and accepting the sheet stores the same text again.
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return file + QStringLiteral(".none"); });
    settings(a, [&](Sheet& s) {
        s.press("load");
        EXPECT_EQ(s.grid->GetRows(), 4) << "the table is kept";
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(host.get(a, ID_SCRIPTTEXT).toString(), back);
}

TEST_F(StepEditor, PersistsColumnWidths) {
    TestHost::Component& a = assistant(QStringLiteral("А"));
    std::int32_t w1 = 0;
    settings(a, [&](Sheet& s) {
        w1 = s.grid->GetColWidth(1);
        // The object column starts at twice the grid's default width, so the 3000 set below is a
        // real change.
        EXPECT_EQ(w1, 2 * flexgrid::kDefaultColWidth);
        s.grid->SetColWidth(1, 3000);
        return int(QDialog::Accepted);
    });
    // The width goes through the saved properties into a newly created assistant, so it cannot
    // come from anything the first one still holds in memory.
    PropertyBag bag;
    persist(a)->Save(bag);
    TestHost::Component& b = host.create(kProgId, true);
    persist(b)->Load(bag);
    settings(b, [&](Sheet& s) {
        EXPECT_EQ(s.grid->GetColWidth(1), 3000);
        return int(QDialog::Rejected);
    });
}

} // namespace
