// The component library pane: the fill, the filter, the drag state, the ignore list.
#include <ClassView.h>

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/module.h>
#include <kuv/msgbox.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace kuv;

namespace {

// Runs the message loop until the condition holds, because timers fire only while events are
// processed. The condition is checked before the time, so one that already holds succeeds at once;
// after limitMs the result is false, and callers assert on it.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        processPending(5);
    }
    return true;
}

// Keeps log lines and message box texts for the tests to compare. ShowMessage answers IDOK at
// once, so no test stops to wait for a click.
struct Recorder : HostServices {
    std::vector<QString> log, boxes;
    void AddLogMessage(std::int32_t, std::uint32_t, const QString& text) override { log.push_back(text); }
    int ShowMessage(const QString& text, const QString&, std::uint32_t) override {
        boxes.push_back(text);
        return IDOK;
    }
};

// Loads a component module and registers it, so that its ProgID can be resolved to a class. The
// function returns void because the ASSERT_ macros need that; a failure leaves this helper but not
// its caller.
void registerModule(const QString& name) {
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(test::componentModule(name), &m, &error), S_OK) << error.toStdString();
    ASSERT_EQ(m->registerServer(), S_OK);
}

// A page of the library is an entry like a component, told apart by the ProgID "ROOT". Its number
// is what components refer to.
LibraryComponentInfo page(int number, const QString& name, int icon) {
    LibraryComponentInfo e;
    e.page = number;
    e.icon = icon;
    e.name = name;
    e.progId = QStringLiteral("ROOT");
    return e;
}

// The group goes into the same field that holds a page's own number, and this is how a component
// finds its page.
LibraryComponentInfo component(int group, const QString& name, const QString& progId, bool design, bool operate) {
    LibraryComponentInfo e;
    e.page = group;
    e.name = name;
    e.progId = progId;
    e.inDesign = design;
    e.inOperate = operate;
    return e;
}

// The shown tree as text lines: two blanks per level.
QStringList shape(const QTreeWidget& tree) {
    QStringList out;
    // The walk is a std::function and not a plain auto lambda because it calls itself through the
    // captured name.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        out << QString(depth * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

class LibraryPane : public ::testing::Test {
protected:
    // Both modules are registered before any fill, since the entries used by the tests name their
    // classes by ProgID.
    void SetUp() override {
        registerModule(QStringLiteral("KuvSum"));
        registerModule(QStringLiteral("KuvLogarithm"));
        common = std::make_unique<CCommon>(&services);
        pane = std::make_unique<CClassView>(nullptr);
        pane->resize(300, 500);
    }
    // Two pages; "Сложение" and "Логарифм" on the first, "Data Sum" and "Ёлка" on the second.
    void fill() {
        // A fill is bracketed by BeginFill and EndFill, with the entries added between them. The
        // components alternate between the pages on purpose, so the tree must sort them under
        // their pages rather than follow the order of arrival.
        pane->BeginFill(*common);
        for (const LibraryComponentInfo& e :
             {page(1, QStringLiteral("Математика"), 1), page(2, QStringLiteral("Маршрутизация"), 2),
              component(1, QStringLiteral("Сложение"), QStringLiteral("Kuv.Sum.1"), true, false),
              component(2, QStringLiteral("Data Sum"), QStringLiteral("Kuv.Sum.1"), true, true),
              component(1, QStringLiteral("Логарифм"), QStringLiteral("Kuv.Logarithm.1"), true, false),
              component(2, QStringLiteral("Ёлка"), QStringLiteral("Kuv.Logarithm.1"), false, true)})
            EXPECT_EQ(pane->AddLibraryComponent(*common, e), 0);
        pane->EndFill();
    }
    QString root() const { return LoadTranslatedString(IDS_LIBRARY_ROOT) + QStringLiteral(" KUVVIEW"); }

    // Declared first and so destroyed last: common holds a pointer to the services, and the pane
    // goes before both.
    Recorder services;
    std::unique_ptr<CCommon> common;
    std::unique_ptr<CClassView> pane;
};

} // namespace

TEST_F(LibraryPane, BuildsTheLibraryListInGroupOrderWithFlagsAndClasses) {
    pane->BeginFill(*common);
    // This gives the ProgID a class that exists only in this process, with no module file behind
    // it. The last entry below uses it and must return 2, unlike the unknown ProgID, which returns
    // -1.
    CoRegisterClassObject(Guid::create(), nullptr, QStringLiteral("Kuv.InProcess.1"));
    struct Case {
        LibraryComponentInfo entry;
        int result;
    } cases[] = {
        {page(1, QStringLiteral("Первая"), 1), 0},
        {page(2, QStringLiteral("Вторая"), 0), 0},          // no icon: logged, the folder instead
        {page(2, QStringLiteral("Вторая бис"), 3), 0},      // the same number: components go here
        {component(2, QStringLiteral("Лог"), QStringLiteral("Kuv.Logarithm.1"), false, true), 0},
        {component(1, QStringLiteral("Сумма"), QStringLiteral("Kuv.Sum.1"), true, false), 0},
        {component(9, QStringLiteral("Без страницы"), QStringLiteral("Kuv.Sum.1"), true, false), 0},
        {component(1, QStringLiteral("Нет класса"), QStringLiteral("Kuv.NoSuchThing.1"), true, false), -1},
        {component(1, QStringLiteral("Без модуля"), QStringLiteral("Kuv.InProcess.1"), true, false), 2},
    };
    // A result of 0 does not mean that the entry is shown: the component for page 9 returns 0
    // although no page has that number, and it appears neither in the list nor in the tree.
    for (const Case& c : cases) EXPECT_EQ(pane->AddLibraryComponent(*common, c.entry), c.result) << c.entry.name.toStdString();
    pane->EndFill();

    // Of the eight entries three are pages, one names no existing page and two have a result other
    // than 0, which leaves two components. The list keeps their order of arrival, while the tree
    // puts the first page's component on top.
    ASSERT_EQ(common->m_libraryItems.size(), 2u);
    const LibraryComponentInfo& log = common->m_libraryItems[0];
    const LibraryComponentInfo& sum = common->m_libraryItems[1];
    EXPECT_EQ(log.index, 0);
    // Two pages share the number 2 and the later one receives the component. The earlier one stays
    // in the unfiltered tree without children.
    EXPECT_EQ(log.groupName, QStringLiteral("Вторая бис"));
    EXPECT_TRUE(log.inOperate);
    EXPECT_FALSE(log.inDesign);
    EXPECT_EQ(sum.index, 1);
    EXPECT_EQ(sum.groupName, QStringLiteral("Первая"));
    EXPECT_TRUE(sum.inDesign);
    EXPECT_FALSE(sum.inOperate);
    CLSID sumClass, logClass;
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.Sum.1"), &sumClass), S_OK);
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.Logarithm.1"), &logClass), S_OK);
    EXPECT_EQ(sum.clsid, sumClass);
    EXPECT_EQ(log.clsid, logClass);
    EXPECT_EQ(sum.iconImage.size(), QSize(32, 32));
    // The list names the complete tree's items, whose data lead back to the entries.
    for (const LibraryComponentInfo& e : common->m_libraryItems) {
        // The entry keeps its tree item as an integer. It points into the master tree, which stays
        // complete while a filter removes items from the shown one.
        auto* item = reinterpret_cast<QTreeWidgetItem*>(e.treeItem);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->treeWidget(), pane->masterTree());
        ASSERT_NE(CViewTree::libraryData(item), nullptr);
        EXPECT_EQ(CViewTree::libraryData(item)->index, e.index);
        EXPECT_EQ(item->text(0), e.name);
    }
    EXPECT_EQ(shape(*pane->libraryTree()), (QStringList{root(), QStringLiteral("  Первая"), QStringLiteral("    Сумма"),
                                                        QStringLiteral("  Вторая"), QStringLiteral("  Вторая бис"),
                                                        QStringLiteral("    Лог")}));
    EXPECT_EQ(shape(*pane->masterTree()), shape(*pane->libraryTree()));
    // The list is compared whole, so the unknown class and the component without a page must add
    // no line of their own.
    EXPECT_EQ(services.log, (std::vector<QString>{
                                QStringLiteral("Ошибка загрузки иконки группы компонентов \"Вторая\"!"),
                                QStringLiteral("Внимание. Компонент Kuv.InProcess.1 не зарегистрирован")}));
}

TEST_F(LibraryPane, FiltersByCyrillicAndLatinCaseAndDropsEmptyPages) {
    fill();
    const QStringList full = shape(*pane->libraryTree());
    // One root, two pages and four components make the 7 lines.
    ASSERT_EQ(full.size(), 7);
    struct Case {
        QString typed;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("СЛОЖ"), {root(), QStringLiteral("  Математика"), QStringLiteral("    Сложение")}},
        {QStringLiteral("data"), {root(), QStringLiteral("  Маршрутизация"), QStringLiteral("    Data Sum")}},
        {QStringLiteral("ё"), {root(), QStringLiteral("  Маршрутизация"), QStringLiteral("    Ёлка")}},
        {QStringLiteral("ЛО"), {root(), QStringLiteral("  Математика"), QStringLiteral("    Сложение"),
                                QStringLiteral("    Логарифм")}},
        {QStringLiteral("нет такого"), {}},
    };
    // The match is a part of the name at any position and ignores case: "ЛО" finds both "Сложение"
    // and "Логарифм". Pages without a match disappear, and with no match at all the root goes too.
    for (const Case& c : cases) {
        pane->filterEdit()->setText(c.typed);
        EXPECT_EQ(pane->filterText(), c.typed.toLower());
        // Typing does not rebuild the tree at once but leaves a refresh pending, so the shape may
        // be compared only after the loop has run.
        EXPECT_TRUE(pane->filterPending());
        ASSERT_TRUE(pumpUntil([&] { return !pane->filterPending(); }));
        EXPECT_EQ(shape(*pane->libraryTree()), c.shown) << c.typed.toStdString();
        // The case without matches has no root to ask. In the others the root and its first page
        // must be open, so that the matches are visible.
        if (pane->libraryTree()->root()) {
            EXPECT_TRUE(pane->libraryTree()->root()->isExpanded());
            EXPECT_TRUE(pane->libraryTree()->root()->child(0)->isExpanded());
        }
    }
    // Clearing brings the whole library back 500 ms after the change, not before.
    pane->filterEdit()->setText(QStringLiteral("data"));
    ASSERT_TRUE(pumpUntil([&] { return !pane->filterPending(); }));
    QElapsedTimer t;
    t.start();
    pane->filterEdit()->clear();
    // Right after clearing, the tree still shows the three lines of the "data" filter: root, page
    // and component.
    EXPECT_EQ(shape(*pane->libraryTree()).size(), 3);
    ASSERT_TRUE(pumpUntil([&] { return shape(*pane->libraryTree()) == full; }));
    // The bound lies 50 ms under the delay, so a timer that fires slightly early does not fail the
    // test.
    EXPECT_GE(t.elapsed(), 450);
    EXPECT_EQ(shape(*pane->masterTree()), full);
}

TEST_F(LibraryPane, DragSetsTheInsertionStateAndHandsTheHeldMouseToThePage) {
    fill();
    pane->show();
    QApplication::processEvents();
    CViewTree* tree = pane->libraryTree();
    // An item inside a closed branch has no rectangle on screen, and the press below is aimed at
    // the item's centre.
    tree->expandAll();
    QTreeWidgetItem* target = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("Data Sum")) target = *it;
    ASSERT_NE(target, nullptr);

    // A window that records the mouse messages it gets.
    struct Page : Window {
        std::vector<std::tuple<UINT, WPARAM, int, int>> got;
        // Only moves and left button releases are recorded; every message still goes on to the
        // base class.
        LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
            if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) got.emplace_back(msg, w, GET_X_LPARAM(l), GET_Y_LPARAM(l));
            return Window::windowProc(msg, w, l);
        }
    } pageWindow;
    ASSERT_TRUE(pageWindow.create(0, QRect(600, 100, 400, 300), WS_OVERLAPPED | WS_VISIBLE));
    // The lookup of the window under the pointer is replaced, so the result does not depend on
    // where the desktop placed the windows. The function refers to the local pageWindow and must
    // not be called after this test.
    tree->windowAt = [&](QPoint) { return pageWindow.hwnd(); };
    QWidget* vp = tree->viewport();
    // Builds a mouse event the way Qt delivers one: a move has no button that changed, only the
    // buttons held, while a press or release names the left button. The global position is derived
    // from the local one, because the page's coordinates are computed from it.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        const QPoint global = vp->mapToGlobal(local);
        QMouseEvent e(type, QPointF(local), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    const QPoint at = tree->visualItemRect(target).center();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // A press alone starts nothing; the insertion state is set when the mouse moves away with the
    // button held.
    EXPECT_FALSE(common->m_bInsertPending);
    send(QEvent::MouseMove, at + QPoint(30, 0), Qt::LeftButton);
    EXPECT_TRUE(tree->isDragging());
    EXPECT_TRUE(common->m_bInsertPending);
    EXPECT_TRUE(common->m_bLibraryDrag);
    EXPECT_EQ(common->m_dragSource, QStringLiteral("VI_COMPONENTS"));
    EXPECT_EQ(common->m_pendingInsert.progId, QStringLiteral("Kuv.Sum.1"));
    EXPECT_EQ(common->m_pendingInsert.name, QStringLiteral("Data Sum"));
    // The index counts components only. "Data Sum" is the second one added, so it is 1 although
    // two pages came before it.
    EXPECT_EQ(common->m_pendingInsert.index, 1);
    EXPECT_TRUE(common->m_pendingInsert.inOperate);
    EXPECT_EQ(common->m_pendingInsert.clsid, common->m_libraryItems[1].clsid);
    EXPECT_EQ(tree->currentItem(), target);
    EXPECT_TRUE(pageWindow.got.empty());   // still over the tree

    // Outside the tree the page gets the moves with the button held, then the release.
    const QPoint outside(vp->width() + 100, 40);
    send(QEvent::MouseMove, outside, Qt::LeftButton);
    send(QEvent::MouseMove, outside + QPoint(5, 7), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, outside + QPoint(5, 7), Qt::NoButton);
    // The page must get positions in its own client coordinates, so the expected point goes from
    // the viewport to the screen and from there to the page window.
    const QPoint client = ScreenToClient(pageWindow.hwnd(), vp->mapToGlobal(outside));
    ASSERT_EQ(pageWindow.got.size(), 3u);
    EXPECT_EQ(pageWindow.got[0], std::make_tuple(UINT(WM_MOUSEMOVE), WPARAM(MK_LBUTTON), client.x(), client.y()));
    EXPECT_EQ(pageWindow.got[1], std::make_tuple(UINT(WM_MOUSEMOVE), WPARAM(MK_LBUTTON), client.x() + 5, client.y() + 7));
    // The release carries no button flag, as the left button is already up by then.
    EXPECT_EQ(pageWindow.got[2], std::make_tuple(UINT(WM_LBUTTONUP), WPARAM(0), client.x() + 5, client.y() + 7));
    EXPECT_FALSE(common->m_bLibraryDrag);
    EXPECT_TRUE(common->m_bInsertPending);   // waits for a click on a page

    // A drag that ends over the tree places nothing.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(0, 20), Qt::LeftButton);
    EXPECT_TRUE(common->m_bLibraryDrag);
    // Releasing over the tree clears both flags, whereas the release outside cleared only
    // m_bLibraryDrag. The unchanged count of 3 shows that nothing of this drag reached the page.
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_FALSE(common->m_bInsertPending);
    EXPECT_FALSE(common->m_bLibraryDrag);
    EXPECT_EQ(pageWindow.got.size(), 3u);
    pageWindow.destroy();
}

TEST_F(LibraryPane, ResetEmptiesTheTreesAndTheRecords) {
    fill();
    // Only the four components have records; the root and the two pages have none.
    EXPECT_EQ(pane->itemRecordCount(), 4u);
    pane->ResetTree();
    EXPECT_EQ(pane->libraryTree()->topLevelItemCount(), 0);
    EXPECT_EQ(pane->masterTree()->topLevelItemCount(), 0);
    EXPECT_EQ(pane->itemRecordCount(), 0u);
    // Entries that are still in the table must not keep a pointer to an item that the reset has
    // deleted.
    for (const LibraryComponentInfo& e : common->m_libraryItems) EXPECT_EQ(e.treeItem, 0u);
}

// ---- ignore list ---------------------------------------------------------------------------------------

namespace {

// Writes one block with its four fields in angle brackets. All values go in through a single arg
// call, so a percent sign inside a field is not taken for a placeholder.
QString block(const QString& number, const QString& name, const QString& progId, const QString& text = {}) {
    return QStringLiteral("<begin><%1><%2><%3><%4><end>\n").arg(number, name, progId, text);
}

} // namespace

TEST(IgnoreList, ParsesBlocksInPairsDropsEmptyNamesAndStopsAtAThousand) {
    // An empty name drops a record, but an empty ProgID does not: the block with fewer fields
    // stays with "" as its ProgID. A last block without its end is still read, while a cut-off
    // "<begin" is not a block.
    struct Case {
        const char* what;
        QString text;
        std::vector<QString> progIds;
    } cases[] = {
        {"plain", block("3", "Name", "Kuv.Name.1", "text") + block("4", "Other", "Kuv.Other.1"), {"Kuv.Name.1", "Kuv.Other.1"}},
        {"empty name dropped", block("1", "", "Kuv.A.1") + block("2", "B", "Kuv.B.1"), {"Kuv.B.1"}},
        {"an <end> before the first <begin>", QStringLiteral("junk <end>\n") + block("1", "A", "Kuv.A.1"), {"Kuv.A.1"}},
        {"blanks between blocks", block("1", "A", "Kuv.A.1") + QStringLiteral("          \n\n   ") + block("2", "B", "Kuv.B.1"),
         {"Kuv.A.1", "Kuv.B.1"}},
        {"text after the last block", block("1", "A", "Kuv.A.1") + QStringLiteral("<begin"), {"Kuv.A.1"}},
        {"unterminated last block", block("1", "A", "Kuv.A.1") + QStringLiteral("<begin><2><B><Kuv.B.1>"), {"Kuv.A.1", "Kuv.B.1"}},
        {"fewer fields", QStringLiteral("<begin><7><OnlyName><end>"), {""}},
        {"no blocks", QStringLiteral("nothing here"), {}},
    };
    for (const Case& c : cases) {
        const std::vector<IgnoreRecord> r = ParseIgnoreBlocks(c.text);
        std::vector<QString> ids;
        for (const IgnoreRecord& x : r) ids.push_back(x.progId);
        EXPECT_EQ(ids, c.progIds) << c.what;
    }
    const std::vector<IgnoreRecord> one = ParseIgnoreBlocks(block("12abc", "Имя", "Kuv.Name.1", "третий"));
    ASSERT_EQ(one.size(), 1u);
    // The number is read from the leading digits, so "12abc" gives 12.
    EXPECT_EQ(one[0].number, 12);
    EXPECT_EQ(one[0].name, QStringLiteral("Имя"));
    EXPECT_EQ(one[0].text, QStringLiteral("третий"));

    QString many;
    // The blocks are numbered 0 to 1000, one more than the limit. The first thousand are kept, so
    // the last record is number 999.
    for (int i = 0; i < 1001; ++i) many += block(QString::number(i), QStringLiteral("N%1").arg(i), QStringLiteral("Kuv.N%1.1").arg(i));
    const std::vector<IgnoreRecord> capped = ParseIgnoreBlocks(many);
    ASSERT_EQ(capped.size(), 1000u);
    EXPECT_EQ(capped.back().progId, QStringLiteral("Kuv.N999.1"));
}

TEST(IgnoreList, ReadsTheFileInItsEncodingAndReportsAMissingOne) {
    QTemporaryDir dir;
    Recorder services;
    const QString name = QStringLiteral("_IgnoreInfo.inf");
    // Missing: one line names the path, no box waits for a click; nothing is read.
    EXPECT_TRUE(ReadIgnoreText(dir.path(), name, services).isEmpty());
    EXPECT_TRUE(services.boxes.empty());
    ASSERT_EQ(services.log.size(), 1u);
    EXPECT_EQ(services.log[0], QDir(dir.path()).filePath(name) + QStringLiteral(": файл не найден"));
    // No folder: nothing, no line.
    EXPECT_TRUE(ReadIgnoreText(QString(), name, services).isEmpty());
    EXPECT_EQ(services.log.size(), 1u);

    const QString text = QStringLiteral("<begin><1><Имя><Kuv.A.1><т><end>\r\n<begin><2><Б><Kuv.B.1><><end>\r\n");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // Four contents for the same file: empty, UTF-8 without and with a byte order mark, and UTF-16
    // with one.
    const QByteArray forms[] = {QByteArray(), text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QByteArray(utf16(text))};
    for (const QByteArray& bytes : forms) {
        QFile f(QDir(dir.path()).filePath(name));
        // Truncating matters because the file is reused and the forms differ in length; a longer
        // earlier form would otherwise leave its tail behind.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString read = ReadIgnoreText(dir.path(), name, services);
        // The text comes back with plain line feeds and without the byte order mark, whatever the
        // form. The replacement works on a copy, since text is compared again in the next round.
        EXPECT_EQ(read, bytes.isEmpty() ? QString() : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // The second block's empty last field does not drop it, so two records are expected.
        EXPECT_EQ(ParseIgnoreBlocks(read).size(), bytes.isEmpty() ? 0u : 2u);
    }
    EXPECT_EQ(services.log.size(), 1u);   // an empty file is no error
    EXPECT_TRUE(services.boxes.empty());
}
