// The digit-display stand-in: created by its class as its hosts create it, its
// journal, the operator's changes by pointer, wheel and keys, its events and face.
#include <DialfaceCtrl.h>

#include <kuv/registry.h>
#include <kuv/window.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::dialface;

namespace {

struct Fired {
    std::int32_t source;
    DISPID id;
    std::vector<Variant> args;
};

// Records each event with its arguments copied into a vector of its own, so tests can look at them
// after the call that fired it has returned.
struct Sink : IEventSink {
    std::vector<Fired> fired;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override {
        fired.push_back({sourceId, id, std::vector<Variant>(p.args, p.args + p.count)});
    }
    // Picks out the change events, so that mouse moves recorded in between do not disturb the
    // comparison. at(0) throws if such an event came without an argument.
    std::vector<double> changes() const {
        std::vector<double> out;
        for (const Fired& f : fired)
            if (f.id == DIALFACE_EVENT_CHANGE) out.push_back(f.args.at(0).toDouble());
        return out;
    }
};

// The control gets the address of `sink`, which must outlive it. TearDown releases the control
// first, and the member order, with sink before control, ensures the same. `face` is a plain
// pointer and ends with the control.
class Dialface : public ::testing::Test {
protected:
    void SetUp() override {
        registerDialfaceControl();
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 100), WS_VISIBLE));
        QString error;
        ASSERT_EQ(CreateControl(QString::fromUtf16(DIALFACE_PROGID), WS_CHILD | WS_VISIBLE, QRect(0, 0, 160, 40),
                                parent.hwnd(), 1001, &sink, &control, &error), S_OK)
            << error.toStdString();
        face = DialfaceCtrl::fromWindow(control->hwnd());
        ASSERT_NE(face, nullptr);
    }
    void TearDown() override {
        control.reset();
        parent.destroy();
    }

    // Passes the Variant with the type the test gave it, which the journal test depends on.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(invokeArgs(control.get(), id, DISPATCH_PROPERTYPUT, const_cast<Variant*>(&v), 1, nullptr), S_OK); }
    // Digits, decimals, limits and value in one go.
    void setUp(int digits, int decimals, float min, float max, float value) {
        putProperty(control.get(), DIALFACE_DIGITS, std::int16_t(digits));
        putProperty(control.get(), DIALFACE_DECIMALS, std::int16_t(decimals));
        putProperty(control.get(), DIALFACE_MIN, min);
        putProperty(control.get(), DIALFACE_MAX, max);
        putProperty(control.get(), DIALFACE_VALUE, value);
    }
    QWidget* widget() const { return control->widget(); }
    // sendEvent delivers both events before it returns, so the changes are already in the sink
    // when the next line runs.
    void press(QPoint p) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(widget()->mapToGlobal(p)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(widget()->mapToGlobal(p)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget(), &down);
        QApplication::sendEvent(widget(), &up);
    }
    // Qt counts 120 units for one notch of a usual wheel, so a delta of 240 is two steps and 60 is
    // half of one.
    void wheel(QPoint p, int delta) {
        QWheelEvent e(QPointF(p), QPointF(widget()->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget(), &e);
    }
    void key(int k, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(widget(), &down);
        QApplication::sendEvent(widget(), &up);
    }
    // Digits are numbered from the left, starting at 0. A press near the top edge of a digit
    // raises it, and one near the bottom edge, as in lower(), reduces it.
    QPoint upper(int k) const { const QRect r = face->digitRect(k); return QPoint(r.center().x(), r.top() + 3); }
    QPoint lower(int k) const { const QRect r = face->digitRect(k); return QPoint(r.center().x(), r.bottom() - 3); }

    Window parent;
    Sink sink;
    ComPtr<Control> control;
    DialfaceCtrl* face = nullptr;
};

} // namespace

TEST_F(Dialface, CreatedByClassAndProgIdAndJournalsEveryCallWithItsType) {
    ComPtr<Control> byClass;
    ASSERT_EQ(CreateControl(QString::fromUtf16(DIALFACE_CLSID), WS_CHILD, QRect(0, 0, 50, 20), parent.hwnd(), 7,
                            nullptr, &byClass), S_OK);
    // The fixture's control and this one.
    EXPECT_EQ(DialfaceCtrl::liveCount(), 2);
    byClass.reset();
    EXPECT_EQ(DialfaceCtrl::liveCount(), 1);

    // A host's puts arrive as it typed them; the control converts for itself.
    struct Put { DISPID id; Variant v; };
    // The value is put as a long on purpose: the journal must keep that type, while the property
    // reads back as a float.
    const std::vector<Put> puts = {
        {DIALFACE_BACKCOLOR, Variant(std::uint32_t(0x102030))}, {DIALFACE_FORECOLOR, Variant(std::uint32_t(0x8000))},
        {DIALFACE_DECIMALS, Variant(std::int16_t(3))},          {DIALFACE_MAX, Variant(50.5f)},
        {DIALFACE_MIN, Variant(-2.0f)},                         {DIALFACE_DIGITS, Variant(std::int16_t(6))},
        {DIALFACE_VALUE, Variant(std::int32_t(4))},
    };
    for (const Put& p : puts) put(p.id, p.v);
    Variant got;
    ASSERT_EQ(getProperty(control.get(), DIALFACE_VALUE, &got), S_OK);
    EXPECT_EQ(got.vt(), VT_R4);
    EXPECT_EQ(got.r4(), 4.0f);
    EXPECT_EQ(face->GetBackColor(), 0x102030u);
    EXPECT_EQ(face->GetDecimals(), 3);

    const auto& entries = face->journal().entries();
    // The extra entry is the getProperty call above; direct calls such as GetBackColor() leave
    // none.
    ASSERT_EQ(entries.size(), puts.size() + 1);
    for (std::size_t i = 0; i < puts.size(); ++i) {
        EXPECT_EQ(entries[i].kind, DISPATCH_PROPERTYPUT) << i;
        EXPECT_EQ(entries[i].id, puts[i].id) << i;
        EXPECT_EQ(entries[i].value().vt(), puts[i].v.vt()) << i;
        EXPECT_EQ(entries[i].value().toString(), puts[i].v.toString()) << i;
    }
    EXPECT_EQ(entries.back().kind, DISPATCH_PROPERTYGET);
    EXPECT_EQ(face->journal().puts().size(), puts.size());
    EXPECT_EQ(invokeArgs(control.get(), 99, DISPATCH_PROPERTYPUT, &got, 1, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(Dialface, DigitStepsStayWithinTheDigitsAndTheLimits) {
    struct Case {
        int digits, decimals;
        float min, max, value;
        int digit, steps;
        double expected;   // NAN: unchanged, no event
    };
    // Digit k stands for 10^(digits - decimals - 1 - k). With 7 digits and 2 decimals, digit 4 is
    // worth 1 and digit 6 is worth 0.01; with 3 and 0, two steps of digit 0 take 5 to 205. In the
    // 999 case one more step would need a fourth digit, so nothing changes.
    const Case cases[] = {
        {7, 2, 0, 1000, 1, 4, 1, 2},              // the units digit of 00001.00
        {7, 2, 0, 1000, 1, 5, 1, 1.1},            // tenths
        {7, 2, 0, 1000, 1, 6, -1, 0.99},          // hundredths, borrowing
        {7, 2, 0, 1000, 1, 0, 3, 1000},           // beyond the upper limit: held at it
        {7, 2, 0, 1000, 1000, 2, 1, NAN},         // at the limit already
        {7, 2, 0, 1000, 1, 4, -5, 0},             // below the lower limit: held at it
        {5, 0, -10, 10, 0, 4, -3, -3},            // into the negative
        {7, 2, 0, 1000, 1500, 6, 1, 1000},        // a value outside the limits is pulled in
        {3, 0, 10, 0, 999, 2, 1, NAN},            // no limits (lower above upper): the digits hold it
        {3, 0, 10, 0, 5, 0, 2, 205},
        {4, 4, 0, 1, 0.5f, 0, 1, 0.6},            // only decimals
        {0, 0, 0, 100, 3, 0, 1, 4},               // no digits: one is shown
    };
    for (const Case& c : cases) {
        setUp(c.digits, c.decimals, c.min, c.max, c.value);
        // Drops whatever the puts in setUp may have fired, so the count below covers this step
        // alone.
        sink.fired.clear();
        const bool changed = face->stepDigit(c.digit, c.steps);
        const std::string what = std::to_string(c.digits) + "." + std::to_string(c.decimals) + " " +
                                 std::to_string(c.value) + " digit " + std::to_string(c.digit);
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(changed) << what;
            EXPECT_TRUE(sink.changes().empty()) << what;
            EXPECT_EQ(face->GetValue(), c.value) << what;
            continue;
        }
        EXPECT_TRUE(changed) << what;
        ASSERT_EQ(sink.changes().size(), 1u) << what;
        // The event carries a double close to the decimal number. A float 1.1 merely widened would
        // be off by about 2e-8 and fail this tolerance.
        EXPECT_NEAR(sink.changes()[0], c.expected, 1e-9) << what;
        EXPECT_EQ(sink.fired[0].args.at(0).vt(), VT_R8);
        EXPECT_EQ(sink.fired[0].source, 1001);
        // The property itself is a float, so it is compared after the same rounding.
        EXPECT_FLOAT_EQ(face->GetValue(), float(c.expected)) << what;
    }
}

TEST_F(Dialface, ShownTextByDigitsDecimalsAndSign) {
    struct Case {
        int digits, decimals;
        float min, value;
        const char* text;
    };
    // A negative minimum reserves a place for the sign, blank when the value is positive. 123
    // needs three whole digits but 3 digits with 1 decimal leave two, so dashes appear. More
    // decimals than digits leave only decimals, and 99 digits or -3 decimals are brought into
    // range.
    const Case cases[] = {
        {7, 2, 0, 1, "00001.00"},      {7, 2, 0, 12.345f, "00012.35"}, {5, 0, -10, -3, "-00003"},
        {5, 0, -10, 3, " 00003"},      {3, 1, 0, 123, "--.-"},          {2, 5, 0, 0.25f, ".25"},
        {99, 0, 0, 7, "000000000000007"}, {4, -3, 0, 9, "0009"},
    };
    for (const Case& c : cases) {
        setUp(c.digits, c.decimals, c.min, 1e9f, c.value);
        EXPECT_EQ(face->shownText(), QString::fromUtf8(c.text)) << c.digits << "." << c.decimals << " " << c.value;
    }
    // The last case left 4 digits and no decimals, hence four dashes.
    putProperty(control.get(), DIALFACE_VALUE, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(face->shownText(), QStringLiteral("----"));
}

TEST_F(Dialface, TheOperatorClicksTurnsAndTypes) {
    setUp(5, 1, 0, 1000, 12.5f);   // 0012.5
    press(upper(3));
    press(lower(4));
    press(lower(4));
    wheel(face->digitRect(2).center(), 240);
    // Fires nothing by itself, and the opposite half notch on the next line cancels it, so neither
    // call adds to the expected list.
    wheel(face->digitRect(2).center(), 60);    // half a notch: kept for the next
    wheel(face->digitRect(2).center(), -60);
    // Still the digit of the last press: turning the wheel over digit 2 does not select it.
    EXPECT_EQ(face->selectedDigit(), 4);
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_7, QStringLiteral("7"));        // replaces the hundreds and selects the tens
    key(Qt::Key_Down);
    // The presses add 1 and take off 0.1 twice, and two notches on the tens add 20. From digit 4,
    // Left and Up add 1 to the units; two more Lefts reach the hundreds, where 7 turns 34.3 into
    // 734.3. The selection then moves to the tens, and Down takes off 10.
    const std::vector<double> expected = {13.5, 13.4, 13.3, 33.3, 34.3, 734.3, 724.3};
    const std::vector<double> got = sink.changes();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
    EXPECT_FLOAT_EQ(face->GetValue(), 724.3f);
    // The five entries are the puts made by setUp.
    EXPECT_EQ(face->journal().entries().size(), 5u) << "the operator's changes are no dispatch calls";

    // The pointer over it: the standard MouseMove with button, shift and point.
    sink.fired.clear();
    SendMessage(control->hwnd(), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(17, 9));
    ASSERT_EQ(sink.fired.size(), 1u);
    EXPECT_EQ(sink.fired[0].id, DIALFACE_EVENT_MOUSEMOVE);
    ASSERT_EQ(sink.fired[0].args.size(), 4u);
    EXPECT_EQ(sink.fired[0].args[0].vt(), VT_I2);
    // The arguments come as button, shift state, x and y; here 1 is the left button and the next 1
    // is the Shift key.
    EXPECT_EQ(sink.fired[0].args[0].toInt(), 1);
    EXPECT_EQ(sink.fired[0].args[1].toInt(), 1);
    EXPECT_EQ(sink.fired[0].args[2].toInt(), 17);
    EXPECT_EQ(sink.fired[0].args[3].toInt(), 9);
}

TEST_F(Dialface, ADisabledControlTakesNoInput) {
    setUp(5, 0, 0, 1000, 10);
    EnableWindow(control->hwnd(), false);
    // Input is tried both as Qt events to the widget and as window messages, so a disabled control
    // has to refuse it on either path.
    press(upper(4));
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(upper(4).x(), upper(4).y()));
    SendMessage(control->hwnd(), WM_KEYDOWN, VK_UP, 1);
    SendMessage(control->hwnd(), WM_CHAR, '5', 1);
    SendMessage(control->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(sink.fired.empty());
    EXPECT_EQ(face->GetValue(), 10.0f);
    EnableWindow(control->hwnd(), true);
    // The same press now counts, which shows that it was well aimed and that only the disabled
    // state held it back.
    SendMessage(control->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(upper(4).x(), upper(4).y()));
    EXPECT_EQ(sink.changes(), std::vector<double>{11});
}

TEST_F(Dialface, FaceShowsTheBackgroundAndTheDigitsInTheirColours) {
    setUp(3, 0, 0, 1000, 888);
    // Colours are Windows COLORREF values with red in the lowest byte, so 0xFF0000 is blue here
    // and not red.
    putProperty(control.get(), DIALFACE_BACKCOLOR, std::uint32_t(0x00FF0000));   // blue
    putProperty(control.get(), DIALFACE_FORECOLOR, std::uint32_t(0x000000FF));   // red
    QImage img(widget()->size(), QImage::Format_ARGB32);
    // Starts from white, so the blue pixel checked below can only come from the control's own
    // painting.
    img.fill(Qt::white);
    widget()->render(&img);
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(0, 0, 255));
    int red = 0;
    // Counts clearly red pixels inside the digit cells. The limits leave room for blended edges,
    // and the blue background, which has no red, does not count.
    for (int k = 0; k < 3; ++k) {
        const QRect r = face->digitRect(k);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(img.pixel(x, y)).red() > 200 && QColor(img.pixel(x, y)).blue() < 100) ++red;
    }
    EXPECT_GT(red, 30) << "the eights are drawn";
}
