// A new user's first project, driven only by the pointer and the keyboard of
// an X display of its own (xdotool): blocks dragged from the library pane onto
// a new page, wired contact to contact, run with F5 until the number-to-text
// block's output changes, stopped, saved with Ctrl+S, reopened, and compared.
#include "app_fixture.h"

#include <test_host.h>

#include <ClassView.h>
#include <Panes.h>
#include <Ribbon.h>
#include <SplashWnd.h>
#include <OverlayScene.h>

#include <hostcore/XmlNode.h>

#include <kuv/protocol.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeWidget>

#include <map>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvSum", "KuvFloatToStr", "KuvConst", "KuvLogicalNot"};

// A link as the user made it, by the blocks' captions and contact numbers.
struct Wire {
    QString from;
    int fromContact;
    QString to;
    int toContact;
    bool operator<(const Wire& o) const {
        return std::tie(from, fromContact, to, toContact) < std::tie(o.from, o.fromContact, o.to, o.toContact);
    }
    bool operator==(const Wire& o) const = default;
};

class EndToEnd : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display of its own";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_FAIL() << "xdotool is missing";
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        shots = qEnvironmentVariable("KUV_SCREENSHOTS", dir.path());
        QDir().mkpath(shots);
    }

    // ---- the user's hands ----------------------------------------------------------------------
    void xdo(const QStringList& args) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(u' ').toStdString();
        pump(40);
    }
    void moveTo(QPoint g) { xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}); }
    void click(QPoint g) {
        moveTo(g);
        xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    void doubleClick(QPoint g) {
        moveTo(g);
        xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    }
    void drag(QPoint from, QPoint to) {
        moveTo(from);
        xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= 8; ++i) moveTo(from + (to - from) * i / 8);
        xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    void key(const QString& k) { xdo({QStringLiteral("key"), k}); }
    void shot(const QString& name) {
        pump(100);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QDir(shots).filePath(name + QStringLiteral(".png"))});
    }
    static QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    // ---- what the user sees --------------------------------------------------------------------
    CKuvView2View* design() {
        const std::int32_t page = frame->common().PageOfWindow(frame->activePage());
        if (page < 0) return nullptr;
        return dynamic_cast<CKuvView2View*>(frame->viewOf(frame->common().m_pages[std::size_t(page)].design));
    }
    // A library item brought into view by expanding its page and turning the wheel.
    QTreeWidgetItem* libraryItem(const QString& name) {
        QTreeWidget* tree = frame->libraryPane()->libraryTree();
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !found; ++it)
            if ((*it)->text(0) == name) found = *it;
        if (!found) return nullptr;
        for (QTreeWidgetItem* p = found->parent(); p; p = p->parent())
            if (!p->isExpanded()) {
                tree->scrollToItem(p);   // a page item is near the top: the wheel brings it as well
                doubleClick(tree->viewport()->mapToGlobal(tree->visualItemRect(p).center()));
            }
        const QRect viewport = tree->viewport()->rect();
        for (int turns = 0; turns < 60 && !viewport.contains(tree->visualItemRect(found)); ++turns) {
            moveTo(centreOf(tree->viewport()));
            const bool below = tree->visualItemRect(found).top() > viewport.bottom();
            xdo({QStringLiteral("click"), below ? QStringLiteral("5") : QStringLiteral("4")});
        }
        return viewport.contains(tree->visualItemRect(found)) ? found : nullptr;
    }
    // Drags a library component to a point of the design view (client coordinates).
    std::int32_t place(const QString& libraryName, QPoint client) {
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
    // Where the design view draws a contact, on the screen.
    QPoint contactOnScreen(std::int32_t index, int contact) {
        CKuvView2View* view = design();
        const overlay::Scene scene = overlay::BuildScene(frame->common(), view->hwnd());
        const overlay::Camera& camera = view->scene()->GetCamera();
        for (const overlay::SceneBlock& b : scene.blocks) {
            if (b.index != index) continue;
            const overlay::SceneContact* c = b.contact(contact);
            if (!c) break;
            const overlay::Point w = camera.toWindow(b.contactPoint(*c));
            return view->widget()->mapToGlobal(QPoint(int(std::lround(w.x)), int(std::lround(w.y))));
        }
        ADD_FAILURE() << "no contact " << contact << " on block " << index;
        return {};
    }
    int liveLinks() const {
        int n = 0;
        for (const LinkInfo& l : frame->common().m_links) n += l.isLive() ? 1 : 0;
        return n;
    }
    void wire(std::int32_t a, int ca, std::int32_t b, int cb) {
        const int before = liveLinks();
        click(contactOnScreen(a, ca));
        click(contactOnScreen(b, cb));
        pumpUntil([&] { return liveLinks() > before; }, 1000);
        EXPECT_EQ(liveLinks(), before + 1) << a << ":" << ca << " -> " << b << ":" << cb;
    }

    // ---- the project as a model and as a file --------------------------------------------------
    struct Built {
        std::multiset<QString> progIds;
        std::set<Wire> wires;
    };
    Built fromModel() const {
        Built out;
        const CCommon& c = frame->common();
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
    static Built fromFile(const QString& path) {
        Built out;
        CXmlNode doc;
        EXPECT_TRUE(doc.Load(path));
        std::map<QString, QString> captionOf;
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
        for (XmlNode l : links)
            out.wires.insert({captionOf[CXmlNode::AttributeText(l, "firstCont_hostGUID")],
                              CXmlNode::AttributeText(l, "firstContNum").toInt(),
                              captionOf[CXmlNode::AttributeText(l, "secondCont_hostGUID")],
                              CXmlNode::AttributeText(l, "secondContNum").toInt()});
        return out;
    }

    QString shots;
};

} // namespace

TEST_F(EndToEnd, ANewUserBuildsRunsSavesAndReopensAProject) {
    makeFrame();
    QMainWindow* face = frame->face();
    face->setGeometry(0, 0, 1280, 800);
    face->show();
    face->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return face->isVisible() && !frame->splash()->isShown(); }, 3000));
    pump(300);
    shot(QStringLiteral("1-empty"));

    // A new page from the quick-access row.
    QWidget* newPage = nullptr;
    for (const Ribbon::Item& it : frame->ribbon()->items())
        if (it.id == ID_FILE_NEW && it.category == QLatin1String("quick access")) newPage = it.widget;
    ASSERT_TRUE(newPage);
    click(centreOf(newPage));
    ASSERT_TRUE(pumpUntil([&] { return design() && design()->widget() && design()->widget()->isVisible(); }));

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
