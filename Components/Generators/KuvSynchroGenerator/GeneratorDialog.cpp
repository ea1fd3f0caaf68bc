/*
 * Runs the modal editor of the synchronous generator's slots. The selected row, m_current, is the
 * shared state: the channel combo, the tab bar and the visible page all show that slot, and their
 * changes go into the dialog's own copy, m_set. Control notifications arrive in windowProc, which
 * passes them to a handler; the handler updates m_set or m_current and then refreshes the list,
 * the page or both. Pages are bound directly to records inside m_set, so text still in a focused
 * edit must be committed before the set is read. EditGeneratorSet copies the set in and, on OK,
 * out again.
 */
#include "GeneratorDialog.h"

#include <kuv/commctrl.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/widgethost.h>

#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include <algorithm>

namespace kuv::synchro {

namespace {

// The tab control's notification of a tab the user chose.
constexpr UINT TCN_SELCHANGE = UINT(-551);
constexpr std::int32_t kMaxDacOutputs = 1000;   // entries of the channel combo at most

// The index is stored as the slot's kind when a tab is chosen and is used to select the tab again,
// so the order must match the cases in ShowPage.
const char* const kKindTabs[kKinds] = {"Синус", "Импульс", "Файл", "ЛогЧМ", "Радиоимпульс"};

// The tab control: the tab row on a framed client area that holds the pages.
class TabFace final : public QWidget {
public:
    explicit TabFace(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)) {
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->move(2, 0);
    }
    QTabBar* bar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The frame starts on the bar's last pixel row, so the tabs join it without a gap.
        // drawRect's outline covers one pixel more than the given size, hence the -1: at height
        // 180 with a 24 pixel bar, top is 23 and the bottom line falls on row 179.
        const int top = bar->height() - 1;
        p.fillRect(QRect(0, top, width(), height() - top), palette().window());
        p.setPen(palette().mid().color());
        p.drawRect(QRect(0, top, width() - 1, height() - top - 1));
    }
    // The bar sits at x = 2, so taking 4 off the width leaves 2 pixels on either side.
    void resizeEvent(QResizeEvent*) override { bar->resize(width() - 4, bar->sizeHint().height()); }
};

// Mouse presses on the dialog's own background.
class PressFilter final : public QObject {
public:
    PressFilter(QObject* parent, std::function<void()> pressed) : QObject(parent), m_pressed(std::move(pressed)) {}

protected:
    // Returning false lets the press continue to the dialog; the filter only uses it as a signal
    // to commit.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && o == parent()) m_pressed();
        return false;
    }

private:
    std::function<void()> m_pressed;
};

// The result can be null, so callers test it before use.
QTableWidget* TableOf(HWND h) { return tableOfWindow(h); }

} // namespace

CGeneratorSettings::CGeneratorSettings()
    : CDialogWindow(QStringLiteral("CGeneratorSettings"), QStringLiteral("Настройка параметров синхронного генератора"),
                    DialogUnits(0, 0, 324, 234).size()) {}

CGeneratorSettings::~CGeneratorSettings() = default;

HWND CGeneratorSettings::listWindow() const { return GetDlgItem(hwnd(), ID_LIST); }
HWND CGeneratorSettings::tabWindow() const { return GetDlgItem(hwnd(), ID_TABS); }
HWND CGeneratorSettings::comboWindow() const { return GetDlgItem(hwnd(), ID_CHANNEL); }

// The count comes with the caller's set and may be out of range. Limiting it to 0..kSlots keeps
// each row index inside the set's per-slot arrays.
int CGeneratorSettings::RowCount() const { return std::clamp<int>(m_set.count, 0, kSlots); }

// Builds the controls in dependency order: the pages need the tab window as their parent, and
// FillList and ShowPage need the list, combo, tabs and pages to exist.
bool CGeneratorSettings::OnInitDialog() {
    QDialog* d = dialog();
    m_current = 0;
    m_shown = nullptr;

    // The list of the slots.
    const HWND list = CreateTableWindow(hwnd(), ID_LIST, DialogUnits(7, 7, 311, 67), WS_VISIBLE | WS_TABSTOP);
    if (QTableWidget* t = TableOf(list)) {
        t->setColumnCount(3);
        t->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Канал генератора"), QStringLiteral("Сигнал")});
        const char* tips[3] = {"Порядковый номер генератора", "Канал генератора", "Генерируемый сигнал"};
        const int widths[3] = {30, 150, 200};
        for (int c = 0; c < 3; ++c) {
            t->horizontalHeaderItem(c)->setToolTip(QString::fromUtf8(tips[c]));
            t->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            t->setColumnWidth(c, widths[c]);
        }
        t->setShowGrid(true);
        t->verticalHeader()->setVisible(false);
        t->verticalHeader()->setDefaultSectionSize(18);
        t->horizontalHeader()->setStretchLastSection(true);
    }

    // The DAC output of the selected slot.
    const QRect labelRect = DialogUnits(8, 80, 28, 10);
    CreateWidgetWindow(hwnd(), ID_CHANNEL_LABEL, labelRect, WS_VISIBLE, [](QWidget* p, WidgetWindow&) {
        return new QLabel(QStringLiteral("Канал"), p);
    });
    const HWND combo = CreateWindowEx(0, QStringLiteral("COMBOBOX"), QString(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                      DialogUnits(37, 78, 76, 12), hwnd(), ID_CHANNEL);
    SendMessage(combo, CB_RESETCONTENT);
    // A negative count leaves the combo empty and a huge one stops at the limit.
    const std::int32_t outputs = std::clamp<std::int32_t>(m_dacCount, 0, kMaxDacOutputs);
    for (std::int32_t i = 1; i <= outputs; ++i) {
        // The text counts from 1 but the combo index from 0, so "Генератор 3" is index 2, the
        // value stored as the channel.
        const QString entry = csprintf("Генератор %d", i);
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(&entry));
    }

    // The kind tabs, index = SignalKind.
    const HWND tabs = CreateWidgetWindow(hwnd(), ID_TABS, DialogUnits(7, 95, 311, 116), WS_VISIBLE,
                                         [this](QWidget* p, WidgetWindow& w) {
        auto* face = new TabFace(p);
        // Adding the first tab makes it current and emits currentChanged. The signals are
        // connected only afterwards, so building the bar reports no choice and can't overwrite a
        // slot's kind.
        for (const char* name : kKindTabs) face->bar->addTab(QString::fromUtf8(name));
        const HWND h = w.hwnd();
        auto notify = [this, h] {
            // ShowPage sets this flag while it moves the bar to the slot's kind; without the check
            // that would be taken for a user's choice and lead back into ShowPage.
            if (m_settingTab) return;
            NMHDR rec;
            notifyParent(h, TCN_SELCHANGE, &rec);
        };
        // A click on the tab already selected chooses it too (the slot's kind may be unknown).
        QObject::connect(face->bar, &QTabBar::tabBarClicked, face, [face, notify](int i) {
            // The click signal comes before the bar switches, so a click on another tab fails this
            // comparison and is reported once, by currentChanged. A click beside the tabs gives
            // -1.
            if (i >= 0 && i == face->bar->currentIndex()) notify();
        });
        QObject::connect(face->bar, &QTabBar::currentChanged, face, [notify](int) { notify(); });
        m_tabBar = face->bar;
        return face;
    });

    // The pages, children of the tab control, hidden.
    QRect tabClient;
    GetClientRect(tabs, &tabClient);
    // This is only a starting rectangle; PlacePage sets the final one from the bar's real height
    // before a page is shown.
    const QRect pageRect(1, 24, std::max(0, tabClient.width() - 4), std::max(0, tabClient.height() - 28));
    m_sinus.Create(tabs, pageRect);
    m_pulse.Create(tabs, pageRect);
    m_file.Create(tabs, pageRect);
    m_sweep.Create(tabs, pageRect);
    m_radio.Create(tabs, pageRect);

    // OK and Cancel.
    auto* ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(DialogUnits(209, 214, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), d);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(DialogUnits(268, 214, 50, 14));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // The dialog owns the filter as its QObject parent, so it needs no delete here.
    m_clickFilter = new PressFilter(d, [this] { CommitFocusedEdits(); });
    d->installEventFilter(m_clickFilter);

    FillList();
    if (QTableWidget* t = TableOf(list); t && t->rowCount() > 0) t->selectRow(0);
    m_current = 0;
    // With no slots in use this returns at once, and the dialog opens with no page.
    ShowPage();
    return true;
}

// Pressing Enter can accept the dialog while an edit still has the focus, so its text is taken
// here, before EditGeneratorSet copies the set back.
void CGeneratorSettings::OnOK() { CommitFocusedEdits(); }

void CGeneratorSettings::CommitFocusedEdits() {
    // Pages without a window yet are skipped, which makes the call harmless before OnInitDialog
    // has created them.
    for (CSignalPage* p : std::initializer_list<CSignalPage*>{&m_sinus, &m_pulse, &m_sweep, &m_file, &m_radio})
        if (p->hwnd()) p->CommitFocusedEdit();
}

void CGeneratorSettings::FillList() {
    QTableWidget* t = TableOf(listWindow());
    if (!t) return;
    // Rebuilding the rows changes the selection, so the table's signals are held back meanwhile.
    // The previous state is restored at the end, not simply switched off, in case a caller had
    // already blocked them.
    const bool blocked = t->blockSignals(true);
    t->setRowCount(0);
    const int rows = RowCount();
    t->setRowCount(rows);
    for (int a = 0; a < rows; ++a) {
        const std::int32_t kind = m_set.kind[std::size_t(a)];
        // The number and the channel are stored from 0 and shown from 1: row 2 with channel 0
        // reads "3" and "Генератор 1".
        const QString texts[3] = {csprintf("%d", a + 1), csprintf("Генератор %d", m_set.channel[std::size_t(a)] + 1),
                                  IsKnownKind(kind) ? SignalKindName(kind) : QString::number(kind)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setBackground(QColor(a % 2 ? 0xF8F8F8 : 0xFFFFFF));
            // The table takes ownership of the item and deletes it when setRowCount(0) clears the
            // rows next time.
            t->setItem(a, c, item);
        }
    }
    // Dropping the rows lost the selection, so the current slot is selected again.
    if (m_current >= 0 && m_current < rows) t->selectRow(m_current);
    t->blockSignals(blocked);
}

void CGeneratorSettings::PlacePage(CSignalPage* page) {
    const HWND tabs = tabWindow();
    QRect client;
    if (!page || !GetClientRect(tabs, &client)) return;
    // The page starts one pixel below the bar, or at 24 if there is no bar. For a 400 x 200 client
    // and a 22 pixel bar, top is 23 and the page is 396 x 174, which leaves 3 pixels at the right
    // and bottom for the frame.
    const int top = m_tabBar ? m_tabBar->height() + 1 : 24;
    MoveWindow(page->hwnd(), 1, top, std::max(0, client.width() - 4), std::max(0, client.height() - 3 - top));
}

// Brings the combo, tab and page into line with the current slot; it is called after a change of
// row or kind.
void CGeneratorSettings::ShowPage() {
    if (RowCount() == 0) return;
    const std::size_t k = std::size_t(std::clamp(m_current, 0, RowCount() - 1));
    // 1. The DAC output (none selected when it lies beyond the entries).
    const HWND combo = comboWindow();
    const LRESULT entries = SendMessage(combo, CB_GETCOUNT);
    const std::int32_t channel = m_set.channel[k];
    // An index of -1 clears the combo's selection. With 4 outputs, channel 5 shows as blank, yet
    // the slot keeps its 5 until the user picks an entry.
    SendMessage(combo, CB_SETCURSEL, channel >= 0 && channel < entries ? WPARAM(channel) : WPARAM(-1));
    // 2. The page shown so far goes.
    if (m_shown) ShowWindow(m_shown->hwnd(), SW_HIDE);
    m_shown = nullptr;
    // 3., 4. The tab and the page of the slot's kind, bound to its record.
    const std::int32_t kind = m_set.kind[k];
    // An unknown kind leaves the bar on its former tab; clicking that tab then still gives the
    // slot a valid kind.
    if (IsKnownKind(kind) && m_tabBar) {
        m_settingTab = true;
        m_tabBar->setCurrentIndex(kind);
        m_settingTab = false;
    }
    // Bind receives pointers into m_set, which must therefore stay in place while a page is shown.
    // Each kind has its own record per slot, so switching the kind leaves the records of the
    // others as they were.
    switch (kind) {
    case Sinus: m_sinus.Bind(&m_set.sinus[k], kMaxLevel); m_shown = &m_sinus; break;
    case Pulse: m_pulse.Bind(&m_set.pulse[k], kMaxLevel); m_shown = &m_pulse; break;
    case File: m_file.Bind(&m_set.file[k]); m_shown = &m_file; break;
    case LogFreqMod: m_sweep.Bind(&m_set.sweep[k], kMaxLevel, kMaxFrequency); m_shown = &m_sweep; break;
    case RadioPulse: m_radio.Bind(&m_set.radio[k], kMaxLevel, kMaxFrequency); m_shown = &m_radio; break;
    default: break;   // an unknown kind has no page
    }
    // Must follow Bind, because the controls are set up for the newly bound slot.
    if (m_shown) m_shown->InitControls();
    // 5. The row's signal column.
    if (QTableWidget* t = TableOf(listWindow()); t && t->item(int(k), 2))
        t->item(int(k), 2)->setText(IsKnownKind(kind) ? SignalKindName(kind) : QString::number(kind));
    // 6. Shown over the tab's client area.
    if (m_shown) {
        PlacePage(m_shown);
        ShowWindow(m_shown->hwnd(), SW_SHOW);
    }
}

void CGeneratorSettings::OnListClick(int row) {
    // A click below the last row reports item -1 and changes nothing.
    if (row < 0 || row >= RowCount()) return;
    m_current = row;
    if (QTableWidget* t = TableOf(listWindow())) t->selectRow(row);
    ShowPage();
}

void CGeneratorSettings::OnTabChange(int tab) {
    // The caller passes -1 when there is no tab bar; this check keeps that from being stored as a
    // kind.
    if (RowCount() == 0 || tab < 0 || tab >= kKinds) return;
    m_set.kind[std::size_t(std::clamp(m_current, 0, RowCount() - 1))] = tab;
    // The list is rebuilt to show the new kind's name, then ShowPage swaps the page under the tab.
    FillList();
    ShowPage();
}

void CGeneratorSettings::OnChannelSelected() {
    if (RowCount() == 0) return;
    const LRESULT sel = SendMessage(comboWindow(), CB_GETCURSEL);
    // With nothing selected the combo answers a negative value, and the slot keeps its channel.
    if (sel < 0) return;
    m_set.channel[std::size_t(std::clamp(m_current, 0, RowCount() - 1))] = std::int32_t(sel);
    FillList();
}

LRESULT CGeneratorSettings::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        if (!hdr) return 0;
        // The header is checked first because only the list's click notification carries the
        // larger NMITEMACTIVATE structure that the cast reads.
        if (hdr->idFrom == UINT_PTR(ID_LIST) && hdr->code == NM_CLICK) {
            OnListClick(reinterpret_cast<const NMITEMACTIVATE*>(l)->iItem);
            return 0;
        }
        if (hdr->idFrom == UINT_PTR(ID_TABS) && hdr->code == TCN_SELCHANGE) {
            OnTabChange(m_tabBar ? m_tabBar->currentIndex() : -1);
            return 0;
        }
        return 0;
    }
    case WM_COMMAND:
        // The low word is the control's id and the high word its notification code.
        if (LOWORD(w) == ID_CHANNEL && HIWORD(w) == CBN_SELENDOK) OnChannelSelected();
        return 0;
    case WM_LBUTTONDOWN:
        CommitFocusedEdits();
        return CDialogWindow::windowProc(msg, w, l);
    default:
        return CDialogWindow::windowProc(msg, w, l);
    }
}

bool EditGeneratorSet(HWND owner, SynchroGeneratorSet& set, std::int32_t dacOutputs) {
    CGeneratorSettings dlg;
    // The set and the output count must be in place before DoModal, since OnInitDialog builds the
    // rows and combo entries from them.
    dlg.Set() = set;
    dlg.SetDacCount(dacOutputs);
    // Any answer other than IDOK leaves the caller's set untouched, as the edits were made on the
    // dialog's copy.
    if (dlg.DoModal(owner) != IDOK) return false;
    set = dlg.Set();
    return true;
}

} // namespace kuv::synchro
