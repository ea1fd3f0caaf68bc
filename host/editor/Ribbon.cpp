// The frame's ribbon: tabs of tool groups built from one table.
#include "Ribbon.h"

#include <hostcore/HostStrings.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuv {

// Builds the ribbon's widgets from a RibbonTable and keeps them in step with the owner's rules.
// The constructor makes the tab row and one scrolling page per category, and records buttons,
// check boxes, edits and menu entries in m_items, which later look-ups search by command id. A
// used element goes through fire() to the command rule, while updateStates() asks the rules what
// is enabled and checked and writes the answers back. m_updating keeps these two directions apart:
// while states are being written no command goes out.
QString RibbonCaption(int captionId, const QString& caption) {
    // Id 0 skips the string table, so the literal stands alone; with both, the literal follows
    // directly and must bring its own space or dots.
    return (captionId ? LoadTranslatedString(captionId) : QString()) + caption;
}

namespace {

// Tool tips would show a mnemonic mark literally, so "Save &as" becomes "Save as". The parameter
// is taken by value, which leaves the caller's caption with its marks.
QString plain(QString caption) {
    caption.remove(QLatin1Char('&'));
    return caption;
}

QToolButton* toolButton(const QString& text, const QIcon& icon, bool large) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    // The null test comes first: without a picture even a large button shows text only. An icon
    // from RibbonIcon() is never null, even for an id it has no drawing for, so only a default
    // QIcon leads here to text alone.
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                        : large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    if (large) b->setMinimumWidth(56);
    // The button never takes the focus, so a click leaves it in the editor, and a line edit of a
    // panel is not finished merely because a button was clicked.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

Ribbon::Ribbon(const RibbonTable& table, Rules rules, QWidget* parent) : QWidget(parent), m_rules(std::move(rules)) {
    setObjectName(QStringLiteral("ribbon"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The tab row.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ribbonTabRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 4, 0);
    rowLayout->setSpacing(2);

    const QString appCaption = RibbonCaption(table.applicationCaptionId, {});
    auto* app = new QToolButton;
    app->setObjectName(QStringLiteral("ribbonApplicationButton"));
    app->setText(appCaption);
    app->setToolTip(appCaption);
    app->setPopupMode(QToolButton::InstantPopup);
    app->setFocusPolicy(Qt::NoFocus);
    m_appMenu = new QMenu(app);
    for (const RibbonMenuItem& it : table.applicationMenu) {
        // Separators carry no command and get no entry in m_items.
        if (!it.id) {
            m_appMenu->addSeparator();
            continue;
        }
        const QString text = RibbonCaption(it.captionId, it.caption);
        QAction* a = m_appMenu->addAction(RibbonIcon(it.id, it.image, 16), text);
        // The lambda outlives this loop, so it keeps a copy of the id and not a reference to the
        // table's item.
        const UINT id = it.id;
        connect(a, &QAction::triggered, this, [this, id] { fire(id); });
        m_items.push_back({it.id, RibbonElement::Button, text, QStringLiteral("application"), {}, nullptr, it.image});
        // updateStates() and isEnabled() find a menu action through this number alone; the item
        // above has no widget to lead them to it. An action without it would keep whatever state
        // it was created with.
        a->setData(uint(it.id));
    }
    // The submenu's own action gets no data, so updateStates() passes over it and fillRecent()
    // alone decides whether it is enabled.
    m_recentMenu = m_appMenu->addMenu(RibbonCaption(table.recentCaptionId, {}));
    m_appMenu->addSeparator();
    {
        const RibbonMenuItem& it = table.applicationExit;
        const QString text = RibbonCaption(it.captionId, it.caption);
        QAction* a = m_appMenu->addAction(RibbonIcon(it.id, it.image, 16), text);
        a->setData(uint(it.id));
        const UINT id = it.id;
        connect(a, &QAction::triggered, this, [this, id] { fire(id); });
        m_items.push_back({it.id, RibbonElement::Button, text, QStringLiteral("application"), {}, nullptr, it.image});
    }
    // States and recent files are read afresh at each opening, so the owner need not announce a
    // change in the recent list.
    connect(m_appMenu, &QMenu::aboutToShow, this, [this] {
        updateStates();
        fillRecent();
    });
    app->setMenu(m_appMenu);
    rowLayout->addWidget(app);

    for (UINT id : table.quickAccess) {
        QString caption;
        // The tool tip is borrowed from the application menu; a quick-access command that is not
        // in that menu gets an empty one.
        for (const RibbonMenuItem& it : table.applicationMenu)
            if (it.id == id) caption = RibbonCaption(it.captionId, it.caption);
        auto* b = toolButton(QString(), RibbonIcon(id, -1, 16), false);
        b->setToolTip(plain(caption));
        connect(b, &QToolButton::clicked, this, [this, id] { fire(id); });
        rowLayout->addWidget(b);
        // The category text written here is also a marker: imageIndex() and setImageIndex()
        // compare against it to leave these buttons out, so the three places must change together.
        m_items.push_back({id, RibbonElement::Button, caption, QStringLiteral("quick access"), {}, b});
    }

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->installEventFilter(this);
    rowLayout->addWidget(m_tabs);
    rowLayout->addStretch(1);

    auto* style = new QToolButton;
    style->setObjectName(QStringLiteral("ribbonStyleButton"));
    style->setText(RibbonCaption(table.styleCaptionId, {}));
    style->setToolTip(RibbonCaption(table.styleTipId, {}));
    style->setStatusTip(RibbonCaption(table.styleDescriptionId, {}));
    style->setPopupMode(QToolButton::InstantPopup);
    style->setAutoRaise(true);
    style->setFocusPolicy(Qt::NoFocus);
    m_styleMenu = new QMenu(style);
    // An action group is exclusive by default, so checking one look unchecks the one before.
    auto* looks = new QActionGroup(m_styleMenu);
    for (const RibbonMenuItem& it : table.styleMenu) {
        const QString text = RibbonCaption(it.captionId, it.caption);
        QAction* a = m_styleMenu->addAction(text);
        a->setCheckable(true);
        a->setData(uint(it.id));
        looks->addAction(a);
        const UINT id = it.id;
        connect(a, &QAction::triggered, this, [this, id] { fire(id); });
        m_items.push_back({it.id, RibbonElement::CheckBox, text, QStringLiteral("tab row"), {}, nullptr});
    }
    // The menu sits at the right end: it opens leftwards from the button.
    connect(m_styleMenu, &QMenu::aboutToShow, this, [this, style] {
        updateStates();
        const QPoint p = style->mapToGlobal(QPoint(style->width(), style->height()));
        m_styleMenu->move(p.x() - m_styleMenu->sizeHint().width(), p.y());
    });
    style->setMenu(m_styleMenu);
    rowLayout->addWidget(style);
    // Id 0 means the button issues no command. It is listed for the owner, but updateStates()
    // skips it, so the rules can never disable the style menu's button.
    m_items.push_back({0, RibbonElement::Button, style->text(), QStringLiteral("tab row"), {}, style});

    if (table.helpId) {
        auto* help = toolButton(QString(), RibbonIcon(table.helpId, 0, 16), false);
        const UINT id = table.helpId;
        connect(help, &QToolButton::clicked, this, [this, id] { fire(id); });
        rowLayout->addWidget(help);
        m_items.push_back({id, RibbonElement::Button, QString(), QStringLiteral("tab row"), {}, help, 0});
    }
    outer->addWidget(row);

    // The panels.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("ribbonPanels"));
    for (const RibbonCategory& c : table.categories) {
        // Tab and page are added in the same pass, so a tab's index is also its page's index in
        // m_pages; currentChanged relies on that.
        m_tabs->addTab(RibbonCaption(c.captionId, {}));
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("ribbonCategory"));
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        for (const RibbonPanel& p : c.panels) layout->addWidget(buildPanel(c, p));
        layout->addStretch(1);
        // A narrow frame scrolls the panels rather than squeezing their captions.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidget(page);
        // The bar, when the panels need it, goes below them, not over their captions.
        const int height = page->sizeHint().height() + 2;
        scroll->setFixedHeight(height);
        QScrollBar* bar = scroll->horizontalScrollBar();
        // A range above 0 means the page is wider than the view. With a height of 100 and a bar 17
        // high the area grows to 117, and it returns to 100 once the page fits again.
        connect(bar, &QScrollBar::rangeChanged, scroll, [scroll, bar, height](int, int max) {
            scroll->setFixedHeight(height + (max > 0 ? bar->sizeHint().height() : 0));
        });
        // Measured once, while the small buttons still show their captions. Measuring again in
        // compact mode would give a smaller width and make resizeEvent() switch back and forth.
        m_fullWidth = std::max(m_fullWidth, page->sizeHint().width());
        m_pages->addWidget(scroll);
    }
    outer->addWidget(m_pages);
    // Connected after the tabs exist. That loses nothing, since tab bar and stack both make their
    // first entry current on their own. An index of -1 means no tab is current.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, [this](int i) {
        if (i >= 0) m_pages->setCurrentIndex(i);
    });
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int i) {
        // A click on a tab of the minimised ribbon opens it again.
        if (i >= 0 && isMinimized()) setMinimized(false);
    });

    // The # selectors match the object names set in the constructor and buildPanel(); renaming one
    // side alone drops its styling without an error.
    setStyleSheet(QStringLiteral(
        "#ribbonPanels { border-top: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }"
        "#ribbonPanel { border-right: 1px solid palette(midlight); }"
        "#ribbonPanelCaption { color: palette(dark); }"
        "#ribbonApplicationButton { padding: 2px 10px; font-weight: bold; color: white;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3f7fcf, stop:1 #1d4f97);"
        " border: 1px solid #173f79; border-radius: 3px; }"
        "#ribbonApplicationButton::menu-indicator { image: none; width: 0; }"));
    // Comes last because it walks m_items and both menus. It also means the enabled and checked
    // rules are called before the constructor returns, so they must not need the owner's pointer
    // to this ribbon yet.
    updateStates();
}

// The widgets are deleted through Qt's parent ownership; the pointers in m_items are only
// borrowed.
Ribbon::~Ribbon() = default;

// Lays the elements out in a grid three rows high, above the panel's caption, and appends to
// m_items as it goes. The caller places the returned box in a layout, which gives it its parent.
QWidget* Ribbon::buildPanel(const RibbonCategory& category, const RibbonPanel& panel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ribbonPanel"));
    // The fixed width keeps a panel at its natural size, so a narrow frame brings up the scroll
    // bar.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(4, 2, 4, 1);
    v->setSpacing(1);
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    const QString categoryCaption = RibbonCaption(category.captionId, {});
    const QString panelCaption = RibbonCaption(panel.captionId, {});

    // Large elements take a column of their own; small ones stack three to a column.
    int column = 0, rowInColumn = 0;
    // Moves on only if the current column holds something, so a large element right after a full
    // column leaves no gap. Two small buttons, a large one and a small one land at row 0 and 1 of
    // column 0, across column 1, and at row 0 of column 2.
    auto nextColumn = [&] {
        if (rowInColumn > 0) ++column;
        rowInColumn = 0;
    };
    for (const RibbonElement& e : panel.elements) {
        const QString caption = RibbonCaption(e.captionId, e.caption);
        // The widget is filled in by the case below. The recorded image is the one shown: the
        // large one if there is one, otherwise the small one, or -1 for none.
        Item item{e.id, e.kind, caption, categoryCaption, panelCaption, nullptr, e.largeImage >= 0 ? e.largeImage : e.smallImage};
        switch (e.kind) {
        case RibbonElement::Separator: {
            nextColumn();
            auto* line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, 0, column, 3, 1);
            ++column;
            // Continues the loop rather than leaving the switch, so a separator never reaches
            // m_items.
            continue;
        }
        case RibbonElement::Button: {
            const bool large = e.largeImage >= 0;
            const int image = large ? e.largeImage : e.smallImage;
            QToolButton* b = toolButton(caption, image >= 0 ? RibbonIcon(e.id, image, large ? 32 : 16) : QIcon(), large);
            const UINT id = e.id;
            connect(b, &QToolButton::clicked, this, [this, id, b] {
                // By now Qt has already flipped the mark of a checkable button; updateStates()
                // afterwards sets it back to what the rule says, even if the command changed
                // nothing.
                fire(id);
                // As for the check boxes: the rules, not the click, decide a checkable button's mark.
                if (b->isCheckable() && !m_updating) updateStates();
            });
            if (large) {
                nextColumn();
                grid->addWidget(b, 0, column, 3, 1);
                ++column;
            } else {
                b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                // Marks the buttons setCompact() may strip of their text. One without an icon is
                // left out, as it would have nothing to show.
                b->setProperty("ribbonSmall", !b->icon().isNull());
                b->setToolTip(plain(caption));
                grid->addWidget(b, rowInColumn, column, Qt::AlignLeft | Qt::AlignVCenter);
                if (++rowInColumn == 3) nextColumn();
            }
            item.widget = b;
            break;
        }
        case RibbonElement::CheckBox: {
            auto* c = new QCheckBox(caption);
            c->setFocusPolicy(Qt::NoFocus);
            const UINT id = e.id;
            connect(c, &QCheckBox::clicked, this, [this, id, c] {
                fire(id);
                // The rules, not the click, decide the mark.
                if (!m_updating) updateStates();
                (void)c;
            });
            grid->addWidget(c, rowInColumn, column, Qt::AlignLeft | Qt::AlignVCenter);
            if (++rowInColumn == 3) nextColumn();
            item.widget = c;
            break;
        }
        case RibbonElement::Edit: {
            auto* w = new QWidget;
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(2, 0, 2, 0);
            h->setSpacing(3);
            auto* label = new QLabel(caption);
            auto* line = new QLineEdit(e.text);
            line->setFixedWidth(e.width);
            line->setObjectName(QStringLiteral("ribbonEdit%1").arg(e.id));
            h->addWidget(label);
            h->addWidget(line);
            const UINT id = e.id;
            // textEdited reports typing only, so setEditText() does not come back to the owner
            // through editChanged.
            connect(line, &QLineEdit::textEdited, this, [this, id](const QString& text) {
                if (m_rules.editChanged) m_rules.editChanged(id, text);
            });
            // The element's command goes out when Return is pressed or the edit loses the focus,
            // after editChanged has reported the typing.
            connect(line, &QLineEdit::editingFinished, this, [this, id] { fire(id); });
            grid->addWidget(w, rowInColumn, column, Qt::AlignLeft | Qt::AlignVCenter);
            if (++rowInColumn == 3) nextColumn();
            // The item points at the edit and not at the box around it, because editText() and
            // setEditText() cast to QLineEdit. The label beside it therefore stays enabled when
            // the edit is disabled.
            item.widget = line;
            break;
        }
        }
        m_items.push_back(item);
    }
    // Keeps three rows of at least 22 pixels even if fewer are filled, so the body is at least 66
    // high and small buttons keep their place from panel to panel.
    for (int r = 0; r < 3; ++r) grid->setRowMinimumHeight(r, 22);
    v->addWidget(body, 1);
    auto* caption = new QLabel(panelCaption);
    caption->setObjectName(QStringLiteral("ribbonPanelCaption"));
    caption->setAlignment(Qt::AlignHCenter);
    v->addWidget(caption);
    return box;
}

// The one way out for commands. Id 0 stands for no command, and a missing command rule makes a
// click do nothing.
void Ribbon::fire(UINT id) {
    if (m_updating || !id) return;
    if (m_rules.command) m_rules.command(id);
}

void Ribbon::fillRecent() {
    // The menu owns its actions, so clearing deletes them together with their connections from the
    // last opening.
    m_recentMenu->clear();
    const QStringList files = m_rules.recentFiles ? m_rules.recentFiles() : QStringList();
    int n = 0;
    for (const QString& f : files) {
        // The digit is the entry's key: a third file "plant.x" shows as "&3 plant.x". Only the
        // name is shown; the lambda below keeps the full path for opening.
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(QFileInfo(f).fileName()));
        a->setToolTip(f);
        a->setStatusTip(f);
        connect(a, &QAction::triggered, this, [this, f] {
            if (m_rules.openRecent) m_rules.openRecent(f);
        });
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

// Returns at once if a rule calls back into it, so a rule cannot start an endless round. Without
// an enabled rule everything is enabled; without a checked rule nothing is checked.
void Ribbon::updateStates() {
    if (m_updating) return;
    m_updating = true;
    for (Item& it : m_items) {
        if (!it.id || !it.widget) continue;
        const bool on = !m_rules.enabled || m_rules.enabled(it.id);
        it.widget->setEnabled(on);
        if (auto* c = qobject_cast<QCheckBox*>(it.widget)) {
            // Blocks toggled while the mark is written, so listeners do not take this for a user's
            // change.
            const QSignalBlocker block(c);
            c->setChecked(m_rules.checked && m_rules.checked(it.id));
        } else if (auto* b = qobject_cast<QToolButton*>(it.widget); b && it.kind == RibbonElement::Button) {
            // A button whose rule checks it shows it pressed in (the Run button while the project runs).
            const bool checked = m_rules.checked && m_rules.checked(it.id);
            // Buttons are made checkable only once their rule first says checked, and stay so
            // afterwards, which lets the second test clear the mark later.
            if (checked || b->isCheckable()) {
                const QSignalBlocker block(b);
                b->setCheckable(true);
                b->setChecked(checked);
            }
        }
    }
    for (QMenu* menu : {m_appMenu, m_styleMenu})
        for (QAction* a : menu->actions()) {
            // Separators and the recent submenu have no data, which reads as 0.
            const UINT id = a->data().toUInt();
            if (!id) continue;
            a->setEnabled(!m_rules.enabled || m_rules.enabled(id));
            if (a->isCheckable()) a->setChecked(m_rules.checked && m_rules.checked(id));
        }
    m_updating = false;
}

std::vector<const Ribbon::Item*> Ribbon::itemsOf(UINT id) const {
    std::vector<const Item*> out;
    for (const Item& it : m_items)
        if (it.id == id) out.push_back(&it);
    return out;
}

// Returns the first match in building order: a command that is both in quick access and on a panel
// yields its quick-access button. Null means the command is unknown or only in a menu.
QWidget* Ribbon::widgetOf(UINT id) const {
    for (const Item& it : m_items)
        if (it.id == id && it.widget) return it.widget;
    return nullptr;
}

// Menus are searched only if no widget has the id. For a widget the answer also depends on its
// parents, since Qt disables children along with them.
bool Ribbon::isEnabled(UINT id) const {
    if (QWidget* w = widgetOf(id)) return w->isEnabled();
    for (QMenu* menu : {m_appMenu, m_styleMenu})
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == id) return a->isEnabled();
    return false;
}

// Reports the mark as last written by updateStates(), without asking the rule again. Only the
// style menu is searched, because the application menu's actions are not made checkable.
bool Ribbon::isChecked(UINT id) const {
    if (auto* c = qobject_cast<QCheckBox*>(widgetOf(id))) return c->isChecked();
    if (auto* b = qobject_cast<QToolButton*>(widgetOf(id))) return b->isCheckable() && b->isChecked();
    for (QAction* a : m_styleMenu->actions())
        if (a->data().toUInt() == id) return a->isChecked();
    return false;
}

QString Ribbon::editText(UINT id) const {
    auto* e = qobject_cast<QLineEdit*>(widgetOf(id));
    return e ? e->text() : QString();
}

void Ribbon::setEditText(UINT id, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(widgetOf(id))) e->setText(text);
}

// Quick-access buttons are passed over: their icon is made with image -1 and says nothing about
// the panel button's picture.
int Ribbon::imageIndex(UINT id) const {
    for (const Item& it : m_items)
        if (it.id == id && it.widget && it.category != QLatin1String("quick access")) return it.image;
    return -1;
}

void Ribbon::setImageIndex(UINT id, int index) {
    for (Item& it : m_items) {
        if (it.id != id || !it.widget || it.category == QLatin1String("quick access") || it.image == index) continue;
        it.image = index;
        // The icon size tells which kind of button this is, 32 for a large one and 16 for a small
        // one, so the new picture is drawn at the matching size.
        if (auto* b = qobject_cast<QToolButton*>(it.widget))
            b->setIcon(RibbonIcon(id, index, b->iconSize().width() > 16 ? 32 : 16));
    }
}

// isHidden() is true only if the pages themselves were hidden, so a ribbon whose frame is not
// shown yet does not count as minimised.
bool Ribbon::isMinimized() const { return m_pages->isHidden(); }

void Ribbon::setMinimized(bool minimized) { m_pages->setVisible(!minimized); }

int Ribbon::categoryCount() const { return m_tabs->count(); }

void Ribbon::setCurrentCategory(int index) { m_tabs->setCurrentIndex(index); }

int Ribbon::currentCategory() const { return m_tabs->currentIndex(); }

void Ribbon::setCompact(bool compact) {
    if (compact == m_compact) return;
    m_compact = compact;
    for (const Item& it : m_items) {
        auto* b = qobject_cast<QToolButton*>(it.widget);
        // A button without the property reads as false, so large, quick-access and help buttons
        // keep their style.
        if (!b || !b->property("ribbonSmall").toBool()) continue;
        b->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
}

void Ribbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With a full width of 900, a ribbon 899 wide is compact and one 900 wide shows captions. Each
    // resize decides anew, so a mode set by hand through setCompact() lasts only until the next
    // one.
    setCompact(m_fullWidth > width());
}

bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    // A double click on a tab minimises the ribbon or restores it.
    if (watched == m_tabs && event->type() == QEvent::MouseButtonDblClick) {
        setMinimized(!isMinimized());
        // Consumes the double click, so the tab bar does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kuv
