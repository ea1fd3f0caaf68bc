// Qt widgets as child windows: "BUTTON", "msctls_progress32", any widget, the report table.
#include <kuv/widgethost.h>

#include "controls_internal.h"

#include <QCheckBox>
#include <QPainter>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <set>

namespace kuv {

namespace {

// A button face: input through the window's messages; the check changes on a click
// only for the auto styles.
template <class Base>
class ButtonFace : public MessageFace<Base> {
public:
    // autoCheck is fixed when the face is made; a style changed later does not reach m_auto.
    ButtonFace(Window* owner, QWidget* parent, bool autoCheck) : MessageFace<Base>(owner, parent), m_auto(autoCheck) {}

protected:
    // Qt calls this from within a click. For the styles without auto it does nothing, so clicked
    // is still emitted and the parent hears of it, but the check stays as it was until the program
    // sends BM_SETCHECK.
    void nextCheckState() override {
        if (m_auto) Base::nextCheckState();
    }

private:
    bool m_auto;
};

bool isAutoCheck(DWORD type) { return type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON; }

} // namespace

// ---- BUTTON --------------------------------------------------------------------------------------

struct Button::Impl {
    // Set by createWidget and not cleared when the window goes, so other code reads it through
    // button(), which asks widget() first.
    QAbstractButton* face = nullptr;
    // The three faces are different template types with no common base that has runBase, so
    // createWidget stores a lambda that still knows the exact type.
    std::function<bool(UINT)> runBase;
    DWORD type = BS_PUSHBUTTON;
    bool pressed = false;       // a press sent by program
    bool checked = false;       // without a face
};

Button::Button() : m_impl(new Impl) { WindowAccess::extra(this)->noScrollBars = true; }

// destroy() has to run here, while the object is still a Button: WM_DESTROY passes through
// Button::windowProc, which reads m_impl. Deleting m_impl first would leave that call with a
// dangling pointer.
Button::~Button() {
    destroy();
    delete m_impl;
}

QAbstractButton* Button::button() const { return widget() ? m_impl->face : nullptr; }

QWidget* Button::createWidget(QWidget* parent) {
    const DWORD type = DWORD(GetWindowLong(hwnd(), GWL_STYLE)) & BS_TYPEMASK;
    m_impl->type = type;
    const bool autoCheck = isAutoCheck(type);
    QAbstractButton* face;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto* f = new ButtonFace<QRadioButton>(this, parent, autoCheck);
        m_impl->runBase = [f](UINT m) { return f->runBase(m); };
        // QRadioButton is auto-exclusive from the start, so BS_RADIOBUTTON needs it switched off
        // explicitly; otherwise Qt would uncheck its siblings by itself.
        f->setAutoExclusive(type == BS_AUTORADIOBUTTON);
        face = f;
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
        auto* f = new ButtonFace<QCheckBox>(this, parent, autoCheck);
        m_impl->runBase = [f](UINT m) { return f->runBase(m); };
        face = f;
    } else {
        // Every type that is not a radio button or a check box ends here and becomes a push
        // button.
        auto* f = new ButtonFace<QPushButton>(this, parent, false);
        m_impl->runBase = [f](UINT m) { return f->runBase(m); };
        f->setDefault(type == BS_DEFPUSHBUTTON);
        face = f;
    }
    face->setText(GetWindowText(hwnd()));
    face->setFocusPolicy(Qt::StrongFocus);
    // The lambda takes the handle by value and not the Button, and the face is the connection's
    // context, so the connection ends with the widget.
    const HWND h = hwnd();
    QObject::connect(face, &QAbstractButton::clicked, face, [h] { commandParent(h, BN_CLICKED); });
    m_impl->face = face;
    return face;
}

LRESULT Button::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    QAbstractButton* b = button();
    // One path for a click from a release and from BM_CLICK. With a face, b->click() emits clicked
    // and the connection made in createWidget sends BN_CLICKED; the early return keeps the parent
    // from being told twice.
    auto click = [&] {
        if (!IsWindowEnabled(hwnd())) return;
        if (b) {
            b->click();
            return;
        }
        // Without a face the check is kept in Impl: an auto radio button goes to checked and stays
        // there, an auto check box toggles.
        if (isAutoCheck(m_impl->type)) m_impl->checked = m_impl->type == BS_AUTORADIOBUTTON ? true : !m_impl->checked;
        commandParent(hwnd(), BN_CLICKED);
    };
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // When runBase takes the message the Qt face handles the press itself and pressed stays
        // false. Otherwise the press is recorded here, and the matching WM_LBUTTONUP below turns
        // it into a click.
        if (b && m_impl->runBase(msg)) return 0;
        if (!IsWindowEnabled(hwnd())) return 0;
        m_impl->pressed = true;
        if (b) b->setDown(true);
        return 0;
    case WM_LBUTTONUP: {
        if (b && m_impl->runBase(msg)) return 0;
        if (!m_impl->pressed) return 0;
        m_impl->pressed = false;
        if (b) b->setDown(false);
        QRect client;
        GetClientRect(hwnd(), &client);
        // A release outside cancels the click. In a client area of 80 by 24 the point (79, 10)
        // clicks and (80, 10) does not. The button is not used after click(), whose handler in the
        // parent may destroy it.
        if (client.contains(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) click();
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (b) m_impl->runBase(msg);
        return 0;
    case BM_CLICK:
        click();
        return 0;
    case BM_GETCHECK:
        return (b ? b->isChecked() : m_impl->checked) ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (b) {
            // With exclusivity on, Qt would uncheck the siblings when this button is checked, and
            // would refuse to uncheck the checked one of the group. The old setting is put back
            // afterwards.
            const bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);     // this button only, as Win32 does
            b->setChecked(wParam == BST_CHECKED && b->isCheckable());
            b->setAutoExclusive(exclusive);
        } else {
            m_impl->checked = wParam == BST_CHECKED && m_impl->type != BS_PUSHBUTTON && m_impl->type != BS_DEFPUSHBUTTON;
        }
        return 0;
    case BM_GETSTATE: {
        LRESULT r = (b ? b->isChecked() : m_impl->checked) ? BST_CHECKED : BST_UNCHECKED;
        if ((b && b->isDown()) || m_impl->pressed) r |= BST_PUSHED;
        if (b && b->hasFocus()) r |= BST_FOCUS;
        return r;
    }
    case WM_SETTEXT: {
        // The base stores the text in the window's entry first; the face then reads it back from
        // there, so the two agree.
        const LRESULT r = defWindowProc(msg, wParam, lParam);
        if (b) b->setText(GetWindowText(hwnd()));
        return r;
    }
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
        // A press sent by program ends without a click; Qt ends its own.
        if (m_impl->pressed && b) b->setDown(false);
        m_impl->pressed = false;
        return 0;
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

// ---- msctls_progress32 -------------------------------------------------------------------------------

namespace {

constexpr std::uintptr_t kMarqueeTimer = 1;
constexpr int kMarqueeStepPx = 5;     // the block's move per step

// The bar's face. In marquee mode it draws the groove and the block at the offset
// the window's timer advances; its shows and hides start and stop that timer.
class ProgressFace : public MessageFace<QProgressBar> {
public:
    using MessageFace<QProgressBar>::MessageFace;
    bool marquee = false;
    int offset = 0;                    // pixels from the start of the run to the block's front
    std::function<void()> shownChanged;

    // The block's length and the run it goes along (the block enters and leaves it whole).
    int blockLength() const {
        const int along = orientation() == Qt::Horizontal ? width() : height();
        // A quarter of the bar, at least 8 pixels: a bar 200 long has a block of 50, one 20 long a
        // block of 8.
        return std::max(8, along / 4);
    }
    // For a bar 200 long the run is 200 + 50 = 250, which the block covers in 50 steps of 5
    // pixels.
    int runLength() const { return (orientation() == Qt::Horizontal ? width() : height()) + blockLength(); }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!marquee) {
            QProgressBar::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionProgressBar opt;
        initStyleOption(&opt);
        opt.progress = opt.minimum;    // an empty groove; the block is ours
        style()->drawControl(QStyle::CE_ProgressBarGroove, &opt, &p, this);
        const QRect area = style()->subElementRect(QStyle::SE_ProgressBarContents, &opt, this);
        const int len = blockLength();
        QRect block;
        // offset is where the front is, so at 0 the block lies wholly before the left edge and at
        // 200 its front touches the right one. A vertical bar counts from the bottom upwards.
        if (orientation() == Qt::Horizontal) block = QRect(offset - len, area.top(), len, area.height());
        else block = QRect(area.left(), height() - offset, area.width(), len);
        p.fillRect(block.intersected(area), palette().brush(QPalette::Highlight));
    }
    void showEvent(QShowEvent* e) override {
        QProgressBar::showEvent(e);
        if (m_owner && shownChanged) shownChanged();
    }
    // shownChanged holds a raw pointer to the bar's Impl, which is deleted with the ProgressBar,
    // while the widget may live a little longer. Hence m_owner is tested before the call.
    void hideEvent(QHideEvent* e) override {
        QProgressBar::hideEvent(e);
        if (m_owner && shownChanged) shownChanged();    // not once the window is gone
    }
};

} // namespace

struct ProgressBar::Impl {
    ProgressFace* face = nullptr;
    HWND hwnd = 0;
    // Range, position and step live here and not in the face, so the messages work before a widget
    // exists or without one.
    int min = 0, max = 100, pos = 0, step = 10;
    bool marquee = false;
    UINT interval = 0;
    bool ticking = false;

    // Copies the state to the face; without a face it does nothing, and createWidget calls it
    // again once there is one.
    void apply() {
        if (!face) return;
        // A maximum below the minimum is raised to it: with 50 and 10 the face gets 50 to 50, and
        // setPos clamps to 50. std::clamp also needs its bounds in order.
        face->setRange(min, std::max(min, max));
        face->setValue(pos);
        // The offset restarts only when the mode changes, so a position set during a marquee does
        // not throw the block back.
        if (face->marquee != marquee) {
            face->marquee = marquee;
            face->offset = 0;
            face->update();
        }
        schedule();
    }
    // The marquee's timer runs only while the block can be seen.
    void schedule() {
        const bool run = marquee && face && face->isVisible();
        if (run == ticking) return;
        // ticking takes SetTimer's result, so a timer that could not be set is tried again at the
        // next call.
        ticking = run ? SetTimer(hwnd, kMarqueeTimer, interval) : false;
        if (!run) KillTimer(hwnd, kMarqueeTimer);
    }
    void tick() {
        if (!face || !marquee || !face->isVisible()) {
            schedule();
            return;
        }
        // The remainder brings the block back to the start: with a run of 250, 245 + 5 gives 0.
        // The max keeps the divisor above zero.
        face->offset = (face->offset + kMarqueeStepPx) % std::max(1, face->runLength());
        face->update();
    }
    // Returns the position from before the call, which PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT
    // pass on as their result.
    int setPos(int p) {
        const int old = pos;
        pos = std::clamp(p, min, std::max(min, max));
        apply();
        return old;
    }
};

ProgressBar::ProgressBar() : m_impl(new Impl) { WindowAccess::extra(this)->noScrollBars = true; }

// As with Button, the window goes before Impl, which windowProc still uses during destroy().
ProgressBar::~ProgressBar() {
    destroy();
    delete m_impl;
}

QProgressBar* ProgressBar::progressBar() const { return widget() ? m_impl->face : nullptr; }
bool ProgressBar::marqueeRunning() const { return m_impl->marquee; }
UINT ProgressBar::marqueeIntervalMs() const { return m_impl->interval; }

QWidget* ProgressBar::createWidget(QWidget* parent) {
    auto* face = new ProgressFace(this, parent);
    face->setTextVisible(false);
    const DWORD style = DWORD(GetWindowLong(hwnd(), GWL_STYLE));
    if (style & PBS_VERTICAL) face->setOrientation(Qt::Vertical);
    Impl* d = m_impl;
    d->face = face;
    d->hwnd = hwnd();
    face->shownChanged = [d] { d->schedule(); };
    // Brings over the range, position and marquee set by messages that came before the widget was
    // made.
    d->apply();
    return face;
}

LRESULT ProgressBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl* d = m_impl;
    switch (msg) {
    case PBM_SETRANGE: {
        const LRESULT old = MAKELPARAM(d->min, d->max);
        // Both limits come packed in one value as unsigned 16-bit words, so this message can set 0
        // to 65535; PBM_SETRANGE32 takes whole ints.
        d->min = int(LOWORD(std::uintptr_t(lParam)));
        d->max = int(HIWORD(std::uintptr_t(lParam)));
        // Clamps the current position to the new range: at 80, a new maximum of 50 moves it to 50.
        d->setPos(d->pos);
        return old;
    }
    case PBM_SETRANGE32: {
        const LRESULT old = MAKELPARAM(d->min, d->max);
        d->min = int(std::intptr_t(wParam));
        d->max = int(lParam);
        d->setPos(d->pos);
        return old;
    }
    case PBM_GETRANGE: return wParam ? d->min : d->max;
    case PBM_SETPOS: return d->setPos(int(std::intptr_t(wParam)));
    case PBM_DELTAPOS: return d->setPos(d->pos + int(std::intptr_t(wParam)));
    case PBM_SETSTEP: {
        const int old = d->step;
        d->step = int(std::intptr_t(wParam));
        return old;
    }
    case PBM_STEPIT: {
        // Past the end it starts again from the minimum, as Win32's does.
        int next = d->pos + d->step;
        // With a range of 0 to 100, position 95 and step 10, next is 105 and becomes 5. A negative
        // step does not wrap; setPos stops it at the minimum.
        if (next > d->max) next = d->min + (next - d->max);
        return d->setPos(next);
    }
    case PBM_GETPOS: return d->pos;
    case PBM_SETMARQUEE: {
        const bool on = wParam != 0 && (DWORD(GetWindowLong(hwnd(), GWL_STYLE)) & PBS_MARQUEE);
        d->marquee = on;
        // A zero or negative interval means 30 ms. SetTimer raises values below 10, but
        // marqueeIntervalMs still reports the one kept here.
        d->interval = on ? (lParam > 0 ? UINT(lParam) : 30) : 0;
        d->apply();
        return on;
    }
    case WM_TIMER:
        if (wParam != kMarqueeTimer) return Window::windowProc(msg, wParam, lParam);
        d->tick();
        return 0;
    case WM_STYLECHANGED:
        // Taking PBS_MARQUEE away stops a running marquee. Adding the style starts nothing; that
        // takes PBM_SETMARQUEE.
        if (d->marquee && !(DWORD(GetWindowLong(hwnd(), GWL_STYLE)) & PBS_MARQUEE)) {
            d->marquee = false;
            d->interval = 0;
            d->apply();
        }
        return 0;
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

// Any handle that is not a progress bar of the calling thread gives false and an interval of 0,
// since windowFromHandle returns null for windows of other threads.
bool progressMarqueeRunning(HWND h, UINT* intervalMs) {
    auto* bar = dynamic_cast<ProgressBar*>(windowFromHandle(h));
    if (intervalMs) *intervalMs = bar ? bar->marqueeIntervalMs() : 0;
    return bar && bar->marqueeRunning();
}

// ---- any widget ------------------------------------------------------------------------------------

WidgetWindow::WidgetWindow(Factory make) : m_make(std::move(make)) { WindowAccess::extra(this)->noScrollBars = true; }

QWidget* WidgetWindow::createWidget(QWidget* parent) {
    // Without a factory, or when it returns null, the window gets the plain face of Window.
    QWidget* w = m_make ? m_make(parent, *this) : nullptr;
    if (!w) return Window::createWidget(parent);
    // A factory may ignore the parent it is given; the widget must sit inside the parent window's
    // widget all the same.
    if (w->parentWidget() != parent) w->setParent(parent);
    return w;
}

LRESULT WidgetWindow::command(WORD code) const { return hwnd() ? commandParent(hwnd(), code) : 0; }

LRESULT WidgetWindow::notify(UINT code, NMHDR* rec) const { return hwnd() ? notifyParent(hwnd(), code, rec) : 0; }

HWND CreateWidgetWindow(HWND parent, int id, const QRect& rect, DWORD style, WidgetWindow::Factory make) {
    if (!windowFromHandle(parent)) return 0;
    auto* w = new WidgetWindow(std::move(make));
    WindowAccess::extra(w)->className = QStringLiteral("KuvWidgetWindow");
    WindowAccess::extra(w)->ownedByHandle = true;
    // With ownedByHandle set, destroy() deletes the object. The raised depth makes it set
    // pendingDelete instead, so a handler that destroys the window during create() does not delete
    // w under the running call.
    ++WindowAccess::extra(w)->depth;
    const bool ok = w->create(parent, rect, style | WS_CHILD, id);
    --WindowAccess::extra(w)->depth;
    const HWND h = w->hwnd();
    if (WindowAccess::extra(w)->pendingDelete || !ok) {
        if (w->hwnd()) {
            // Cleared first, or destroy() would delete w and the delete below would do it a second
            // time.
            WindowAccess::extra(w)->ownedByHandle = false;
            w->destroy();
        }
        delete w;
        return 0;
    }
    return h;
}

// ---- report table ----------------------------------------------------------------------------------

HWND CreateTableWindow(HWND parent, int id, const QRect& rect, DWORD style, bool multi) {
    return CreateWidgetWindow(parent, id, rect, style, [multi](QWidget* p, WidgetWindow& self) -> QWidget* {
        auto* t = new QTableWidget(p);
        t->setObjectName(QStringLiteral("kuvTableWindow"));
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        const HWND h = self.hwnd();
        // The rows last reported to the parent, shared so that the const lambda can change them.
        auto selected = std::make_shared<std::set<int>>();
        QObject::connect(t, &QTableWidget::itemSelectionChanged, t, [t, h, selected] {
            std::set<int> now;
            for (const QModelIndex& i : t->selectionModel()->selectedRows()) now.insert(i.row());
            // The new set is stored before anything is sent, so a handler that changes the
            // selection is compared with the current state.
            const std::set<int> before = std::exchange(*selected, now);
            auto send = [&](int row, UINT newState, UINT oldState) {
                NMLISTVIEW n;
                n.iItem = row;
                n.uChanged = LVIF_STATE;
                n.uNewState = newState;
                n.uOldState = oldState;
                notifyParent(h, LVN_ITEMCHANGED, &n.hdr);
            };
            // Lost rows are reported before gained ones: going from {2} to {3} sends row 2 with
            // old state selected, then row 3 with new state selected.
            for (int r : before)
                if (!now.count(r)) send(r, 0, LVIS_SELECTED);
            for (int r : now)
                if (!before.count(r)) send(r, LVIS_SELECTED, 0);
        });
        auto activate = [h](UINT code) {
            return [h, code](int row, int column) {
                NMITEMACTIVATE n;
                n.iItem = row;
                n.iSubItem = column;
                notifyParent(h, code, &n.hdr);
            };
        };
        QObject::connect(t, &QTableWidget::cellClicked, t, activate(NM_CLICK));
        QObject::connect(t, &QTableWidget::cellDoubleClicked, t, activate(NM_DBLCLK));
        QObject::connect(t->horizontalHeader(), &QHeaderView::sectionResized, t, [h](int column, int, int width) {
            HDITEMW item;
            item.mask = HDI_WIDTH;
            item.cxy = width;
            NMHEADERW n;
            n.iItem = column;
            // pitem points to a local variable, so the receiver may use it only during the
            // notification.
            n.pitem = &item;
            notifyParent(h, HDN_ITEMCHANGEDW, &n.hdr);
        });
        return t;
    });
}

QTableWidget* tableOfWindow(HWND h) {
    Window* w = windowFromHandle(h);
    if (!dynamic_cast<WidgetWindow*>(w) || !w->widget()) return nullptr;
    auto* t = qobject_cast<QTableWidget*>(w->widget());
    // The object name tells a table of CreateTableWindow from a QTableWidget that some other
    // factory made.
    return t && t->objectName() == QLatin1String("kuvTableWindow") ? t : nullptr;
}

} // namespace kuv
