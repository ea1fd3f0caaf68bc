// The exit button through the test host: pulses and clicks ask the main frame to close.
#include <test_host.h>

#include <gtest/gtest.h>

#include <QImage>

using namespace kuv;
using namespace kuv::test;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own host, its own
// button and no recorded close requests.
class ExitButton : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvExit"));
        button = &host.create(QStringLiteral("Kuv.Exit.1"));
    }
    int closeRequests() {
        // Pending messages are pumped first so that a close request still in the queue is counted.
        // The count is a running total over the test, so callers compare it with a cumulative
        // number or with a value taken beforehand.
        processPending(10);
        int n = 0;
        for (const Msg& m : host.mainFrameMessages()) n += m.message == WM_CLOSE;
        return n;
    }
    // The button drawn into a page image.
    QImage face() {
        QImage page(300, 200, QImage::Format_ARGB32);
        page.fill(Qt::magenta);
        Variant r;
        callMethod(button->dispatch(), DISPID_KUV_DRAWINBUFFER, &r, Address(&page));
        // The crop starts at (10, 10) on the page and takes its size from the component's
        // properties, so pixel (0, 0) of the result is the button's own corner.
        return page.copy(10, 10, host.get(*button, DISPID_KUV_COMPWIDTH).toInt(),
                         host.get(*button, DISPID_KUV_COMPHEIGHT).toInt());
    }
    // Red alone gives the level, which holds only where the three channels are equal.
    static int grey(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)); }

    TestHost host;
    TestHost::Component* button = nullptr;
};

} // namespace

TEST_F(ExitButton, DefaultsContactsAndSize) {
    EXPECT_EQ(host.get(*button, 1).toInt(), 12);
    EXPECT_EQ(host.get(*button, 2).toString(), QStringLiteral("FontStyleBold"));
    EXPECT_TRUE(host.get(*button, 3).toBool());
    EXPECT_EQ(host.get(*button, 4).toString(), QStringLiteral("Выход"));
    EXPECT_EQ(host.get(*button, DISPID_KUV_COMPWIDTH).toInt(), 110);
    EXPECT_EQ(host.get(*button, DISPID_KUV_COMPHEIGHT).toInt(), 40);
    TestHost::Component& d = host.create(QStringLiteral("Kuv.Exit.1"), false);
    // The host's tables are keyed by the window handle narrowed to 32 bits.
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Импульс на выход из программы"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    // Both standard sizes are 5 above the component's own: 110 + 5 = 115 and 40 + 5 = 45.
    EXPECT_EQ(host.standardSizes[std::int32_t(d.wnd)][0], 115);
    EXPECT_EQ(host.standardSizes[std::int32_t(d.wnd)][1], 45);
}

TEST_F(ExitButton, APulseWhileRunningClosesTheMainFrame) {
    // This pulse comes before host.start() and must have no effect; the same word sent afterwards
    // closes.
    host.sendLong(*button, 1, 1);
    EXPECT_EQ(closeRequests(), 0) << "design mode";
    host.start();
    // The closes field is the total so far, so a repeated number means the pulse was ignored. The
    // word is read by its type: 0.5f counts as true although it would truncate to 0, and -3 shows
    // that negative words count too.
    struct Case { std::int32_t word, type; int closes; };
    const Case cases[] = {
        {0, VT_KUV_LONG, 0},
        {1, VT_KUV_LONG, 1},
        {floatBits(0.5f), VT_KUV_FLOAT, 2},
        {0, VT_KUV_FLOAT, 2},
        {-3, VT_KUV_TEXT2, 3},
    };
    for (const Case& k : cases) {
        host.sendValue(*button, 1, k.word, k.type);
        EXPECT_EQ(closeRequests(), k.closes) << k.word;
    }
    host.sendLong(*button, 2, 1);                // the property-manager contact
    EXPECT_EQ(closeRequests(), 3);
    // Nothing is asked of a window that is not the main frame.
    for (const Msg& m : host.mainFrameMessages())
        if (m.message == WM_CLOSE) EXPECT_EQ(m.hwnd, host.mainFrame());
}

TEST_F(ExitButton, AClickClosesEvenWhenGreyed) {
    for (bool enable : {true, false}) {
        SCOPED_TRACE(enable);
        host.put(*button, 3, Variant(enable));
        // The second pass starts with the first pass's request already counted, hence the
        // comparison with a fresh baseline.
        const int before = closeRequests();
        SendMessage(button->wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_EQ(closeRequests(), before);
        // The release makes the request, not the press. Unlike a pulse, a click works here without
        // host.start().
        SendMessage(button->wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(closeRequests(), before + 1);
    }
}

TEST_F(ExitButton, TheFace) {
    QImage f = face();
    EXPECT_EQ(f.pixel(0, 0), qRgb(0, 0, 0)) << "a black outline";
    EXPECT_NEAR(grey(f, 5, 3), 255, 4) << "the inner area starts white";
    // At the default height of 40 this is row 36, as far from the bottom edge as row 3 is from the
    // top.
    EXPECT_NEAR(grey(f, 5, f.height() - 4), 210, 4) << "and ends in the face colour";
    host.put(*button, 3, Variant(false));
    f = face();
    EXPECT_NEAR(grey(f, 5, f.height() - 4), 192, 4);
    host.put(*button, 3, Variant(true));
    // The button is left pressed with no release, so the next drawing shows the sunken face.
    SendMessage(button->wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    f = face();
    EXPECT_NEAR(grey(f, 5, 3), 192, 4) << "sunken: the gradient turns over";
    EXPECT_NEAR(grey(f, 5, f.height() - 4), 255, 4);
    SendMessage(button->wnd, WM_KILLFOCUS, 0, 0);
    f = face();
    EXPECT_NEAR(grey(f, 5, 3), 255, 4) << "losing the focus lets it up";
    processPending(10);

    // A style that is none of the six draws bold and reads back as set.
    const QImage bold = face();
    host.put(*button, 2, Variant(QStringLiteral("Жирный")));
    EXPECT_EQ(host.get(*button, 2).toString(), QStringLiteral("Жирный"));
    EXPECT_EQ(face(), bold);
    host.put(*button, 2, Variant(QStringLiteral("FontStyleRegular")));
    EXPECT_NE(face(), bold);
    // Bold is restored first so that only the caption differs from the reference image.
    host.put(*button, 2, Variant(QStringLiteral("FontStyleBold")));
    host.put(*button, 4, Variant(QStringLiteral("Стоп")));
    EXPECT_NE(face(), bold);
}
