// The synchronous generator's settings dialog on an X display of its own,
// driven only by the pointer and the keyboard (xdotool): rows, tabs and the
// channel combo choose what the pages show, a slot of an unknown kind shows no
// page, the level sliders bound each other under the pointer, Enter in an edit
// box takes the typed value and closes nothing, OK with the focus still in an
// edit box keeps the typed value, and Cancel keeps the component's set.
// KUV_SCREENSHOTS names a folder for the screenshots taken on the way.
#include "GeneratorDialog.h"

#include <LevelSliderCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/numbers.h>
#include <kuv/widgethost.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::synchro;
using kuv::levelslider::LevelSliderCtrl;

namespace {

// The events are processed at least once, even for 0 ms, because the time is checked after the
// first pass. The short sleep keeps the wait from taking a whole processor.
void pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        processPending(5);
        QThread::msleep(2);
    } while (t.elapsed() < ms);
}

// The condition is tested before the clock, so one that already holds returns true without
// processing an event. Running out of time gives false, which the caller has to check.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        processPending(5);
        QThread::msleep(2);
    }
    return true;
}

// Gives null for a handle that no Window stands behind. centreOf doesn't test for that, so a
// handle passed through both must belong to a live window.
QWidget* widgetOf(HWND h) {
    Window* w = windowFromHandle(h);
    return w ? w->widget() : nullptr;
}

// The result is in screen coordinates, which is what xdotool's mousemove takes.
QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// The steps of a test run in a script called while the modal dialog is open, so the page and
// dialog references are used inside that script alone. The scripts return an int, so they use
// EXPECT: a fatal ASSERT needs a function returning void.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an X display the test is skipped, but with a display and no xdotool it fails, so
        // a missing tool can't pass for a test that wasn't meant to run.
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display of its own";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_FAIL() << "xdotool is missing";
        // The pages carry level sliders, so the control is registered before a dialog is built.
        levelslider::registerLevelSliderControl();
        shots = qEnvironmentVariable("KUV_SCREENSHOTS", dir.path());
        QDir().mkpath(shots);
    }
    // The answerer refers to locals of run() that are gone by now, so it must not stay installed
    // for a later dialog.
    void TearDown() override { setModalDialogAnswerer(nullptr); }

    // ---- the user's hands ----
    void xdo(const QStringList& args) {
        // A failed ASSERT leaves this helper only: the failure is recorded and the script goes on.
        // The pump afterwards gives the X server time to deliver the input and this process time
        // to handle it.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(u' ').toStdString();
        pump(60);
    }
    void moveTo(QPoint g) { xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}); }
    void click(QPoint g) {
        moveTo(g);
        xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    // The pointer travels in six parts with the button held, so the target sees motion and not one
    // jump. At i = 6 the offset is the whole distance, so the release comes exactly at the end
    // point.
    void drag(QPoint from, QPoint to) {
        moveTo(from);
        xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= 6; ++i) moveTo(from + (to - from) * i / 6);
        xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    void key(const QString& k) { xdo({QStringLiteral("key"), k}); }
    // The "--" ends xdotool's options; without it a text such as "-3" could be read as one.
    void typeText(const QString& t) { xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), t}); }
    // Selects an edit box's text by clicking into it and typing over it.
    void typeInto(HWND edit, const QString& text) {
        // The click also gives the box the focus. No Enter follows, so the text is still pending
        // when this returns, and the caller decides how it is taken: by Enter or by OK.
        click(centreOf(widgetOf(edit)));
        key(QStringLiteral("ctrl+a"));
        typeText(text);
    }
    // The pump lets pending repaints reach the screen first. The result of the import command
    // isn't checked, so a screenshot that can't be taken doesn't fail a test.
    void shot(const QString& name) {
        pump(150);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QDir(shots).filePath(name + QStringLiteral(".png"))});
    }

    // ---- what the user sees ----
    static QTableWidget* list(CGeneratorSettings& g) { return tableOfWindow(g.listWindow()); }
    // visualItemRect is relative to the table's viewport, so the point is mapped from there and
    // not from the table, whose origin may differ by the headers. The row must have an item in
    // column 1.
    static QPoint rowOnScreen(CGeneratorSettings& g, int row) {
        QTableWidget* t = list(g);
        return t->viewport()->mapToGlobal(t->visualItemRect(t->item(row, 1)).center());
    }
    static QPoint tabOnScreen(CGeneratorSettings& g, int tab) {
        return g.tabBar()->mapToGlobal(g.tabBar()->tabRect(tab).center());
    }
    static QWidget* sliderWidget(CSignalPage& page, int row) { return widgetOf(page.sliderOf(row).hwnd()); }
    // The point lies one pixel inside the edge: for a width of 200 the right end is x = 198, where
    // 199 is the last pixel. A click there still hits the slider; drags add an offset to go past
    // it.
    static QPoint sliderEnd(CSignalPage& page, int row, bool right) {
        QWidget* w = sliderWidget(page, row);
        return w->mapToGlobal(QPoint(right ? w->width() - 2 : 1, w->height() / 2));
    }
    static QString editText(CSignalPage& page, int row) { return GetWindowText(page.editOf(row)); }
    static bool visible(CSignalPage& page) { return widgetOf(page.hwnd()) && widgetOf(page.hwnd())->isVisible(); }
    // The result is -1 when no entry is selected.
    static int comboSelection(CGeneratorSettings& g) { return int(SendMessage(g.comboWindow(), CB_GETCURSEL)); }

    // Opens the dialog for set as the component does and lets script act on it shown.
    bool run(SynchroGeneratorSet& set, std::int32_t dacOutputs,
             const std::function<int(CGeneratorSettings&, QDialog&)>& script) {
        // The answerer stands in for the modal loop: it gets the finished dialog, and the number
        // it returns is the dialog's result. A script can therefore end with Accepted without
        // clicking OK.
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest& r) {
            EXPECT_EQ(r.name, QStringLiteral("CGeneratorSettings"));
            EXPECT_EQ(r.title, QStringLiteral("Настройка параметров синхронного генератора"));
            // The dialog carries its window handle as a property, which leads back to the object
            // behind it. If that fails, Rejected ends the dialog without running the script.
            auto* g = dynamic_cast<CGeneratorSettings*>(windowFromHandle(HWND(d.property("kuvHwnd").toUInt())));
            EXPECT_NE(g, nullptr);
            if (!g) return int(QDialog::Rejected);
            d.move(40, 40);
            d.show();
            d.raise();
            d.activateWindow();
            // Input sent before the window is on the screen would miss it, so the script waits for
            // the exposure and a little longer.
            EXPECT_TRUE(pumpUntil([&] { return d.windowHandle() && d.windowHandle()->isExposed(); }));
            pump(200);
            return script(*g, d);
        });
        return EditGeneratorSet(0, set, dacOutputs);
    }

    // This folder is removed with the fixture, so screenshots outlast the test only if
    // KUV_SCREENSHOTS names another one.
    QTemporaryDir dir;
    QString shots;
};

} // namespace

// Three slots cover three cases: a sine on an existing output, a sweep on another, and kind 7 on a
// channel beyond the four outputs. The set is changed in the dialog before Cancel, so the
// comparison at the end has something to detect.
TEST_F(Dialog, RowsTabsAndTheComboChooseThePageAndCancelKeepsTheSet) {
    SynchroGeneratorSet set;
    set.count = 3;
    set.kind = {Sinus, LogFreqMod, 7};
    set.channel = {0, 2, 9};
    set.sinus[0].level = 2.0f;
    const SynchroGeneratorSet before = set;
    // A dialog that never opened could also leave ok false and the set unchanged, so the flag
    // proves that the script ran.
    bool ran = false;
    const bool ok = run(set, 4, [&](CGeneratorSettings& g, QDialog& d) {
        ran = true;
        QTableWidget* t = list(g);
        EXPECT_EQ(t->rowCount(), 3);
        // The columns are the row number, the channel counted from one and the kind's name.
        // Channel 9 therefore reads 10, and kind 7, which has no name, appears as its number.
        const char* rows[3][3] = {{"1", "Генератор 1", "Синус"}, {"2", "Генератор 3", "ЛогЧМ"}, {"3", "Генератор 10", "7"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(t->item(r, c)->text(), QString::fromUtf8(rows[r][c])) << r << c;
        EXPECT_EQ(t->item(1, 0)->background().color(), QColor(0xF8F8F8)) << "odd rows are shaded";
        EXPECT_EQ(SendMessage(g.comboWindow(), CB_GETCOUNT), 4);
        EXPECT_EQ(comboSelection(g), 0);
        EXPECT_EQ(g.shownPage(), &g.sinusPage());
        EXPECT_TRUE(visible(g.sinusPage()));
        EXPECT_EQ(editText(g.sinusPage(), 0), QStringLiteral("2.0000"));
        shot(QStringLiteral("01_sine"));

        click(rowOnScreen(g, 1));
        EXPECT_EQ(g.currentRow(), 1);
        EXPECT_EQ(g.shownPage(), &g.sweepPage());
        EXPECT_TRUE(visible(g.sweepPage()));
        EXPECT_FALSE(visible(g.sinusPage()));
        EXPECT_EQ(g.tabBar()->currentIndex(), 3);
        EXPECT_EQ(comboSelection(g), 2);
        shot(QStringLiteral("02_sweep"));

        click(rowOnScreen(g, 2));    // kind 7: no page, and nothing breaks
        EXPECT_EQ(g.currentRow(), 2);
        EXPECT_EQ(g.shownPage(), nullptr);
        for (CSignalPage* p : std::initializer_list<CSignalPage*>{&g.sinusPage(), &g.pulsePage(), &g.sweepPage(),
                                                                   &g.filePage(), &g.radioPage()})
            EXPECT_FALSE(visible(*p));
        EXPECT_EQ(comboSelection(g), -1) << "output 10 is beyond the four entries";
        shot(QStringLiteral("03_unknown_kind"));

        // The kind constants serve as tab indexes too. Choosing a tab writes the kind into the
        // current slot, which turns the unknown kind 7 into a pulse.
        click(tabOnScreen(g, Pulse));
        EXPECT_EQ(g.Set().kind[2], Pulse);
        EXPECT_EQ(g.shownPage(), &g.pulsePage());
        EXPECT_TRUE(visible(g.pulsePage()));
        EXPECT_EQ(t->item(2, 2)->text(), QStringLiteral("Импульс"));

        // The channel combo: opened by the pointer, an entry chosen by the keys.
        click(centreOf(widgetOf(g.comboWindow())));
        key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        // Which entry the keys reach isn't fixed here. The test asks that the stored channel, the
        // combo and the list's text agree on it.
        EXPECT_EQ(g.Set().channel[2], comboSelection(g));
        EXPECT_GE(comboSelection(g), 0);
        EXPECT_EQ(t->item(2, 1)->text(), csprintf("Генератор %d", comboSelection(g) + 1));

        // The amplitude slider dragged to its end: amplitude 10 V leaves the shift nothing.
        drag(centreOf(sliderWidget(g.pulsePage(), 0)), sliderEnd(g.pulsePage(), 0, true) + QPoint(40, 0));
        EXPECT_FLOAT_EQ(g.Set().pulse[2].amplitude, 10.0f);
        EXPECT_EQ(editText(g.pulsePage(), 0), QStringLiteral("10.0000"));
        // Just the upper bound closes, at 10 - 10 = 0; the pulse page still lets the shift go down
        // to -10.
        EXPECT_NEAR(g.pulsePage().sliderOf(1).GetMax(), 0.0, 1e-9);
        shot(QStringLiteral("04_pulse_dragged"));

        QPushButton* cancel = d.findChild<QPushButton*>(QStringLiteral("cancel"));
        EXPECT_NE(cancel, nullptr);
        if (cancel) click(centreOf(cancel));
        EXPECT_FALSE(d.isVisible()) << "Cancel closes the dialog";
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ok);
    // The texts are compared first, then the kinds and channels on their own.
    EXPECT_EQ(set.ToText(), before.ToText()) << "Cancel keeps the component's set";
    EXPECT_EQ(set.kind, before.kind);
    EXPECT_EQ(set.channel, before.channel);
}

// The sine page keeps level * sqrt 2 + shift within M = 10 V through the sliders' bounds, so
// moving one slider changes the range of the other.
TEST_F(Dialog, SlidersBoundEachOtherUnderThePointer) {
    SynchroGeneratorSet set;
    const bool ok = run(set, 2, [&](CGeneratorSettings& g, QDialog&) {
        CSinus& page = g.sinusPage();
        // The level slider pushed past its end stops at (M - shift) / sqrt 2.
        drag(centreOf(sliderWidget(page, 0)), sliderEnd(page, 0, true) + QPoint(60, 0));
        EXPECT_NEAR(g.Set().sinus[0].level, 10 / std::sqrt(2.0), 1e-4);
        EXPECT_EQ(editText(page, 0), QStringLiteral("7.0711"));
        // ... which leaves the shift slider almost no room either way.
        EXPECT_NEAR(page.sliderOf(1).GetMax(), 0.0, 2e-4);
        EXPECT_NEAR(page.sliderOf(1).GetMin(), 0.0, 2e-4);
        drag(centreOf(sliderWidget(page, 1)), sliderEnd(page, 1, false) - QPoint(60, 0));
        EXPECT_NEAR(g.Set().sinus[0].shift, 0.0, 2e-4);
        // A typed shift of -3 V lets the level slider reach 13 / sqrt 2.
        typeInto(page.editOf(1), QStringLiteral("-3"));
        key(QStringLiteral("Return"));
        EXPECT_FLOAT_EQ(g.Set().sinus[0].shift, -3.0f);
        EXPECT_NEAR(page.sliderOf(0).GetMax(), 13 / std::sqrt(2.0), 1e-4);
        // The click sets the level to its maximum, 13 / 1.41421 = 9.1924, and also gives the
        // slider the focus that the Left key below needs.
        click(sliderEnd(page, 0, true));
        EXPECT_NEAR(g.Set().sinus[0].level, 13 / std::sqrt(2.0), 1e-4);
        // The keys step the slider that has the focus: one step left.
        key(QStringLiteral("Left"));
        // One step is 0.0001, so 9.1924 becomes 9.1923.
        EXPECT_NEAR(g.Set().sinus[0].level, 9.1923, 1e-4);
        shot(QStringLiteral("05_sine_bounds"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ok);
    EXPECT_NEAR(set.sinus[0].level, 9.1923, 1e-4);
    EXPECT_FLOAT_EQ(set.sinus[0].shift, -3.0f);
}

// Two ways of taking a typed value are compared: Enter stores it at once, while a value left in
// the box is stored when the dialog is accepted.
TEST_F(Dialog, EnterTakesTheTypedValueAndOkWithTheFocusInAnEditKeepsIt) {
    SynchroGeneratorSet set;
    set.count = 2;
    const bool ok = run(set, 2, [&](CGeneratorSettings& g, QDialog& d) {
        CSinus& page = g.sinusPage();
        typeInto(page.editOf(0), QStringLiteral("2.5"));
        key(QStringLiteral("Return"));
        EXPECT_FLOAT_EQ(g.Set().sinus[0].level, 2.5f);
        EXPECT_EQ(editText(page, 0), QStringLiteral("2.5000"));
        EXPECT_TRUE(d.isVisible()) << "Enter closes nothing";
        // The level's peak is 2.5 * 1.41421 = 3.5355, which leaves 6.4645 for the shift.
        EXPECT_NEAR(page.sliderOf(1).GetMax(), 10 - 2.5 * std::sqrt(2.0), 1e-4);
        EXPECT_DOUBLE_EQ(page.sliderOf(0).GetValue(), 2.5);

        // Typed, not left: the focus is still in the edit box when OK comes.
        typeInto(page.editOf(1), QStringLiteral("1.25"));
        EXPECT_EQ(GetFocus(), page.editOf(1));
        // Typing alone stores nothing, so the record still holds 0 here. The 1.25 expected after
        // run() must come from accepting the dialog.
        EXPECT_FLOAT_EQ(g.Set().sinus[0].shift, 0.0f);
        shot(QStringLiteral("06_typed_not_left"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(set.sinus[0].level, 2.5f);
    EXPECT_FLOAT_EQ(set.sinus[0].shift, 1.25f);
}

// The second slot is edited so that the first can show that a tab change touches the current slot
// alone.
TEST_F(Dialog, ATypedCountThenAClickOnOkReachesTheSet) {
    SynchroGeneratorSet set;
    set.count = 2;
    const bool ok = run(set, 3, [&](CGeneratorSettings& g, QDialog& d) {
        click(rowOnScreen(g, 1));
        click(tabOnScreen(g, RadioPulse));
        EXPECT_EQ(g.shownPage(), &g.radioPage());
        CRadioPulse& page = g.radioPage();
        // Row 4 of the radio page is its count. Enter isn't pressed, so it is the click on OK that
        // has to bring the 4 into the set.
        typeInto(page.editOf(4), QStringLiteral("4x"));    // digits only: the x is refused
        EXPECT_EQ(editText(page, 4), QStringLiteral("4"));
        shot(QStringLiteral("07_radio_typed"));
        QPushButton* okButton = d.findChild<QPushButton*>(QStringLiteral("ok"));
        EXPECT_NE(okButton, nullptr);
        if (okButton) click(centreOf(okButton));
        EXPECT_FALSE(d.isVisible());
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(set.kind[1], RadioPulse);
    // This count belongs to the second slot's radio record; set.count is the number of slots.
    EXPECT_EQ(set.radio[1].count, 4);
    EXPECT_EQ(set.kind[0], Sinus) << "the other slot keeps its kind";
}
