#pragma once
// Helpers the control sources share.
#include "window_internal.h"

#include <QKeyEvent>

namespace kuv {

// A Qt key for a virtual key sent by program (0 for none).
int qtKeyFromVirtualKey(WPARAM vk);
// The modifiers GetKeyState reports now.
Qt::KeyboardModifiers keyStateModifiers();
// The key press behind a WM_KEYDOWN: the face's event without its text, or one built from vk.
QKeyEvent keyDownEvent(QEvent* current, WPARAM vk);
// The text of a const QString* in lParam ("" for null).
inline QString textArg(LPARAM l) { return l ? *reinterpret_cast<const QString*>(l) : QString(); }
// WM_GETTEXT into a QString* (wParam = buffer size with the terminator); the characters copied.
LRESULT copyTextOut(const QString& text, WPARAM size, LPARAM out);

} // namespace kuv
