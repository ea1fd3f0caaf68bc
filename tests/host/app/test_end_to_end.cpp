// A new user's first project, driven only by the pointer and the keyboard of
// an X display of its own (xdotool): blocks dragged from the library pane onto
// a new page, wired contact to contact, run with F5 until the number-to-text
// block's output changes, stopped, saved with Ctrl+S, reopened, and compared.
#include "user_hands.h"

#include <test_host.h>

#include <kuv/protocol.h>

#include <QFileInfo>
#include <QMainWindow>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvSum", "KuvFloatToStr", "KuvConst", "KuvLogicalNot"};

class EndToEnd : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
};

} // namespace

TEST_F(EndToEnd, ANewUserBuildsRunsSavesAndReopensAProject) {
    ASSERT_NO_FATAL_FAILURE(startFrame());
    shot(QStringLiteral("1-empty"));

    // A new page from the quick-access row.
    ASSERT_TRUE(newPage());

    // The blocks. The timer runs while its status input is 1: a constant 0 through a
    // logical not gives it that, as the property grid is not needed for it.
    const std::int32_t zero = place(QStringLiteral("Константа"), {90, 90});
    const std::int32_t invert = place(QStringLiteral("Логическое Не"), {230, 90});
    const std::int32_t timer = place(QStringLiteral("Таймер"), {370, 90});
    const std::int32_t count = place(QStringLiteral("Инкрементирование"), {370, 250});
    const std::int32_t sum = place(QStringLiteral("Сложение"), {230, 250});
    const std::int32_t text = place(QStringLiteral("Конвертер (число - строка)"), {90, 250});
    for (std::int32_t i : {zero, invert, timer, count, sum, text}) ASSERT_GE(i, 0);
    shot(QStringLiteral("2-placed"));

    wire(zero, 1, invert, 1);
    wire(invert, 2, timer, 1);
    wire(timer, 2, count, 2);
    wire(count, 3, sum, 1);
    wire(sum, 3, text, 1);
    shot(QStringLiteral("3-wired"));
    const Built built = fromModel();
    ASSERT_EQ(built.wires.size(), 5u);

    // The number-to-text block reports its values to the host while the project runs.
    CCommon& c = frame->common();
    SendMessage(c.m_components[std::size_t(text)].control->hwnd(), WM_KUV_VALUE_EVENTS, 1, 1);
    std::set<QString> texts;
    auto output = [&] {
        const ComponentInfo& r = c.m_components[std::size_t(text)];
        return r.contacts.size() >= 2 ? r.contacts[1].textValue : QString();
    };

    moveTo(centreOf(design()->widget()));
    key(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }, 2000));
    EXPECT_TRUE(pumpUntil(
        [&] {
            if (!output().isEmpty()) texts.insert(output());
            return texts.size() >= 3;
        },
        8000))
        << texts.size();
    shot(QStringLiteral("4-running"));
    key(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return !frame->isRunning(); }, 2000));

    // Saved with Ctrl+S: the file dialog is answered with a name.
    const QString saved = path(QStringLiteral("first.kvx"));
    frame->chooseFile = [&](bool save, const QString&, const QString&) { return save ? saved : QString(); };
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(saved); }, 3000));
    const Built inFile = fromFile(saved);
    EXPECT_EQ(inFile.progIds, built.progIds);
    EXPECT_EQ(inFile.wires, built.wires);

    // Reopened in a new frame, the project is what was built.
    frame->OnClose();
    makeFrame();
    open(readFile(saved), QStringLiteral("reopened.kvx"));
    const Built reopened = fromModel();
    EXPECT_EQ(reopened.progIds, built.progIds);
    EXPECT_EQ(reopened.wires, built.wires);
    frame->face()->setGeometry(0, 0, 1280, 800);
    frame->face()->show();
    pump(500);
    shot(QStringLiteral("5-reopened"));
}
