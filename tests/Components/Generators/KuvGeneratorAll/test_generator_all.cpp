// The superposition of generators through the test host, with the real
// generator components: identity and contacts; takeover by exact ProgID (the
// sine's slot by contact, other kinds and unknown partners left alone); every
// code in its slot of the full send; the full send 140 ms after the last change
// (stepped clock); release on close and on link removal; a link drawn from
// either end; Number and the menu; non-finite durations and the file name's
// code page; the sum read back from the data server sample by sample; start and
// stop leave no unit attached.
#include "../generator_rig.h"

#include <kuv/eventlog.h>
#include <kuv/systemclock.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GeneratorAll.1");
const QString kSine = QStringLiteral("Kuv.GeneratorSinus.1");
const QString kNoise = QStringLiteral("Kuv.GeneratorNoise.1");
const QString kLog = QStringLiteral("Kuv.GeneratorLogCHM.1");
const QString kInput = QStringLiteral("Kuv.GeneratorInput.1");

enum : DISPID { NUMBER = 1, DEVICE_TYPE = 2, SERIAL_NUMBER = 3 };
enum : DISPID { SINE_FREQUENCY = 3, SINE_LEVEL = 4, SINE_SHIFT = 5, SINE_ACTIVATE = 6, SINE_NUMBER = 7 };

// The full send of a record with every field 0 (each slot off).
const char* const kEmptySend =
    "(126, 0) (0, 1) (1, 0) (2, 0) (5, 0) (128, 0) (0, 2) (8, 0) (9, 0) (10, 0) (11, 0) (46, 0) (47, 0) (128, 0) "
    "(0, 3) (12, 0) (13, 0) (14, 0) (15, 0) (128, 0) (0, 4) (1, 0) (6, 0) (2, 0) (3, 0) (4, 0) (128, 0) "
    "(0, 5) (1, 0) (6, 0) (2, 0) (3, 0) (4, 0) (128, 0) (0, 6) (16, 0) (17, 0) (18, 0) (19, 0) (128, 0) "
    "(0, 7) (70, 0) (71, 0) (72, \"\") (128, 0) (0, 8) (20, 0) (21, 0) (22, 0) (128, 0) "
    "(0, 9) (23, 0) (25, 0) (24, 0) (26, 0) (128, 0) (0, 10) (27, 0) (29, 0) (28, 0) (30, 0) (128, 0) "
    "(0, 11) (31, 0) (32, 0) (33, 0) (34, 0) (35, 0) (128, 0) (0, 12) (35, 0) (36, 0) (128, 0) "
    "(0, 13) (37, 0) (38, 0) (39, 0) (40, 0) (41, 0) (42, 0) (128, 0)";

bool noUnitBound() {
    for (const auto& p : units().programs(QString::fromLatin1(unit::dac::kDacUnit)))
        if (p->isBound()) return false;
    return true;
}

// The calls of one slot in a full send: from (0, slot) to the next slot selection.
std::vector<QString> slotPart(const std::vector<QString>& calls, int slot) {
    std::vector<QString> out;
    const QString start = QStringLiteral("(0, %1)").arg(slot);
    bool in = false;
    for (const QString& c : calls) {
        if (c.startsWith(QLatin1String("(0, "))) {
            if (in) break;
            in = c == start;
            continue;
        }
        if (in) out.push_back(c);
    }
    return out;
}

QString num(double v) { return QString::number(v, 'g', 10); }

class Superposition : public GeneratorTest {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        for (const char* m : {"KuvGeneratorAll", "KuvGenerator", "KuvGeneratorRadioImp", "KuvGeneratorNoise",
                              "KuvGeneratorLinCHM", "KuvGeneratorLogCHM", "KuvGeneratorImp", "KuvGeneratorFile",
                              "KuvGeneratorAM", "KuvGeneratorCHM", "KuvGeneratorSaw", "KuvGeneratorInput"})
            registerComponentModule(QString::fromLatin1(m));
    }
    TestHost::Component& place() {
        sup = &h().create(kProgId);
        return *sup;
    }
    // A parameter as a hosted generator hands it over (event 151 -> OnChangeGenParam).
    void code(std::int32_t c, float v, const QString& text = {}) {
        h().call(*sup, DISPID_KUV_ONCHANGEGENPARAM, {Variant(c), Variant(v), Variant(text)});
    }
    // (target, code, value) of the events 151 a component fired, then forgets them.
    std::vector<QString> fired(const TestHost::Component& c) {
        std::vector<QString> out;
        for (const Hosted& e : hostedEvents(c))
            out.push_back(QStringLiteral("(%1, %2, %3)").arg(targetName(e.target)).arg(e.code).arg(num(e.value)));
        return out;
    }
    QString targetName(std::int32_t wnd) {
        for (const auto& c : h().components)
            if (std::int32_t(c->wnd) == wnd) return c->progId == kProgId ? QStringLiteral("sup") : c->progId.section('.', 1, 1);
        return QString::number(wnd);
    }
    std::vector<QString> texts(std::initializer_list<const char*> list) {
        return texts(std::vector<const char*>(list));
    }
    std::vector<QString> texts(const std::vector<const char*>& list) {
        std::vector<QString> out;
        for (const char* s : list) out.push_back(QString::fromUtf8(s));
        return out;
    }
    TestHost::Component* sup = nullptr;
};

TEST_F(Superposition, IdentityContactsAndRegistration) {
    sup = &h().create(kProgId, false);
    const PinSpec pins[] = {
        {1, "Канал", "Выход - канал генератора", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true},
        {2, "Синус", "Генератор сигнала синусоидальной формы", 0, 1 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {3, "Радиоим.", "Генератор сигнала радиоимпульсной формы", 0, 2 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {4, "Шум", "Генератор шумового сигнала", 0, 3 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {5, "ЛинЧМ", "Генератор частотно-модулированного сигнала с линейной разверткой по частоте", 0, 4 / 14.0f,
         CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {6, "ЛогЧМ", "Генератор  частотно-модулированного сигнала с логарифмической разверткой по частоте", 0,
         5 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {7, "Импульс", "Генератор прямоугольных импульсов", 0, 6 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {8, "Файл", "Генератор сигнала из файла", 0, 7 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {9, "Синус2", "Генератор второго сигнала синусоидальной формы", 0, 8 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5,
         false, false},
        {10, "АМ", "Генератор амплитудно-модулированного сигнала", 0, 9 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {11, "ЧМ", "Генератор частотно-модулированного сигнала", 0, 10 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {12, "Пила", "Генератор пилообразного сигнала", 0, 11 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {13, "Вход", "Генератор сигнала со входа", 0, 12 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {14, "Баркер", "Генератор сигнала по кодам Баркера", 0, 13 / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
    };
    expectContacts(h(), *sup, pins);
    EXPECT_EQ(h().get(*sup, DISPID_KUV_CAPTION).toString(), QStringLiteral("Суперпозиция генераторов_1"));
    EXPECT_EQ(h().get(*sup, DISPID_KUV_QUEUE).toInt(), 5);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(kProgId + QLatin1Char('\t'))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvGeneratorAll.so\tСуперпозиция генераторов\t1\t0")))
        << listed.toStdString();
}

TEST_F(Superposition, TakesOverTheGeneratorOfEachInputByItsExactProgId) {
    place();
    TestHost::Component& sine = h().create(kSine);
    TestHost::Component& sine2 = h().create(kSine);
    TestHost::Component& noise = h().create(kNoise);
    TestHost::Component& noise2 = h().create(kNoise);
    Probe& probe = h().createProbe();
    h().put(sine2, SINE_FREQUENCY, Variant(250.0f));
    h().put(sine2, SINE_ACTIVATE, Variant(true));
    h().clearEvents();

    // The sine on its input: code 100 and the slot 1; it re-sends codes 0 to 3 here.
    h().link(sine, 1, *sup, 2);
    EXPECT_EQ(fired(*sup), texts({"(GeneratorSinus, 100, 1)", "(GeneratorSinus, 101, 1)"}));
    EXPECT_EQ(fired(sine), texts({"(sup, 0, 100)", "(sup, 1, 1)", "(sup, 2, 0)", "(sup, 3, 0)"}));
    h().clearEvents();
    // The second input of the sine: slot 2 (code 101 with 2.0), codes 36 to 39.
    h().link(sine2, 1, *sup, 9);
    EXPECT_EQ(fired(*sup), texts({"(GeneratorSinus, 100, 1)", "(GeneratorSinus, 101, 2)"}));
    EXPECT_EQ(fired(sine2), texts({"(sup, 36, 250)", "(sup, 37, 1)", "(sup, 38, 0)", "(sup, 39, 1)"}));
    h().clearEvents();
    // A noise generator on the sine's input and a component of no known class are not taken.
    h().link(noise, 1, *sup, 2);
    h().link(h().componentOf(probe), 1, *sup, 3);
    EXPECT_TRUE(fired(*sup).empty());
    EXPECT_TRUE(fired(noise).empty());
    // The noise on its own input is.
    h().link(noise2, 1, *sup, 4);
    EXPECT_EQ(fired(*sup), texts({"(GeneratorNoise, 100, 1)"}));
    EXPECT_EQ(fired(noise2).size(), 5u);
    processPending(5);
    h().clearEvents();

    // Run start: the hosted generators leave their units alone; the superposition sends all.
    ops();
    h().start();
    const std::vector<QString> calls = params();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), QStringLiteral("(126, 0)"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), QStringLiteral("(255, 0)")), calls.end());
    EXPECT_EQ(slotPart(calls, 1), seq("(1, 100) (2, 1) (5, 0) (128, 0)"));
    EXPECT_EQ(slotPart(calls, 8), seq("(20, 250) (21, 1) (22, 0) (256, 0)"));
    EXPECT_EQ(slotPart(calls, 3), seq("(12, 1) (13, 0) (14, 1000) (15, 0) (128, 0)"));
    std::size_t bound = 0;
    for (const auto& p : units().programs(QString::fromLatin1(unit::dac::kDacUnit))) bound += p->isBound() ? 1 : 0;
    EXPECT_EQ(bound, 2u);   // the superposition and the noise on the wrong input
    // A hosted sine's change reaches the superposition under its slot's code.
    h().put(sine2, SINE_LEVEL, Variant(0.5f));
    EXPECT_EQ(fired(sine2), texts({"(sup, 37, 0.5)"}));
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

TEST_F(Superposition, EveryGeneratorKindFillsTheSlotOfItsInput) {
    // Each kind on its input, with its defaults: what it hands over and what its slot then sends.
    struct Case {
        const char* progId;
        std::int32_t contact;
        int slot;
        std::vector<const char*> handed;   // (code, value) in the generator's re-send order
        const char* slotSend;
    };
    const Case cases[] = {
        {"Kuv.GeneratorSinus.1", 2, 1, {"(0, 100)", "(1, 1)", "(2, 0)", "(3, 0)"}, "(1, 100) (2, 1) (5, 0) (128, 0)"},
        {"Kuv.GeneratorRadioImp.1", 3, 2, {"(4, 100)", "(5, 1)", "(6, 1)", "(7, 1)", "(8, 1)", "(9, 0)"},
         "(8, 100) (9, 1) (10, 1) (11, 1) (46, 0) (47, 0) (128, 0)"},
        {"Kuv.GeneratorNoise.1", 4, 3, {"(12, 0)", "(13, 1000)", "(10, 1)", "(11, 0)", "(14, 0)"},
         "(12, 1) (13, 0) (14, 1000) (15, 0) (128, 0)"},
        {"Kuv.GeneratorLinCHM.1", 5, 4, {"(17, 0)", "(18, 1000)", "(15, 1)", "(19, 1)", "(16, 1)", "(20, 0)"},
         "(1, 0) (6, 1000) (2, 1) (3, 1) (4, 1) (7, 1000) (128, 0)"},
        // From 0 Hz the duration is no number: not sent.
        {"Kuv.GeneratorLogCHM.1", 6, 5, {"(23, 0)", "(24, 1000)", "(21, 1)", "(25, 1)", "(22, 1)", "(26, 0)"},
         "(1, 0) (6, 1000) (2, 1) (3, 1) (4, 1) (128, 0)"},
        {"Kuv.GeneratorImp.1", 7, 6, {"(27, 100)", "(28, 1)", "(29, 0)", "(30, 0.5)", "(31, 0)"},
         "(16, 100) (17, 1) (18, 0) (19, 0.5) (128, 0)"},
        {"Kuv.GeneratorFile.1", 8, 7, {"(34, 0)", "(32, 1)", "(33, 1)", "(35, 0)"},
         "(70, 1) (71, 1) (72, \"\") (128, 0)"},
        {"Kuv.GeneratorSinus.1", 9, 8, {"(36, 100)", "(37, 1)", "(38, 0)", "(39, 0)"}, "(20, 100) (21, 1) (22, 0) (128, 0)"},
        {"Kuv.GeneratorAM.1", 10, 9, {"(41, 1000)", "(42, 1)", "(40, 1)", "(43, 0)", "(44, 0)"},
         "(23, 1000) (25, 1) (24, 1) (26, 0) (128, 0)"},
        {"Kuv.GeneratorCHM.1", 11, 10, {"(46, 1000)", "(47, 1)", "(45, 1)", "(48, 0)", "(49, 0)"},
         "(27, 1000) (29, 1) (28, 1) (30, 0) (128, 0)"},
        {"Kuv.GeneratorSaw.1", 12, 11, {"(51, 100)", "(50, 1)", "(52, 0)", "(54, 1)", "(53, 0)", "(55, 0)"},
         "(31, 100) (32, 1) (33, 0) (34, 0) (35, 1) (128, 0)"},
        {"Kuv.GeneratorInput.1", 13, 12, {"(56, 0)", "(57, 0)", "(58, 0)"}, "(35, 0) (36, 0) (128, 0)"},
    };
    for (const Case& c : cases) {
        host.reset();
        units().reset();
        place();
        TestHost::Component& g = h().create(QString::fromLatin1(c.progId));
        h().clearEvents();
        h().link(g, 1, *sup, c.contact);
        const std::vector<QString> toSup = fired(*sup);
        ASSERT_FALSE(toSup.empty()) << c.progId;
        EXPECT_EQ(toSup[0], QStringLiteral("(%1, 100, 1)").arg(targetName(std::int32_t(g.wnd)))) << c.progId;
        std::vector<QString> handed;
        for (const Hosted& e : hostedEvents(g)) {
            EXPECT_EQ(e.target, std::int32_t(sup->wnd)) << c.progId;
            handed.push_back(QStringLiteral("(%1, %2)").arg(e.code).arg(num(e.value)));
        }
        EXPECT_EQ(handed, texts(c.handed)) << c.progId;
        h().start();
        const auto calls = params();
        EXPECT_EQ(slotPart(calls, c.slot), seq(c.slotSend)) << c.progId;
        EXPECT_EQ(calls.front(), QStringLiteral("(126, 0)")) << c.progId;   // only the superposition's unit
        EXPECT_EQ(calls.back(), QStringLiteral("(255, 0)")) << c.progId;
        h().stop();
        EXPECT_TRUE(noUnitBound()) << c.progId;
    }
}

TEST_F(Superposition, EveryCodeFillsItsSlot) {
    place();
    // Floats c + 0.25, integers c, the file name as text; code 8 is kept and not sent.
    for (std::int32_t c = 0; c < 68; ++c) {
        if (c == 34) code(c, 0.0f, QStringLiteral("C:\\Work\\a.wav"));
        else code(c, float(c) + 0.25f);
    }
    code(68, 5.0f);    // outside the codes: nothing
    code(-1, 5.0f);
    const float lin = (18.25f - 17.25f) / 19.25f;
    const float log = float(std::log10(double(24.25f / 23.25f))) / float(std::log10(2.0)) / 25.25f * 60.0f;
    const QString want =
        QStringLiteral("(126, 0) (0, 1) (1, 0.25) (2, 1.25) (5, 2.25) (256, 0) "
                       "(0, 2) (8, 4.25) (9, 6.25) (10, 5.25) (11, 7.25) (46, 66) (47, 67.25) (256, 0) "
                       "(0, 3) (12, 10.25) (13, 12.25) (14, 13.25) (15, 11) (256, 0) "
                       "(0, 4) (1, 17.25) (6, 18.25) (2, 15.25) (3, 16) (4, 19.25) (7, %1) (256, 0) "
                       "(0, 5) (1, 23.25) (6, 24.25) (2, 21.25) (3, 22) (4, 25.25) (7, %2) (256, 0) "
                       "(0, 6) (16, 27.25) (17, 28.25) (18, 29.25) (19, 30.25) (256, 0) "
                       "(0, 7) (70, 32.25) (71, 33) (72, \"C:\\Work\\a.wav\") (256, 0) "
                       "(0, 8) (20, 36.25) (21, 37.25) (22, 38.25) (256, 0) "
                       "(0, 9) (23, 41.25) (25, 42.25) (24, 40.25) (26, 43.25) (256, 0) "
                       "(0, 10) (27, 46.25) (29, 47.25) (28, 45.25) (30, 48.25) (256, 0) "
                       "(0, 11) (31, 51.25) (32, 50.25) (33, 52.25) (34, 53) (35, 54) (256, 0) "
                       "(0, 12) (35, 56) (36, 57.25) (256, 0) "
                       "(0, 13) (37, 60.25) (38, 61) (39, 59.25) (40, 62.25) (41, 64) (42, 63) (256, 0) (255, 0)")
            .arg(num(double(lin)), num(double(log)));
    h().start();
    EXPECT_EQ(params(), seq(want.toUtf8().constData()));
    h().stop();
    // The tolerance of floats, exact integers and texts; code 67 takes any other value.
    struct Case {
        std::int32_t code;
        float value;
        int slot;
        const char* sends;
    };
    const Case cases[] = {
        {0, 0.250012f, 1, "(1, 0.25) (2, 1.25) (5, 2.25) (256, 0)"},      // within 5e-5: kept
        {0, 0.5f, 1, "(1, 0.5) (2, 1.25) (5, 2.25) (256, 0)"},
        {3, 0.0f, 1, "(1, 0.5) (2, 1.25) (5, 2.25) (128, 0)"},            // the on field off
        {11, 2.9f, 3, "(12, 10.25) (13, 12.25) (14, 13.25) (15, 2) (256, 0)"},   // truncated
        {67, 67.250001f, 2, "(8, 4.25) (9, 6.25) (10, 5.25) (11, 7.25) (46, 66) (47, 67.25) (256, 0)"},
        {67, 67.26f, 2, "(8, 4.25) (9, 6.25) (10, 5.25) (11, 7.25) (46, 66) (47, 67.26000214) (256, 0)"},
        {1, NAN, 1, "(1, 0.5) (2, 1.25) (5, 2.25) (128, 0)"},              // no number: kept
    };
    for (const Case& c : cases) {
        code(c.code, c.value);
        h().start();
        EXPECT_EQ(slotPart(params(), c.slot), seq(c.sends)) << c.code << " " << c.value;
        h().stop();
    }
}

TEST_F(Superposition, FullSendComes140msAfterTheLastChange) {
    setSteppedSteadyTime(true);
    place();
    h().start();
    EXPECT_EQ(params().size(), seq(kEmptySend).size() + 1);
    auto tick = [&] {
        advanceSteadyTime(20);
        processPending(5);
        return params();
    };
    // A change: six ticks of 20 ms send nothing, the seventh sends everything.
    code(0, 50.0f);
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(tick().empty()) << i;
    std::vector<QString> sent = tick();
    EXPECT_EQ(slotPart(sent, 1), seq("(1, 50) (2, 0) (5, 0) (128, 0)"));
    EXPECT_EQ(sent.size(), seq(kEmptySend).size());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(tick().empty()) << i;   // the timer is gone
    // A burst 10 ms apart gives no tick; the send follows 140 ms after its last change.
    for (int i = 0; i < 20; ++i) {
        code(1, float(i + 1));
        advanceSteadyTime(10);
        processPending(5);
        EXPECT_TRUE(params().empty()) << i;
    }
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(tick().empty()) << i;
    EXPECT_EQ(slotPart(tick(), 1), seq("(1, 50) (2, 20) (5, 0) (128, 0)"));
    // A change restarts the timer but not the count: three ticks, a change, four ticks.
    code(2, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick().empty());
    code(2, 2.0f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick().empty());
    EXPECT_EQ(slotPart(tick(), 1), seq("(1, 50) (2, 20) (5, 2) (128, 0)"));
    // In design mode parameters are kept; nothing goes out.
    h().stop();
    ops();
    code(0, 70.0f);
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_TRUE(ops().empty());
    h().start();
    EXPECT_EQ(slotPart(params(), 1), seq("(1, 70) (2, 20) (5, 2) (128, 0)"));
    h().stop();
}

TEST_F(Superposition, ReleasesItsGeneratorsOnCloseAndOnLinkRemoval) {
    place();
    TestHost::Component& sine = h().create(kSine);
    TestHost::Component& input = h().create(kInput);
    h().put(sine, SINE_ACTIVATE, Variant(true));
    h().link(sine, 1, *sup, 2);
    h().link(input, 1, *sup, 13);
    h().start();
    EXPECT_EQ(slotPart(params(), 1), seq("(1, 100) (2, 1) (5, 0) (256, 0)"));
    h().clearEvents();
    // Removing the link sends the generator back to its own unit and switches its slot out.
    setSteppedSteadyTime(true);
    h().unlink(sine, 1, *sup, 2);
    EXPECT_EQ(fired(*sup), texts({"(GeneratorSinus, 100, 0)"}));
    for (int i = 0; i < 7; ++i) {
        advanceSteadyTime(20);
        processPending(5);
    }
    EXPECT_EQ(slotPart(params(), 1), seq("(1, 100) (2, 1) (5, 0) (128, 0)"));
    h().stop();
    h().put(sine, SINE_ACTIVATE, Variant(false));
    h().put(sine, SINE_FREQUENCY, Variant(60.0f));
    EXPECT_TRUE(fired(sine).empty());
    h().start();
    const auto calls = params();
    EXPECT_NE(std::find(calls.begin(), calls.end(), QStringLiteral("(1, 60)")), calls.end());   // the sine's own send
    h().stop();
    // Closing sends the remaining ones back: both generators then set up their own units.
    h().clearEvents();
    DestroyWindow(sup->wnd);
    EXPECT_EQ(fired(*sup), texts({"(GeneratorInput, 100, 0)"}));
    h().start();
    const auto own = params();
    EXPECT_EQ(own.size(), 6u + 11u);
    EXPECT_NE(std::find(own.begin(), own.end(), QStringLiteral("(0, 12)")), own.end());
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

TEST_F(Superposition, ALinkDrawnFromEitherEndTakesTheGeneratorOver) {
    place();
    TestHost::Component& sine = h().create(kSine);
    h().put(sine, SINE_FREQUENCY, Variant(123.0f));
    TestHost::Component& input = h().create(kInput);
    h().put(input, 1, Variant(2.0f));
    h().clearEvents();
    // The superposition's end wired first: the generator hears code 100 before its own end exists.
    h().link(*sup, 2, sine, 1);
    EXPECT_TRUE(fired(sine).empty());
    processPending(5);   // both ends wired: asked again
    EXPECT_EQ(fired(sine), texts({"(sup, 0, 123)", "(sup, 1, 1)", "(sup, 2, 0)", "(sup, 3, 0)"}));
    h().link(*sup, 13, input, 1);
    processPending(5);
    EXPECT_EQ(fired(input), texts({"(sup, 56, 0)", "(sup, 57, 2)", "(sup, 58, 0)"}));
    // Drawn from the generator's end it is taken at once and asked only once.
    TestHost::Component& sine2 = h().create(kSine);
    h().clearEvents();
    h().link(sine2, 1, *sup, 9);
    processPending(5);
    EXPECT_EQ(fired(sine2), texts({"(sup, 36, 100)", "(sup, 37, 1)", "(sup, 38, 0)", "(sup, 39, 0)"}));
    h().start();
    const auto calls = params();
    EXPECT_EQ(slotPart(calls, 1), seq("(1, 123) (2, 1) (5, 0) (128, 0)"));
    EXPECT_EQ(slotPart(calls, 12), seq("(35, 0) (36, 2) (128, 0)"));
    h().stop();
}

TEST_F(Superposition, NumberDeviceAndMenu) {
    place();
    flux::FluxServer::instance().setDacOutputCount(4);
    h().start();
    params();
    // A number at or above the count comes down to count - 1 and selects the generator.
    h().put(*sup, NUMBER, Variant(std::int32_t(4)));
    EXPECT_EQ(h().get(*sup, NUMBER).toInt(), 3);
    EXPECT_EQ(params(), seq("(126, 3)"));
    h().put(*sup, NUMBER, Variant(std::int32_t(3)));   // the same: nothing
    h().put(*sup, NUMBER, Variant(std::int32_t(-2)));
    EXPECT_EQ(h().get(*sup, NUMBER).toInt(), 0);
    EXPECT_EQ(params(), seq("(126, 0)"));
    // The device address, once type and serial number are set, goes with the next selection.
    h().put(*sup, DEVICE_TYPE, Variant(QStringLiteral("Kuv D22")));
    h().put(*sup, SERIAL_NUMBER, Variant(std::int32_t(5)));
    EXPECT_TRUE(params().empty());
    h().put(*sup, NUMBER, Variant(std::int32_t(2)));
    EXPECT_EQ(params(), seq("(125, 331876)"));   // the address of number 0: the put does not recompute it
    h().stop();
    h().start();
    EXPECT_EQ(params().front(), QStringLiteral("(125, 331876)"));
    h().stop();
    // Menu: the word and the number without a blank, the number's item checked.
    struct Case {
        std::int32_t count, numberBefore;
        std::size_t items;
        std::int32_t numberAfter;
    };
    const Case cases[] = {{3, 2, 3, 2}, {3, 7, 3, 2}, {0, 2, 0, 0}, {70, 64, 60, 64}};
    for (const Case& c : cases) {
        flux::FluxServer::instance().setDacOutputCount(100);
        h().put(*sup, NUMBER, Variant(c.numberBefore));
        flux::FluxServer::instance().setDacOutputCount(c.count);
        SCOPED_TRACE(testing::Message() << c.count << " " << c.numberBefore);
        expectNumberMenu(openNumberMenu(sup->wnd).menu, c.items, QStringLiteral("Генератор"), c.numberAfter);
        EXPECT_EQ(h().get(*sup, NUMBER).toInt(), c.numberAfter);
    }
    // A choice sets the number; nothing is sent.
    flux::FluxServer::instance().setDacOutputCount(3);
    h().start();
    params();
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 1001; });
    h().put(*sup, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    SendMessage(sup->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    processPending(5);
    EXPECT_EQ(h().get(*sup, NUMBER).toInt(), 0);
    EXPECT_TRUE(params().empty());
    EXPECT_NE(h().get(*sup, DISPID_KUV_IDENTMODIFY).toInt(), 0);   // the number is saved with the project
    ops();
    SendMessage(sup->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(ops(), std::vector<QString>{QStringLiteral("Run")});
    h().stop();
}

TEST_F(Superposition, NonFiniteDurationsAndTheFileNameCodePage) {
    place();
    // A logarithmic sweep from 0 Hz (its default) and a linear one of speed 0: no duration goes out.
    TestHost::Component& log = h().create(kLog);
    h().link(log, 1, *sup, 6);
    code(17, 10.0f);
    code(18, 20.0f);
    code(34, 0.0f, QStringLiteral("/данные/сигнал.wav"));
    h().start();
    auto calls = params();
    EXPECT_EQ(slotPart(calls, 4), seq("(1, 10) (6, 20) (2, 0) (3, 0) (4, 0) (128, 0)"));
    EXPECT_EQ(slotPart(calls, 5), seq("(1, 0) (6, 1000) (2, 1) (3, 1) (4, 1) (128, 0)"));
    // The file name in the 8-bit code page, as the unit decodes it.
    EXPECT_EQ(slotPart(calls, 7), texts({"(70, 0)", "(71, 0)", "(72, \"/данные/сигнал.wav\")", "(128, 0)"}));
    h().stop();
    // A name the code page cannot hold is not sent; the message log says so.
    code(34, 0.0f, QStringLiteral("/data/日本.wav"));
    clearEventLog();
    h().start();
    EXPECT_EQ(slotPart(params(), 7), seq("(70, 0) (71, 0) (128, 0)"));
    h().stop();
    const auto records = eventLogRecords(QStringLiteral("KUV"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].strings.join(QString()).contains(QStringLiteral("/data/日本.wav")));
}

TEST_F(Superposition, TheOutputIsTheSumOfTheHostedGenerators) {
    flux::FluxServer& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    place();
    Probe& probe = h().createProbe();
    h().link(*sup, 1, h().componentOf(probe), 2);
    TestHost::Component& sine = h().create(kSine);
    TestHost::Component& sine2 = h().create(kSine);
    h().link(sine, 1, *sup, 2);
    h().link(sine2, 1, *sup, 9);
    h().put(sine, SINE_FREQUENCY, Variant(100.0f));
    h().put(sine, SINE_LEVEL, Variant(1.5f));
    h().put(sine, SINE_SHIFT, Variant(0.25f));
    h().put(sine, SINE_ACTIVATE, Variant(true));
    h().put(sine2, SINE_FREQUENCY, Variant(260.0f));
    h().put(sine2, SINE_LEVEL, Variant(0.5f));
    h().put(sine2, SINE_SHIFT, Variant(-0.5f));
    h().put(sine2, SINE_ACTIVATE, Variant(true));
    server.advance(0.05);
    h().start();
    processPending(5);
    // The unit's channel goes out on contact 1.
    const Received* got = probe.last(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->text, QStringLiteral("Генератор 1;"));
    server.advance(0.25);
    units().pollAll();
    const std::int32_t out = server.indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(out, 0);
    auto dac = units().program<unit::dac::DacProgram>(QString::fromLatin1(unit::dac::kDacUnit));
    ASSERT_TRUE(dac);
    const std::int64_t origin = dac->origin(1);
    EXPECT_EQ(dac->origin(8), origin);
    const std::int32_t n = 2000;
    std::vector<float> samples(n);
    ASSERT_EQ(server.readData(out, 0, server.channelTime(out), n, samples.data()), 0);
    const std::int64_t last = dac->lastSample();
    for (std::int32_t i = 0; i < n; ++i) {
        const double t = double(last - (n - 1) + i - origin) / unit::dac::kDacRate;
        const double want = 1.5 * std::sin(2 * M_PI * 100.0 * t) + 0.25 + 0.5 * std::sin(2 * M_PI * 260.0 * t) - 0.5;
        ASSERT_NEAR(samples[std::size_t(i)], want, 1e-4) << i;
    }
    // The second sine switched off by its own put: after the full send the first alone.
    setSteppedSteadyTime(true);
    h().put(sine2, SINE_ACTIVATE, Variant(false));
    for (int i = 0; i < 7; ++i) {
        advanceSteadyTime(20);
        processPending(5);
    }
    server.advance(0.1);
    units().pollAll();
    ASSERT_EQ(server.readData(out, 0, server.channelTime(out), 500, samples.data()), 0);
    const std::int64_t last2 = dac->lastSample();
    for (std::int32_t i = 0; i < 500; ++i) {
        const double t = double(last2 - 499 + i - origin) / unit::dac::kDacRate;
        ASSERT_NEAR(samples[std::size_t(i)], 1.5 * std::sin(2 * M_PI * 100.0 * t) + 0.25, 1e-4) << i;
    }
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

TEST_F(Superposition, AHostedInputChannelAddsItsReplayToTheSum) {
    // A measured channel at the unit's rate, replayed with a gain next to a sine.
    flux::FluxConfig cfg;
    flux::FluxChannelConfig in;
    in.name = QStringLiteral("Датчик");
    in.id = 700;
    in.frequency = unit::dac::kDacRate;
    in.source = flux::makeSine(30.0, 1.0, 0.0, 0.5);
    cfg.channels = {flux::FluxChannelConfig{QStringLiteral("Другой"), {}, 699}, in};
    flux::FluxServer& server = flux::FluxServer::instance();
    server.configure(cfg);
    server.setClock(flux::FluxClock::Stepped);
    place();
    TestHost::Component& sine = h().create(kSine);
    TestHost::Component& input = h().create(kInput);
    h().pushServerChannels(input);
    h().sendText(input, 2, QStringLiteral("Датчик;"));
    h().put(input, 1, Variant(2.0f));     // Koefficient
    h().put(input, 2, Variant(true));     // Activate
    h().put(sine, SINE_FREQUENCY, Variant(200.0f));
    h().put(sine, SINE_ACTIVATE, Variant(true));
    h().link(sine, 1, *sup, 2);
    h().link(input, 1, *sup, 13);
    server.advance(0.05);
    h().start();
    EXPECT_EQ(slotPart(params(), 12), seq("(35, 1) (36, 2) (256, 0)"));
    server.advance(0.2);
    units().pollAll();
    const std::int32_t out = server.indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(out, 0);
    auto dac = units().program<unit::dac::DacProgram>(QString::fromLatin1(unit::dac::kDacUnit));
    ASSERT_TRUE(dac);
    const std::int32_t n = 1500;
    const double end = server.channelTime(out);
    std::vector<float> samples(n);
    ASSERT_EQ(server.readData(out, 0, end, n, samples.data()), 0);
    const std::int64_t last = dac->lastSample(), origin = dac->origin(1);
    for (std::int32_t i = 0; i < n; ++i) {
        const double tSine = double(last - (n - 1) + i - origin) / unit::dac::kDacRate;
        const double tServer = end - double(n - 1 - i) / unit::dac::kDacRate;
        const double want = std::sin(2 * M_PI * 200.0 * tSine) + 2.0 * (std::sin(2 * M_PI * 30.0 * tServer) + 0.5);
        ASSERT_NEAR(samples[std::size_t(i)], want, 1e-4) << i;
    }
    h().stop();
    EXPECT_TRUE(noUnitBound());
}

TEST_F(Superposition, NumberAndSerialArePersisted) {
    place();
    h().put(*sup, NUMBER, Variant(std::int32_t(1)));
    h().put(*sup, SERIAL_NUMBER, Variant(std::int32_t(9)));
    PropertyBag bag;
    ASSERT_EQ(persist(*sup)->Save(bag), S_OK);
    EXPECT_TRUE(bag.contains(QStringLiteral("Номер генератора")));
    EXPECT_TRUE(bag.contains(QStringLiteral("Серийный номер устройства")));
    TestHost::Component& other = h().create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(h().get(other, NUMBER).toInt(), 1);
    EXPECT_EQ(h().get(other, SERIAL_NUMBER).toInt(), 9);
}

} // namespace
