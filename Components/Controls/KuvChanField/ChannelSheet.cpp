/*
 * Edits a text of channel names in a modal sheet and offers a menu that inserts names at the
 * caret. RunChannelSheet builds the sheet and hands the text to the page, which fills the box; on
 * OK done() copies the box back into the page, and RunChannelSheet reads it from there before
 * deleting the sheet. The names are not stored but fetched through the callback each time the menu
 * opens. ChannelCommand and ChannelPosition are inverses of each other and have to be changed
 * together.
 */
#include "ChannelSheet.h"

#include <kuv/window.h>

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kuv::chanfield {

namespace {

// 210 x 154 dialog units of the page in pixels (8-point dialog font: 1.5 and 1.625 pixels a unit).
constexpr int kPageWidth = 315;
// 154 * 1.625 is 250.25, cut to 250; the width is exactly 210 * 1.5 = 315.
constexpr int kPageHeight = 250;
constexpr std::size_t kDirectCommands = kAllChannelsCommand - kFirstChannelCommand;   // 60

} // namespace

UINT ChannelCommand(std::size_t position) {
    // Position 59 gives 1059 and position 60 gives 1061, stepping over 1060, which belongs to "Все
    // каналы".
    return position < kDirectCommands ? kFirstChannelCommand + UINT(position)
                                      : kAllChannelsCommand + 1 + UINT(position - kDirectCommands);
}

// 1059 gives 59 and 1061 gives 60, while 1060 and everything below 1000 give nullopt, including
// the 0 of a dismissed menu. There is no upper limit here, so the caller compares the position
// with the length of its list.
std::optional<std::size_t> ChannelPosition(UINT command) {
    if (command >= kFirstChannelCommand && command < kAllChannelsCommand) return command - kFirstChannelCommand;
    if (command > kAllChannelsCommand) return kDirectCommands + (command - kAllChannelsCommand - 1);
    return std::nullopt;
}

Menu ChannelMenu(const std::vector<QString>& names) {
    Menu m;
    // Without names "Все каналы" is left out too, and ShowChannelMenu takes the empty menu as a
    // sign not to open.
    if (names.empty()) return m;
    for (std::size_t i = 0; i < names.size(); ++i) m.append(MF_STRING, ChannelCommand(i), names[i]);
    m.append(MF_STRING, kAllChannelsCommand, QStringLiteral("Все каналы"));
    return m;
}

// ---- the text box -----------------------------------------------------------------------------------------------

CTextRich::CTextRich(QWidget* parent, HWND owner, ChannelNames names)
    : QPlainTextEdit(parent), m_owner(owner), m_names(std::move(names)) {
    setObjectName(QStringLiteral("CTextRich"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QFont font(QStringLiteral("Curier New"));
    font.setStyleHint(QFont::SansSerif);   // Swiss family
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    setFont(font);
    setContextMenuPolicy(Qt::NoContextMenu);   // the right button opens the channel menu
    setEnabled(true);
    setReadOnly(false);
}

void CTextRich::ShowChannelMenu() {
    // The callback may be empty, and calling an empty std::function throws. The names are fetched
    // once, so the menu and the insertion below work on the same list even if another is pushed
    // while the menu is open.
    const std::vector<QString> names = m_names ? m_names() : std::vector<QString>();
    const Menu menu = ChannelMenu(names);
    if (menu.items.empty()) return;
    // cursorRect() is in viewport coordinates, hence the mapping through the viewport and not
    // through the box itself. The menu opens 10 pixels below the top of the caret.
    const QPoint at = viewport()->mapToGlobal(cursorRect().topLeft() + QPoint(0, 10));
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed,
    // instead of sending WM_COMMAND to the owner.
    const UINT command = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x(), at.y(), m_owner));
    QString insert;
    if (command == kAllChannelsCommand) {
        // Each name is closed by its own ";", so A and B give "A;B;", the form in which the
        // channel list is later split.
        for (const QString& n : names) insert += n + u';';
    } else if (const auto position = ChannelPosition(command); position && *position < names.size()) {
        insert = names[*position] + u';';
    }
    // A dismissed menu must end here: inserting an empty text would still delete the selection.
    if (insert.isEmpty()) return;
    QTextCursor c = textCursor();
    c.insertText(insert);   // replaces a selection
    // textCursor() returns a copy, so the caret in the box moves behind the inserted text only
    // when the copy is set back.
    setTextCursor(c);
}

void CTextRich::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) ShowChannelMenu();
    QPlainTextEdit::mouseReleaseEvent(e);
}

// ---- the page and the sheet ---------------------------------------------------------------------------------------

CPropPage::CPropPage(const QString& text, HWND owner, ChannelNames names) : m_text(text) {
    setObjectName(QStringLiteral("CPropPage"));
    setFixedSize(kPageWidth, kPageHeight);
    m_edit = new CTextRich(this, owner, std::move(names));
    // The page holds the text from the start, so text() is valid even if apply() is never called.
    m_edit->setPlainText(m_text);
}

// This uses m_edit without a test. The constructor sets the size before the box exists, but Qt
// delivers the resize event of a hidden widget only when it is shown, when the box is there.
void CPropPage::resizeEvent(QResizeEvent*) { m_edit->setGeometry(5, 5, width() - 10, height() - 10); }

CPropSheet::CPropSheet(QWidget* parent, const QString& text, HWND owner, ChannelNames names) : QDialog(parent) {
    setObjectName(QStringLiteral("CPropSheet"));
    setWindowTitle(QStringLiteral("Список каналов"));
    auto* tabs = new QTabWidget(this);
    // Created without a parent; addTab() takes the page over, so it is destroyed together with the
    // sheet.
    m_page = new CPropPage(text, owner, std::move(names));
    tabs->addTab(m_page, QStringLiteral("Список каналов"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

// Accepting and rejecting both end here. Only OK takes the text from the box; after Cancel the
// page keeps the text it was given.
void CPropSheet::done(int r) {
    if (r == QDialog::Accepted) m_page->apply();
    QDialog::done(r);
}

std::optional<QString> RunChannelSheet(HWND owner, const QString& text, ChannelNames names) {
    Window* window = windowFromHandle(owner);
    // A child of the component's window: it goes with it should the window be destroyed meanwhile.
    const QPointer<CPropSheet> sheet = new CPropSheet(window ? window->widget() : nullptr, text, owner, std::move(names));
    const int result = ExecModalDialog(*sheet, owner);
    // The modal loop may have seen the parent window destroyed and the sheet with it; the QPointer
    // is null then and nothing of the sheet may be touched.
    if (!sheet) return std::nullopt;
    std::optional<QString> out;
    if (result == QDialog::Accepted) out = sheet->page().text();
    // The parent would otherwise keep the closed sheet until its own end. The text was copied out
    // above because the page dies here.
    delete sheet.data();
    return out;
}

} // namespace kuv::chanfield
