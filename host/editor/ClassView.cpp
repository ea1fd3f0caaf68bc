// The component library pane, its tree, the ignore list and the library's icons.
#include "ClassView.h"

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/commctrl.h>
#include <kuv/numbers.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace kuv {

namespace {

constexpr std::uint32_t kLogCode = 0xC0020008u;
constexpr int kIconSize = 32;

// A window without a face that hands its timers to the pane.
class PaneTimerWindow : public Window {
public:
    // Receives the timer id from WM_TIMER's wParam. It may be empty, in which case the tick is
    // swallowed.
    std::function<void(std::uintptr_t)> onTimer;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_TIMER) {
            if (onTimer) onTimer(std::uintptr_t(w));
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
};

// Background colour and UTF-8 caption from which familyIcon paints one picture.
struct FamilyLook {
    QRgb colour;
    const char* glyph;
};

// The family pages' pictures, by icon id 1..18.
const FamilyLook kFamilyLooks[] = {
    {qRgb(0x2F, 0x6F, 0xC8), "Σ"},   {qRgb(0x1E, 0x8C, 0x8C), "⇄"},  {qRgb(0x7A, 0x4F, 0xB8), "[ ]"},
    {qRgb(0x2E, 0x8B, 0x3E), "12"},  {qRgb(0xD9, 0x7A, 0x1E), "▶"},  {qRgb(0xC0, 0x39, 0x2B), "~"},
    {qRgb(0x34, 0x7C, 0xB0), "╱╲"}, {qRgb(0x8E, 0x44, 0xAD), "ƒ"},   {qRgb(0xB8, 0x86, 0x0B), "∿"},
    {qRgb(0x55, 0x6B, 0x2F), "DAQ"}, {qRgb(0x00, 0x7F, 0x9F), "◉"},  {qRgb(0x6D, 0x4C, 0x41), "COM"},
    {qRgb(0x5D, 0x6D, 0x7E), "▦"},  {qRgb(0x1F, 0x5F, 0x8B), "DB"},  {qRgb(0x4A, 0x4A, 0x4A), "{ }"},
    {qRgb(0x9C, 0x27, 0x5E), "≡"},  {qRgb(0x8B, 0x45, 0x13), "⌇"},  {qRgb(0x27, 0x6F, 0x5E), "═"},
};

QImage blankIcon() {
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage familyIcon(const FamilyLook& look) {
    QImage img = blankIcon();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgb(look.colour);
    QLinearGradient g(0, 0, 0, kIconSize);
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c.darker(110));
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3), 6, 6);
    QFont f(QStringLiteral("DejaVu Sans"));
    const QString glyph = QString::fromUtf8(look.glyph);
    f.setBold(true);
    // The size counts UTF-16 units: "DAQ" has 3 and is drawn at 10 pixels to fit the 32 pixel
    // square, while "12" has 2 and gets 17.
    f.setPixelSize(glyph.size() >= 3 ? 10 : 17);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, glyph);
    return img;
}

// A folder: the root and pages without a picture of their own.
QImage groupIcon() {
    QImage img = blankIcon();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0x80, 0x20), 1));
    p.setBrush(QColor(0xF0, 0xC0, 0x50));
    QPainterPath tab;
    tab.addRoundedRect(QRectF(3, 6, 12, 6), 2, 2);
    p.drawPath(tab);
    // The body is painted after the tab and starts at y 9.5, so it covers the lower part of the
    // tab, which spans y 6 to 12.
    p.setBrush(QColor(0xF8, 0xD4, 0x70));
    p.drawRoundedRect(QRectF(2.5, 9.5, 27, 19), 2, 2);
    return img;
}

// A block with two inputs and an output: a component without a picture of its own.
QImage componentIcon() {
    QImage img = blankIcon();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    p.setBrush(QColor(0xFA, 0xFA, 0xFA));
    p.drawRect(QRectF(7.5, 5.5, 17, 21));
    // The leads stop at x 7 and start again at x 25, just outside the box, which spans x 7.5 to
    // 24.5.
    p.setPen(QPen(QColor(0x20, 0x60, 0xC0), 2));
    p.drawLine(QPointF(2, 11), QPointF(7, 11));
    p.drawLine(QPointF(2, 21), QPointF(7, 21));
    p.setPen(QPen(QColor(0xE0, 0x70, 0x10), 2));
    p.drawLine(QPointF(25, 16), QPointF(30, 16));
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p.drawLine(QPointF(11, 11), QPointF(21, 11));
    p.drawLine(QPointF(11, 16), QPointF(19, 16));
    p.drawLine(QPointF(11, 21), QPointF(21, 21));
    return img;
}

// A font of cell height 16: the em is about 13 pixels.
QFont paneFont(bool bold) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Copies an item with its whole subtree. The data roles are copied as they are, so the copy of a
// library item points at the same LibraryItemData record as its source.
void copyItem(const QTreeWidgetItem* from, QTreeWidgetItem* to, bool icons) {
    to->setText(0, from->text(0).left(256));
    if (icons) to->setIcon(0, from->icon(0));
    to->setData(0, CViewTree::kLibraryDataRole, from->data(0, CViewTree::kLibraryDataRole));
    to->setData(0, CViewTree::kInstanceDataRole, from->data(0, CViewTree::kInstanceDataRole));
    to->setFont(0, from->font(0));
    for (int i = 0; i < from->childCount(); ++i) copyItem(from->child(i), new QTreeWidgetItem(to), icons);
}

// Expansion and selection belong to the view, so the target must already be in a tree when this
// runs; on a detached item both calls have no effect.
void copyState(const QTreeWidgetItem* from, QTreeWidgetItem* to) {
    // A leaf has nothing to expand, and a new item is not selected: asked of every one of a
    // kind's many thousand components, each answer would look for the item among its siblings.
    if (from->childCount() > 0) to->setExpanded(from->isExpanded());
    if (from->isSelected()) to->setSelected(true);
    for (int i = 0; i < from->childCount() && i < to->childCount(); ++i) copyState(from->child(i), to->child(i));
}

} // namespace

// ---- icons --------------------------------------------------------------------------------------------

QImage LibraryIcon(int id) {
    // Ids count from 1 and the table from 0, so id 18 reads entry 17. An id that matches nothing
    // gives a null image, which callers test for.
    if (id >= 1 && id <= int(std::size(kFamilyLooks))) return familyIcon(kFamilyLooks[id - 1]);
    if (id == IDI_LIBRARY_GROUP) return groupIcon();
    if (id == IDI_LIBRARY_COMPONENT) return componentIcon();
    return {};
}

// Sets result to 2 when the class has no record or no module path, otherwise to 0. A null image
// with result 0 means a registered component without a usable picture, and the caller then picks
// the general one.
QImage GetComponentIcon(const QString& progId, const CLSID& clsid, int* result) {
    const std::optional<ClassRecord> rec = ClassRegistry::instance().findClass(clsid);
    if (!rec || rec->modulePath.isEmpty()) {
        if (result) *result = 2;
        return {};
    }
    if (result) *result = 0;
    // The picture lies beside the module and is named after the prog id: for Lib.Adder it is
    // Lib.Adder.png in the module's folder.
    const QString picture = QFileInfo(rec->modulePath).dir().filePath(progId + QStringLiteral(".png"));
    QImage img;
    // The aspect ratio is kept, so a 64 by 32 picture comes out as 32 by 16.
    if (!progId.contains(u'/') && QFileInfo(picture).isFile() && img.load(picture) && !img.isNull())
        return img.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return {};
}

// ---- ignore list -----------------------------------------------------------------------------------------

QString ReadIgnoreText(const QString& folder, const QString& fileName, HostServices& services) {
    // No folder means no list was asked for, so nothing is logged here, unlike for a missing file
    // below.
    if (folder.isEmpty()) return {};
    const QString path = QDir(folder).filePath(fileName);
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        // No list ignores nothing: a line in the message pane, never a box that waits for a click.
        services.AddLogMessage(2, kLogCode, path + QStringLiteral(": ") + LoadTranslatedString(IDS_FILE_NOT_FOUND));
        return {};
    }
    // A file over the limit is dropped whole rather than cut, since a cut could fall inside a
    // block.
    if (f.size() > kMaxIgnoreFileBytes) return {};
    const QByteArray bytes = f.read(std::min(f.size(), kMaxIgnoreFileBytes));   // no 16 MiB buffer for a small file
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    // A byte-order mark decides the encoding; without one the text is read as UTF-8.
    if (std::optional<QStringConverter::Encoding> e = QStringConverter::encodingForData(bytes)) enc = *e;
    QStringDecoder decode(enc, QStringConverter::Flag::Default);   // drops the byte-order mark
    QString text = decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::vector<IgnoreRecord> ParseIgnoreBlocks(const QString& text) {
    static const QString begin = QStringLiteral("<begin>"), end = QStringLiteral("<end>");
    std::vector<IgnoreRecord> out;
    qsizetype pos = 0;
    // Skipped blocks count towards the limit too, so it bounds the work and not just the number of
    // records.
    for (int round = 0; round < kMaxIgnoreBlocks && pos < text.size(); ++round) {
        const qsizetype b = text.indexOf(begin, pos);
        if (b < 0) break;
        const qsizetype start = b + begin.size();
        const qsizetype e = text.indexOf(end, start);
        // A block without an end mark runs to the end of the text, and pos then moves there as
        // well, which makes it the last one.
        const QStringView block = QStringView(text).mid(start, e < 0 ? -1 : e - start);
        pos = e < 0 ? text.size() : e + end.size();
        QString fields[4];
        qsizetype at = 0;
        // A block with fewer fields leaves the remaining ones empty.
        for (int n = 0; n < 4; ++n) {
            const qsizetype open = block.indexOf(u'<', at);
            if (open < 0) break;
            const qsizetype close = block.indexOf(u'>', open + 1);
            if (close < 0) break;
            fields[n] = block.mid(open + 1, close - open - 1).toString();
            at = close + 1;
        }
        // The name is the one field a block can't do without.
        if (fields[1].isEmpty()) continue;
        IgnoreRecord r;
        r.number = cAtoi(fields[0]);
        r.name = fields[1];
        r.progId = fields[2];
        r.text = fields[3];
        out.push_back(std::move(r));
    }
    return out;
}

// ---- tree ----------------------------------------------------------------------------------------------------

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setIconSize(QSize(kIconSize, kIconSize));
    setMouseTracking(true);
    QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) { m_selectItem = current; });
}

// Changes the icon size at once, but whether items carry icons is settled in CopyFrom. Items
// copied while icons were off need a new copy to show them.
void CViewTree::setShowIcons(bool show) {
    m_showIcons = show;
    setIconSize(show ? QSize(kIconSize, kIconSize) : QSize(0, 0));
}

// The role holds the record's address as an integer. An item without it, such as a page or the
// root, reads as 0 and gives a null pointer. The address is good only while the pane keeps its
// records.
const LibraryItemData* CViewTree::libraryData(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<const LibraryItemData*>(item->data(0, kLibraryDataRole).value<quintptr>()) : nullptr;
}

void CViewTree::CopyFrom(const CViewTree& source) {
    // clear deletes the items these pointers name, so they are reset first.
    m_pressItem = m_dblClickItem = m_selectItem = nullptr;
    clear();
    for (int i = 0; i < source.topLevelItemCount(); ++i) {
        auto* item = new QTreeWidgetItem;
        // The subtree is built while detached and enters the tree in one insertion. The state has
        // to follow afterwards, because it needs the view.
        copyItem(source.topLevelItem(i), item, m_showIcons);
        addTopLevelItem(item);
        copyState(source.topLevelItem(i), item);
    }
}

// Tells whether the item survives the filter, working from the leaves up. An item with children is
// judged by them alone, so a page whose own name matches still goes when none of its components
// do. The caller deletes the item on false.
bool CViewTree::keep(QTreeWidgetItem* item, const QString& text) {
    if (item->childCount() > 0) {
        // Runs backwards because deleting a child shifts the indexes of those after it.
        for (int i = item->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* child = item->child(i);
            if (!keep(child, text)) delete child;
        }
        if (item->childCount() == 0) return false;
        // Pages that still hold a match are opened, so the match can be seen without a click.
        item->setExpanded(true);
        return true;
    }
    // A page without components goes; a component stays when its text matches.
    if (!libraryData(item) && item->data(0, kInstanceDataRole).isNull()) return false;
    // Only the item's side is lowered here, so the filter text must arrive in lower case, as
    // OnFilterChanged stores it. "add" keeps "Adder"; "Add" would match nothing.
    return item->text(0).toLower().contains(text);
}

void CViewTree::FilterTree(const QString& text) {
    // An empty filter leaves the tree complete, including pages without components.
    if (text.isEmpty()) return;
    m_pressItem = m_dblClickItem = m_selectItem = nullptr;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (!keep(item, text)) delete item;
    }
}

void CViewTree::updateCursor() {
    // Only the tree with this name shows the hand, and only while an insertion is pending.
    if (Name != QLatin1String("Library")) return;
    if (m_common && m_common->m_bInsertPending) viewport()->setCursor(Qt::PointingHandCursor);
    else viewport()->unsetCursor();
}

void CViewTree::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // The position is kept so that mouseMoveEvent can measure how far the pointer has gone
        // since the press.
        m_pressPos = e->position().toPoint();
        m_pressItem = itemAt(m_pressPos);
    }
    QTreeWidget::mousePressEvent(e);
}

// Hands a drag that has left the tree to the window under the pointer, as a mouse message in that
// window's client coordinates. Qt keeps sending moves to the widget where the button went down, so
// the target would not hear of them otherwise.
void CViewTree::forward(UINT msg, QMouseEvent* e) {
    if (viewport()->rect().contains(e->position().toPoint())) return;
    const QPoint global = e->globalPosition().toPoint();
    // A windowAt callback, when set, replaces the plain lookup by screen position.
    const HWND target = windowAt ? windowAt(global) : WindowFromPoint(global);
    if (!target) return;
    const QPoint client = ScreenToClient(target, global);
    // For a button-up message the left button is already released, so its flag is set for moves
    // only.
    WPARAM keys = msg == WM_MOUSEMOVE ? WPARAM(MK_LBUTTON) : 0;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    SendMessage(target, msg, keys, MAKELPARAM(client.x(), client.y()));
}

void CViewTree::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) {
        // During a drag the base class gets no moves, so the selection in the tree doesn't follow
        // the pointer.
        if (e->buttons() & Qt::LeftButton) forward(WM_MOUSEMOVE, e);
        return;
    }
    updateCursor();
    // A drag starts from a library item once the pointer has moved far enough. The distance is the
    // sum of both axes: with a limit of 10, 6 across and 4 down are enough.
    if ((e->buttons() & Qt::LeftButton) && m_pressItem && onBeginDrag && libraryData(m_pressItem) &&
        (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        onBeginDrag(m_pressItem);
        // The callback may have set the pending insertion, so the cursor is worked out again after
        // it.
        updateCursor();
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void CViewTree::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(e);
        return;
    }
    const bool dragged = m_dragging;
    // The drag ends before the message goes out, so a move handled during SendMessage no longer
    // counts as part of it.
    m_dragging = false;
    m_pressItem = nullptr;
    const bool overTree = viewport()->rect().contains(e->position().toPoint());
    // Outside the tree the target window gets the button-up and m_bInsertPending is left as it is;
    // over the tree the insertion is called off below.
    if (dragged && !overTree) {
        forward(WM_LBUTTONUP, e);
    } else if (Name == QLatin1String("Library") && m_common) {
        // Released over the tree: no insertion is pending any more.
        m_common->m_bInsertPending = false;
    }
    if (dragged && m_common) m_common->m_bLibraryDrag = false;
    updateCursor();
    // After a drag the base class gets no release, since it would report a click when the pointer
    // is back on the pressed item.
    if (!dragged) QTreeWidget::mouseReleaseEvent(e);
}

void CViewTree::mouseDoubleClickEvent(QMouseEvent* e) {
    // Stored before the base class runs, because that emits the double-click signals and their
    // handlers may want the item.
    m_dblClickItem = itemAt(e->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(e);
}

// ---- pane ---------------------------------------------------------------------------------------------------

CClassView::CClassView(QWidget* parent)
    : CClassView(IDS_LIBRARY_PANE, QStringLiteral("ClassView"), TIMER_LIBRARY_FILTER, parent) {
    // The drag hook is set here and not in the shared constructor, so a pane built through the
    // other one starts no drag until it sets its own.
    m_libraryTree->onBeginDrag = [this](QTreeWidgetItem* item) { OnBeginDrag(item); };
}

CClassView::CClassView(int captionId, const QString& objectName, std::uintptr_t filterTimer, QWidget* parent)
    : CFramePane(captionId, 134, objectName, parent), m_filterTimer(filterTimer) {
    QWidget* body = widget();
    // Relies on the base pane having given the body a QVBoxLayout; the cast isn't checked.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(1);
    m_filterEdit = new QLineEdit(body);
    m_filterEdit->setObjectName(QStringLiteral("filter"));
    m_filterEdit->setFont(paneFont(false));
    m_filterEdit->setFixedHeight(21);
    m_filterEdit->setClearButtonEnabled(true);
    layout->addWidget(m_filterEdit);
    m_libraryTree = new CViewTree(body);
    m_libraryTree->setObjectName(QStringLiteral("Library"));
    m_libraryTree->Name = QStringLiteral("Library");
    m_libraryTree->setFont(paneFont(true));
    layout->addWidget(m_libraryTree, 1);
    // The master tree has no parent and is never shown here. It holds the complete library, from
    // which each filtered view is copied, and the unique_ptr owns it.
    m_masterTree = std::make_unique<CViewTree>();
    m_masterTree->setFont(paneFont(true));
    QObject::connect(m_filterEdit, &QLineEdit::textChanged, this, [this](const QString& t) { OnFilterChanged(t); });
    setFocusProxy(m_libraryTree);

    // SetTimer needs a window handle, and this window exists to supply one.
    auto timer = std::make_unique<PaneTimerWindow>();
    timer->onTimer = [this](std::uintptr_t id) { OnTimer(id); };
    timer->create(0, QRect(), 0, 0, {}, true);
    m_timerWindow = std::move(timer);
}

CClassView::~CClassView() {
    // The timer callback holds this pane's pointer, so the window goes before the members do.
    if (m_timerWindow) m_timerWindow->destroy();
}

// Starts a fill: BeginFill, then AddLibraryComponent for each entry, then EndFill. The wait cursor
// set here is taken back only in EndFill, so the two calls must come in pairs.
void CClassView::BeginFill(CCommon& common) {
    m_common = &common;
    m_libraryTree->setCommon(&common);
    m_masterTree->setCommon(&common);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The trees are emptied before the records, because their items hold addresses of records.
    m_libraryTree->clear();
    m_masterTree->clear();
    m_itemRecords.clear();
    m_groups.clear();
    m_images.clear();
    // The folder picture takes index 0, so the first page's picture lands at index 1 and matches
    // page number 1.
    m_images.push_back(LibraryIcon(IDI_LIBRARY_GROUP));
    common.m_libraryItems.clear();
    m_rootItem = new QTreeWidgetItem(m_libraryTree, {LoadTranslatedString(IDS_LIBRARY_ROOT) + QStringLiteral(" KUVVIEW")});
    QFont bold = m_libraryTree->font();
    bold.setBold(true);
    m_rootItem->setFont(0, bold);
    m_rootItem->setIcon(0, QIcon(QPixmap::fromImage(m_images.front())));
}

// Adds a page for the prog id ROOT and a component otherwise. Returns 0 when the entry was added,
// and also when no fill is running or its page is unknown; -1 when the prog id has no class id; 2
// when the class isn't registered.
int CClassView::AddLibraryComponent(CCommon& common, const LibraryComponentInfo& entry) {
    if (!m_rootItem) return 0;
    if (entry.progId == QLatin1String("ROOT")) {
        QImage icon = entry.icon ? LibraryIcon(entry.icon) : QImage();
        // Reached with icon 0 as well as with an id LibraryIcon doesn't know; both are logged and
        // get the folder picture.
        if (icon.isNull()) {
            common.services().AddLogMessage(2, kLogCode, LoadTranslatedString(IDS_GROUP_ICON_ERROR) +
                                                             QStringLiteral(" \"%1\"!").arg(entry.name));
            icon = LibraryIcon(IDI_LIBRARY_GROUP);
        }
        // Component pictures go into the same list further down, so pages must be added before
        // components for page numbers and indexes to agree.
        m_images.push_back(icon);
        auto* item = new QTreeWidgetItem(m_rootItem, {entry.name});
        // A page shows the picture at its number (numbers run 1, 2, 3 ... in page order).
        if (entry.page >= 0 && std::size_t(entry.page) < m_images.size())
            item->setIcon(0, QIcon(QPixmap::fromImage(m_images[std::size_t(entry.page)])));
        m_groups.push_back({0, 0, entry.page, entry.name, item});
        return 0;
    }
    const LibraryGroup* group = nullptr;
    // The loop doesn't stop at a match, so with two pages of the same number the later one
    // receives the component.
    for (const LibraryGroup& g : m_groups)
        if (g.number == entry.page) group = &g;
    if (!group) return 0;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(entry.progId, &clsid))) return -1;
    int result = 0;
    QImage icon = GetComponentIcon(entry.progId, clsid, &result);
    if (result == 2) {
        common.services().AddLogMessage(2, kLogCode, LoadTranslatedString(IDS_ATTENTION) + QStringLiteral(". ") +
                                                         LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') +
                                                         entry.progId + QLatin1Char(' ') +
                                                         LoadTranslatedString(IDS_NOT_REGISTERED));
        return 2;
    }
    if (icon.isNull()) icon = LibraryIcon(IDI_LIBRARY_COMPONENT);
    m_images.push_back(icon);
    LibraryComponentInfo info = entry;
    // The index is the position the entry takes in the push_back at the end, so nothing may be
    // added to the list in between.
    info.index = std::int32_t(common.m_libraryItems.size());
    info.groupName = group->name;
    info.clsid = clsid;
    info.iconImage = icon;
    auto* item = new QTreeWidgetItem(group->item, {entry.name});
    item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
    m_itemRecords.push_back({item, entry.name, info.index, QString::fromLatin1(kLibraryDragSource)});
    // The item stores the record's address, so a record must stay where it is while later ones are
    // added.
    item->setData(0, CViewTree::kLibraryDataRole, QVariant::fromValue(quintptr(&m_itemRecords.back())));
    info.treeItem = quintptr(item);
    common.m_libraryItems.push_back(std::move(info));
    return 0;
}

void CClassView::EndFill() {
    // The fill went into the visible tree. It is copied to the master and back, so both trees hold
    // items of the same form and the visible one can be filtered freely.
    m_masterTree->CopyFrom(*m_libraryTree);
    m_libraryTree->CopyFrom(*m_masterTree);
    // The copy back has deleted the items built during the fill, this one included. With the
    // pointer null, AddLibraryComponent does nothing until the next BeginFill.
    m_rootItem = nullptr;
    // The records and the library list name the complete tree's items from now on.
    std::function<void(QTreeWidgetItem*)> rebind = [&](QTreeWidgetItem* item) {
        if (const LibraryItemData* d = CViewTree::libraryData(item)) {
            // Both trees share the record, and it must name the master's item, since the visible
            // items are deleted with each filtering.
            const_cast<LibraryItemData*>(d)->item = item;
            if (m_common && d->index >= 0 && std::size_t(d->index) < m_common->m_libraryItems.size())
                m_common->m_libraryItems[std::size_t(d->index)].treeItem = quintptr(item);
        }
        for (int i = 0; i < item->childCount(); ++i) rebind(item->child(i));
    };
    for (int i = 0; i < m_masterTree->topLevelItemCount(); ++i) rebind(m_masterTree->topLevelItem(i));
    if (QTreeWidgetItem* root = m_libraryTree->root()) root->setExpanded(true);
    // A filter typed before the fill still applies to the new contents.
    if (!m_filterText.isEmpty()) ApplyFilter();
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CClassView::ResetTree() {
    m_libraryTree->clear();
    m_masterTree->clear();
    m_rootItem = nullptr;
    m_itemRecords.clear();
    m_groups.clear();
    m_images.clear();
    // The library list itself stays, but its entries must not keep pointers to deleted items.
    if (m_common)
        for (LibraryComponentInfo& e : m_common->m_libraryItems) e.treeItem = 0;
}

void CClassView::OnFilterChanged(const QString& text) {
    m_filterText = text.toLower();
    if (!m_timerWindow) return;
    // Each keystroke restarts the 500 ms wait, so typing "add" quickly filters once, after the
    // last letter.
    KillTimer(m_timerWindow->hwnd(), m_filterTimer);
    SetTimer(m_timerWindow->hwnd(), m_filterTimer, 500);
    m_filterPending = true;
}

void CClassView::OnTimer(std::uintptr_t id) {
    if (id != m_filterTimer) return;
    // A timer set with SetTimer repeats until it is killed, and one run per change is enough.
    if (m_timerWindow) KillTimer(m_timerWindow->hwnd(), m_filterTimer);
    m_filterPending = false;
    ApplyFilter();
}

void CClassView::ApplyFilter() {
    // Filtering deletes items, so each run starts from the complete tree. Shortening "add" to "a"
    // could not bring components back otherwise.
    m_libraryTree->CopyFrom(*m_masterTree);
    m_libraryTree->FilterTree(m_filterText);
    update();
}

// Prepares m_common for an insertion when a drag leaves an item. An index outside the library list
// returns before the flags are set, so no insertion becomes pending. An item of another kind only
// sets the flags.
void CClassView::OnBeginDrag(QTreeWidgetItem* item) {
    const LibraryItemData* d = CViewTree::libraryData(item);
    if (!d || !m_common) return;
    if (d->kind == QLatin1String(kLibraryDragSource)) {
        if (d->index < 0 || std::size_t(d->index) >= m_common->m_libraryItems.size()) return;
        m_common->m_dragSource = QString::fromLatin1(kLibraryDragSource);
        m_common->m_pendingInsert = m_common->m_libraryItems[std::size_t(d->index)];
        m_libraryTree->setCurrentItem(item);
    }
    // The pending flag gives the hand cursor and is cleared by a release over the tree; the drag
    // flag is cleared by the release wherever it happens.
    m_common->m_bInsertPending = true;
    m_common->m_bLibraryDrag = true;
}

} // namespace kuv
