#pragma once
// The static label's settings sheet: one page "Настройка" with the label text in an
// edit box (the font, colour and transparency controls are shown disabled).
#include <QString>

class QWidget;

namespace kuv::label {

// Shows the sheet modally over parent and returns the page's text when it closes:
// the box's text as OK or Apply last took it, else `text` (Cancel). Not shown, and
// `text` returned, when KUV_AUTO_ANSWER is set or off the GUI thread.
QString RunSettingsSheet(QWidget* parent, const QString& text, bool transparentChecked);

} // namespace kuv::label
