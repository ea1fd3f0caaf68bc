// The property pane and its grid.
#include "PropertiesWnd.h"

#include "WatchView.h"

#include <CDFlux.h>

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/serialports.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <charconv>
#include <cstring>

namespace kuv {

namespace {

// Rows of these names hold texts the components edit in their own dialogs.
bool isDialogText(const QString& name) {
    // Compared exactly, letter case included. AddRow gives a text row with one of these names no
    // item, so the grid neither shows nor writes it.
    static const char* const names[] = {"ScriptText", "GenList", "VariableList", "TableArray", "FormulaList", "CollumnWidth"};
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

// Without a precision std::to_chars writes the fewest digits that read back as the same value, so
// the float 0.1f appears as 0.1 and not as 0.10000000149. It writes no terminating zero, so the
// length comes from r.ptr.
template <class T>
QString shortest(T v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QColor colourOf(std::int32_t colorref) {
    // Red is the lowest byte, then green, then blue: 0x00FF8040 gives red 64, green 128 and blue
    // 255. The top byte is ignored.
    const std::uint32_t c = std::uint32_t(colorref);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool inTable(const CCommon& c, std::int32_t index) { return index >= 0 && std::size_t(index) < c.m_components.size(); }

constexpr std::int32_t kChannelLimit = 100000;   // channels asked of the data server at most

// For a selected component of one of these ProgIDs, ListFrequency halves the channel frequency
// before the choices are made.
const char* const kHalvedFrequency[] = {"Kuv.Corr.1", "Kuv.SpectrMultiUz.1", "Kuv.VSpectr.1"};

} // namespace

// ---- items -------------------------------------------------------------------------------------------

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const QString& caption) : m_kind(Kind::Group), m_name(caption) {
    setText(0, caption);
    // Takes effect only once the item is in a tree, so FillProperties sets it again after adding
    // the groups.
    setFirstColumnSpanned(true);
    QFont f = font(0);
    f.setBold(true);
    setFont(0, f);
    // Without the selectable and editable flags a caption can be neither selected nor opened for
    // editing.
    setFlags(Qt::ItemIsEnabled);
}

// One value starts as three: m_value is shown and edited, m_original is the last committed one
// that IsModified compares with, and m_read is the one the item was made with, which decides the
// bold text.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(Kind kind, const QString& name, const Variant& value,
                                                   const QString& description)
    : m_kind(kind), m_name(name), m_description(description), m_value(value), m_original(value), m_read(value) {
    setText(0, name);
    setToolTip(0, description);
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    refresh();
}

// Floating-point values are compared by their bytes. With == a NaN would differ from itself and
// its row would look modified without an edit; by bytes it is equal, while 0.0 and -0.0 count as
// different.
bool CMFCPropertyGridProperty::SameValue(const Variant& a, const Variant& b) {
    if (a.vt() != b.vt()) return false;
    if (a.vt() == VT_R4) {
        const float x = a.r4(), y = b.r4();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.vt() == VT_R8) {
        const double x = a.r8(), y = b.r8();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// An item keeps the variant type it was made with. A value of another type is refused and changes
// nothing, so callers convert first.
bool CMFCPropertyGridProperty::SetValue(const Variant& value) {
    if (isGroup() || value.vt() != m_value.vt()) return false;
    m_value = value;
    refresh();
    return true;
}

// Turns typed text into the item's own type and passes it to SetValue; false means the old value
// stays. Texts are taken untrimmed, booleans as True, False, 1 or 0, and whole numbers go through
// a 64-bit parse before VariantChangeType narrows them to the type.
bool CMFCPropertyGridProperty::SetValueText(const QString& text) {
    if (isGroup()) return false;
    const VARTYPE vt = m_value.vt();
    if (vt == VT_BSTR) return SetValue(Variant(text));
    if (vt == VT_BOOL) {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) return SetValue(Variant(true));
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) return SetValue(Variant(false));
        return false;
    }
    // Numbers in the C locale; a text that is no number of the type (or overflows it) is refused.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // A coordinate held as unsigned may be typed in either reading of its 32 bits: -5 is stored as
    // 4294967291, and 4294967295 is stored as it is and then shown as -1.
    if (signedText && vt == VT_UI4) {
        long long v = 0;
        if (!cParseInt64(t, &v) || v < INT_MIN || v > std::int64_t(UINT32_MAX)) return false;
        return SetValue(Variant(std::uint32_t(v)));
    }
    if (vt == VT_R4 || vt == VT_R8) {
        double d = 0;
        if (!cParseDouble(t, &d)) return false;
        Variant out;
        if (FAILED(VariantChangeType(&out, Variant(d), 0, vt))) return false;
        return SetValue(out);
    }
    Variant parsed;
    // A leading minus selects the signed parse and anything else the unsigned one, so both
    // negative numbers and the upper half of the unsigned 64-bit range can be typed.
    if (t.startsWith(u'-')) {
        long long v = 0;
        if (!cParseInt64(t, &v)) return false;
        parsed = Variant(v);
    } else {
        int used = 0;
        const unsigned long long v = cStrToULL(t, 10, &used);
        // The whole text must have been used, so 12abc is refused. ULLONG_MAX is also the result
        // of an overflowing parse, as with strtoull, so it counts only when the text is exactly
        // that number.
        if (used != t.size() || (v == ULLONG_MAX && t != QLatin1String("18446744073709551615"))) return false;
        parsed = Variant(v);
    }
    Variant out;
    if (FAILED(VariantChangeType(&out, parsed, 0, vt))) return false;
    return SetValue(out);
}

bool CMFCPropertyGridProperty::IsModified() const { return !SameValue(m_value, m_original); }

// m_read stays as it was, so an applied edit is still shown bold until the next fill makes new
// items.
void CMFCPropertyGridProperty::Commit() { m_original = m_value; }

// QString::number writes C locale digits without group separators, so SetValueText can read the
// text back whatever the system's language. A type not listed gives an empty text.
QString CMFCPropertyGridProperty::FormatValue(const Variant& v) {
    switch (v.vt()) {
    case VT_I2: return QString::number(v.i2());
    case VT_I4: case VT_INT: return QString::number(v.i4());
    case VT_UI2: return QString::number(v.ui2());
    case VT_UI4: case VT_UINT: return QString::number(v.ui4());
    case VT_I8: return QString::number(qlonglong(v.i8()));
    case VT_UI8: return QString::number(qulonglong(v.ui8()));
    case VT_R4: return shortest(v.r4());
    case VT_R8: return shortest(v.r8());
    case VT_BSTR: return v.bstr();
    case VT_BOOL: return v.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
    default: return {};
    }
}

QString CMFCPropertyGridProperty::ValueText() const {
    if (m_kind == Kind::Colour) {
        const QColor c = colourOf(m_value.i4());
        return QStringLiteral("%1; %2; %3").arg(c.red()).arg(c.green()).arg(c.blue());
    }
    // Shows the 32 bits as a signed number: a stored 4294967286 appears as -10.
    if (signedText && m_value.vt() == VT_UI4) return QString::number(std::int32_t(m_value.ui4()));
    return FormatValue(m_value);
}

void CMFCPropertyGridProperty::refresh() {
    setText(1, ValueText());
    setToolTip(1, ValueText());
    if (m_kind == Kind::Colour) {
        QPixmap swatch(14, 14);
        swatch.fill(colourOf(m_value.i4()));
        setIcon(1, QIcon(swatch));
    }
    // Values that differ from the ones read are shown bold.
    QFont f = font(1);
    f.setBold(!SameValue(m_value, m_read));
    setFont(1, f);
}

// Used by sortItems. Names decide only in alphabetic mode and only between two property rows; as
// soon as a group takes part m_order decides, so the groups keep their places in both modes.
bool CMFCPropertyGridProperty::operator<(const QTreeWidgetItem& other) const {
    const auto* o = dynamic_cast<const CMFCPropertyGridProperty*>(&other);
    const auto* grid = dynamic_cast<const CMyMFCPropertyGridCtrl*>(treeWidget());
    if (!o) return QTreeWidgetItem::operator<(other);
    if (grid && grid->IsAlphabeticMode() && !isGroup() && !o->isGroup())
        return m_name.compare(o->m_name, Qt::CaseInsensitive) < 0;
    return m_order < o->m_order;
}

// ---- the grid -------------------------------------------------------------------------------------------

CMyMFCPropertyGridCtrl::CMyMFCPropertyGridCtrl(CPropertiesWnd* pane, QWidget* parent) : QTreeWidget(parent), m_pane(pane) {
    setObjectName(QStringLiteral("PropertyGrid"));
    setColumnCount(2);
    setHeaderHidden(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 170);
    setRootIsDecorated(true);
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as the arrow keys move from row to row, without a further
    // key or click.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new PropertyGridDelegate(this));
    // A click anywhere on a property row edits its value.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (auto* p = dynamic_cast<CMFCPropertyGridProperty*>(item); p && !p->isGroup()) editItem(item, 1);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!m_description) return;
        auto* p = dynamic_cast<CMFCPropertyGridProperty*>(item);
        if (!p) {
            m_description->clear();
            return;
        }
        // The texts are escaped before line breaks become tags. In the other order the tags would
        // be escaped too, and without escaping a less-than sign in a name would be read as markup.
        m_description->setText(QStringLiteral("<b>%1</b><br>%2").arg(p->name().toHtmlEscaped(),
                                                                   p->description().toHtmlEscaped().replace(u'\n', QLatin1String("<br>"))));
    });
    // Made without a parent; the pane's constructor adds it to the body's layout, which gives it
    // one.
    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("PropertyDescription"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_description->setMinimumHeight(56);
    m_description->setTextFormat(Qt::RichText);
    m_description->setFrameShape(QFrame::StyledPanel);
}

void CMyMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* group) {
    group->m_order = nextOrder();
    addTopLevelItem(group);
}

void CMyMFCPropertyGridCtrl::RemoveAll() {
    // Deletes the items, so the mainItem pointers in the rows are dead from here on;
    // CPropertiesWnd::Clear drops the rows right afterwards.
    clear();
    m_order = 0;
    if (m_description) m_description->clear();
}

void CMyMFCPropertyGridCtrl::ExpandAll() { expandAll(); }

void CMyMFCPropertyGridCtrl::SetAlphabeticMode(bool on) {
    m_alphabetic = on;
    // Sorted on switching off as well: operator< then goes by m_order, which brings back the order
    // in which the items were made.
    sortItems(0, Qt::AscendingOrder);
}

// Walks the whole tree, so rows inside the size and corner sub-groups are included and captions
// are left out. The cast is there because the iterator takes a non-const tree; nothing is changed
// through it.
std::vector<CMFCPropertyGridProperty*> CMyMFCPropertyGridCtrl::properties() const {
    std::vector<CMFCPropertyGridProperty*> out;
    for (QTreeWidgetItemIterator it(const_cast<CMyMFCPropertyGridCtrl*>(this)); *it; ++it)
        if (auto* p = dynamic_cast<CMFCPropertyGridProperty*>(*it); p && !p->isGroup()) out.push_back(p);
    return out;
}

// Returns the first match in the order shown. Letter case counts, and AddRow names its choice rows
// in lower case.
CMFCPropertyGridProperty* CMyMFCPropertyGridCtrl::find(const QString& name) const {
    for (CMFCPropertyGridProperty* p : properties())
        if (p->name() == name) return p;
    return nullptr;
}

// Posted and not called, so the apply pass runs from the message queue after the delegate or mouse
// handler has returned. A wParam of 0 asks for the apply pass; OnApplyProperties takes any other
// value as an alignment command.
void CMyMFCPropertyGridCtrl::postApply() {
    if (m_pane && IsWindow(m_pane->hwnd())) PostMessage(m_pane->hwnd(), WM_KUV_APPLY_PROPERTIES, 0, 0);
}

void CMyMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty*) { postApply(); }

void CMyMFCPropertyGridCtrl::mouseReleaseEvent(QMouseEvent* e) {
    // Posted for a release of the left button whether or not a value changed; for components,
    // ApplyToControl then passes over the rows without an edit.
    if (e->button() == Qt::LeftButton) postApply();
    QTreeWidget::mouseReleaseEvent(e);
}

void CMyMFCPropertyGridCtrl::contextMenuEvent(QContextMenuEvent* e) {
    if (!m_pane || !m_pane->hooks.rowContextMenu) return;
    auto* p = dynamic_cast<CMFCPropertyGridProperty*>(itemAt(e->pos()));
    // The hook gets row -1 for empty space and also for a caption, since no row has a group as its
    // mainItem.
    m_pane->hooks.rowContextMenu(p ? m_pane->rowOfItem(p) : -1, e->globalPos());
    e->accept();
}

// ---- editors ---------------------------------------------------------------------------------------------

namespace {

// The colour editor: the colour and the "Другие цвета..." button (the colour dialog).
class ColourEditor : public QWidget {
public:
    explicit ColourEditor(QWidget* parent) : QWidget(parent) {
        // The editor lies over the cell, so it paints its own background to keep the cell's text
        // from showing through.
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 0, 0, 0);
        row->setSpacing(4);
        m_swatch = new QLabel(this);
        m_swatch->setFixedSize(14, 14);
        m_text = new QLabel(this);
        // The text's own width is ignored, so in a narrow column the text is cut and the button
        // keeps its room.
        m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* more = new QToolButton(this);
        more->setText(LoadTranslatedString(IDS_MORE_COLORS));
        more->setObjectName(QStringLiteral("MoreColors"));
        more->setFocusPolicy(Qt::NoFocus);
        more->setToolButtonStyle(Qt::ToolButtonTextOnly);
        more->setMinimumWidth(more->sizeHint().width());
        row->addWidget(m_swatch);
        row->addWidget(m_text, 1);
        row->addWidget(more);
        connect(more, &QToolButton::clicked, this, [this] { choose(); });
    }
    void setColour(std::int32_t c) {
        m_colour = c;
        const QColor q = colourOf(c);
        QPixmap px(14, 14);
        px.fill(q);
        m_swatch->setPixmap(px);
        m_text->setText(QStringLiteral("%1; %2; %3").arg(q.red()).arg(q.green()).arg(q.blue()));
    }
    std::int32_t colour() const { return m_colour; }
    void choose() {
        CHOOSECOLORW cc;
        cc.rgbResult = COLORREF(std::uint32_t(m_colour));
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
        // The dialog writes the user's custom colours into this array; being static, it keeps them
        // from one call to the next and shares them between the editors.
        static COLORREF custom[16] = {};
        cc.lpCustColors = custom;
        if (!ChooseColor(&cc)) return;
        // Only the three colour bytes are kept. The colour is set before the callback runs,
        // because the commit started there reads colour() in setModelData.
        setColour(std::int32_t(cc.rgbResult & 0xFFFFFFu));
        if (chosen) chosen();
    }
    std::function<void()> chosen;

private:
    QLabel* m_swatch;
    QLabel* m_text;
    std::int32_t m_colour = 0;
};

// The file editor: the path (typed or chosen with "...").
class FileEditor : public QWidget {
public:
    explicit FileEditor(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setFrame(false);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("BrowseFile"));
        button->setText(QStringLiteral("..."));
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(edit, 1);
        row->addWidget(button);
        // Focus given to the editor passes to the line edit, so a path can be typed as soon as the
        // row opens.
        setFocusProxy(edit);
        connect(button, &QToolButton::clicked, this, [this] {
            if (browse) browse();
        });
    }
    QLineEdit* edit;
    std::function<void()> browse;
};

} // namespace

PropertyGridDelegate::PropertyGridDelegate(CMyMFCPropertyGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

CMFCPropertyGridProperty* PropertyGridDelegate::itemOf(const QModelIndex& index) const {
    return dynamic_cast<CMFCPropertyGridProperty*>(m_grid->itemFromIndex(index));
}

// Picks the editor by the item's kind; only column 1 of a property row gets one. Choices made in a
// combo box, the colour dialog or the file dialog are committed at once through commitData, while
// typed text and spin values wait until the view commits the editor.
QWidget* PropertyGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    CMFCPropertyGridProperty* item = itemOf(index);
    if (!item || item->isGroup() || index.column() != 1) return nullptr;
    // This method is const, but commitData is a signal that needs a non-const delegate.
    auto* self = const_cast<PropertyGridDelegate*>(this);
    switch (item->kind()) {
    case CMFCPropertyGridProperty::Kind::Bool: {
        auto* box = new QComboBox(parent);
        box->addItems({QStringLiteral("True"), QStringLiteral("False")});
        // activated reports only a choice by the user, so the setCurrentIndex call in
        // setEditorData commits nothing.
        connect(box, QOverload<int>::of(&QComboBox::activated), self, [self, box](int) { emit self->commitData(box); });
        return box;
    }
    case CMFCPropertyGridProperty::Kind::Choice: {
        auto* box = new QComboBox(parent);
        box->setEditable(false);
        QStringList options = item->options;
        // The stored text stays offered even when the list does not hold it.
        if (!options.contains(item->GetValue().bstr())) options.prepend(item->GetValue().bstr());
        box->addItems(options);
        connect(box, QOverload<int>::of(&QComboBox::activated), self, [self, box](int) { emit self->commitData(box); });
        return box;
    }
    case CMFCPropertyGridProperty::Kind::Colour: {
        auto* editor = new ColourEditor(parent);
        // The dialog's choice is stored at once.
        editor->chosen = [self, editor] { emit self->commitData(editor); };
        return editor;
    }
    case CMFCPropertyGridProperty::Kind::File: {
        auto* editor = new FileEditor(parent);
        CMyMFCPropertyGridCtrl* grid = m_grid;
        editor->browse = [self, editor, grid, item] {
            CPropertiesWnd* pane = grid->pane();
            if (!pane || !pane->hooks.chooseFile) return;
            // The path now in the editor is passed to the hook. An empty answer counts as no
            // choice and leaves editor and item alone.
            const QString path = pane->hooks.chooseFile(editor->edit->text(), item->defaultExtension, item->filter);
            if (path.isEmpty()) return;
            editor->edit->setText(path);
            emit self->commitData(editor);
        };
        return editor;
    }
    default: break;
    }
    if (item->kind() == CMFCPropertyGridProperty::Kind::Spin) {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setLocale(QLocale::c());
        spin->setDecimals(0);
        spin->setGroupSeparatorShown(false);
        spin->setFrame(false);
        // Never narrower than the stored value.
        double v = item->GetValue().toDouble();
        // A spin box clamps what it is given, so a narrower range would alter the value just by
        // opening the row. With limits 0 and 100 and a stored 250, the range becomes 0 to 250.
        spin->setRange(std::min(item->spinMin, v), std::max(item->spinMax, v));
        return spin;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

void PropertyGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    CMFCPropertyGridProperty* item = itemOf(index);
    if (!item) return;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a text that is not in the list; no entry is then current, and
        // setModelData stores nothing.
        box->setCurrentIndex(box->findText(item->ValueText()));
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        spin->setValue(item->GetValue().toDouble());
    } else if (auto* colour = dynamic_cast<ColourEditor*>(editor)) {
        colour->setColour(item->GetValue().i4());
    } else if (auto* file = dynamic_cast<FileEditor*>(editor)) {
        file->edit->setText(item->GetValue().bstr());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(item->ValueText());
    }
}

void PropertyGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    CMFCPropertyGridProperty* item = itemOf(index);
    if (!item) return;
    // Kept so that the end of this method can tell a real change from an editor that was merely
    // opened and closed.
    const Variant before = item->GetValue();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->currentIndex() >= 0) item->SetValueText(box->currentText());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        // Untouched, the item keeps its value exactly.
        if (spin->value() != before.toDouble()) item->SetValueText(QString::number(qulonglong(spin->value())));
    } else if (auto* colour = dynamic_cast<ColourEditor*>(editor)) {
        item->SetValue(Variant(colour->colour()));
    } else if (auto* file = dynamic_cast<FileEditor*>(editor)) {
        item->SetValueText(file->edit->text());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // The shown text unchanged: the typed value stays as read.
        if (edit->text() != item->ValueText()) item->SetValueText(edit->text());
    }
    // A text that SetValueText refused leaves the old value in place, so it posts no apply pass
    // either.
    if (!CMFCPropertyGridProperty::SameValue(before, item->GetValue())) m_grid->OnPropertyChanged(item);
}

void PropertyGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

void PropertyGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    CMFCPropertyGridProperty* item = itemOf(index);
    if (item && item->isGroup()) {
        // Filled before the base class paints, so the caption's text lands on top of the band.
        painter->fillRect(option.rect, option.palette.color(QPalette::Button));
    }
    QStyledItemDelegate::paint(painter, option, index);
}

// ---- the pane -----------------------------------------------------------------------------------------

// The pane's window (no face): it receives messages 1274 and 1280.
struct CPropertiesWnd::Body : Window {
    explicit Body(CPropertiesWnd* p) : pane(p) {}
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The pane's destructor clears this pointer, after which messages get the default
        // handling.
        if (pane) return pane->bodyProc(msg, w, l);
        return Window::windowProc(msg, w, l);
    }
    CPropertiesWnd* pane;
};

CPropertiesWnd::CPropertiesWnd(QWidget* parent)
    : CFramePane(IDS_PROPERTIES_PANE, 150, QStringLiteral("PropertiesWnd"), parent),
      m_body(std::make_unique<Body>(this)),
      m_russian(QLocale::system().name() == QLatin1String("ru_RU")) {
    // This zero-sized window must exist before Attach, which hands its handle to the property
    // list, and before the grid posts to it.
    m_body->create(0, QRect(0, 0, 0, 0), 0, 0, QStringLiteral("PropertiesBody"), true);
    m_grid = new CMyMFCPropertyGridCtrl(this, widget());
    if (QLayout* l = widget() ? widget()->layout() : nullptr) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(m_grid);
        l->addWidget(m_grid->descriptionArea());
    }
    MakeGridFont();
}

CPropertiesWnd::~CPropertiesWnd() {
    if (m_body) {
        // Cleared before destroy(), so a message arriving during it does not reach a pane that is
        // being destroyed.
        m_body->pane = nullptr;
        m_body->destroy();
    }
}

void CPropertiesWnd::Attach(CCommon* common) {
    // Done first, while m_list still belongs to the old project. With a null common the pane has
    // no list, and FillProperties then leaves it empty.
    Clear();
    m_common = common;
    m_list = common ? std::make_unique<PropertyList>(*common, hwnd()) : nullptr;
}

HWND CPropertiesWnd::hwnd() const { return m_body ? m_body->hwnd() : 0; }

LRESULT CPropertiesWnd::bodyProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_APPLY_PROPERTIES: return OnApplyProperties(w);
    case WM_KUV_REREAD_PROPERTIES: return OnRereadProperties();
    // The qualified call skips Body::windowProc; a virtual call would come straight back here
    // without end.
    default: return m_body->Window::windowProc(msg, w, l);
    }
}

void CPropertiesWnd::MakeGridFont() {
    // Uses the font set for message box labels. FillProperties asks for it again, so a changed
    // application font shows from the next fill.
    if (m_grid) m_grid->setFont(QApplication::font("QMessageBoxLabel"));
}

void CPropertiesWnd::ShowPageProperties() { FillProperties(true); }

void CPropertiesWnd::UpdateSelection() { FillProperties(false); }

// Empties grid and rows together, because each row's mainItem points into the grid. The empty
// progId and null component that remain make OnRereadProperties do nothing.
void CPropertiesWnd::Clear() {
    if (m_grid) m_grid->RemoveAll();
    if (m_list) {
        m_list->rows.clear();
        m_list->progId.clear();
        m_list->component = nullptr;
    }
    m_entries.clear();
}

void CPropertiesWnd::OnComponentDeleted(std::int32_t index) {
    if (!m_list || m_list->rows.empty()) return;
    // For a page ownerIndex is a page number, so it must not be compared with a component index.
    if (m_list->progId.isEmpty()) return;   // a page
    if (m_list->rows.front().ownerIndex == index) Clear();
}

CMFCPropertyGridProperty* CPropertiesWnd::itemOfRow(std::size_t row) const {
    // Null for a row that AddRow gave no item, so callers must test the result.
    if (!m_list || row >= m_list->rows.size()) return nullptr;
    return static_cast<CMFCPropertyGridProperty*>(m_list->rows[row].mainItem);
}

std::int32_t CPropertiesWnd::rowOfItem(const CMFCPropertyGridProperty* item) const {
    if (!m_list || !item) return -1;
    for (std::size_t i = 0; i < m_list->rows.size(); ++i)
        if (m_list->rows[i].mainItem == item) return std::int32_t(i);
    return -1;
}

// Drops the dots and the last character: Kuv.Corr.1 becomes KuvCorr1, then KuvCorr, then
// KuvCorr.ocx. For a page, whose ProgID is empty, the result is just .ocx.
QString CPropertiesWnd::DictionaryOf(const QString& progId) {
    QString s = progId;
    s.remove(u'.');
    s.chop(1);
    return s + QStringLiteral(".ocx");
}

// Splits a help text into a description and its choices: "Mode: low; high;" gives the description
// "Mode" and the choices "low" and "high". Each choice must end with a semicolon, so text after
// the last one is dropped. Without a colon the whole text is the description and the list is
// empty.
QStringList CPropertiesWnd::ParseHelpList(const QString& help, QString* description) {
    const qsizetype colon = help.indexOf(u':');
    if (description) *description = colon < 0 ? help : help.left(colon);
    QStringList out;
    if (colon < 0) return out;
    QString rest = help.mid(colon + 1);
    for (qsizetype semi = rest.indexOf(u';'); semi >= 0; semi = rest.indexOf(u';')) {
        if (rest.startsWith(u' ')) {
            rest.remove(0, 1);
            // Removing the space moved the semicolon one place to the left, so its position is
            // looked up again.
            semi = rest.indexOf(u';');
            if (semi < 0) break;
        }
        out << rest.left(semi);
        rest = rest.mid(semi + 1);
    }
    return out;
}

QStringList CPropertiesWnd::FrequencyOptions(double f) {
    QStringList out;
    double d = 1;
    for (int i = 0; i < 5; ++i, d *= 10) out << csprintf("%.3f", f / d);
    return out;
}

// Starts from the frequency of channel 0, or from -101 when there is no m_flux, and looks only at
// the first selected component. With 1000 and Kuv.Corr.1 selected the result is 500, so the
// choices run from 500.000 down to 0.050.
double CPropertiesWnd::ListFrequency() const {
    double f = m_flux ? double(m_flux->GetChannelFrequency(0)) : -101.0;
    if (m_common && !m_common->m_selection.empty()) {
        const std::uint32_t first = m_common->m_selection.front();
        if (first < m_common->m_components.size())
            for (const char* id : kHalvedFrequency)
                if (m_common->m_components[first].progId == QLatin1String(id)) f /= 2;
    }
    return f;
}

QStringList CPropertiesWnd::DeviceGroups() const {
    QStringList out;
    if (!m_flux || !m_flux->isWindow()) return out;
    // A negative count becomes 0, and a huge one cannot keep the loop below running past the
    // limit.
    const std::int32_t count = std::clamp(m_flux->GetChannelCount(), 0, kChannelLimit);
    std::int32_t type = -1, number = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t t = m_flux->GetChannelDeviceType(i), n = m_flux->GetChannelDeviceNumber(i);
        // Names are taken once per run of channels with the same type and number. Only neighbours
        // are compared, so a device whose channels do not stand together appears once for each
        // run.
        if (t == type && n == number) continue;
        type = t;
        number = n;
        // Only runs of type 16 or 19 add a name, and it is the group name of the run's first
        // channel.
        if (t == 16 || t == 19) out << m_flux->GetChannelGroupName(i);
    }
    return out;
}

// Rebuilds the pane for the active page or for the first selected component. The list reads the
// rows, AddRow makes an item of each kind it knows under one of two groups, and the finished
// groups then enter the grid. When nothing could be read, the pane stays empty.
void CPropertiesWnd::FillProperties(bool page) {
    m_shown = page ? Shown::Page : Shown::Selection;
    ++m_updates;
    MakeGridFont();
    Clear();
    if (!m_common || !m_list || !m_grid) return;
    CCommon& c = *m_common;
    bool operateView = false;
    if (page) {
        const std::int32_t p = hooks.activePage ? hooks.activePage() : -1;
        if (p >= 0) m_list->ReadPageProperties(p);
    } else if (!c.m_selection.empty()) {
        const std::int32_t index = std::int32_t(c.m_selection.front());
        if (inTable(c, index)) {
            const ComponentInfo& r = c.m_components[std::size_t(index)];
            operateView = r.isOperatorView;
            // A component with a live control is read through that control, and a group box
            // without one by its index alone. Anything else leaves the list empty.
            if (Control* w = c.GetLiveComponentWnd(index)) m_list->ReadComponentProperties(index, w, r.progId);
            else if (r.isGroupBox()) m_list->ReadGroupProperties(index);
        }
    }
    if (m_list->rows.empty()) return;

    QString caption = LoadTranslatedString(IDS_COMMON_PROPERTIES);
    // The first library entry with the shown ProgID adds its name to the caption; a page has no
    // ProgID and keeps the plain one.
    for (const LibraryComponentInfo& e : c.m_library)
        if (!m_list->progId.isEmpty() && e.progId == m_list->progId) {
            caption = QStringLiteral("%1 (%2)").arg(caption, e.name);
            break;
        }
    auto* common = new CMFCPropertyGridProperty(caption);
    auto* own = new CMFCPropertyGridProperty(LoadTranslatedString(IDS_OWN_PROPERTIES));
    // Numbered before any row and in this order, so sorting by m_order keeps the common group
    // above the component's own.
    common->m_order = m_grid->nextOrder();
    own->m_order = m_grid->nextOrder();
    const QString dictionary = DictionaryOf(m_list->progId);
    // The rows must go in list order, because AddDwordProperty looks at the row just before to
    // find the sub-group it belongs to.
    for (std::size_t i = 0; i < m_list->rows.size(); ++i) AddRow(i, common, own, dictionary, operateView);
    m_grid->addTopLevelItem(common);
    m_grid->addTopLevelItem(own);
    // Group captions span the row (only items in a tree can span).
    for (QTreeWidgetItemIterator it(m_grid); *it; ++it)
        if (auto* g = dynamic_cast<CMFCPropertyGridProperty*>(*it); g && g->isGroup()) g->setFirstColumnSpanned(true);
    m_grid->ExpandAll();
    // The items were added in list order, so only alphabetic mode needs a sort.
    if (m_grid->IsAlphabeticMode()) m_grid->sortItems(0, Qt::AscendingOrder);
}

// Picks the item's kind by the row's type name, and for text rows by parts of the lower-case name,
// where the first match wins. mainItem is set only at the end, so a row that returns early has no
// item and later passes leave it alone.
void CPropertiesWnd::AddRow(std::size_t index, CMFCPropertyGridProperty* common, CMFCPropertyGridProperty* own,
                            const QString& dictionary, bool operateView) {
    using Kind = CMFCPropertyGridProperty::Kind;
    PropertyRow& row = m_list->rows[index];
    // Dispatch ids from 101 up go to the common group, lower ones to the component's own.
    CMFCPropertyGridProperty* group = row.dispid >= 101 ? common : own;
    const QString& t = row.typeName;
    QString description = TranslateText(row.help, dictionary);
    CMFCPropertyGridProperty* item = nullptr;
    auto make = [&](Kind kind, const QString& name, const Variant& value) {
        item = new CMFCPropertyGridProperty(kind, name, value, description);
        item->m_order = m_grid->nextOrder();
        return item;
    };
    if (t == QLatin1String("VARIANT_BOOL")) {
        make(Kind::Bool, row.name, Variant(row.boolValue));
    } else if (t == QLatin1String("OLE_COLOR")) {
        make(Kind::Colour, row.name, Variant(row.longValue));
        row.colourItem = item;
    } else if (t == QLatin1String("LPCOLESTR")) {
        if (isDialogText(row.name)) return;
        const QString lower = row.name.toLower();
        const Variant text(row.textValue);
        auto choice = [&](const QStringList& options) {
            // Choice rows carry the lower-case name, unlike the other kinds, so find() must be
            // asked for them in that form.
            make(Kind::Choice, lower, text);
            item->options = options;
        };
        if (lower.contains(QLatin1String("file"))) {
            make(Kind::File, row.name, text);
            item->defaultExtension = QStringLiteral("ico");
            item->filter = QStringLiteral("All Files(*.*)|*.*||");
            row.fileItem = item;
        } else if (lower.contains(QLatin1String("inputport"))) {
            choice(DeviceGroups() + availableComPorts());
        } else if (lower.contains(QLatin1String("outputport"))) {
            choice(QStringList{TranslateText(QStringLiteral("Нет"))} + availableComPorts());
        } else if (lower.contains(QLatin1String("freqrange"))) {
            choice(FrequencyOptions(ListFrequency()));
        } else if (lower.contains(QLatin1String("pagenametogo"))) {
            // Only pages whose frame window still exists are offered.
            QStringList pages;
            for (const PageInfo& p : m_common->m_pages)
                if (p.frame && IsWindow(p.frame)) pages << p.name;
            choice(pages);
        } else if (row.help.contains(u':') && row.help.contains(u';')) {
            // A help text with both a colon and a semicolon carries its own choices. The row keeps
            // only the part before the colon, and the description made above from the whole text
            // is replaced before choice() builds the item.
            QString head;
            QStringList options = ParseHelpList(row.help, &head);
            for (QString& o : options) o = TranslateText(o, dictionary);
            row.help = head;
            description = TranslateText(head, dictionary);
            choice(options);
        } else {
            make(Kind::Plain, row.name, text);
        }
    } else if (t == QLatin1String("short") || t == QLatin1String("long") || t == QLatin1String("float") ||
               t == QLatin1String("double") || t == QLatin1String("LONGLONG") || t == QLatin1String("ULONGLONG") ||
               t == QLatin1String("int") || t == QLatin1String("UINT")) {
        make(Kind::Plain, row.name, row.value());
    } else if (t == QLatin1String("WORD")) {
        make(Kind::Spin, row.name, row.value());
        // These limits hold only for typing: createEditor widens them when the stored value lies
        // outside.
        item->spinMin = 0;
        item->spinMax = 1000;
    } else if (t == QLatin1String("DWORD")) {
        AddDwordProperty(index, group, description, operateView);
        // AddDwordProperty sets mainItem and picks the parent itself, so the common ending below
        // must be skipped.
        return;
    } else {
        return;
    }
    row.mainItem = item;
    group->addChild(item);
}

// Sizes and positions become plain rows with signed text inside a sub-group; any other DWORD
// becomes a spin row from 0 to 100 directly under the group. Width and Height appear only for a
// component of the operator view.
void CPropertiesWnd::AddDwordProperty(std::size_t index, CMFCPropertyGridProperty* group, const QString& description,
                                      bool operateView) {
    using Kind = CMFCPropertyGridProperty::Kind;
    PropertyRow& row = m_list->rows[index];
    const QString lower = row.name.toLower();
    const bool width = lower.contains(QLatin1String("width")), height = lower.contains(QLatin1String("height"));
    const bool left = lower.contains(QLatin1String("left")), top = lower.contains(QLatin1String("top"));
    const Variant value(row.dwordValue);
    auto* item = new CMFCPropertyGridProperty(width || height || left || top ? Kind::Plain : Kind::Spin, row.name, value,
                                              description);
    item->m_order = m_grid->nextOrder();
    item->signedText = width || height || left || top;
    // The constructor wrote the text before signedText was set, so it is written again, now with
    // its sign.
    item->refresh();
    if (!(width || height || left || top)) {
        item->spinMin = 0;
        item->spinMax = 100;
        row.mainItem = item;
        group->addChild(item);
        return;
    }
    // The sub-group the partner row just before opened, when it is that partner.
    auto partnerGroup = [&](const char* partner) -> CMFCPropertyGridProperty* {
        if (index == 0) return nullptr;
        const PropertyRow& prev = m_list->rows[index - 1];
        if (!prev.name.toLower().contains(QLatin1String(partner))) return nullptr;
        return static_cast<CMFCPropertyGridProperty*>(prev.geometryItem);
    };
    auto openGroup = [&](int caption) {
        auto* sub = new CMFCPropertyGridProperty(LoadTranslatedString(caption));
        sub->m_order = m_grid->nextOrder();
        group->addChild(sub);
        // Kept in the row, because the next row's partnerGroup looks for the sub-group there.
        row.geometryItem = sub;
        return sub;
    };
    CMFCPropertyGridProperty* parent = group;
    if (width) {
        if (!operateView) {
            // The item is not yet in the tree or in the row, so deleting it leaves no pointer
            // behind, and the row counts as not shown.
            delete item;
            return;
        }
        parent = openGroup(IDS_LINEAR_SIZES);
    } else if (height) {
        if (!operateView) {
            delete item;
            return;
        }
        // Height joins Width only when the Width row stands directly before it and opened a
        // sub-group; otherwise it goes straight under the main group. Top does the same with Left.
        if (CMFCPropertyGridProperty* g = partnerGroup("width")) parent = g;
    } else if (left) {
        // The corner's name depends on the view: upper left in the operator view, lower left in
        // the design view.
        parent = openGroup(operateView ? IDS_UPPER_LEFT_CORNER : IDS_LOWER_LEFT_CORNER);
    } else if (top) {
        if (CMFCPropertyGridProperty* g = partnerGroup("left")) parent = g;
    }
    row.mainItem = item;
    parent->addChild(item);
}

LRESULT CPropertiesWnd::OnRereadProperties() {
    // A page has an empty progId and is not read again here; nor is anything without a held
    // control.
    if (!m_list || !m_common || !m_list->component || m_list->progId.isEmpty() || m_list->rows.empty()) return 0;
    const std::int32_t index = m_list->rows.front().ownerIndex;
    if (index < 0) return 0;
    // The new rows carry no items: nothing is applied until the next fill.
    ComPtr<Control> control = m_list->component;
    // The local reference above keeps the control alive even if the read resets m_list->component.
    m_list->ReadComponentProperties(index, control.get(), m_list->progId);
    return 0;
}

bool CPropertiesWnd::modeIsOperate(std::int32_t page) const {
    return m_common && page >= 0 && std::size_t(page) < m_common->m_pages.size() &&
           m_common->m_pages[std::size_t(page)].mode == QLatin1String("operate");
}

LRESULT CPropertiesWnd::OnApplyProperties(WPARAM command) {
    if (!m_common || !m_list) return 0;
    if (command == 0) ApplyPass();
    else AlignPass(UINT(command));
    return 0;
}

// Rows without an item keep the value they were read with.
void CPropertiesWnd::CopyItemsToRows() {
    for (std::size_t i = 0; i < m_list->rows.size(); ++i)
        if (CMFCPropertyGridProperty* item = itemOfRow(i)) m_list->rows[i].storeValue(item->GetValue());
}

// Writes the grid's edits into the active page when nothing is selected, else into the selected
// components of the shown ProgID. Group boxes are written at once in the component table; controls
// are gathered in m_entries and written afterwards by ApplyToControl. Edits that were not taken go
// back through TakeBack, and what remains becomes the new original value.
void CPropertiesWnd::ApplyPass() {
    CCommon& c = *m_common;
    std::vector<CMFCPropertyGridProperty*> items = m_grid->properties();
    const std::int32_t page = hooks.activePage ? hooks.activePage() : -1;
    if (page < 0) {
        TakeBack(items, QStringLiteral("нет активной страницы"));
        return;
    }
    const bool operate = modeIsOperate(page);
    if (c.m_selection.empty()) {
        // Only the rows of this page are written into it.
        if (!m_list->progId.isEmpty() || m_list->rows.size() != 5 || m_list->rows.front().ownerIndex != page) {
            // An empty progId, five rows and an owner equal to the active page mark the rows as
            // this page's. Otherwise the edits belong to a component that is no longer selected or
            // to another page, and they go back.
            TakeBack(items, QStringLiteral("компонент не выбран"));
            return;
        }
        // The values must be in the rows first, since ApplyPageProperties is given nothing but the
        // page number.
        CopyItemsToRows();
        m_list->ApplyPageProperties(page);
        if (hooks.pageApplied) hooks.pageApplied(page, operate);
        for (CMFCPropertyGridProperty* i : items) i->Commit();
        return;
    }
    if (m_list->rows.empty()) return;
    const std::int32_t shown = m_list->rows.front().ownerIndex;
    const ComPtr<Control> shownControl = m_list->component;
    m_entries.clear();
    bool blocksChanged = false, shownApplied = false;
    // Runs over a copy, so the loop holds even if a call inside it changes the selection.
    for (std::uint32_t s : std::vector<std::uint32_t>(c.m_selection)) {
        const std::int32_t index = std::int32_t(s);
        if (!inTable(c, index)) continue;
        ComponentInfo& r = c.m_components[std::size_t(index)];
        // The rows describe one ProgID, so selected components of another one are passed over, and
        // so are those of the view the page is not showing.
        if (r.progId != m_list->progId || r.isOperatorView != operate) continue;
        if (r.isGroupBox()) {
            // A group box is shown with exactly two rows, name and colour, and they are found by
            // position.
            if (m_list->rows.size() != 2) continue;
            auto* name = itemOfRow(0);
            auto* colour = itemOfRow(1);
            if (index == shown) {
                CopyItemsToRows();
                m_list->ApplyGroupProperties(index);
                shownApplied = true;
            } else {
                // Another group takes only what this edit changed.
                if (name && name->IsModified()) r.caption = name->GetValue().bstr();
                if (colour && colour->IsModified()) r.backColor = std::uint32_t(colour->GetValue().i4());
            }
            blocksChanged = true;
        } else if (r.control) {
            m_entries.push_back({r.control, index});
        }
    }
    if (blocksChanged) {
        const PageInfo& p = c.m_pages[std::size_t(page)];
        InvalidateRect(p.design);
        InvalidateRect(p.frame);
    }
    std::vector<CMFCPropertyGridProperty*> refused;
    // Writing a property can make a control fire events that reach the rest of the program. The
    // loop therefore runs over a copy and tests before each write that the control still lives.
    for (const Entry& e : std::vector<Entry>(m_entries)) {
        if (!IsLiveWindow(e.control.get())) continue;
        ComponentInfo& r = c.m_components[std::size_t(e.index)];
        // Copied, not referenced, so the comparison after the write can see a changed rectangle.
        const HostRect before = r.main;
        std::vector<CMFCPropertyGridProperty*> notTaken = ApplyToControl(e, e.index == shown);
        if (e.index == shown) {
            shownApplied = true;
            // Only the shown component can refuse an edit here, since the items display its
            // values; for the others ApplyToControl returns an empty list.
            refused = std::move(notTaken);
        }
        // A design-view block moved by its Left or Top.
        if (!r.isOperatorView && r.main != before) blocksChanged = true;
    }
    // ApplyToControl points the list at each control in turn; without this a later reread would
    // read the last one written instead of the one shown.
    m_list->component = shownControl;
    // The watch pane shows the values just written.
    if (m_watch)
        for (const Entry& e : m_entries)
            if (m_watch->FindItem(e.index)) m_watch->UpdateComponentNode(e.index);
    if (!shownApplied) {
        TakeBack(items, QStringLiteral("компонент не выбран в показанном виде страницы"));
    } else {
        // Refused items are set back before the commit, so the commit below stores their old value
        // for them and the new value for the others.
        TakeBack(refused, QStringLiteral("компонент не принял значение"));
        for (CMFCPropertyGridProperty* i : items) i->Commit();
    }
    m_entries.clear();
    c.SetModified(true);
    // Called last, when rows, items and entries are settled, so a hook that refills the pane finds
    // nothing half done.
    if (blocksChanged && hooks.blocksChanged) hooks.blocksChanged(page);
}

std::vector<CMFCPropertyGridProperty*> CPropertiesWnd::ApplyToControl(const Entry& entry, bool shown) {
    std::vector<CMFCPropertyGridProperty*> refused;
    if (!m_grid || !IsLiveWindow(entry.control.get())) return refused;
    // The list writes to the control it holds; ApplyPass puts the shown one back when its loop is
    // over.
    m_list->component = entry.control;
    for (std::size_t i = 0; i < m_list->rows.size(); ++i) {
        CMFCPropertyGridProperty* item = itemOfRow(i);
        // Only what this edit changed: a row left alone keeps what the component holds now
        // (a block the keys moved after the grid was filled stays where it went).
        if (!item || !item->IsModified()) continue;
        Variant v = item->GetValue();
        if (v.isEmpty()) continue;
        PropertyRow& row = m_list->rows[i];
        if (shown) {
            if (!m_list->SetPropertyValue(row, v)) refused.push_back(item);
        } else {
            // Another component gets a copy of the row under its own index, so the shown row keeps
            // its owner and its value.
            PropertyRow copy = row;
            copy.ownerIndex = entry.index;
            m_list->SetPropertyValue(copy, v);
        }
    }
    return refused;
}

// Sets the edited items back to their original values and reports their names with the reason in a
// single message. Items without an edit are skipped, and if none was edited there is no message.
void CPropertiesWnd::TakeBack(const std::vector<CMFCPropertyGridProperty*>& items, const QString& why) {
    QStringList names;
    for (CMFCPropertyGridProperty* i : items) {
        if (!i || !i->IsModified()) continue;
        names << i->name();
        i->SetValue(i->GetOriginalValue());
    }
    if (names.isEmpty() || !m_common || !m_list) return;
    // The report is made in the name of the component's caption or of the page, depending on
    // progId. This general word remains when the owner's index is no longer in its table.
    QString who = QStringLiteral("Свойства");
    const std::int32_t owner = m_list->rows.empty() ? -1 : m_list->rows.front().ownerIndex;
    if (!m_list->progId.isEmpty() && inTable(*m_common, owner)) who = m_common->m_components[std::size_t(owner)].caption;
    else if (m_list->progId.isEmpty() && owner >= 0 && std::size_t(owner) < m_common->m_pages.size())
        who = m_common->m_pages[std::size_t(owner)].name;
    ReportToUser(QStringLiteral("KuvView2"), EVENTLOG_WARNING_TYPE, who,
                 QStringLiteral("изменение не применено: %1 (%2)").arg(names.join(QStringLiteral(", ")), why));
}

// Aligns, sizes or spreads the selected live controls of the view the page shows, according to the
// command. The first of them is the reference. All geometry is read before anything is written, so
// a single failed read leaves every control where it was.
void CPropertiesWnd::AlignPass(UINT command) {
    CCommon& c = *m_common;
    const std::int32_t page = hooks.activePage ? hooks.activePage() : -1;
    if (page < 0) return;
    const bool operate = modeIsOperate(page);
    m_entries.clear();
    for (std::uint32_t s : c.m_selection) {
        const std::int32_t index = std::int32_t(s);
        if (!inTable(c, index)) continue;
        const ComponentInfo& r = c.m_components[std::size_t(index)];
        if (r.isOperatorView == operate && IsLiveWindow(r.control.get())) m_entries.push_back({r.control, index});
    }
    if (m_entries.empty()) return;
    struct Geometry {
        std::int64_t width = 0, height = 0, left = 0, top = 0;
    };
    auto read = [](Control* w, Geometry* g) {
        const DISPID ids[4] = {DISPID_KUV_WIDTH, DISPID_KUV_HEIGHT, DISPID_KUV_LEFT, DISPID_KUV_TOP};
        std::int64_t* out[4] = {&g->width, &g->height, &g->left, &g->top};
        for (int k = 0; k < 4; ++k) {
            Variant v, u;
            if (FAILED(getProperty(w, ids[k], &v)) || FAILED(VariantChangeType(&u, v, 0, VT_UI4))) return false;
            *out[k] = std::int32_t(u.ui4());   // the components keep signed coordinates
        }
        return true;
    };
    std::vector<Geometry> g(m_entries.size());
    bool ok = true;
    for (std::size_t k = 0; k < m_entries.size() && ok; ++k) ok = read(m_entries[k].control.get(), &g[k]);
    if (ok) {
        // A copy of the first control's geometry serves as the reference for the alignment and
        // size commands; the bounds gathered below serve the two spreading commands.
        const Geometry ref = g.front();
        std::int64_t minLeft = g.front().left, minTop = g.front().top;
        std::int64_t maxRight = g.front().left + g.front().width, maxBottom = g.front().top + g.front().height;
        for (const Geometry& x : g) {
            minLeft = std::min(minLeft, x.left);
            minTop = std::min(minTop, x.top);
            maxRight = std::max(maxRight, x.left + x.width);
            maxBottom = std::max(maxBottom, x.top + x.height);
        }
        const std::int64_t n = std::int64_t(m_entries.size());
        // The extent is divided by the number of controls, plus one. Three controls reaching from
        // 10 to 310 get a step of 300 / 3 + 1 = 101, so their left edges land at 10, 111 and 212,
        // in the order of selection and not of position.
        const std::int64_t stepX = (maxRight - minLeft) / n + 1, stepY = (maxBottom - minTop) / n + 1;
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            const std::int64_t w = g[k].width, h = g[k].height, i = std::int64_t(k);
            DISPID id = 0;
            std::int64_t value = 0;
            switch (command) {
            case 32857: id = DISPID_KUV_LEFT; value = ref.left; break;
            case 32858: id = DISPID_KUV_TOP; value = ref.top; break;
            // Lines up the middles: a reference at top 100 with height 50 puts a control of height
            // 20 at 25 + 100 - 10 = 115, and both are centred on 125.
            case 32859: id = DISPID_KUV_TOP; value = ref.height / 2 + ref.top - h / 2; break;
            case 32860: id = DISPID_KUV_LEFT; value = ref.width / 2 + ref.left - w / 2; break;
            // Lines up the right edges: a reference at left 40 with width 100 puts a control of
            // width 30 at 110, and both end at 140.
            case 32861: id = DISPID_KUV_LEFT; value = ref.left + ref.width - w; break;
            case 32862: id = DISPID_KUV_TOP; value = ref.top + ref.height - h; break;
            case 32863: id = DISPID_KUV_WIDTH; value = ref.width; break;
            case 32864: id = DISPID_KUV_HEIGHT; value = ref.height; break;
            case 32865: id = DISPID_KUV_LEFT; value = i * stepX + minLeft; break;
            case 32866: id = DISPID_KUV_TOP; value = i * stepY + minTop; break;
            default: break;
            }
            // An unknown command writes nothing, but the selection is still rebuilt below.
            if (!id) break;
            Control* control = m_entries[k].control.get();
            // The cast to 32 unsigned bits keeps a negative coordinate in the form it was read in.
            // A failed write ends the loop, and the controls already written keep their new
            // geometry.
            if (!IsLiveWindow(control) || FAILED(putProperty(control, id, Variant(std::uint32_t(value))))) break;
        }
    }
    // The controls' geometry events select one each: the selection is the entries again.
    for (std::uint32_t s : c.m_selection)
        if (s < c.m_components.size()) c.m_components[s].selected = false;
    // Filled again from the entries alone, so a component that took no part, such as one of the
    // other view, is no longer selected afterwards.
    c.m_selection.clear();
    for (const Entry& e : m_entries) {
        c.m_selection.push_back(std::uint32_t(e.index));
        c.m_components[std::size_t(e.index)].selected = true;
    }
    m_entries.clear();
    c.SetModified(true);
}

void CPropertiesWnd::OnSortProperties() { m_grid->SetAlphabeticMode(!m_grid->IsAlphabeticMode()); }

void CPropertiesWnd::OnExpandAllProperties() { m_grid->ExpandAll(); }

} // namespace kuv
