#pragma once
// Helpers the control sources share.
#include "window_internal.h"

#include <QKeyEvent>

class QLineEdit;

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

// The selection rules of an edit field (EM_SETSEL, CB_SETEDITSEL): start -1 deselects,
// an end below 0 or past the text is the end, the start is clamped.
void setLineEditSelection(QLineEdit* edit, int start, int end);
// EM_GETSEL, CB_GETEDITSEL: start and end to the DWORDs behind w and l; both packed in the result.
LRESULT lineEditSelection(QLineEdit* edit, WPARAM w, LPARAM l);
// EM_LIMITTEXT, CB_LIMITTEXT: 0 and anything larger than the maximum mean the maximum.
void setLineEditLimit(QLineEdit* edit, std::uintptr_t limit);

} // namespace kuv
