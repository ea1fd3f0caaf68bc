// The histogram front-end through the test host: contacts and registration,
// the parameters at run start and alone while running (none in design), the
// channel taken by name, the switch and the record inputs (with the save
// dialog answered here), results unpacked to their contacts or refused, and a
// real histogram of a served channel written to a result file.
#include "../unit_client_rig.h"

#include <Histogram.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace kuv;
using namespace kuv::test;

// Texts as text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The host creates the component by kProgId; kProgram is the name of the program that the
// component starts and that the tests look up.
const QString kProgId = QStringLiteral("Kuv.Histograph.1");
const QString kProgram = QStringLiteral("KuvHistograph");

// Property ids are not the parameter numbers sent to the program: COLUMN_WIDTH is 2 here but goes
// out as parameter 1, and ACTIVATE goes out as 127 or 255.
enum : DISPID {
    CALC_MODE = 1, COLUMN_WIDTH = 2, CALC_TYPE = 3, INTERVAL = 4, AVERAGE_TIME = 5, CALC_NORMAL = 6, CALC_HARMONIC = 7,
    CALC_HI_SQUARE = 8, HI_SQUARE_NUMBER = 9, ACTIVATE = 10, FILE_NAME = 11,
};

// Shared state of the tests: one component under test and the probes on its outputs. calls() hands
// over the commands sent since it was last read, so a bare calls() in a test throws away the
// commands of the step before.
class Histograph : public UnitClientTest {
protected:
    Histograph() : UnitClientTest(QStringLiteral("KuvHistograph"), kProgram) {}
    void SetUp() override {
        UnitClientTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Relative names such as "hist" and "sine" resolve against this folder, so files written
        // by a test land in the temporary directory and go away with it.
        setWinCurrentDirectory(dir.path());
    }
    void TearDown() override {
        // The answerer of the recording test captures locals by reference. They are gone once the
        // test body returns, so it must be removed before the base class tears down.
        setFileDialogAnswerer(nullptr);
        UnitClientTest::TearDown();
    }
    // The component with probes on its 18 outputs (4 a probe, on probe inputs 2, 4, 6, 8).
    void place(bool operate = true) {
        // The pointer is overwritten here, so a test that places a second component destroys the
        // first one itself.
        block = &h().create(kProgId, operate);
        probes.clear();
        // Starts at contacts 4, 8, 12, 16 and 20, which makes five probes; the last one gets
        // contacts 20 and 21 alone because of the limit in the inner loop. Contact 13, for
        // example, is the second of probe 2 and goes to its input 2 * (13 - 12) + 2 = 4.
        for (std::int32_t first = 4; first <= 21; first += 4) {
            RigLinks links;
            for (std::int32_t c = first; c < first + 4 && c <= 21; ++c) links.push_back({c, 2 * (c - first) + 2});
            probes.push_back(withProbe(h(), *block, links));
        }
    }
    // What output contact c sent: the newest array, or the floats of its values.
    std::vector<float> arrayAt(std::int32_t c) {
        // The inverse of the wiring in place(), and the two must change together: contact 13 gives
        // probe (13 - 4) / 4 = 2 and input 2 * (9 % 4) + 2 = 4.
        return newestArray(*probes[std::size_t((c - 4) / 4)].sink, 2 * ((c - 4) % 4) + 2);
    }
    // Same mapping as arrayAt(), for contacts that send single numbers; values gather until
    // clearProbes().
    std::vector<float> valuesAt(std::int32_t c) {
        return floatsAt(*probes[std::size_t((c - 4) / 4)].sink, 2 * ((c - 4) % 4) + 2);
    }
    // Counts what arrived over all probes, so 0 shows that a refused record reached no contact,
    // not just that it missed the expected one.
    std::size_t heard() {
        std::size_t n = 0;
        for (const Rig& r : probes) n += r.sink->received.size();
        return n;
    }
    void clearProbes() {
        for (Rig& r : probes) r.sink->clear();
    }
    // The ids 11 and 22 are what the program is told as parameter 2; the names are what contact 1
    // is given.
    void channels() {
        h().pushChannels(*block, {{QStringLiteral("Вход А"), 11}, {QStringLiteral("Вход Б"), 22}});
    }

    QTemporaryDir dir;
    // Stale after h().destroy(*block) until the next place().
    TestHost::Component* block = nullptr;
    std::vector<Rig> probes;
};

// The commands of a start with untouched properties, in the order they must come and split at "|"
// by parts(). %1 is the id of the channel, which is sent before the other parameters.
const char* const kStartSet =
    "StartProgram \"KuvHistograph\"|ShowProgram 0 0|SetParamLong 2 %1|SetParamLong 0 0|SetParamFloat 1 1|"
    "SetParamLong 3 0|SetParamFloat 4 1|SetParamFloat 5 1|SetParamLong 6 0|SetParamLong 7 0|SetParamLong 8 0|"
    "SetParamLong 9 1";

// startSet(22) has "SetParamLong 2 22" as its third command. The temporary bytes live until the
// return expression ends, by which time parts() has built its own strings.
std::vector<QString> startSet(std::int32_t channel) {
    return parts(QString::fromLatin1(kStartSet).arg(channel).toUtf8().constData());
}

} // namespace

// Uses the design view, where nothing runs: contacts, buffers, default properties and registration
// must be in place from creation alone.
TEST_F(Histograph, RegistersWithItsContactsAndBuffers) {
    auto& c = h().create(kProgId, false);
    // The 18 outputs stand at k / 19 of the height, which spaces them evenly and keeps them off
    // the corners: contact 4 at 1/19, contact 21 at 18/19.
    const PinSpec pins[] = {
        {1, "Канал", "Измерительный канал", 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Вкл/Выкл", "Включение гистограммы", 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {3, "Запись", "Запись в файл", 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {4, "{ Y }", "Рассчитанные значения по оси ординат", 1.0f, 1.0f / 19, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {5, "{ Норм. }", "Рассчитанное нормальное распределение", 1.0f, 2.0f / 19, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {6, "{ Гарм. }", "Рассчитанное гармоническое распределение", 1.0f, 3.0f / 19, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {7, "{ Хи-квад. }", "Рассчитанное распределение Хи-квадрат", 1.0f, 4.0f / 19, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {8, "{ X }", "Разметка оси абсцисс", 1.0f, 5.0f / 19, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {9, "Мат. ожид.", "Математическое ожидание", 1.0f, 6.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {10, "Ст. откл.", "Стандартное отклонение", 1.0f, 7.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {11, "Дисперсия", "Дисперсия", 1.0f, 8.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {12, "Асимметрия", "Асимметрия", 1.0f, 9.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {13, "Эксцесс", "Эксцесс", 1.0f, 10.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {14, "Пик-фактор", "Пик-фактор", 1.0f, 11.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {15, "Поле рассеяния", "Поле рассеяния", 1.0f, 12.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {16, "Центр рассеяния", "Центр рассеяния", 1.0f, 13.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {17, "Откл. 1", "Отклонение от нормального распределения", 1.0f, 14.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {18, "Откл. 2", "Отклонение от гармонического распределения", 1.0f, 15.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {19, "Откл. 3", "Отклонение от распределения Хи-квадрат", 1.0f, 16.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {20, "Энтропия", "Энтропия", 1.0f, 17.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {21, "Коэф.", "Энтропийный коэффициент качества", 1.0f, 18.0f / 19, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    expectContacts(h(), c, pins);
    // As many buffers as there are array outputs, contacts 4 to 8.
    EXPECT_EQ(h().eventsOf(140, &c).size(), 5u) << "five buffers from the host";
    EXPECT_EQ(h().eventsOf(119, &c).size(), 1u) << "asks for the channel list";
    EXPECT_EQ(h().get(c, DISPID_KUV_QUEUE).toInt(), 20);
    EXPECT_TRUE(GetDlgItem(c.wnd, 1001));
    // Mode and type are numbers for the program but read as text by the host; these two texts
    // belong to the value 0 in the start set.
    EXPECT_EQ(h().get(c, CALC_MODE).toString(), QStringLiteral("По напряжению"));
    EXPECT_EQ(h().get(c, CALC_TYPE).toString(), QStringLiteral("Гистограмма"));
    EXPECT_TRUE(h().get(c, ACTIVATE).toBool());
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Histograph.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvHistograph.so\tГистограмма\t1\t0"))) << listed.toStdString();
}

// One table of changes is applied twice: to a component in design, where nothing may be sent, and
// to a fresh running one, where each row must give exactly its own command. The values it leaves
// behind are then checked in the next start.
TEST_F(Histograph, RunStartSendsTheSetChangesWhileRunningSendOneDesignOnlyStores) {
    // An empty `sent` demands that no command goes out. An empty `after` means that the value read
    // back is not checked, not that it is empty.
    struct Change {
        DISPID id;
        Variant value;
        const char* sent;
        const char* after;
    };
    // Texts that are not known fall back to 0 and read back as the first choice: "Иначе" becomes
    // "По напряжению". Blanks around a known text are ignored. The chi-square switch goes out as
    // -1, while the two switches before it go out as 1. The order of rows matters, because the
    // last row for a property decides what the second start sends.
    const Change changes[] = {
        {CALC_MODE, Variant(QStringLiteral("По разрядам")), "SetParamLong 0 1", "По разрядам"},
        {CALC_MODE, Variant(QStringLiteral("Иначе")), "SetParamLong 0 0", "По напряжению"},
        {COLUMN_WIDTH, Variant(0.5f), "SetParamFloat 1 0.5", ""},
        {CALC_TYPE, Variant(QStringLiteral(" Вероятность ")), "SetParamLong 3 2", "Вероятность"},
        {CALC_TYPE, Variant(QStringLiteral("Плотность вероятности")), "SetParamLong 3 1", "Плотность вероятности"},
        {CALC_TYPE, Variant(QStringLiteral("xyz")), "SetParamLong 3 0", "Гистограмма"},
        {INTERVAL, Variant(2.0f), "SetParamFloat 4 2", ""},
        {AVERAGE_TIME, Variant(4.0f), "SetParamFloat 5 4", ""},
        {CALC_NORMAL, Variant(true), "SetParamLong 6 1", ""},
        {CALC_HARMONIC, Variant(true), "SetParamLong 7 1", ""},
        {CALC_HI_SQUARE, Variant(true), "SetParamLong 8 -1", ""},
        {HI_SQUARE_NUMBER, Variant(std::int32_t(3)), "SetParamLong 9 3", ""},
        {ACTIVATE, Variant(false), "SetParamLong 127 0", ""},
        {ACTIVATE, Variant(true), "SetParamLong 255 0", ""},
        {FILE_NAME, Variant(QStringLiteral("h")), "", "h"},
    };
    place();
    channels();
    h().sendText(*block, 1, QStringLiteral("Вход Б"));
    // Drops what creation and the channel choice may have logged, so that the check after the loop
    // sees the changes alone.
    units().clearJournal();
    for (const Change& c : changes) {
        ASSERT_EQ(h().put(*block, c.id, c.value), S_OK);
        if (*c.after) EXPECT_EQ(h().get(*block, c.id).toString(), QString::fromUtf8(c.after)) << c.id;
    }
    // The contacts for the switch and the recording must stay as silent in design as the
    // properties.
    h().sendLong(*block, 2, 0);
    h().sendLong(*block, 3, 1);
    EXPECT_TRUE(calls().empty()) << "design only stores";
    // The component now holds changed properties. A new one with defaults is needed, or the start
    // below would not match startSet(22).
    h().destroy(*block);
    units().clearJournal();

    place();
    channels();
    h().sendText(*block, 1, QStringLiteral("Вход Б"));
    h().start();
    EXPECT_EQ(calls(), startSet(22)) << "the active state is not sent at run start";
    for (const Change& c : changes) {
        ASSERT_EQ(h().put(*block, c.id, c.value), S_OK);
        // Compares the whole list, so a change that also sent a second parameter would fail here.
        EXPECT_EQ(calls(), *c.sent ? parts(c.sent) : std::vector<QString>{}) << c.id;
    }
    // The switch by contact 2: any nonzero value by its type is on.
    struct Switch {
        // `value` is a raw 32-bit word and `type` says how to read it: 1.0f is passed as its bit
        // pattern together with VT_KUV_FLOAT.
        std::int32_t value, type;
        const char* sent;
    };
    // Negative and larger numbers count as on too, so the test is "not zero" and not "equal to 1".
    // The last row leaves the component active.
    const Switch switches[] = {
        {0, VT_KUV_LONG, "SetParamLong 127 0"},           {floatBits(1.0f), VT_KUV_FLOAT, "SetParamLong 255 0"},
        {floatBits(0.0f), VT_KUV_FLOAT, "SetParamLong 127 0"}, {floatBits(-1.0f), VT_KUV_FLOAT, "SetParamLong 255 0"},
        {2, VT_KUV_LONG, "SetParamLong 255 0"},
    };
    for (const Switch& s : switches) {
        h().sendValue(*block, 2, s.value, s.type);
        EXPECT_EQ(calls(), parts(s.sent)) << s.value;
    }
    h().stop();
    EXPECT_EQ(calls(), parts("StopProgram"));
    // The next start sends the changed set; inactive, the program (which starts accumulating) is told so.
    ASSERT_EQ(h().put(*block, ACTIVATE, Variant(false)), S_OK);
    // ACTIVATE was changed while stopped, so it sent nothing by itself and shows up as the last
    // command of this start.
    h().start();
    // Width 0.5, interval 2, averaging 4 and number 3 come from the table above. Mode and type are
    // 0 again because their last texts were unknown. The closing "127 0" appears for an inactive
    // component; the first start, which was active, had no such command.
    EXPECT_EQ(calls(), parts("StartProgram \"KuvHistograph\"|ShowProgram 0 0|SetParamLong 2 22|SetParamLong 0 0|"
                             "SetParamFloat 1 0.5|SetParamLong 3 0|SetParamFloat 4 2|SetParamFloat 5 4|SetParamLong 6 1|"
                             "SetParamLong 7 1|SetParamLong 8 -1|SetParamLong 9 3|SetParamLong 127 0"));
}

// Each text is checked twice: by what it sends at once, and by the channel the next start sends.
// The second check shows what the component remembers when nothing was sent.
TEST_F(Histograph, TheChannelIsTakenByItsNameFromTheHostsList) {
    place();
    channels();
    h().start();
    calls();
    // `atStart` is the id the next start must send; it may come from an earlier row.
    struct Case {
        const char* text;
        const char* sent;   // empty: nothing
        std::int32_t atStart;
    };
    // State carries over from row to row, so the order counts: the unknown name keeps the 11 of
    // the row before it. The empty text also sends nothing while running, but it clears the
    // choice, and the next start sends 0. A trailing ";" does no harm.
    const Case cases[] = {
        {"Вход Б", "SetParamLong 2 22", 22},
        {"вход а;Вход Б", "SetParamLong 2 11", 11},   // the first name, in any case
        {"Нет такого", "", 11},                          // an unknown name changes nothing
        {"", "", 0},                                     // no name: no channel
        {"Вход Б;", "SetParamLong 2 22", 22},
    };
    for (const Case& c : cases) {
        h().sendText(*block, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(calls(), *c.sent ? parts(c.sent) : std::vector<QString>{}) << c.text;
        h().stop();
        // Takes away "StopProgram", so that index 2 of the next list is the channel command, after
        // StartProgram and ShowProgram.
        calls();
        h().start();
        const std::vector<QString> got = calls();
        // Fatal on purpose, since got[2] is read next.
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[2], QStringLiteral("SetParamLong 2 %1").arg(c.atStart)) << c.text;
    }
}

// Covers the ways to a file name: the property, the dialog, a cancelled dialog and a path whose
// folders cannot be made. Only a usable path may reach the program.
TEST_F(Histograph, RecordingSendsTheResolvedOrChosenPathOnly) {
    std::vector<FileDialogRequest> asked;
    // Without a value it stands for a cancelled dialog. The answerer reads it by reference, so
    // setting it later changes the next answer.
    std::optional<QString> answer;
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    place();
    h().sendLong(*block, 3, 1);
    EXPECT_TRUE(asked.empty()) << "no dialog while stopped";
    h().start();
    calls();
    // A name of its own goes under the current folder with ".dtu".
    ASSERT_EQ(h().put(*block, FILE_NAME, Variant(QStringLiteral("hist"))), S_OK);
    h().sendLong(*block, 3, 0);
    EXPECT_TRUE(calls().empty()) << "0 records nothing";
    // The record input follows its type as the switch does: the bits of 1.0f count as on.
    h().sendValue(*block, 3, floatBits(1.0f), VT_KUV_FLOAT);
    // A bare name is joined to the current folder with a backslash, and the extension is added:
    // "hist" becomes "hist.dtu".
    const QString resolved = winCurrentDirectory() + QStringLiteral("\\hist.dtu");
    EXPECT_EQ(calls(), std::vector<QString>{QStringLiteral("SetParamText \"%1\" 10 0").arg(resolved)});
    EXPECT_TRUE(asked.empty());
    // No name: the dialog asks; a cancelled one sends nothing.
    ASSERT_EQ(h().put(*block, FILE_NAME, Variant(QString())), S_OK);
    // `answer` is still empty here, so the dialog is asked once and then cancelled.
    h().sendLong(*block, 3, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial, QStringLiteral("histogramma.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    EXPECT_TRUE(calls().empty());
    // Neither "new" nor "new/folder" exists yet. The chosen path must be sent exactly as the
    // dialog gave it, with its forward slashes.
    const QString chosen = QDir(dir.path()).filePath(QStringLiteral("new/folder/mine.dtu"));
    answer = chosen;
    h().sendLong(*block, 3, 1);
    EXPECT_EQ(calls(), std::vector<QString>{QStringLiteral("SetParamText \"%1\" 10 0").arg(chosen)});
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/new/folder")).exists()) << "the folders are made";
    // Folders that cannot be made: nothing is sent.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answer = dir.filePath(QStringLiteral("file/below/x.dtu"));
    h().sendLong(*block, 3, 1);
    // The program must not be told to record into a folder that is not there.
    EXPECT_TRUE(calls().empty());
}

// Pushes hand-made records as if the program had sent them. A good record here has type 7,
// instance 0 and a kind from 0 to 5; everything else must vanish without a trace.
TEST_F(Histograph, ResultsReachTheirContactsOrAreRefused) {
    // The buffers differ between the two views, so the same checks run in both, each time on a
    // fresh component.
    for (bool operate : {true, false}) {
        SCOPED_TRACE(operate ? "operate view: private buffers" : "design view: the host's buffers");
        place(operate);
        h().start();
        // Kinds 0 to 4 to contacts 8, 4, 5, 6, 7; forwarded whatever the active state.
        ASSERT_EQ(h().put(*block, ACTIVATE, Variant(false)), S_OK);
        // The index is the kind. Kind 0 is the axis and goes to contact 8, which is why the list
        // does not simply count up from 4.
        const std::int32_t contacts[] = {8, 4, 5, 6, 7};
        for (std::uint16_t kind = 0; kind < 5; ++kind)
            push(unit::Result::floats(7, kind, 0, {float(kind), float(kind) + 0.5f, 7.0f}));
        // Each record begins with its own kind, so two swapped contacts would show: contact 5 must
        // hold 2, 2.5, 7.
        for (std::uint16_t kind = 0; kind < 5; ++kind)
            EXPECT_EQ(arrayAt(contacts[kind]), (std::vector<float>{float(kind), float(kind) + 0.5f, 7.0f})) << kind;
        // Kind 5: 13 statistics to contacts 9 to 21; a longer record is cut.
        std::vector<float> stats(14);
        // Gives 1 to 14. Contact 9 gets 1 and contact 21 gets 13; the 14th value has no contact.
        std::iota(stats.begin(), stats.end(), 1.0f);
        push(unit::Result::floats(7, 5, 0, stats));
        for (std::int32_t c = 9; c <= 21; ++c) EXPECT_EQ(valuesAt(c), std::vector<float>{float(c - 8)}) << c;
        clearProbes();
        // Refused: fewer than 13 statistics, a count the bytes do not hold, other types, kinds and instances.
        stats.resize(12);
        push(unit::Result::floats(7, 5, 0, stats));
        // Eight bytes hold two floats, but the record claims three; trusting the count would read
        // past the data.
        push(unit::Result::withCode(7, 1, QByteArray(8, '\0'), 3));
        push(unit::Result::floats(6, 1, 0, {1}));
        push(unit::Result::floats(7, 6, 0, {1}));
        push(unit::Result::floats(7, 1, 2, {1}));
        // An empty array is refused as well, so the contact keeps silent instead of sending zero
        // points.
        push(unit::Result::floats(7, 1, 0, {}));
        EXPECT_EQ(heard(), 0u);
        // A full buffer fits, one float more does not (and nothing is reserved for it).
        std::vector<float> full(500000, 2.0f);
        push(unit::Result::floats(7, 1, 0, full));
        EXPECT_EQ(arrayAt(4).size(), 500000u);
        clearProbes();
        full.push_back(3.0f);
        push(unit::Result::floats(7, 1, 0, full));
        EXPECT_EQ(heard(), 0u);
        // A record that can never fit must be taken off the queue, or the results after it would
        // wait for ever.
        EXPECT_EQ(program()->pendingResults(), 0u) << "dropped, not left to block the next";
        h().stop();
        h().destroy(*block);
        // The probe components were made by place() too, so they are removed before the next pass
        // makes its own.
        for (Rig& r : probes) h().destroy(*r.sinkComponent);
    }
}

// Runs the whole path: served samples, the program's calculation, the contacts and the written
// file. The signal is a sine, so the statistics can be worked out by hand.
TEST_F(Histograph, TheProgramHistogramsAServedChannelAndWritesTheResultFile) {
    flux::FluxServer& server = flux::FluxServer::instance();
    flux::FluxConfig cfg;
    flux::FluxChannelConfig sine;
    sine.name = QStringLiteral("Синус");
    sine.id = 77;
    // At 10000 samples a second the 1000 Hz sine has ten samples a period, so one second holds
    // whole periods and the mean comes out at 0.
    sine.frequency = 10000;
    sine.source = flux::makeSine(1000.0, 2.0);
    cfg.channels = {sine};
    // Time moves by advance() alone, which makes the number of results and samples exact.
    server.setClock(flux::FluxClock::Stepped);
    server.configure(cfg);
    // Gives the server two seconds of signal before the program starts.
    server.advance(2.0);
    // The program must measure its intervals by the server's time; with a clock of its own, the
    // stepped data and the intervals would drift apart.
    units().setClock([] { return flux::FluxServer::instance().serverTime(); });
    place();
    h().pushServerChannels(*block);
    h().sendText(*block, 1, QStringLiteral("Синус"));
    ASSERT_EQ(h().put(*block, COLUMN_WIDTH, Variant(0.25f)), S_OK);
    ASSERT_EQ(h().put(*block, CALC_NORMAL, Variant(true)), S_OK);
    ASSERT_EQ(h().put(*block, CALC_HARMONIC, Variant(true)), S_OK);
    h().start();
    // Twelve steps of 0.1 s make 1.2 s: past the first interval of one second and short of the
    // second, hence a single result.
    for (int i = 0; i < 12; ++i) {
        server.advance(0.1);
        units().pollAll();
        processPending(5);
    }
    const auto p = units().program<unit::histogram::HistogramProgram>(kProgram);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->results(), 1) << "one result a second";
    const std::vector<float> axis = arrayAt(8), counts = arrayAt(4), normal = arrayAt(5), harmonic = arrayAt(6);
    ASSERT_FALSE(axis.empty());
    EXPECT_EQ(counts.size(), axis.size());
    EXPECT_EQ(normal.size(), axis.size());
    EXPECT_EQ(harmonic.size(), axis.size());
    EXPECT_TRUE(arrayAt(7).empty()) << "the chi-square fit is off";
    // 10000 samples a second for one second: the columns must add up to exactly that, so no sample
    // is lost or counted twice.
    EXPECT_FLOAT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0f), 10000.0f) << "one second of samples";
    EXPECT_FLOAT_EQ(axis[1] - axis[0], 0.25f);
    // A sampled sine of amplitude 2: mean 0, deviation sqrt 2, crest factor close to sqrt 2, harmonic fit better.
    const auto last = [&](std::int32_t c) {
        const std::vector<float> v = valuesAt(c);
        // A value that never came becomes NaN, which fails every comparison below. Zero would let
        // the check of contact 19 pass without any result.
        return v.empty() ? std::nanf("") : v.back();
    };
    EXPECT_NEAR(last(9), 0.0f, 1e-4);
    EXPECT_NEAR(last(10), std::sqrt(2.0f), 1e-4);
    // The variance of a sine is half its squared amplitude: 2 * 2 / 2 = 2, and its root is the
    // deviation above.
    EXPECT_NEAR(last(11), 2.0f, 1e-3);
    EXPECT_LT(last(18), last(17)) << "closer to the harmonic distribution than to the normal one";
    // With the chi-square fit off, its deviation is still sent, as 0.
    EXPECT_EQ(last(19), 0.0f);
    // Recording: the program writes the newest histogram.
    ASSERT_EQ(h().put(*block, FILE_NAME, Variant(QStringLiteral("sine"))), S_OK);
    h().sendLong(*block, 3, 1);
    // The program is given the path in its Windows form; the same file is opened below through the
    // real directory.
    EXPECT_EQ(p->lastFile(), winCurrentDirectory() + QStringLiteral("\\sine.dtu"));
    QFile f(QDir(dir.path()).filePath(QStringLiteral("sine.dtu")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with its mark";
    // The three bytes of the mark are cut off first, or the first line would not compare equal.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u'\n');
    // Five lines come before the data (title, a line not checked here, date, time, column names),
    // then one row for each point of the axis.
    ASSERT_GE(lines.size(), int(axis.size()) + 5);
    EXPECT_EQ(lines[0], QStringLiteral("Гистограмма"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Дата:   ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Время:  ")));
    // The columns follow the fits that are on: no chi-square column, so four in a row.
    EXPECT_EQ(lines[4], QStringLiteral("X\tY\tНорм.\tГарм."));
    EXPECT_EQ(lines[5].split(u'\t').size(), 4);
    // Exact equality on purpose: the written text must read back to the same float.
    EXPECT_EQ(lines[5].split(u'\t')[0].toFloat(), axis[0]);
    h().stop();
    EXPECT_FALSE(p->isBound());
}

// The component is destroyed without a stop first; it must send the stop itself, and just once.
TEST_F(Histograph, ClosingWhileRunningStopsTheProgram) {
    place();
    h().start();
    calls();
    h().destroy(*block);
    EXPECT_EQ(calls(), parts("StopProgram"));
}
