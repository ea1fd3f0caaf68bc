#pragma once
// The frame's ribbon: a row of category tabs (with the application button, the
// quick-access buttons, the style menu and help on it) over the panels of the
// current category. Everything it shows comes from one table; every element
// issues a command id, and the owner's rules decide what is enabled and checked.
#include <kuv/types.h>

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kuv {

struct RibbonElement {
    enum Kind { Button, CheckBox, Edit, Separator };
    Kind kind = Button;
    UINT id = 0;
    int captionId = 0;          // string-table id, 0: the literal caption
    QString caption;            // appended to the string (or the caption itself)
    int smallImage = -1;
    int largeImage = -1;        // a large image makes a large button
    int width = 0;              // edits: the edit's width
    QString text;               // edits: the initial text
};

struct RibbonPanel {
    int captionId = 0;
    int icon = -1;
    std::vector<RibbonElement> elements;
};

struct RibbonCategory {
    int captionId = 0;
    std::vector<RibbonPanel> panels;
};

struct RibbonMenuItem {
    UINT id = 0;                // 0: a separator
    int captionId = 0;
    QString caption;
    int image = -1;
};

struct RibbonTable {
    // The application button's menu; the recent list follows it, the exit item closes it.
    int applicationCaptionId = 0;
    std::vector<RibbonMenuItem> applicationMenu;
    int recentCaptionId = 0;
    RibbonMenuItem applicationExit;
    std::vector<RibbonCategory> categories;
    std::vector<UINT> quickAccess;
    // The style button on the tab row and its menu of looks.
    int styleCaptionId = 0, styleTipId = 0, styleDescriptionId = 0;
    std::vector<RibbonMenuItem> styleMenu;
    UINT helpId = 0;
};

// The table of the main frame's ribbon.
const RibbonTable& FrameRibbonTable();

// The text of a caption: the translated string and the literal after it.
QString RibbonCaption(int captionId, const QString& caption);

class Ribbon : public QWidget {
public:
    struct Rules {
        std::function<void(UINT)> command;           // an element was used
        std::function<bool(UINT)> enabled;
        std::function<bool(UINT)> checked;
        std::function<void(UINT, const QString&)> editChanged;   // an edit's text changed
        std::function<QStringList()> recentFiles;
        std::function<void(const QString&)> openRecent;
    };

    // What the ribbon holds, for the owner and the tests.
    struct Item {
        UINT id = 0;
        RibbonElement::Kind kind = RibbonElement::Button;
        QString caption;            // as shown (with its & marks)
        QString category, panel;    // captions; "application", "tab row", "quick access" for the others
        QWidget* widget = nullptr;  // null for menu items
        int image = -1;
    };

    Ribbon(const RibbonTable& table, Rules rules, QWidget* parent = nullptr);
    ~Ribbon() override;

    // Applies the rules to every element.
    void updateStates();

    const std::vector<Item>& items() const { return m_items; }
    // The elements of a command (a command can have several).
    std::vector<const Item*> itemsOf(UINT id) const;
    QWidget* widgetOf(UINT id) const;
    bool isEnabled(UINT id) const;
    bool isChecked(UINT id) const;

    QString editText(UINT id) const;
    void setEditText(UINT id, const QString& text);
    // The image of a button (the Run button shows 6, or 13 while compiling is on).
    int imageIndex(UINT id) const;
    void setImageIndex(UINT id, int index);

    // Minimised: only the tab row shows.
    bool isMinimized() const;
    void setMinimized(bool minimized);

    int categoryCount() const;
    void setCurrentCategory(int index);
    int currentCategory() const;

    QMenu* applicationMenu() const { return m_appMenu; }
    QMenu* styleMenu() const { return m_styleMenu; }

    // Compact: the small buttons show their pictures only (their captions become tool tips).
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPanel(const RibbonCategory& category, const RibbonPanel& panel);
    void fire(UINT id);
    void fillRecent();

    Rules m_rules;
    std::vector<Item> m_items;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QMenu* m_appMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_styleMenu = nullptr;
    bool m_updating = false;
    bool m_compact = false;
    // The widest category's panels as built with captions.
    int m_fullWidth = 0;
};

// Icons of the ribbon's commands (drawn; size 16 or 32).
QIcon RibbonIcon(UINT id, int image, int size);

} // namespace kuv
