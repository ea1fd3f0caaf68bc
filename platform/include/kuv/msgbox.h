#pragma once
// Message boxes and input boxes through one function each, answerable by tests.
//
// Who answers, first match:
//   1. the answerer set by the program or a test;
//   2. the environment variable KUV_AUTO_ANSWER is set: the default button
//      (input boxes: OK with the default text); the request goes to stderr;
//   3. outside the GUI thread (or without a QApplication): the default button,
//      with a warning, nothing shown;
//   4. a modal QMessageBox / QInputDialog.
// Every request is recorded with its answer (the newest 1000 are kept).
#include <kuv/types.h>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kuv {

constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;
constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_RETRYCANCEL = 0x5;
constexpr std::uint32_t MB_TYPEMASK = 0xF;   // unknown types show OK

constexpr std::uint32_t MB_ICONHAND = 0x10;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONASTERISK = 0x40;
constexpr std::uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr std::uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr std::uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr std::uint32_t MB_ICONMASK = 0xF0;

constexpr std::uint32_t MB_DEFBUTTON1 = 0x000;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
constexpr std::uint32_t MB_DEFMASK = 0xF00;   // a default beyond the last button is the first

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    QString text;                 // the message, or an input box's prompt
    QString caption;
    std::uint32_t type = MB_OK;   // input boxes: MB_OKCANCEL
    bool input = false;           // an input box
    QString defaultText;          // input boxes: the text offered
    int answer = 0;               // in the log: the ID returned (input boxes: IDOK / IDCANCEL)
};

// Returns an ID. Null restores the default.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
// Returns the text entered, or nullopt for Cancel. Null restores the default.
using InputBoxAnswerer = std::function<std::optional<QString>(const MessageBoxRequest&)>;

KUV_API int messageBox(QWidget* parent, const QString& text, const QString& caption, std::uint32_t type = MB_OK);
// The text entered; on Cancel "" and *ok false.
KUV_API QString inputBox(QWidget* parent, const QString& prompt, const QString& caption,
                         const QString& defaultText = {}, bool* ok = nullptr);

// The ID of the default button of a message box type.
KUV_API int messageBoxDefaultAnswer(std::uint32_t type);

KUV_API void setMessageBoxAnswerer(MessageBoxAnswerer answerer);
KUV_API void setInputBoxAnswerer(InputBoxAnswerer answerer);

KUV_API std::vector<MessageBoxRequest> messageBoxLog();
KUV_API void clearMessageBoxLog();

} // namespace kuv
