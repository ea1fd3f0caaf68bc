#pragma once
// The sheet "Список каналов" of the channel field: one page with a text box of
// channel names, whose right-button menu inserts names from the pushed list.
#include <kuv/commdlg.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kuv::chanfield {

// The names of the pushed channels in list order, read when the menu opens.
using ChannelNames = std::function<std::vector<QString>()>;

// Menu commands: the channel at a list position (1000 + position for the first 60,
// 1001 + position after "Все каналы" from the 61st on, so no two share one), and
// "Все каналы".
constexpr UINT kFirstChannelCommand = 1000;
constexpr UINT kAllChannelsCommand = 1060;
UINT ChannelCommand(std::size_t position);
// The list position of a channel command; nullopt for any other command.
std::optional<std::size_t> ChannelPosition(UINT command);
// Every name in list order, then "Все каналы"; empty for no names.
Menu ChannelMenu(const std::vector<QString>& names);

class CTextRich : public QPlainTextEdit {
public:
    CTextRich(QWidget* parent, HWND owner, ChannelNames names);
    // The menu at the caret and the insertion of the command chosen.
    void ShowChannelMenu();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    HWND m_owner;
    ChannelNames m_names;
};

class CPropPage : public QWidget {
public:
    CPropPage(const QString& text, HWND owner, ChannelNames names);
    void apply() { m_text = m_edit->toPlainText(); }
    const QString& text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    CTextRich* m_edit = nullptr;
    QString m_text;   // the page's text: what OK took from the box
};

class CPropSheet : public QDialog {
public:
    CPropSheet(QWidget* parent, const QString& text, HWND owner, ChannelNames names);
    const CPropPage& page() const { return *m_page; }
    void done(int r) override;

private:
    CPropPage* m_page = nullptr;
};

// The sheet shown modally (answerable as every dialog); the page's text on OK,
// nullopt on Cancel or when the owner's window went meanwhile.
std::optional<QString> RunChannelSheet(HWND owner, const QString& text, ChannelNames names);

} // namespace kuv::chanfield
