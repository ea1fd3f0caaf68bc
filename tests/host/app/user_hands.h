#pragma once
// A user's hands on the main frame, on an X display of the test's own
// (xdotool): pointer moves, clicks, drags, wheel turns and keys; what the user
// sees and aims at: library items, the design view's blocks and contacts, the
// property grid's rows, the operator view's controls; shots of the screen; and
// the project the user built, as a model and as a saved file.
#include "app_fixture.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <set>
#include <tuple>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kuv {
class CKuvView2View;
class CMFCPropertyGridProperty;
}

namespace kuv::test {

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

// The components (ProgIDs) and links of a project.
struct Built {
    std::multiset<QString> progIds;
    std::set<Wire> wires;
};

class UserHandsTest : public AppTest {
public:
    // Skips without an X display of its own; fails without xdotool. Shots go to the
    // folder KUV_SCREENSHOTS names (the test's folder when unset).
    void SetUp() override;

    // ---- the hands ----
    void xdo(const QStringList& args);
    void moveTo(QPoint screen);
    void click(QPoint screen);
    void doubleClick(QPoint screen);
    // Press, eight moves, release.
    void drag(QPoint from, QPoint to);
    // Wheel turns at a point: down (button 5) or up (4).
    void wheel(QPoint screen, bool down);
    // A key or chord in xdotool's names ("F5", "ctrl+s", "Return").
    void key(const QString& k);
    // A key with the pointer over the page area, where an X server without a window manager sends it.
    void pageKey(const QString& k);
    // Text typed key by key.
    void type(const QString& text);
    // The whole screen as <shots>/<name>.png.
    void shot(const QString& name);
    static QPoint centreOf(QWidget* w);

    // ---- the frame as the user meets it ----
    // A new frame of an empty project, shown at 1280 x 800 once its splash has gone.
    void startFrame();
    // "New page" of the ribbon's quick-access row; true when its design view shows.
    bool newPage();

    // ---- what the user sees ----
    CKuvView2View* design();
    // The active page's operator view, and whether the page shows it.
    QWidget* operatorView();
    bool showsOperatorView();
    // A tree item brought into view by turning the wheel over the tree (null when not in it).
    QTreeWidgetItem* scrollTo(QTreeWidget* tree, QTreeWidgetItem* item);
    // A library item, its pages expanded by double-click, brought into view.
    QTreeWidgetItem* libraryItem(const QString& name);
    // Drags a library component to a point of the design view (client coordinates): its design record.
    std::int32_t place(const QString& libraryName, QPoint client);
    // Where the design view draws a block's middle and a contact, on the screen.
    QPoint blockOnScreen(std::int32_t index);
    QPoint contactOnScreen(std::int32_t index, int contact);
    int liveLinks() const;
    // A link by a click on the output contact and a click on the input contact.
    void wire(std::int32_t a, int ca, std::int32_t b, int cb);
    // A link by a press on the output contact, a drag and a release on the input contact.
    void wireByDrag(std::int32_t a, int ca, std::int32_t b, int cb);
    // The property grid's row of a property, brought into view (null when the grid has none).
    CMFCPropertyGridProperty* gridRow(const QString& name);
    // A value typed into a grid row: a click on the row, the old text selected, the text, Enter.
    // True when the grid holds the text afterwards.
    bool typeIntoGrid(const QString& name, const QString& text);
    // The widget of a design record's twin, the control the operator view shows.
    QWidget* operatorControl(std::int32_t designIndex);
    // A component's property by its dispatch-map name.
    Variant property(std::int32_t index, const QString& name);

    // ---- the project as a model and as a file ----
    Built fromModel() const;
    static Built fromFile(const QString& path);

    QString shots;
};

} // namespace kuv::test
