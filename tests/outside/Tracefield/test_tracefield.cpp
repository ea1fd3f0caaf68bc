// The chart stand-in: created by its class as its hosts create it, its journal,
// the data calls copying exactly the point count, bounds, the operator's cursor,
// zoom and show-all with their events, the result file, the BMP file, the
// clipboard and a face with the graph drawn.
#include <TracefieldCtrl.h>

#include <DetFileReader.h>
#include <ResultFile.h>

#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace kuv;
using namespace kuv::tracefield;

namespace {

// Keeps the event ids in firing order and drops their arguments, so a test can compare which
// events came, in what order and how often.
struct Sink : IEventSink {
    std::vector<DISPID> fired;
    void OnEvent(std::int32_t, DISPID id, DispParams&) override { fired.push_back(id); }
};

// Each test gets its own parent window and its own chart, made through the program id. Properties
// and methods go through the control by dispatch id, while results are read straight from the
// chart object behind the window.
class Tracefield : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs again before every test of the fixture, so registering the class a second time has
        // to be harmless. It comes before CreateControl, which asks for the class by program id.
        registerTracefieldControl();
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 500, 300), WS_VISIBLE));
        QString error;
        ASSERT_EQ(CreateControl(QString::fromUtf16(TRACEFIELD_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 240),
                                parent.hwnd(), 1001, &sink, &control, &error), S_OK)
            << error.toStdString();
        // A borrowed pointer into the object behind the control's window. The fixture never
        // deletes it, and it must not be used after control is reset.
        chart = TracefieldCtrl::fromWindow(control->hwnd());
        ASSERT_NE(chart, nullptr);
    }
    void TearDown() override {
        // The control goes before the window it is a child of. The members are declared in the
        // order parent, sink, control for the same reason: C++ destroys them in reverse, so the
        // sink outlives the control that fires into it.
        control.reset();
        parent.destroy();
    }
    // The type of v picks the variant type that reaches the control, which is why callers spell
    // out std::int32_t or double. A failed ASSERT here only leaves this helper; the test itself
    // goes on.
    template <class T>
    void put(DISPID id, T v) { ASSERT_EQ(putProperty(control.get(), id, v), S_OK) << id; }
    // S_OK means only that the call was dispatched. A refusal by the method comes back as its
    // result, for example -1, so both have to be looked at. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    template <class... A>
    std::int32_t call(DISPID id, A&&... a) {
        Variant r;
        EXPECT_EQ(callMethod(control.get(), id, &r, std::forward<A>(a)...), S_OK) << id;
        return r.toInt();
    }
    // One graph of n points, shown, with the point numbers 1..n as X.
    void oneGraph(const std::vector<float>& y) {
        // The counts go first: the data call receives a bare address and takes its length from the
        // point count, and the selected index must name an existing graph.
        put(TF_GRAPHS, std::int32_t(1));
        put(TF_POINTS, std::int32_t(y.size()));
        put(TF_SELECTED, std::int32_t(0));
        put(TF_SHOWN, std::int32_t(1));
        put(TF_GRAPHCOLOR, std::uint32_t(0x0000FF));
        // The last X is one step past the last point, as the step is (last - first) / points. For
        // three points that is (4 - 1) / 3 = 1, giving X 1, 2 and 3.
        put(TF_XFIRST, 1.0);
        put(TF_XLAST, double(y.size()) + 1);
        // The visible range leaves one step free on both sides: 100 points at X 1..100 are seen in
        // 0..101.
        put(TF_XSTART, 0.0);
        put(TF_XLENGTH, double(y.size()) + 1);
        call(TF_SETDATA, Address(y.data()));
    }

    Window parent;
    Sink sink;
    ComPtr<Control> control;
    TracefieldCtrl* chart = nullptr;
};

} // namespace

TEST_F(Tracefield, DataCallsCopyThePointCountAndCountsAreBounded) {
    // Six values against a point count of four show that the copy stops at the count. The vector
    // sits on the heap so that it can be freed while the chart lives on.
    auto y = std::make_unique<std::vector<float>>(std::vector<float>{1, 2, 3, 4, 5, 6});
    put(TF_GRAPHS, std::int32_t(2));
    put(TF_POINTS, std::int32_t(4));
    put(TF_SELECTED, std::int32_t(1));
    EXPECT_EQ(call(TF_SETDATA, Address(y->data())), 0);
    y.reset();   // the chart keeps its copy
    // Graph numbers start at 0, so selecting 1 filled the second graph.
    EXPECT_EQ(chart->graphs()[1].data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(call(TF_SETDATA, Address()), -1);
    // With two graphs only 0 and 1 are valid. The put itself still succeeds; it is the calls that
    // work on the selected graph that answer -1.
    put(TF_SELECTED, std::int32_t(2));   // no such graph
    const float z[4] = {};
    EXPECT_EQ(call(TF_SETDATA, Address(z)), -1);
    EXPECT_EQ(call(TF_SETYFORMAT, QStringLiteral("%f")), -1);

    // Counts out of range are clamped rather than refused: too large gives the maximum, negative
    // gives 0, and the put answers S_OK in both cases.
    put(TF_GRAPHS, std::int32_t(1 << 30));
    EXPECT_EQ(chart->GetGraphs(), TRACEFIELD_MAX_GRAPHS);
    put(TF_GRAPHS, std::int32_t(-3));
    EXPECT_EQ(chart->GetGraphs(), 0);
    put(TF_POINTS, std::int32_t(1 << 30));
    EXPECT_EQ(chart->GetPoints(), TRACEFIELD_MAX_POINTS);
    put(TF_POINTS, std::int32_t(10));
    // The cursor is a point index, so with 10 points 50 is pulled back to the last one, 9.
    put(TF_CURSOR, std::int32_t(50));
    EXPECT_EQ(chart->GetCursor(), 9);
    put(TF_XLENGTH, -1.0);
    // NaN compares false with everything, so a test for "less than or equal to zero" would let it
    // through. The length must stay positive for this input too.
    put(TF_YLENGTH, std::numeric_limits<double>::quiet_NaN());
    EXPECT_GT(chart->GetXLength(), 0);
    EXPECT_GT(chart->GetYLength(), 0);
    // Header slots outside 0..5 keep nothing.
    put(TF_HEADERINDEX, std::int32_t(6));
    // The put answers S_OK although the text is dropped, so a caller gets no sign of a bad slot
    // index.
    put(TF_HEADERTEXT, QStringLiteral("x"));
    put(TF_HEADERINDEX, std::int32_t(5));
    put(TF_HEADERTEXT, QStringLiteral("units"));
    EXPECT_EQ(chart->headers()[5], QStringLiteral("units"));
    // Every call is in the journal with its arguments as passed.
    EXPECT_EQ(chart->journal().entries().front().id, TF_GRAPHS);
    EXPECT_EQ(chart->journal().entries().front().value().vt(), VT_I4);
}

TEST_F(Tracefield, TheOperatorMovesTheCursorZoomsAndShowsAll) {
    std::vector<float> y(100);
    // A repeating 0..9 ramp fixes the smallest and largest values, from which the Y range of
    // show-all is worked out below.
    for (int i = 0; i < 100; ++i) y[std::size_t(i)] = float(i % 10);
    oneGraph(y);
    const QRect plot = TracefieldCtrl::plotRect(400, 240);
    // Disabled: no input.
    EnableWindow(control->hwnd(), false);
    // The messages are sent straight to the window instead of coming from the system's input, so
    // the disabled state has to be respected where they are received.
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(plot.center().x(), plot.center().y()));
    SendMessage(control->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(plot.center().x(), plot.center().y()));
    EXPECT_EQ(chart->GetCursor(), 0);
    EXPECT_TRUE(sink.fired.empty());

    EnableWindow(control->hwnd(), true);
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(plot.center().x(), plot.center().y()));
    SendMessage(control->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(plot.center().x(), plot.center().y()));
    EXPECT_NEAR(chart->GetCursor(), 50, 1);   // X 50.5 at the middle is point 50 (X 51) or 49
    // Press and release together give a single event, fired once the button is up.
    EXPECT_EQ(sink.fired, (std::vector<DISPID>{TF_EVENT_MOUSEUP}));
    SendMessage(control->hwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_NEAR(chart->GetCursor(), 51, 1);

    // Emptied so that the comparison at the end sees the wheel and the double click alone.
    sink.fired.clear();
    // A wheel message carries screen coordinates, unlike the button messages, which carry client
    // coordinates. Without the conversion the zoom would be centred on another X.
    const QPoint at = ClientToScreen(control->hwnd(), plot.center());
    SendMessage(control->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(at.x(), at.y()));
    // Two notches in: 0.8 x 0.8 of the length, the X under the pointer stays where it was.
    const double f = double(plot.center().x() - plot.left()) / plot.width();
    EXPECT_NEAR(chart->GetXLength(), 101 * 0.64, 1e-9);
    // The start moves by f times the length lost: 101 - 64.64 = 36.36, so for f = 0.5 the range
    // would begin at 18.18.
    EXPECT_NEAR(chart->GetXStart() + f * chart->GetXLength(), f * 101, 1e-9);
    SendMessage(control->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(plot.center().x(), plot.center().y()));
    // Show-all takes X from the first and last X as set, 1 and 101, hence the length 100, and not
    // from the last point at 100.
    EXPECT_EQ(chart->GetXStart(), 1.0);
    EXPECT_EQ(chart->GetXLength(), 100.0);
    // The room is added at both ends: 5 % of 9 is 0.45, so the start is -0.45 and the length 9 + 2
    // x 0.45 = 9.9.
    EXPECT_NEAR(chart->GetYStart(), -0.45, 1e-9);   // 0..9 with 5 % room
    EXPECT_NEAR(chart->GetYLength(), 9.9, 1e-9);
    // One event per gesture: the two wheel notches arrived in one message and count once.
    EXPECT_EQ(sink.fired, (std::vector<DISPID>{TF_EVENT_RANGE, TF_EVENT_RANGE}));
}

TEST_F(Tracefield, ResultFilePictureAndClipboard) {
    QTemporaryDir tmp;
    oneGraph({0.5f, -1.0f, 2.0f});
    put(TF_LINEWIDTH, std::int32_t(3));
    put(TF_XUNIT, QStringLiteral("Гц"));
    // The first four slots bring their own line ends, slot 1 being just the end of the title's
    // line. The last two have none, and the file writer adds it.
    const char* texts[6] = {"Спектр", "\n", "Дата:   01-02-2026\n", "Время:  10:00:00\n", "x\tA", "Гц\tВ"};
    for (int i = 0; i < 6; ++i) {
        put(TF_HEADERINDEX, std::int32_t(i));
        put(TF_HEADERTEXT, QString::fromUtf8(texts[i]));
    }
    const QString path = tmp.filePath(QStringLiteral("r.dtu"));
    EXPECT_EQ(call(TF_WRITEFILE, path), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark, every \n of the slots becomes \r\n, and the
    // numbers have six decimals with a tab between them.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Спектр\r\nДата:   01-02-2026\r\nВремя:  10:00:00\r\n"
                                                                         "x\tA\r\nГц\tВ\r\n1.000000\t0.500000\r\n"
                                                                         "2.000000\t-1.000000\r\n3.000000\t2.000000\r\n").toUtf8());
    // A missing directory is not created, and an empty path is refused as well; both show in the
    // result, not in the dispatch status.
    EXPECT_EQ(call(TF_WRITEFILE, tmp.filePath(QStringLiteral("no/such/r.dtu"))), -1);
    EXPECT_EQ(call(TF_WRITEFILE, QString()), -1);

    const QString bmp = tmp.filePath(QStringLiteral("p.bmp"));
    EXPECT_EQ(call(TF_SAVEPICTURE, bmp), 0);
    QImage picture(bmp, "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(400, 240));
    int red = 0;   // the graph's colour 0x0000FF is red
    for (int yy = 0; yy < picture.height(); ++yy)
        for (int xx = 0; xx < picture.width(); ++xx) {
            const QRgb p = picture.pixel(xx, yy);
            // Each comparison adds 0 or 1. Thresholds instead of an exact colour also count pixels
            // blended at the edge of the stroke.
            red += qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    EXPECT_GT(red, 50);

    Variant r;
    ASSERT_EQ(callMethod(control.get(), TF_COPYDATA, &r), S_OK);
    // The clipboard text is not the file's text: its lines end in a plain \n, and one heading line
    // stands in place of the six slots.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Гц\t1\n1.000000\t0.500000\n2.000000\t-1.000000\n3.000000\t2.000000\n"));
    ASSERT_EQ(callMethod(control.get(), TF_COPYPICTURE, &r), S_OK);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 240));
}

// The chart grid's header slots and two graphs, as bytes written by hand: the
// chart's file, the result-file writer of the components given the same texts,
// and the determinate array's reading of it agree.
TEST_F(Tracefield, TheResultFileMeetsTheComponentsWriterAndReader) {
    QTemporaryDir tmp;
    // All of these values are exact in binary and in six decimals, so they can be printed, read
    // back and compared without a tolerance.
    const std::vector<float> u1 = {1.0f, 3.0f, -2.0f}, u2 = {0.25f, -0.5f, 1e6f};
    put(TF_GRAPHS, std::int32_t(2));
    put(TF_POINTS, std::int32_t(3));
    for (int g = 0; g < 2; ++g) {
        put(TF_SELECTED, std::int32_t(g));
        put(TF_SHOWN, std::int32_t(1));
        call(TF_SETDATA, Address(g ? u2.data() : u1.data()));
    }
    // Set after the data were copied, yet it decides the X column: X is worked out from this
    // range. The step is 0.006 / 3 = 0.002, so the last row has 0.004.
    put(TF_XFIRST, 0.0);
    put(TF_XLAST, 0.006);
    const char* slotTexts[6] = {"Реализация сигнала", "\n", "Дата:   05-03-2026\n", "Время:   9:07:03\n", "Время\tU1\tU2",
                            "с\tВ\tВ"};
    for (int i = 0; i < 6; ++i) {
        put(TF_HEADERINDEX, std::int32_t(i));
        put(TF_HEADERTEXT, QString::fromUtf8(slotTexts[i]));
    }
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("Реализация сигнала\r\n"
                                               "Дата:   05-03-2026\r\n"
                                               "Время:   9:07:03\r\n"
                                               "Время\tU1\tU2\r\n"
                                               "с\tВ\tВ\r\n"
                                               "0.000000\t1.000000\t0.250000\r\n"
                                               "0.002000\t3.000000\t-0.500000\r\n"
                                               "0.004000\t-2.000000\t1000000.000000\r\n").toUtf8();
    const QString path = tmp.filePath(QStringLiteral("graph.dtu"));
    ASSERT_EQ(call(TF_WRITEFILE, path), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);

    ResultFileWriter w;
    // text() suits the slots that hold their own line ends, line() the two that need one added.
    for (int i = 0; i < 4; ++i) w.text(QString::fromUtf8(slotTexts[i]));
    w.line(QString::fromUtf8(slotTexts[4]));
    w.line(QString::fromUtf8(slotTexts[5]));
    const double rows[3][3] = {{0, 1, 0.25}, {0.002, 3, -0.5}, {0.004, -2, 1e6}};
    for (const auto& r : rows) w.row(r, 3);
    EXPECT_EQ(QByteArray::fromStdString(w.bytes()), expected);

    // Column 0 is X, so 1 and 2 pick the two graphs. The reader is given the whole file and has to
    // get past the byte order mark and the five text lines by itself.
    for (int column = 1; column <= 2; ++column) {
        detarray::FileArrays a;
        QString why;
        ASSERT_TRUE(detarray::readTextBytes(expected, false, column, &a, &why)) << why.toStdString();
        EXPECT_EQ(a.x, (std::vector<float>{0.0f, 0.002f, 0.004f}));
        EXPECT_EQ(a.y, column == 1 ? u1 : u2);
    }
}

TEST_F(Tracefield, DateTimeXAndReadOuts) {
    const double t0 = 46000.5;   // an OLE date at noon
    // The times must be double: near 46000 neighbouring floats are 1/256 of a day apart, about 337
    // seconds, so all three would fall together.
    std::vector<double> times = {t0, t0 + 1.0 / 86400, t0 + 2.0 / 86400};
    std::vector<float> y = {1, 2, 3};
    oneGraph(y);
    put(TF_XMODE, std::int32_t(2));
    Variant r;
    // The point count set by oneGraph, three, is the number of times that must stand at this
    // address.
    ASSERT_EQ(callMethod(control.get(), TF_SETXTIMES, &r, Address(times.data())), S_OK);
    // The six fields are filled with whole numbers, time of day first. Only the time part is
    // compared below.
    call(TF_SETXFORMAT, QStringLiteral("%d:%02d:%02d %d/%02d/%02d"));
    call(TF_SETYFORMAT, QStringLiteral("U = %.3g %%"));
    put(TF_CURSOR, std::int32_t(2));
    const QStringList lines = chart->readouts();
    // One line for X at the cursor and one for the single graph shown. Cursor 2 is the third
    // point: two seconds past noon, with the value 3.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("12:00:02 "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("U = 3 %"));
    // The nearest point wins: 1.1 seconds is 0.1 from point 1 and 0.9 from point 2.
    EXPECT_EQ(chart->pointAtX(t0 + 1.1 / 86400), 1);
    // Hidden graphs leave no read-out; NoData hides every graph.
    call(TF_NODATA);
    // The line that remains is the one for X.
    EXPECT_EQ(chart->readouts().size(), 1);
}

TEST_F(Tracefield, ADenseGraphIsDrawnColumnByColumnWithItsGaps) {
    // 200,000 points over some 340 columns: the first half at 2, then a gap, then 8.
    std::vector<float> y(200000, 2.0f);
    // NaN marks missing values. Points 100,000 to 119,999 cover the part of the width from 0.5 to
    // 0.6, so 0.55 lies in the middle of the gap.
    std::fill(y.begin() + 100000, y.begin() + 120000, std::numeric_limits<float>::quiet_NaN());
    std::fill(y.begin() + 120000, y.end(), 8.0f);
    oneGraph(y);
    put(TF_YSTART, 0.0);
    put(TF_YLENGTH, 10.0);
    const QImage face = chart->render(400, 240);
    const QRect plot = TracefieldCtrl::plotRect(400, 240);
    // Turns a fraction of the width and a value into a pixel; value 2 of 0..10 lies a fifth of the
    // height above the lower edge. QRect::bottom() is the last row inside, hence the + 1. The rows
    // next to it are tried too, which allows for rounding.
    auto redAt = [&](double xFraction, double value) {
        const int x = plot.left() + int(xFraction * plot.width());
        const int row = int(std::lround(plot.bottom() + 1 - value / 10.0 * plot.height()));
        for (int dy = -1; dy <= 1; ++dy) {
            const QRgb p = face.pixel(x, row + dy);
            if (qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90) return true;
        }
        return false;
    };
    EXPECT_TRUE(redAt(0.25, 2));
    EXPECT_FALSE(redAt(0.25, 8));
    EXPECT_TRUE(redAt(0.8, 8));
    EXPECT_FALSE(redAt(0.55, 2));   // the gap
    EXPECT_FALSE(redAt(0.55, 8));

    // A noisy sine of as many points: one stroke per column, the band of values between.
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = float(5 + 3 * std::sin(i * 6.2832 / 50000.0) + std::sin(i * 1.7) * std::cos(i * 0.31));
    // The chart holds its own copy, so changing y has no effect on the picture until the data are
    // passed again.
    call(TF_SETDATA, Address(y.data()));
    const QImage band = chart->render(400, 240);
    EXPECT_TRUE([&] {
        const int x = plot.left() + plot.width() / 8;   // near the first crest: 5 + 3 give 8, +-1 of noise
        int red = 0;
        for (int row = plot.top(); row <= plot.bottom(); ++row) {
            const QRgb p = band.pixel(x, row);
            red += qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
        }
        // Noise of +-1 on a scale of 10 fills a fifth of the height, so a sixth is passed only if
        // the column is drawn as a band and not as a single dot.
        return red > plot.height() / 6;
    }());
    // Saves the picture for viewing when the variable is set. The result of the save is not
    // checked and does not decide the test.
    if (const QByteArray dir = qgetenv("KUV_SCREENSHOT_DIR"); !dir.isEmpty())
        band.save(QString::fromLocal8Bit(dir) + QStringLiteral("/tracefield_dense.png"));
}
