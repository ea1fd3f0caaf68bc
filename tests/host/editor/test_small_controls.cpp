// The small controls: the status progress, the double-click label, the edit
// that reports Enter and Escape.
#include <SmallControls.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <climits>
#include <memory>

using namespace kuv;

namespace {

// A parent window that records what reaches it.
class Recorder : public Window {
public:
    // The recorded messages in order of arrival, so tests can check both their number and their
    // sequence.
    std::vector<Msg> got;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // WM_USER is 1024, so ordinary window messages below it are left out, while 1025 and 1026
        // are kept. All of them still go on to the base class for their normal handling.
        if (msg >= WM_USER) got.push_back(Msg{hwnd(), msg, w, l, 0});
        return Window::windowProc(msg, w, l);
    }
    std::vector<UINT> messages() const {
        std::vector<UINT> m;
        for (const Msg& x : got) m.push_back(x.message);
        return m;
    }
};

// Keeps running the event loop until the time is up, even when no events are waiting, so timers
// that fall due in between get their turn.
void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Long enough for a position set between two shows to be shown.
void waitForTheNextShow() { pumpFor(int(CStatusProgress::kPaintMs) * 3); }

// The status bar is declared first and so destroyed last; here the progress always goes while its
// bar still exists. The bar stays hidden unless a test shows it.
struct ProgressFixture : ::testing::Test {
    QStatusBar bar;
    CStatusProgress progress;
    void SetUp() override { progress.SetStatusBar(&bar); }
};

} // namespace

TEST_F(ProgressFixture, PercentageBeforeTheRememberedText) {
    struct Case {
        int minimum, maximum, position;
        const char* shown;
    };
    // The percentage is the position times 100 divided by the width of the range, with one
    // decimal: 50 * 100 / 200 = 25.0 and 1 * 100 / 3 = 33.3. The rows with INT_MIN and INT_MAX
    // need arithmetic wider than 32 bits, since the width there reaches 4294967295.
    const Case cases[] = {
        {0, 200, 50, "25.0 | Чтение"},
        {0, 200, 0, "0.0 | Чтение"},
        {0, 3, 1, "33.3 | Чтение"},
        {0, 200, 200, "100.0 | Чтение"},
        {0, INT_MAX, INT_MAX, "100.0 | Чтение"},
        {INT_MIN, INT_MAX, 0, "0.0 | Чтение"},
        {0, 0, 0, "Чтение"},
        {0, 0, 7, "Чтение"},     // no range: no percentage
    };
    // With false as the last argument the text becomes the remembered one, which the following
    // positions put after the percentage.
    progress.SetText(QStringLiteral("Чтение"), true, false);
    for (const Case& c : cases) {
        progress.SetRange(c.minimum, c.maximum);
        // The text is checked without waiting, so a position set right after SetRange() has to be
        // shown at once.
        progress.SetPos(c.position);
        EXPECT_EQ(progress.text(), QString::fromUtf8(c.shown)) << c.minimum << ".." << c.maximum << " at " << c.position;
        EXPECT_EQ(progress.rememberedText(), QStringLiteral("Чтение"));
    }
    // These are the values of the last row: the position is kept even though a range of zero gives
    // no percentage.
    EXPECT_EQ(progress.range(), 0);
    EXPECT_EQ(progress.position(), 7);
}

TEST_F(ProgressFixture, TheBarsOwnTextFollowsItsValueRangeFormatAndLocale) {
    // What the bar reads out (its text is not drawn): the whole percent in its locale.
    QProgressBar& b = *progress.progressBar();
    // This locale may write its numbers with other digits, so the expected text is built with the
    // locale itself and not typed in.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    struct Case {
        int minimum, maximum, position;
        QLocale locale;
        const char* format;
        QString text;
    };
    // The rows run in order on one bar, and several change just the range, the locale or the
    // format while the position stays, so a text kept from the previous row would be caught.
    // Percentages are cut to whole numbers: 51 of 200 is 25.5 and reads 25%. The bar counts from
    // its minimum, so 20 in 10..20 is 100%.
    const Case cases[] = {
        {0, 200, 50, QLocale::c(), "%p%", QStringLiteral("25%")},
        {0, 200, 51, QLocale::c(), "%p%", QStringLiteral("25%")},
        {0, 200, 52, QLocale::c(), "%p%", QStringLiteral("26%")},
        {0, 400, 52, QLocale::c(), "%p%", QStringLiteral("13%")},     // the range changed, not the value
        {0, 400, 52, arabic, "%p%", arabic.toString(13) + QLatin1Char('%')},
        {0, 400, 52, QLocale::c(), "%v of %m", QStringLiteral("52 of 400")},
        {0, 400, 52, QLocale::c(), "%p%", QStringLiteral("13%")},
        {10, 20, 20, QLocale::c(), "%p%", QStringLiteral("100%")},
        {0, 0, 0, QLocale::c(), "%p%", QString()},
    };
    for (const Case& c : cases) {
        b.setLocale(c.locale);
        b.setFormat(QString::fromLatin1(c.format));
        progress.SetRange(c.minimum, c.maximum);
        progress.SetPos(c.position);
        EXPECT_EQ(b.text(), c.text) << c.minimum << ".." << c.maximum << " at " << c.position << " " << c.format;
    }
}

TEST_F(ProgressFixture, TemporaryTextLeavesTheRememberedOne) {
    progress.SetText(QStringLiteral("text"), false, false);
    progress.SetRange(0, 200);
    progress.SetPos(50);
    EXPECT_EQ(progress.text(), QStringLiteral("25.0 | text"));
    // With true as the last argument the text replaces the shown one for the moment and is not
    // remembered. The next shown position brings back the remembered text.
    progress.SetText(QStringLiteral("moment"), true, true);
    EXPECT_EQ(progress.text(), QStringLiteral("moment"));
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("text"));
    progress.SetPos(100);
    // This position follows the previous one with no new range between them, so it may be held
    // back until the paint period is over.
    waitForTheNextShow();
    EXPECT_EQ(progress.text(), QStringLiteral("50.0 | text"));
    EXPECT_EQ(progress.progressBar()->value(), 100);
}

TEST_F(ProgressFixture, BarFollowsRangePositionAndVisibility) {
    // Both widgets are children of the status bar, so Qt deletes them together with it.
    EXPECT_EQ(progress.pane()->parentWidget(), &bar);
    EXPECT_EQ(progress.progressBar()->parentWidget(), &bar);
    progress.SetRange(10, 20);
    EXPECT_EQ(progress.progressBar()->minimum(), 10);
    EXPECT_EQ(progress.progressBar()->maximum(), 20);
    progress.SetPos(15);
    EXPECT_EQ(progress.progressBar()->value(), 15);
    progress.SetPos(500);     // beyond the end: the bar stands at its end
    // The position is kept as it was given; only the bar's own value is limited to the maximum.
    EXPECT_EQ(progress.position(), 500);
    waitForTheNextShow();
    EXPECT_EQ(progress.progressBar()->value(), 20);
    // 500 * 100 / (20 - 10) = 5000.0: the position is divided by the width of the range without
    // subtracting the minimum. No text has been set, so nothing follows the separator.
    EXPECT_EQ(progress.text(), QStringLiteral("5000.0 | "));
    // A child widget counts as visible only while its parents are, so the status bar must be shown
    // before the checks.
    bar.show();
    progress.Show(true);
    EXPECT_TRUE(progress.progressBar()->isVisible());
    progress.Show(false);
    EXPECT_FALSE(progress.progressBar()->isVisible());
}

TEST_F(ProgressFixture, TheSameTextPositionOrVisibilityAgainRepaintsNothing) {
    // Counts paint events and returns false, so the watched widgets still receive them and paint
    // as usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    bar.resize(600, 30);
    bar.show();
    progress.SetRange(0, 100);
    progress.Show(true);
    progress.SetText(QStringLiteral("Количество компонентов = 3"), true, false);
    progress.SetPos(40);
    // The paints caused by the setup are delivered before the filters go on, so the count starts
    // from a settled state.
    QApplication::processEvents();
    // The status bar and both of its children are watched, because a repaint of one of them is
    // enough to break the rule.
    for (QWidget* w : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(progress.pane()),
                       static_cast<QWidget*>(progress.progressBar())})
        w->installEventFilter(&paints);
    for (int i = 0; i < 5; ++i) {
        // Exactly the text already on show, percentage included, so none of the three calls in
        // this loop asks for a visible change.
        progress.SetText(QStringLiteral("40.0 | Количество компонентов = 3"), true, true);
        progress.SetPos(40);
        progress.Show(true);
        // Paint requests wait in the event queue; without this a needless one would not reach the
        // counter before the check.
        QApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(progress.text(), QStringLiteral("40.0 | Количество компонентов = 3"));
    // A new text still shows.
    progress.SetText(QStringLiteral("Количество компонентов = 4"), true, false);
    QApplication::processEvents();
    // Also proves that the filters do see paints, so the zero above means something.
    EXPECT_GT(paints.count, 0);
    EXPECT_EQ(progress.text(), QStringLiteral("Количество компонентов = 4"));
}

TEST(StatusProgress, WithoutStatusBarOnlyTheTextIsRemembered) {
    CStatusProgress progress;
    progress.SetRange(0, 100);
    progress.SetPos(50);
    progress.SetText(QStringLiteral("kept"), true, false);
    // A range and a position given before there is a status bar are dropped, not stored for later.
    // The remembered text is the one thing that survives.
    EXPECT_EQ(progress.range(), 0);
    EXPECT_EQ(progress.position(), 0);
    EXPECT_EQ(progress.text(), QString());
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("kept"));
    progress.Show(true);     // nothing to show it in
}

namespace {

// Counts the bar's paints and keeps the value each one showed.
struct PaintCounter : QObject {
    QProgressBar* bar;
    int paints = 0;
    // No paint seen yet; the ranges used with this counter start at 0, so -1 cannot be a shown
    // value.
    int lastShown = -1;
    const CStatusProgress* progress = nullptr;     // when given: paints showing an older position are counted
    int behind = 0;
    // Installs itself on the bar. Qt drops the filter when this object is destroyed, so the
    // counter may go before the bar.
    explicit PaintCounter(QProgressBar* b) : bar(b) { b->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // A filter runs before the widget handles the event, so the value read here is the one
        // about to be painted.
        if (o == bar && e->type() == QEvent::Paint) {
            ++paints;
            lastShown = bar->value();
            // The position may lie beyond the range while the bar stops at its end, so it is
            // limited before the comparison: 500 in a range up to 20 is compared as 20.
            if (progress && lastShown != std::min(progress->position(), bar->maximum())) ++behind;
        }
        return false;
    }
};

} // namespace

TEST_F(ProgressFixture, ALongReadPaintsTheBarAtABoundedRateAndShowsItsLastPosition) {
    bar.resize(400, 30);
    bar.show();
    progress.Show(true);
    // Lets the paints caused by showing the bar finish before the counter is attached.
    pumpFor(100);
    ASSERT_TRUE(progress.progressBar()->isVisible());
    constexpr int kPositions = 20000;
    progress.SetRange(0, kPositions);
    PaintCounter counter(progress.progressBar());
    counter.progress = &progress;
    // A read that holds the event loop sets the position per component.
    QElapsedTimer read;
    read.start();
    // This loop processes no events itself, so the paints counted during it come from within
    // SetPos().
    for (int i = 1; i <= kPositions; ++i) {
        progress.SetPos(i);
        QElapsedTimer work;
        work.start();
        // Spins for 10 microseconds per position, so the 20000 positions take at least 200 ms and
        // the time limit on painting has something to act on.
        while (work.nsecsElapsed() < 10000) {
        }
        // The position itself is up to date after each call; only the painting is held back.
        EXPECT_EQ(progress.position(), i);
    }
    const qint64 ms = read.elapsed();
    // Noted before the event loop runs again, to separate the paints made during the read from
    // those that follow it.
    const int during = counter.paints;
    // Once per period, twice at most: the bar's own paint flushes the status bar with the new
    // text, which paints the bar again.
    EXPECT_LE(during, 2 * (ms / CStatusProgress::kPaintMs + 1)) << "in " << ms << " ms";
    EXPECT_GE(during, 2) << "the bar shows how far a read is while it holds the loop";
    EXPECT_EQ(counter.behind, 0) << "a paint during the read shows the position it was set to";
    // The last position is painted once the loop runs again.
    pumpFor(int(CStatusProgress::kPaintMs) * 3);
    EXPECT_GT(counter.paints, during);
    EXPECT_EQ(counter.lastShown, kPositions);
    EXPECT_EQ(progress.text().left(8), QStringLiteral("100.0 | "));
    // Painting must stop after the last position and not go on with a timer that keeps firing.
    EXPECT_LE(counter.paints, during + 4);
}

TEST(StatusProgress, StatusBarDeletedFirst) {
    // Declared outside the inner block, so it outlives the status bar and the widgets deleted with
    // it.
    CStatusProgress progress;
    {
        QStatusBar bar;
        progress.SetStatusBar(&bar);
        progress.SetText(QStringLiteral("a"), true, false);
    }
    // The pointers read as null after the bar is gone instead of pointing at deleted widgets.
    EXPECT_EQ(progress.progressBar(), nullptr);
    EXPECT_EQ(progress.pane(), nullptr);
    // Calls after the loss of the bar must do no harm, and a new text is still remembered.
    progress.SetPos(3);
    progress.SetText(QStringLiteral("b"), true, false);
    EXPECT_EQ(progress.rememberedText(), QStringLiteral("b"));
}

TEST(MyStatic, DoubleClickPostsWmUserToTheParent) {
    Recorder parent;
    ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 100), WS_POPUP));
    CMyStatic label;
    ASSERT_TRUE(label.create(parent.hwnd(), QRect(4, 4, 240, 24), WS_CHILD | WS_VISIBLE, 1126, QStringLiteral("Имя")));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(label.widget(), &dbl);
    // Checked before the queue is processed. A message that was sent directly would already have
    // been recorded here.
    EXPECT_TRUE(parent.got.empty()) << "posted, not sent";
    processPending();
    ASSERT_EQ(parent.messages(), std::vector<UINT>{WM_USER});
    EXPECT_EQ(parent.got[0].wParam, 0u);
    EXPECT_EQ(parent.got[0].lParam, 0);
    // A single click reports nothing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(label.widget(), &press);
    processPending();
    // The record was not cleared, so a size of one means the single click added nothing to the
    // double click's message.
    EXPECT_EQ(parent.got.size(), 1u);
}

TEST(MyEdit, EnterAndEscapePostToTheParentAndReachTheEdit) {
    struct Case {
        Qt::Key key;
        UINT posted;
    };
    // Return and the keypad's Enter are different Qt keys but post the same message, WM_USER + 1;
    // Escape posts WM_USER + 2.
    const Case cases[] = {{Qt::Key_Return, 1025}, {Qt::Key_Enter, 1025}, {Qt::Key_Escape, 1026}};
    for (const Case& c : cases) {
        // A new parent and edit for each key, so each record starts empty.
        Recorder parent;
        ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 100), WS_POPUP));
        CMyEdit edit;
        ASSERT_TRUE(edit.create(parent.hwnd(), QRect(4, 4, 200, 24), WS_CHILD | WS_VISIBLE | WS_BORDER, 1130));
        ASSERT_NE(edit.lineEdit(), nullptr);
        int returns = 0;
        // The signal shows that Enter reached the line edit's own handling as well as being
        // reported to the parent.
        QObject::connect(edit.lineEdit(), &QLineEdit::returnPressed, [&] { ++returns; });
        // One letter goes in before the key and one after it. The text "ab" then shows that the
        // key neither inserted nor cleared anything and that the edit still takes input.
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(edit.lineEdit(), &a);
        // The keypad's Enter arrives with the keypad modifier, as it does from a real keyboard.
        QKeyEvent key(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(edit.lineEdit(), &key);
        QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QApplication::sendEvent(edit.lineEdit(), &b);
        processPending();
        std::vector<UINT> posted;
        // The parent may record other messages from WM_USER up, so only the two in question are
        // compared.
        for (const Msg& m : parent.got)
            if (m.message == 1025 || m.message == 1026) {
                posted.push_back(m.message);
                EXPECT_EQ(m.wParam, 0u);
                EXPECT_EQ(m.lParam, 0);
            }
        EXPECT_EQ(posted, std::vector<UINT>{c.posted}) << c.key;
        // The edit's own handling: Enter is the line edit's return; the other keys edit as before.
        EXPECT_EQ(returns, c.posted == 1025 ? 1 : 0) << c.key;
        EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("ab")) << c.key;
    }
}

TEST(MyEdit, ProgrammedKeysArePassedOn) {
    Recorder parent;
    ASSERT_TRUE(parent.create(0, QRect(0, 0, 300, 100), WS_POPUP));
    CMyEdit edit;
    ASSERT_TRUE(edit.create(parent.hwnd(), QRect(4, 4, 200, 24), WS_CHILD | WS_VISIBLE, 1130, QStringLiteral("abc")));
    // SendMessage returns after the message has been handled, so the text can be checked without
    // running the event loop.
    SendMessage(edit.hwnd(), WM_KEYDOWN, VK_END, 0);
    SendMessage(edit.hwnd(), WM_CHAR, 'd', 0);
    SendMessage(edit.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessage(edit.hwnd(), WM_KEYDOWN, VK_HOME, 0);
    SendMessage(edit.hwnd(), WM_CHAR, 'x', 0);
    // Traced from "abc": End and d give "abcd", Escape leaves it alone, and Home and x give
    // "xabcd".
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("xabcd"));
    // The report to the parent is posted, so it arrives only when the queue is processed.
    processPending();
    std::vector<UINT> posted;
    for (const Msg& m : parent.got)
        if (m.message == 1025 || m.message == 1026) posted.push_back(m.message);
    // One message for the five keys sent: of these, Escape alone is reported to the parent.
    EXPECT_EQ(posted, std::vector<UINT>{1026});
}
