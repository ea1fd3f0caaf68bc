// The polar graph through the test host with the POLAR stand-in as its inner
// control: slots by name, drawing on the synchronisation pulse, the autoscale,
// the precisions, run start and stop, the appended result file (the user's
// clipboard untouched) and the 60-slot persistence.
#include <component_rig.h>

#include <PolarCtrl.h>

#include <KuvFile.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::polar;

namespace {

const QString kProgId = QStringLiteral("Kuv.PolarGrid.1");
enum : DISPID {
    ID_AUTOSCALE = 1, ID_YSTRING, ID_YSTART, ID_YFINISH, ID_FILENAME, ID_XPRECISION, ID_YPRECISION, ID_BACKCOLOR,
    ID_GRIDCOLOR, ID_COPYPICTURE, ID_COPYDATA
};

// Tests push arrays and pulses in through the host's contacts and read the outcome from the
// control's getters, its graphs() list and its journal of calls.
class PolarGrid : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPolarGrid"));
        registerPolarControl();
        setSteppedSteadyTime(true);
    }
    void TearDown() override {
        setSteppedSteadyTime(false);
        // The system time and the current directory are set by PolarSave, which inherits this
        // TearDown; undoing them here keeps its settings out of the tests that follow.
        setSteppedSystemTime(std::numeric_limits<double>::quiet_NaN());
        setWinCurrentDirectory(QString());
    }

    // With operate the component is in the operator view, where the control is made as a child
    // window; false gives the design view, where GetDlgItem finds none.
    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 300, 300)); }
    static PolarCtrl* polar(const TestHost::Component& c) { return PolarCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    void send(const TestHost::Component& c, const QString& name, std::vector<float> v) {
        host.sendArray(c, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, name);
    }
    // ASSERT_EQ leaves this helper only: after a failed put the test is marked failed but runs on.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    static std::vector<Variant> putsOf(const PolarCtrl* p, DISPID id) {
        std::vector<Variant> out;
        for (const JournalEntry& e : p->journal().puts())
            if (e.id == id) out.push_back(e.value());
        return out;
    }
    // Counts since the journal was last cleared, or since creation if it was not. The kind is
    // compared too, so a property put with the same id is not taken for a call.
    static int calls(const PolarCtrl* p, DISPID id) {
        int n = 0;
        for (const JournalEntry& e : p->journal().entries()) n += e.id == id && e.kind == DISPATCH_METHOD;
        return n;
    }

    TestHost host;
};

TEST_F(PolarGrid, CreationSetsUpTheControlInTheOperatorViewOnly) {
    TestHost::Component& d = make(false);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), HWND(0));
    TestHost::Component& c = make();
    PolarCtrl* p = polar(c);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(IsWindowEnabled(p->hwnd()));
    std::vector<std::pair<DISPID, double>> puts;
    for (const JournalEntry& e : p->journal().puts()) puts.emplace_back(e.id, e.value().toDouble());
    // The order of the puts is checked too. Ids 11 and 20 carry the default colours that the
    // persistence test below finds as items 0 and 1 of "Цвет фона".
    const std::vector<std::pair<DISPID, double>> expected = {
        {19, 0xC02020}, {18, 0x008000}, {11, 0xD8E9EC}, {20, 0x00C0C0}, {8, 1}, {4, 360.0},
        {13, -1000000.0}, {12, 2000000.0}, {9, 1}, {23, 0}, {3, 0.0}, {21, 0.0}};
    // A shorter list has to end the test here, because the next line takes expected.size() entries
    // from puts.begin(). Puts after those are let through.
    ASSERT_GE(puts.size(), expected.size());
    EXPECT_EQ(std::vector(puts.begin(), puts.begin() + std::ptrdiff_t(expected.size())), expected);
    host.start();
    EXPECT_TRUE(IsWindowEnabled(p->hwnd()));
}

TEST_F(PolarGrid, ArraysFillSlotsByNameAndTheSixtyFirstIsDropped) {
    TestHost::Component& c = make();
    host.start();
    PolarCtrl* p = polar(c);
    send(c, QStringLiteral("A"), {1, 2, 3});
    send(c, QStringLiteral("A"), {4, 5, 6});
    EXPECT_EQ(p->GetGraphCount(), 1);
    send(c, QStringLiteral("B"), {1, 1, 1});
    EXPECT_EQ(p->GetGraphCount(), 2);
    // Nothing is drawn before the pulse.
    EXPECT_EQ(calls(p, POLAR_VALUES), 0);
    send(c, QString(), {1, 2});   // no identifier: nothing
    EXPECT_EQ(p->GetGraphCount(), 2);
    // i runs from 2 to 60, which gives 59 new names on top of A and B, 61 in all. G59 takes the
    // last slot, index 59, and G60 finds none free.
    for (int i = 2; i < 61; ++i) send(c, QStringLiteral("G%1").arg(i), {float(i), 0, 1});
    EXPECT_EQ(p->GetGraphCount(), 60);
    // A long of 1 on contact 2 is the drawing pulse. It hands over the filled slots together,
    // hence the 60 calls counted below.
    host.sendLong(c, 2, 1);
    ASSERT_EQ(p->graphs().size(), 60u);
    EXPECT_EQ(p->graphs()[0].values, (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(p->graphs()[59].values.front(), 59.0f);
    EXPECT_EQ(calls(p, POLAR_VALUES), 60);
    EXPECT_EQ(p->graphs()[0].angleFormat, QStringLiteral("Угол = %.2f°"));
    // Two decimals are the default precision. With no unit set, the text still ends in the space
    // that would stand before the unit.
    EXPECT_EQ(p->graphs()[0].valueFormat, QStringLiteral("A = %.2f "));
    // The run start's palette reached the control.
    EXPECT_EQ(p->graphs()[1].color, 0x008000u);
    EXPECT_EQ(p->graphs()[30].color, 255u);
}

TEST_F(PolarGrid, APulseAfterOneValueArraysDrawsNothingAndTheResetEmpties) {
    TestHost::Component& c = make();
    host.start();
    PolarCtrl* p = polar(c);
    send(c, QStringLiteral("A"), {5});
    host.sendLong(c, 2, 1);
    EXPECT_EQ(calls(p, POLAR_VALUES), 0);
    send(c, QStringLiteral("A"), {5, 6});
    // A long of 1 on contact 3 is the reset. It empties the control at once, without a drawing
    // pulse, and the slots with it.
    host.sendLong(c, 3, 1);
    EXPECT_EQ(p->GetGraphCount(), 0);
    host.sendLong(c, 2, 1);
    EXPECT_EQ(calls(p, POLAR_VALUES), 0);
    send(c, QStringLiteral("B"), {1, 2});
    EXPECT_EQ(p->GetGraphCount(), 1);   // the freed slot 0 is taken again
}

TEST_F(PolarGrid, AutoscaleFromTheSlotRanges) {
    TestHost::Component& c = make();
    host.start();
    PolarCtrl* p = polar(c);
    send(c, QStringLiteral("A"), {4, -2, 0});
    send(c, QStringLiteral("B"), {1, 6, 3});
    p->clearJournal();
    host.sendLong(c, 2, 1);
    // The values of A and B run from -2 to 6, a range of 8. A tenth of it is added at either end:
    // the start is -2 - 0.8 = -2.8 and the span 8 x 1.2 = 9.6.
    EXPECT_FLOAT_EQ(p->GetRadiusSpan(), 9.6f);
    EXPECT_FLOAT_EQ(p->GetRadiusStart(), -2.8f);
    EXPECT_EQ(p->GetPoints(), 3);
    // Values that are not finite take no part.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // C has no finite value and gives no range; A keeps 4 and -2 around its NaN. The whole still
    // runs from -2 to 6.
    send(c, QStringLiteral("C"), {nan, inf, -inf});
    send(c, QStringLiteral("A"), {4, nan, -2});
    host.sendLong(c, 2, 1);
    EXPECT_FLOAT_EQ(p->GetRadiusSpan(), 9.6f);
    EXPECT_FLOAT_EQ(p->GetRadiusStart(), -2.8f);
    // Without autoscale the range stays.
    put(c, ID_AUTOSCALE, Variant(false));
    // 50 is written straight into the control as a mark. With autoscale on, the next pulse would
    // see 0 to 400 and set a span of 480.
    p->SetRadiusSpan(50);
    send(c, QStringLiteral("A"), {400, 0, 0});
    host.sendLong(c, 2, 1);
    EXPECT_EQ(p->GetRadiusSpan(), 50.0f);
}

TEST_F(PolarGrid, PrecisionTexts) {
    struct Case { DISPID id; QString in, out; int decimals; };
    // Precisions are texts for powers of ten. A text that is none of them, here 0.5, falls back to
    // a value that differs by axis: 0.01 for X, 0.000001 for Y.
    const Case cases[] = {
        {ID_XPRECISION, QStringLiteral("1"), QStringLiteral("1"), 0},
        {ID_XPRECISION, QStringLiteral("0.001"), QStringLiteral("0.001"), 3},
        {ID_XPRECISION, QStringLiteral("0.000001"), QStringLiteral("0.000001"), 6},
        {ID_XPRECISION, QStringLiteral("0.5"), QStringLiteral("0.01"), 2},
        {ID_YPRECISION, QStringLiteral("0.1"), QStringLiteral("0.1"), 1},
        {ID_YPRECISION, QStringLiteral("0.00001"), QStringLiteral("0.00001"), 5},
        {ID_YPRECISION, QStringLiteral("0.5"), QStringLiteral("0.000001"), 6},
    };
    TestHost::Component& c = make();
    host.start();
    put(c, ID_YSTRING, Variant(QStringLiteral("мм")));
    send(c, QStringLiteral("R"), {1, 2});
    for (const Case& k : cases) {
        put(c, k.id, Variant(k.in));
        EXPECT_EQ(host.get(c, k.id).toString(), k.out) << k.in.toStdString();
        host.sendLong(c, 2, 1);
        const PolarCtrl::Graph& g = polar(c)->graphs()[0];
        const QString shown = k.id == ID_XPRECISION ? g.angleFormat : g.valueFormat;
        // arg() replaces just the %1: with 3 decimals "%.%1f" becomes "%.3f". The X precision
        // shapes the angle text, the Y precision the value text.
        const QString expected = k.id == ID_XPRECISION ? QStringLiteral("Угол = %.%1f°").arg(k.decimals)
                                                       : QStringLiteral("R = %.%1f мм").arg(k.decimals);
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(PolarGrid, RunStopKeepsTheRangeChangedInTheControl) {
    TestHost::Component& c = make();
    // The component keeps a start and a finish, the control a start and a span: 2 to 12 arrives as
    // start 2 and span 12 - 2 = 10.
    put(c, ID_YSTART, Variant(2.0f));
    put(c, ID_YFINISH, Variant(12.0f));
    host.start();
    PolarCtrl* p = polar(c);
    EXPECT_EQ(p->GetRadiusStart(), 2.0f);
    EXPECT_EQ(p->GetRadiusSpan(), 10.0f);
    // Stands for the operator changing the range in the control. The stop reads it back the other
    // way: start -1 and finish -1 + 4 = 3.
    p->SetRadiusStart(-1);
    p->SetRadiusSpan(4);
    host.stop();
    EXPECT_EQ(host.get(c, ID_YSTART).toFloat(), -1.0f);
    EXPECT_EQ(host.get(c, ID_YFINISH).toFloat(), 3.0f);
    EXPECT_FALSE(IsWindowEnabled(p->hwnd()));
}

class PolarSave : public PolarGrid {
protected:
    // A failed ASSERT here keeps the test body from running, so relative file names are not
    // written into some other directory.
    void SetUp() override {
        PolarGrid::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(setWinCurrentDirectory(dir.path()));
        setSteppedSystemTime(1772701623.0);
    }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    static QString textOf(const QString& path) {
        QString t;
        EXPECT_EQ(kfReadFileTextW(path, &t), 0) << path.toStdString();
        return t;
    }
    // columns and units bring a leading tab for each graph, as in "\tA\tB". The date is formatted
    // in UTC and the time in local time: 1772701623 is 09:07:03 UTC, so a machine at UTC+3 expects
    // 12:07:03.
    QString header(const QString& columns, const QString& units) const {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1772701623);
        return QStringLiteral("Данные эксперимента\r\nДата:   ") + t.toUTC().toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral("\r\nВремя:  ") + t.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\r\nУгол") +
               columns + QStringLiteral("\r\n°") + units + QStringLiteral("\r\n");
    }
    // The write waits on steady time: 1000 ms make it due, and processPending lets it run.
    void second() {
        advanceSteadyTime(1000);
        processPending();
    }
    QTemporaryDir dir;
};

TEST_F(PolarSave, BlocksAreAppendedASecondLaterOnePerSaveWithoutTheClipboard) {
    QClipboard* clip = QGuiApplication::clipboard();
    clip->setText(QStringLiteral("the user's text"));
    TestHost::Component& c = make();
    // The name is relative, has a backslash and no extension. The save has to make the folder
    // "out" and add ".dtu".
    put(c, ID_FILENAME, Variant(QStringLiteral("out\\polar")));
    put(c, ID_YSTRING, Variant(QStringLiteral("В")));
    host.start();
    send(c, QStringLiteral("A"), {1, 2});
    send(c, QStringLiteral("B"), {3, 4});
    host.sendLong(c, 2, 1);
    host.sendFloat(c, 4, 1.0f);   // the float 1.0 is not the pulse
    host.sendLong(c, 4, 1);
    const QString path = file(QStringLiteral("out/polar.dtu"));
    EXPECT_FALSE(QFile::exists(path));   // written a second later
    // Changes A after the first save but before anything is written. rows1 still expects 1 and 2,
    // so the values are taken when the save pulse comes, not when the file is written.
    send(c, QStringLiteral("A"), {5, 6});
    host.sendLong(c, 2, 1);
    host.sendLong(c, 4, 1);              // a second save within the second
    second();
    // The angles divide the circle evenly: two values give 360 / 2 = 180 degrees a row. Each
    // further column is one graph.
    const QString rows1 = QStringLiteral("0.000000\t1.000000\t3.000000\r\n180.000000\t2.000000\t4.000000\r\n");
    const QString rows2 = QStringLiteral("0.000000\t5.000000\t3.000000\r\n180.000000\t6.000000\t4.000000\r\n");
    const QString head = header(QStringLiteral("\tA\tB"), QStringLiteral("\tВ\tВ"));
    EXPECT_EQ(textOf(path), head + rows1 + head + rows2);
    EXPECT_EQ(clip->text(), QStringLiteral("the user's text"));
    // A later save appends again.
    host.sendLong(c, 4, 1);
    second();
    EXPECT_EQ(textOf(path), head + rows1 + head + rows2 + head + rows2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
}

TEST_F(PolarSave, NoFolderNoBlockAndNothingOutsideARun) {
    // A file stands where the folder should be made.
    QFile blocker(file(QStringLiteral("busy")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TestHost::Component& c = make();
    put(c, ID_FILENAME, Variant(QStringLiteral("busy\\polar")));
    host.start();
    send(c, QStringLiteral("A"), {1, 2});
    host.sendLong(c, 4, 1);
    second();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("busy/polar.dtu"))));
    // This name needs no folder of its own, so the missing file below comes from the stopped run
    // and not from the blocker.
    put(c, ID_FILENAME, Variant(QStringLiteral("later")));
    host.stop();
    host.sendLong(c, 4, 1);
    second();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("later.dtu"))));
}

TEST_F(PolarGrid, SixtySlotsRoundTripThroughTheProjectState) {
    TestHost::Component& c = make(false);
    // A bag can hold one name many times, and find(name, i) gives the i-th of them. That is how
    // the 60 slots, and the background and grid colours, share their names.
    PropertyBag fresh;
    ASSERT_EQ(persist(c)->Save(fresh), S_OK);
    EXPECT_EQ(fresh.find(QStringLiteral("Количество возможных графиков"))->toInt(), 60);
    int ids = 0, colours = 0, backs = 0;
    for (const auto& [name, v] : fresh.items()) {
        ids += name == QStringLiteral("Идентификатор графика");
        colours += name == QStringLiteral("Цвет графика");
        backs += name == QStringLiteral("Цвет фона");
    }
    EXPECT_EQ(ids, 60);
    EXPECT_EQ(colours, 60);
    EXPECT_EQ(backs, 2);
    EXPECT_EQ(fresh.find(QStringLiteral("Цвет фона"), 0)->toInt(), 0xD8E9EC);
    EXPECT_EQ(fresh.find(QStringLiteral("Цвет фона"), 1)->toInt(), 0x00C0C0);

    PropertyBag state = fresh;
    // Each slot gets its own name and colour, slot 5 "g5" and 0x10005, so a shifted or swapped
    // slot would show.
    for (int i = 0; i < 60; ++i) {
        state.set(QStringLiteral("Идентификатор графика"), Variant(QStringLiteral("g%1").arg(i)), i);
        state.set(QStringLiteral("Цвет графика"), Variant(std::uint32_t(0x10000 + i)), i);
    }
    state.set(QStringLiteral("Количество нарисованных графиков"), Variant(std::int32_t(99)));
    state.set(QStringLiteral("Цвет фона"), Variant(std::uint32_t(0x123456)), 0);
    state.set(QStringLiteral("Цвет фона"), Variant(std::uint32_t(0x654321)), 1);
    TestHost::Component& d = make(false);
    ASSERT_EQ(persist(d)->Load(state), S_OK);
    EXPECT_EQ(host.get(d, ID_BACKCOLOR).toInt(), 0x123456);
    EXPECT_EQ(host.get(d, ID_GRIDCOLOR).toInt(), 0x654321);
    PropertyBag again;
    ASSERT_EQ(persist(d)->Save(again), S_OK);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(again.find(QStringLiteral("Идентификатор графика"), i)->toString(), QStringLiteral("g%1").arg(i));
        EXPECT_EQ(again.find(QStringLiteral("Цвет графика"), i)->toInt(), 0x10000 + i);
    }
    EXPECT_EQ(again.find(QStringLiteral("Количество нарисованных графиков"))->toInt(), 60);   // within the slots
}

// A picture of the component as the operator sees it (KUV_WRITE_PICTURES=<folder>).
TEST_F(PolarGrid, Picture) {
    TestHost::Component& c = make();
    put(c, ID_YSTRING, Variant(QStringLiteral("дБ")));
    put(c, ID_XPRECISION, Variant(QStringLiteral("1")));
    host.start();
    const int n = 180;
    std::vector<float> a(n), b(n);
    // One point every 2 degrees. a stays between 10 and 18 and b between 3 and 9, so the curves do
    // not cross.
    for (int i = 0; i < n; ++i) {
        const double t = i * 2 * 3.14159265 / n;
        a[std::size_t(i)] = float(10 + 8 * std::pow(std::fabs(std::cos(t)), 3));
        b[std::size_t(i)] = float(6 + 3 * std::sin(3 * t));
    }
    send(c, QStringLiteral("Диаграмма 1"), a);
    send(c, QStringLiteral("Диаграмма 2"), b);
    host.sendLong(c, 2, 1);
    PolarCtrl* p = polar(c);
    MoveWindow(c.wnd, 10, 10, 320, 320, true);
    QRect r;
    GetClientRect(p->hwnd(), &r);
    EXPECT_EQ(r.size(), QSize(316, 316));   // within the margin of 2 pixels
    // A click right of and above the middle stands for the operator picking a point; with two
    // graphs the read-out then has three lines.
    SendMessage(p->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.width() * 2 / 3, r.height() / 3));
    SendMessage(p->hwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_GE(p->cursorPoint(), 0);
    EXPECT_EQ(p->readoutLines().size(), 3);
    QImage img(320, 320, QImage::Format_ARGB32);
    img.fill(Qt::white);
    windowFromHandle(c.wnd)->widget()->render(&img);
    if (const QByteArray out = qgetenv("KUV_WRITE_PICTURES"); !out.isEmpty())
        img.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("polar.png")));
}

} // namespace
