#include <kuv/msgbox.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace kuv {

namespace {

struct State {
    std::mutex mutex;
    MessageBoxAnswerer answerer;
    InputBoxAnswerer inputAnswerer;
    std::vector<MessageBoxRequest> log;
};

State& state() {
    static State* s = new State;   // lives as long as the process
    return *s;
}

constexpr std::size_t kLogLimit = 1000;

void record(const MessageBoxRequest& r) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.log.size() >= kLogLimit) s.log.erase(s.log.begin());
    s.log.push_back(r);
}

std::vector<int> buttonsOf(std::uint32_t type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

bool autoAnswer() { return qEnvironmentVariableIsSet("KUV_AUTO_ANSWER"); }

bool onGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QMessageBox::StandardButton standardButton(int id) {
    switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int showMessageBox(QWidget* parent, const MessageBoxRequest& r) {
    QMessageBox box(parent);
    box.setWindowTitle(r.caption.isEmpty() ? QApplication::applicationDisplayName() : r.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    switch (r.type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> ids = buttonsOf(r.type);
    for (int id : ids) box.addButton(standardButton(id));
    const int def = messageBoxDefaultAnswer(r.type);
    box.setDefaultButton(standardButton(def));
    if (std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end()) box.setEscapeButton(QMessageBox::Cancel);
    else if (ids.size() == 1) box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (int id : ids)
        if (standardButton(id) == clicked) return id;
    return std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end() ? IDCANCEL : def;
}

void printRequest(const MessageBoxRequest& r) {
    if (r.input)
        std::fprintf(stderr, "kuv input box [%s] %s -> \"%s\"\n", qUtf8Printable(r.caption), qUtf8Printable(r.text),
                     qUtf8Printable(r.defaultText));
    else
        std::fprintf(stderr, "kuv message box [%s] %s -> %d\n", qUtf8Printable(r.caption), qUtf8Printable(r.text),
                     r.answer);
}

} // namespace

int messageBoxDefaultAnswer(std::uint32_t type) {
    const std::vector<int> ids = buttonsOf(type);
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return ids[index < ids.size() ? index : 0];
}

int messageBox(QWidget* parent, const QString& text, const QString& caption, std::uint32_t type) {
    MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.type = type;
    MessageBoxAnswerer answerer;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        answerer = s.answerer;
    }
    if (answerer) {
        r.answer = answerer(r);
    } else if (autoAnswer()) {
        r.answer = messageBoxDefaultAnswer(type);
        printRequest(r);
    } else if (!onGuiThread()) {
        r.answer = messageBoxDefaultAnswer(type);
        qWarning("kuv message box outside the GUI thread, answered %d: [%s] %s", r.answer, qUtf8Printable(caption),
                 qUtf8Printable(text));
    } else {
        r.answer = showMessageBox(parent, r);
    }
    record(r);
    return r.answer;
}

QString inputBox(QWidget* parent, const QString& prompt, const QString& caption, const QString& defaultText, bool* ok) {
    MessageBoxRequest r;
    r.text = prompt;
    r.caption = caption;
    r.type = MB_OKCANCEL;
    r.input = true;
    r.defaultText = defaultText;
    InputBoxAnswerer answerer;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        answerer = s.inputAnswerer;
    }
    std::optional<QString> result;
    if (answerer) {
        result = answerer(r);
    } else if (autoAnswer()) {
        result = defaultText;
        printRequest(r);
    } else if (!onGuiThread()) {
        result = defaultText;
        qWarning("kuv input box outside the GUI thread, answered with the default text: [%s] %s",
                 qUtf8Printable(caption), qUtf8Printable(prompt));
    } else {
        QInputDialog dlg(parent);
        dlg.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
        dlg.setInputMode(QInputDialog::TextInput);
        dlg.setLabelText(prompt);
        dlg.setTextValue(defaultText);
        if (dlg.exec() == QDialog::Accepted) result = dlg.textValue();
    }
    r.answer = result ? IDOK : IDCANCEL;
    record(r);
    if (ok) *ok = result.has_value();
    return result.value_or(QString());
}

void setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.answerer = std::move(answerer);
}

void setInputBoxAnswerer(InputBoxAnswerer answerer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.inputAnswerer = std::move(answerer);
}

std::vector<MessageBoxRequest> messageBoxLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.log;
}

void clearMessageBoxLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.log.clear();
}

} // namespace kuv
