// Edits the user makes in the editor stay made, by pointer and keyboard on an X
// display of its own (xdotool), in the example page of the operator's controls:
// a block moved with the arrow keys keeps its place through a property edit of
// the same block and is seen where the grid puts it; F6 takes the property grid
// away from the view it leaves, so nothing can be typed where it is not applied.
#include "user_hands.h"

#include <test_host.h>

#include <PropertiesWnd.h>

#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QScreen>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvHorSlider", "KuvVertSlider", "KuvSwitchUpDown", "KuvPush", "KuvStdLabelText",
                                "KuvLabelText", "KuvTooltipText", "KuvProcessIndicator", "KuvFloatToStr", "KuvTable",
                                "KuvLampInd", "KuvVertProcessInd", "KuvEncoderS43E", "KuvTableLCD", "KuvTextSplitter",
                                "KuvStrViewer", "KuvMessage"};

class NothingLost : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }

    // The example of the controls (a copy), opened with Ctrl+O.
    void openControls() {
        const QString copy = path(QStringLiteral("controls.kvx"));
        ASSERT_TRUE(writeFile(copy, readFile(QStringLiteral(KUV_EXAMPLES_DIR "/controls.kvx"))));
        frame->chooseFile = [copy](bool save, const QString&, const QString&) { return save ? QString() : copy; };
        pageKey(QStringLiteral("ctrl+o"));
        ASSERT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("Уставка")) >= 0 && design(); }, 5000));
        ASSERT_TRUE(pumpUntil([&] { return design()->widget()->isVisible(); }));
        pump(300);
    }
    const HostRect& block(std::int32_t index) { return frame->common().m_components.at(std::size_t(index)).main; }
    // The text of a grid row of the component the grid shows (empty without the row).
    QString shown(const QString& row) {
        CMFCPropertyGridProperty* item = frame->propertiesPane()->grid().find(row);
        return item ? item->ValueText() : QString();
    }
    // A click on a block: the grid shows it.
    bool select(std::int32_t index) {
        click(blockOnScreen(index));
        return pumpUntil([&] {
            const PropertyList* rows = frame->propertiesPane()->list();
            return rows && !rows->rows.empty() && rows->rows.front().ownerIndex == index && gridRow(QStringLiteral("Left"));
        });
    }
    // What the screen shows of a block's place in the design view.
    QRect onScreen(const HostRect& r) {
        CKuvView2View* view = design();
        const QRect client = view->BlockOnScreen(r);
        return QRect(view->widget()->mapToGlobal(client.topLeft()), client.size()).adjusted(3, 3, -3, -3);
    }
    // The slider's text size (its property 1, "TextSize" in the grid).
    int textSize(std::int32_t index) {
        Variant v;
        Control* c = frame->common().GetLiveComponentWnd(index);
        return c && SUCCEEDED(getProperty(c, 1, &v)) ? v.toInt() : -1;
    }
    static QImage screen() {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

} // namespace

TEST_F(NothingLost, AKeyboardMoveOutlivesAnEditOfAnotherPropertyAndAMoveByTheGridIsSeenAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_NO_FATAL_FAILURE(openControls());
    const std::int32_t slider = recordOf(QStringLiteral("Уставка"));
    ASSERT_TRUE(select(slider)) << "the grid shows the selected slider";
    const HostRect start = block(slider);
    EXPECT_EQ(shown(QStringLiteral("Left")), QString::number(start.left));

    // Right, Right, Down, Ctrl+Right with the pointer on the block: 5 + 5 + 1 to the right, 5 down (the scene's y is up).
    for (const char* k : {"Right", "Right", "Down", "ctrl+Right"}) key(QString::fromLatin1(k));
    const HostRect moved = start.moved(11, -5);
    ASSERT_TRUE(pumpUntil([&] { return block(slider) == moved; }))
        << "the block is at " << block(slider).left << ", " << block(slider).top;
    EXPECT_TRUE(pumpUntil([&] { return shown(QStringLiteral("Left")) == QString::number(moved.left); }))
        << "the grid shows Left " << shown(QStringLiteral("Left")).toStdString() << " after the keyboard move";

    // Another property of the same block: the move stays.
    ASSERT_TRUE(typeIntoGrid(QStringLiteral("TextSize"), QStringLiteral("9")));
    EXPECT_TRUE(pumpUntil([&] { return textSize(slider) == 9; }));
    pump(200);
    EXPECT_EQ(block(slider), moved) << "the block went back to " << block(slider).left << ", " << block(slider).top;

    // Selected again, the grid shows where it is.
    click(design()->widget()->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(select(slider));
    EXPECT_EQ(shown(QStringLiteral("Left")), QString::number(moved.left));
    EXPECT_EQ(shown(QStringLiteral("TextSize")), QStringLiteral("9"));

    // Left typed into the grid: the block is drawn at its new place with nothing else done.
    const HostRect there = moved.moved(100, 0);
    const QRect seen(design()->widget()->mapToGlobal(QPoint(0, 0)), design()->widget()->size());
    ASSERT_TRUE(seen.contains(onScreen(moved)) && seen.contains(onScreen(there))) << "both places are in view";
    const QImage before = screen();
    ASSERT_TRUE(typeIntoGrid(QStringLiteral("Left"), QString::number(there.left)));
    ASSERT_TRUE(pumpUntil([&] { return block(slider) == there; }));
    pump(300);
    const QImage after = screen();
    EXPECT_GT(changedPixels(before, after, onScreen(there)), 0) << "nothing drawn at the block's new place";
    EXPECT_GT(changedPixels(before, after, onScreen(moved)), 0) << "the block still drawn at its old place";
    shot(QStringLiteral("edits-kept-moved-by-grid"));
}

TEST_F(NothingLost, F6TakesThePropertyGridAwayFromTheViewItLeaves) {
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_NO_FATAL_FAILURE(openControls());
    const std::int32_t slider = recordOf(QStringLiteral("Уставка"));
    ASSERT_TRUE(select(slider));
    CPropertiesWnd& pane = *frame->propertiesPane();
    ASSERT_NE(gridRow(QStringLiteral("TextSize")), nullptr);

    // The design view's slider is not in the operator view: its rows go with the view.
    pageKey(QStringLiteral("F6"));
    ASSERT_TRUE(pumpUntil([&] { return showsOperatorView(); })) << "F6 shows the operator view";
    pump(200);
    EXPECT_TRUE(pane.grid().properties().empty()) << "the grid still shows " << shown(QStringLiteral("Caption")).toStdString();
    EXPECT_TRUE(pane.list()->rows.empty());

    // And back: the design view's selection comes back with its rows, and an edit there is applied.
    pageKey(QStringLiteral("F6"));
    ASSERT_TRUE(pumpUntil([&] { return !showsOperatorView() && design()->widget()->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return !pane.list()->rows.empty() && pane.list()->rows.front().ownerIndex == slider; }));
    EXPECT_TRUE(typeIntoGrid(QStringLiteral("TextSize"), QStringLiteral("11")));
    EXPECT_TRUE(pumpUntil([&] { return textSize(slider) == 11; }));
}
