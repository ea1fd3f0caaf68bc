/*
 * Drives the main frame with the xdotool program, so pointer and key input reaches the widgets
 * through the X server, and then reads the outcome from the frame's own model and widgets. Each
 * gesture is built on xdo, which waits for the tool to end and pumps the event loop, so the
 * widgets can react before the next step. Screen positions are worked out at the moment of use
 * from widget geometry or from a freshly built overlay scene. The frame must exist before the
 * gestures that aim at it, and a page must be active before the design view is used. A project is
 * reduced to the same Built value from the model and from a file, so the two can be compared.
 */
#include "user_hands.h"

#include <test_host.h>

#include <ClassView.h>
#include <OverlayScene.h>
#include <Panes.h>
#include <PropertiesWnd.h>
#include <Ribbon.h>
#include <SplashWnd.h>

#include <hostcore/XmlNode.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>

#include <cmath>
#include <map>

namespace kuv::test {

void UserHandsTest::SetUp() {
    AppTest::SetUp();
    // Both conditions are needed: with another Qt platform plugin the widgets are no X windows,
    // and xdotool's events would not reach them even with DISPLAY set.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display of its own";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_FAIL() << "xdotool is missing";
    shots = qEnvironmentVariable("KUV_SCREENSHOTS", dir.path());
    QDir().mkpath(shots);
}

// ---- the hands --------------------------------------------------------------------------------------------

void UserHandsTest::xdo(const QStringList& args) {
    // QProcess::execute blocks until the tool exits and returns a negative number when it can't
    // start or crashes, so the test for 0 covers those cases too. The assertion leaves only this
    // function: a caller goes on with its next step. No Qt events are handled while it blocks,
    // hence the pump afterwards.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(u' ').toStdString();
    pump(40);
}

void UserHandsTest::moveTo(QPoint g) {
    xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
}

void UserHandsTest::click(QPoint g) {
    moveTo(g);
    xdo({QStringLiteral("click"), QStringLiteral("1")});
}

void UserHandsTest::doubleClick(QPoint g) {
    moveTo(g);
    // Both clicks come from one xdotool run, 80 ms apart. Two calls of click() would put process
    // starts and pumps between them, and could miss Qt's double-click interval.
    xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
         QStringLiteral("80"), QStringLiteral("1")});
}

void UserHandsTest::drag(QPoint from, QPoint to) {
    moveTo(from);
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The path is cut into eighths: from x = 0 to x = 80 the stops are 10, 20 and so on up to 80,
    // and the last one is exactly the target. The steps in between give the widgets move events
    // with the button held, which a drag needs to pass Qt's start distance.
    for (int i = 1; i <= 8; ++i) moveTo(from + (to - from) * i / 8);
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void UserHandsTest::wheel(QPoint g, bool down) {
    moveTo(g);
    xdo({QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")});
}

void UserHandsTest::key(const QString& k) { xdo({QStringLiteral("key"), k}); }

void UserHandsTest::pageKey(const QString& k) {
    QWidget* area = frame->face()->centralWidget();
    moveTo(centreOf(area ? area : frame->face()));
    key(k);
}

void UserHandsTest::type(const QString& text) {
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void UserHandsTest::shot(const QString& name) {
    // Pending repaints get time to reach the screen before it is captured. The result of import is
    // not checked, so a shot that can't be taken does not fail a test.
    pump(100);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(shots).filePath(name + QStringLiteral(".png"))});
}

QPoint UserHandsTest::centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// ---- the frame ----------------------------------------------------------------------------------------------

void UserHandsTest::startFrame() {
    makeFrame();
    QMainWindow* face = frame->face();
    face->setGeometry(0, 0, 1280, 800);
    face->show();
    face->activateWindow();
    // Input sent while the splash is still up could land on it instead of the frame. On a timeout
    // the assertion returns from this function only, and the caller has to check for the fatal
    // failure itself.
    ASSERT_TRUE(pumpUntil([&] { return face->isVisible() && !frame->splash()->isShown(); }, 3000));
    pump(300);
}

bool UserHandsTest::newPage() {
    QWidget* button = nullptr;
    // The category is compared as well as the command id, since the same command may have an item
    // elsewhere in the ribbon. If several items match, the last one is used.
    for (const Ribbon::Item& it : frame->ribbon()->items())
        if (it.id == ID_FILE_NEW && it.category == QLatin1String("quick access")) button = it.widget;
    EXPECT_TRUE(button) << "no new-page button in the quick-access row";
    if (!button) return false;
    click(centreOf(button));
    return pumpUntil([&] { return design() && design()->widget() && design()->widget()->isVisible(); });
}

// ---- what the user sees -------------------------------------------------------------------------------------

CKuvView2View* UserHandsTest::design() {
    // A negative index means that no page belongs to the active window, so it is tested before the
    // cast to size_t. The cast at the end also yields null for a view of another class.
    const std::int32_t page = frame->common().PageOfWindow(frame->activePage());
    if (page < 0) return nullptr;
    return dynamic_cast<CKuvView2View*>(frame->viewOf(frame->common().m_pages[std::size_t(page)].design));
}

QWidget* UserHandsTest::operatorView() {
    const std::int32_t page = frame->common().PageOfWindow(frame->activePage());
    if (page < 0) return nullptr;
    CBasic* view = frame->viewOf(frame->common().m_pages[std::size_t(page)].operate);
    return view ? view->widget() : nullptr;
}

bool UserHandsTest::showsOperatorView() {
    const std::int32_t page = frame->common().PageOfWindow(frame->activePage());
    QWidget* view = operatorView();
    // The page's own flag and the widget's real visibility must agree; either one alone is not
    // enough.
    return page >= 0 && frame->common().m_pages[std::size_t(page)].showsOperate() && view && view->isVisible();
}

QTreeWidgetItem* UserHandsTest::scrollTo(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QRect viewport = tree->viewport()->rect();
    // The item's rectangle is read again after each turn, because the wheel moves it. With a
    // viewport whose bottom is 199, an item with its top at 240 turns the wheel down and one at
    // -30 turns it up. The limit of 60 turns ends the search for a row that can't be shown, such
    // as one under a collapsed parent, whose rectangle is empty.
    for (int turns = 0; turns < 60 && !viewport.contains(tree->visualItemRect(item)); ++turns)
        wheel(centreOf(tree->viewport()), tree->visualItemRect(item).top() > viewport.bottom());
    return viewport.contains(tree->visualItemRect(item)) ? item : nullptr;
}

QTreeWidgetItem* UserHandsTest::libraryItem(const QString& name) {
    QTreeWidget* tree = frame->libraryPane()->libraryTree();
    QTreeWidgetItem* found = nullptr;
    // Takes the first item in tree order whose first column equals the name exactly; later
    // duplicates are not reached.
    for (QTreeWidgetItemIterator it(tree); *it && !found; ++it)
        if ((*it)->text(0) == name) found = *it;
    if (!found) return nullptr;
    // Pages that are already open are left alone, since a double-click would close them again.
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent())
        if (!p->isExpanded()) {
            tree->scrollToItem(p);   // a page item is near the top: the wheel brings it as well
            doubleClick(tree->viewport()->mapToGlobal(tree->visualItemRect(p).center()));
        }
    return scrollTo(tree, found);
}

std::int32_t UserHandsTest::place(const QString& libraryName, QPoint client) {
    // Records are expected to be appended, so those from this index on are the new ones. A drop
    // may add an operator record too, which the loop passes over: with 4 records before, an
    // operator record at 4 and a design record at 5 give 5.
    const std::size_t before = frame->common().m_components.size();
    QTreeWidgetItem* item = libraryItem(libraryName);
    EXPECT_TRUE(item) << libraryName.toStdString();
    if (!item) return -1;
    QTreeWidget* tree = frame->libraryPane()->libraryTree();
    drag(tree->viewport()->mapToGlobal(tree->visualItemRect(item).center()), design()->widget()->mapToGlobal(client));
    pumpUntil([&] { return frame->common().m_components.size() > before; }, 2000);
    const CCommon& c = frame->common();
    for (std::size_t i = before; i < c.m_components.size(); ++i)
        if (c.m_components[i].control && !c.m_components[i].isOperatorView) return std::int32_t(i);
    ADD_FAILURE() << "nothing placed for " << libraryName.toStdString();
    return -1;
}

QPoint UserHandsTest::blockOnScreen(std::int32_t index) {
    CKuvView2View* view = design();
    // The scene is built anew from the model, while the camera is the one the view uses now, so
    // scrolling and zoom are taken into account. A window point of (310.6, 95.4) is rounded to
    // (311, 95) before it is mapped to the screen.
    const overlay::Scene scene = overlay::BuildScene(frame->common(), view->hwnd());
    const overlay::Camera& camera = view->scene()->GetCamera();
    for (const overlay::SceneBlock& b : scene.blocks)
        if (b.index == index) {
            const overlay::Point w = camera.toWindow(b.rect.center());
            return view->widget()->mapToGlobal(QPoint(int(std::lround(w.x)), int(std::lround(w.y))));
        }
    ADD_FAILURE() << "no block " << index;
    // The caller still gets a point, (0, 0), and goes on with it; the recorded failure is what
    // marks the test.
    return {};
}

QPoint UserHandsTest::contactOnScreen(std::int32_t index, int contact) {
    CKuvView2View* view = design();
    const overlay::Scene scene = overlay::BuildScene(frame->common(), view->hwnd());
    const overlay::Camera& camera = view->scene()->GetCamera();
    for (const overlay::SceneBlock& b : scene.blocks) {
        if (b.index != index) continue;
        const overlay::SceneContact* c = b.contact(contact);
        // A block without this contact ends the search and falls through to the failure below.
        if (!c) break;
        const overlay::Point w = camera.toWindow(b.contactPoint(*c));
        return view->widget()->mapToGlobal(QPoint(int(std::lround(w.x)), int(std::lround(w.y))));
    }
    ADD_FAILURE() << "no contact " << contact << " on block " << index;
    return {};
}

int UserHandsTest::liveLinks() const {
    int n = 0;
    for (const LinkInfo& l : frame->common().m_links) n += l.isLive() ? 1 : 0;
    return n;
}

void UserHandsTest::wire(std::int32_t a, int ca, std::int32_t b, int cb) {
    const int before = liveLinks();
    click(contactOnScreen(a, ca));
    // The second contact is located only after the first click, so a change that click makes to
    // the view is included.
    click(contactOnScreen(b, cb));
    pumpUntil([&] { return liveLinks() > before; }, 1000);
    // Exactly one new link is expected: going from 3 to 5 fails just as staying at 3 does.
    EXPECT_EQ(liveLinks(), before + 1) << a << ":" << ca << " -> " << b << ":" << cb;
}

void UserHandsTest::wireByDrag(std::int32_t a, int ca, std::int32_t b, int cb) {
    const int before = liveLinks();
    drag(contactOnScreen(a, ca), contactOnScreen(b, cb));
    pumpUntil([&] { return liveLinks() > before; }, 1000);
    if (liveLinks() == before + 1) return;
    ADD_FAILURE() << "the release on the input contact did not complete the link " << a << ":" << ca << " -> " << b
                  << ":" << cb;
    // The wire hangs from the pointer: a click on the input contact ends it, as a user would.
    if (frame->common().m_bLinkDrawing) click(contactOnScreen(b, cb));
    // The failure is already recorded; this wait only lets the rest of the test go on with the
    // link in place.
    pumpUntil([&] { return liveLinks() > before; }, 1000);
}

CMFCPropertyGridProperty* UserHandsTest::gridRow(const QString& name) {
    CMyMFCPropertyGridCtrl& grid = frame->propertiesPane()->grid();
    CMFCPropertyGridProperty* row = grid.find(name);
    if (!row || !grid.isVisible()) return nullptr;
    return scrollTo(&grid, row) ? row : nullptr;
}

bool UserHandsTest::typeIntoGrid(const QString& name, const QString& text) {
    CMFCPropertyGridProperty* row = gridRow(name);
    EXPECT_TRUE(row) << "no row " << name.toStdString() << " in the property grid";
    if (!row) return false;
    CMyMFCPropertyGridCtrl& grid = frame->propertiesPane()->grid();
    QRect cell = grid.visualItemRect(row);
    // The row's rectangle spans both columns, so its left edge is moved to the value column. With
    // a row from 0 to 299 and that column starting at 120, the click lands at x = 209 instead of
    // 149.
    cell.setLeft(grid.header()->sectionViewportPosition(1));
    click(grid.viewport()->mapToGlobal(cell.center()));
    key(QStringLiteral("ctrl+a"));
    type(text);
    key(QStringLiteral("Return"));
    // The grid applies on a posted message and may be built again: the row is looked up anew.
    return pumpUntil(
        [&] {
            CMFCPropertyGridProperty* now = frame->propertiesPane()->grid().find(name);
            // The comparison is exact, so a value the grid shows in another form than it was typed
            // counts as not applied.
            return now && now->ValueText() == text;
        },
        2000);
}

QWidget* UserHandsTest::operatorControl(std::int32_t designIndex) {
    const std::int32_t twin = frame->common().FindTwinComponent(designIndex);
    if (twin < 0) return nullptr;
    const ComPtr<Control>& c = frame->common().m_components[std::size_t(twin)].control;
    Window* w = c ? windowFromHandle(c->hwnd()) : nullptr;
    return w ? w->widget() : nullptr;
}

Variant UserHandsTest::property(std::int32_t index, const QString& name) {
    Variant v;
    Control* c = frame->common().GetLiveComponentWnd(index);
    DISPID id = 0;
    // An unknown name or a record without a live control leaves the Variant empty, with no failure
    // recorded.
    if (c && c->GetIDsOfNames(name, &id) == S_OK) getProperty(c, id, &v);
    return v;
}

// ---- the project --------------------------------------------------------------------------------------------

Built UserHandsTest::fromModel() const {
    Built out;
    const CCommon& c = frame->common();
    // Links name their ends by GUID, so the captions must be collected before the links are
    // walked. A GUID with no entry here gives an empty caption.
    std::map<QString, QString> captionOf;   // instance GUID -> caption
    for (const ComponentInfo& r : c.m_components) {
        if (!r.control) continue;
        out.progIds.insert(r.progId);
        captionOf[r.guid.toString()] = r.caption;
    }
    for (const LinkInfo& l : c.m_links)
        if (l.isLive())
            out.wires.insert({captionOf[l.firstGuid.toString()], l.firstContNum, captionOf[l.secondGuid.toString()],
                              l.secondContNum});
    return out;
}

Built UserHandsTest::fromFile(const QString& path) {
    Built out;
    CXmlNode doc;
    EXPECT_TRUE(doc.Load(path));
    std::map<QString, QString> captionOf;
    // An explicit stack replaces recursion. The order of the visit does not matter, because the
    // results go into sorted containers.
    std::vector<XmlNode> stack{doc.GetDocumentElement()};
    std::vector<XmlNode> links;
    while (!stack.empty()) {
        XmlNode n = stack.back();
        stack.pop_back();
        for (XmlNode ch = doc.GetFirstChild(n); ch; ch = doc.GetNextSibling(ch)) stack.push_back(ch);
        const QString progId = CXmlNode::AttributeText(n, "ProgID");
        if (!progId.isEmpty()) {
            out.progIds.insert(progId);
            captionOf[CXmlNode::AttributeText(n, "GUID")] = CXmlNode::AttributeText(n, "Caption");
        }
        if (CXmlNode::NameIs(n, "ConnectionLink")) links.push_back(n);
    }
    // Links are resolved only after the whole tree has been walked, since a link may stand before
    // the components it joins.
    for (XmlNode l : links)
        out.wires.insert({captionOf[CXmlNode::AttributeText(l, "firstCont_hostGUID")],
                          CXmlNode::AttributeText(l, "firstContNum").toInt(),
                          captionOf[CXmlNode::AttributeText(l, "secondCont_hostGUID")],
                          CXmlNode::AttributeText(l, "secondContNum").toInt()});
    return out;
}

} // namespace kuv::test
