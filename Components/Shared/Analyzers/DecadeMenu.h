#pragma once
// The decade menu of the analyzers that read a data-server channel decimated:
// five items, commands 1000 to 1004 for decades 0 to 4, each showing the rate
// the channel has after that decimation; the current decade is checked.
#include <kuv/commdlg.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace kuv::analyzers {

constexpr UINT kFirstDecadeCommand = 1000;
constexpr int kDecadeCount = 5;

// The text of one item: the channel frequency f after decimation by 10^decade,
// in kHz for decades 0 and 1 and in Hz for 2 to 4; khz and hz are the unit words.
QString DecadeItemText(int decade, float frequency, const QString& khz, const QString& hz);
// The channel frequency f after decimation by 1, 10, 100, ... (count of them), as "%.3f".
QStringList DecadeFrequencyList(double frequency, int count = kDecadeCount);
// The whole menu.
Menu DecadeMenu(float frequency, int current, const QString& khz, const QString& hz);
// Opens the menu for owner with right-button tracking at (x, y) of the screen; a
// choice comes back to owner as WM_COMMAND.
void ShowDecadeMenu(const Menu& menu, HWND owner, int x, int y);
// The decade a WM_COMMAND identifier chooses; only the menu's own items count.
std::optional<int> DecadeOfCommand(UINT id);

} // namespace kuv::analyzers
