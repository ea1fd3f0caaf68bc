// Popup menus and the colour, file, folder and date dialogs, answerable by tests.
#include <kuv/commdlg.h>
#include <kuv/commctrl.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <mutex>

namespace kuv {

namespace {

// One mutex guards the answerers and the logs alike. It is not recursive, so the code below copies
// an answerer out under the lock and calls it after release; an answerer may then read a log,
// replace itself or open another dialog without deadlock.
struct State {
    std::mutex mutex;
    PopupMenuAnswerer menuAnswerer;
    ColorDialogAnswerer colorAnswerer;
    FileDialogAnswerer fileAnswerer;
    DateDialogAnswerer dateAnswerer;
    ModalDialogAnswerer modalAnswerer;
    std::vector<PopupMenuRequest> menuLog;
    std::vector<ColorDialogRequest> colorLog;
    std::vector<FileDialogRequest> fileLog;
    std::vector<DateDialogRequest> dateLog;
    std::vector<ModalDialogRequest> modalLog;
};

State& state() {
    // Created on first use and never deleted, so a call made while other statics are destroyed at
    // exit still finds it.
    static State* s = new State;
    return *s;
}

// Applies to each log separately: with 1000 records stored, the next one pushes out the oldest.
constexpr std::size_t kLogLimit = 1000;

// Presence counts, not the value: KUV_AUTO_ANSWER set to 0 or to nothing still suppresses the
// dialogs. It is read at each call, so it can be switched while the program runs.
bool autoAnswer() { return qEnvironmentVariableIsSet("KUV_AUTO_ANSWER"); }

bool onGuiThread() {
    // Widgets need a QApplication, so a plain QCoreApplication, or no application object yet,
    // gives false just as a foreign thread does.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// The log has to be one of the vectors inside State, since the lock taken here is the one that
// guards them. The caller must not hold that mutex.
template <class T>
void logRequest(std::vector<T>& log, const T& r) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (log.size() >= kLogLimit) log.erase(log.begin());
    log.push_back(r);
}

// Returns a copy made under the lock, for the caller to run unlocked; a setter called meanwhile
// takes effect from the next dialog on.
template <class T>
T answererOf(const T& slot) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return slot;
}

template <class T>
std::vector<T> copyOf(const std::vector<T>& log) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return log;
}

// An empty value removes the answerer, after which the dialog goes through askUser() again.
template <class T>
void setSlot(T& slot, T value) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    slot = std::move(value);
}

template <class T>
void clearLog(std::vector<T>& log) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    log.clear();
}

// The dialog shown to a user when nobody answers: run() gives the answer; otherwise
// dismissed (printed under KUV_AUTO_ANSWER, warned off the GUI thread).
template <class R>
std::optional<R> askUser(const char* what, const QString& about, const std::function<std::optional<R>()>& run) {
    // Tested before the thread, so under KUV_AUTO_ANSWER a worker thread gets the printed line
    // rather than the warning.
    if (autoAnswer()) {
        std::fprintf(stderr, "kuv %s [%s] -> cancelled\n", what, about.toUtf8().constData());
        return std::nullopt;
    }
    if (!onGuiThread()) {
        qWarning("kuv %s outside the GUI thread, cancelled", what);
        return std::nullopt;
    }
    return run();
}

// Searches depth first in menu order; the first match wins if an id occurs twice. A popup's own id
// is not compared, only what lies inside it. With enabledOnly a disabled popup hides its whole
// subtree, so an enabled command below it is not found.
const MenuItem* findIn(const std::vector<MenuItem>& items, UINT id, bool enabledOnly) {
    for (const MenuItem& it : items) {
        if (it.separator) continue;
        // An item flagged popup stays one even with no entries, and one with entries counts as a
        // popup without the flag. fill() and menuText() use the same test, so the three must
        // change together.
        if (it.popup || !it.submenu.empty()) {
            if (enabledOnly && it.disabled) continue;
            if (const MenuItem* f = findIn(it.submenu, id, enabledOnly)) return f;
        } else if (it.id == id && (!enabledOnly || !it.disabled)) {
            return &it;
        }
    }
    return nullptr;
}

void fill(QMenu* m, const std::vector<MenuItem>& items) {
    for (const MenuItem& it : items) {
        if (it.separator) {
            m->addSeparator();
        } else if (it.popup || !it.submenu.empty()) {
            QMenu* sub = m->addMenu(it.text);
            sub->setEnabled(!it.disabled);
            fill(sub, it.submenu);
        } else {
            QAction* a = m->addAction(it.text);
            // The id travels in the action's data as a uint; TrackPopupMenu() reads it back with
            // toUInt() once the menu has closed.
            a->setData(QVariant::fromValue(uint(it.id)));
            // Only ticked items become checkable, so the rest show no empty box.
            a->setCheckable(it.checked);
            a->setChecked(it.checked);
            a->setEnabled(!it.disabled);
            if (it.isDefault) {
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
            }
        }
    }
}

// Gives a menu as one line of text: a command, a separator and a popup come out as "1=Open, -,
// More {2=Copy}".
QString menuText(const std::vector<MenuItem>& items) {
    QStringList parts;
    for (const MenuItem& it : items) {
        if (it.separator) parts << QStringLiteral("-");
        else if (it.popup || !it.submenu.empty()) parts << it.text + QStringLiteral(" {") + menuText(it.submenu) + QStringLiteral("}");
        else parts << QStringLiteral("%1=%2").arg(it.id).arg(it.text);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

Menu& Menu::append(UINT flags, UINT id, const QString& text, const Menu* sub) {
    MenuItem it;
    // MF_SEPARATOR overrides the other flags; text, id and sub are then dropped.
    if (flags & MF_SEPARATOR) {
        it.separator = true;
    } else {
        it.text = text;
        it.checked = flags & MF_CHECKED;
        it.disabled = flags & (MF_GRAYED | MF_DISABLED);
        it.isDefault = flags & MF_DEFAULT;
        if (flags & MF_POPUP) {
            it.popup = true;
            // Copies the items sub has now, so later changes to sub do not show in this menu. A
            // null sub leaves an empty popup, and the id passed for a popup is ignored.
            if (sub) it.submenu = sub->items;
        } else {
            it.id = id;
        }
    }
    items.push_back(std::move(it));
    return *this;
}

Menu& Menu::appendSeparator() { return append(MF_SEPARATOR, 0, QString()); }

const MenuItem* Menu::find(UINT id) const { return findIn(items, id, false); }

// 0 is kept out because it means "nothing chosen" in the answer of a PopupMenuRequest.
bool Menu::isEnabledCommand(UINT id) const { return id != 0 && findIn(items, id, true) != nullptr; }

// Gets a command id from the answerer or, without one, from a real QMenu; the answer is 0 when
// nothing was chosen. Whichever way it went, the request is logged with its answer before the
// result is posted or returned.
LRESULT TrackPopupMenu(const Menu& menu, UINT flags, int x, int y, HWND owner) {
    PopupMenuRequest r;
    r.menu = menu;
    r.flags = flags;
    r.pos = QPoint(x, y);
    r.owner = owner;
    PopupMenuAnswerer answerer;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        answerer = s.menuAnswerer;
    }
    bool shown = true;
    if (answerer) {
        r.answer = answerer(r);
        // An answerer can pick only what a user could: an unknown id, a disabled command or one
        // below a disabled popup becomes 0.
        if (r.answer && !menu.isEnabledCommand(r.answer)) {
            qWarning("kuv popup menu: answer %u is no enabled command of the menu; taken as none", r.answer);
            r.answer = 0;
        }
    } else if (autoAnswer()) {
        std::fprintf(stderr, "kuv popup menu [%s] -> 0\n", qUtf8Printable(menuText(menu.items)));
    } else if (!onGuiThread()) {
        qWarning("kuv popup menu outside the GUI thread, dismissed: [%s]", qUtf8Printable(menuText(menu.items)));
        shown = false;
    } else {
        QMenu m;
        fill(&m, menu.items);
        QPoint at(x, y);
        // The menu is not on screen yet, so its size comes from the hint. exec() takes the top
        // left corner, hence the shifts: with x 300 and a width of 120, TPM_RIGHTALIGN opens at
        // 180 and TPM_CENTERALIGN at 240.
        const QSize size = m.sizeHint();
        if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
        else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
        if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
        else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
        // Blocks until the menu closes and returns null if it was dismissed, which leaves the
        // answer at 0.
        QAction* a = m.exec(at);
        if (a && a->isEnabled()) r.answer = a->data().toUInt();
    }
    {
        // Locked a second time rather than throughout, because the answerer and exec() run other
        // code that may need this mutex.
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.menuLog.size() >= kLogLimit) s.menuLog.erase(s.menuLog.begin());
        s.menuLog.push_back(r);
    }
    // With TPM_RETURNCMD the caller gets the id itself and no message goes out. Otherwise the id
    // is posted to the owner as WM_COMMAND, unless TPM_NONOTIFY is set or there is no owner, and
    // the return value only says whether a command was chosen.
    if (flags & TPM_RETURNCMD) return LRESULT(r.answer);
    if (r.answer && !(flags & TPM_NONOTIFY) && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(r.answer), 0), 0);
    return shown && r.answer ? 1 : 0;
}

void setPopupMenuAnswerer(PopupMenuAnswerer answerer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.menuAnswerer = std::move(answerer);
}

std::vector<PopupMenuRequest> popupMenuLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.menuLog;
}

void clearPopupMenuLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.menuLog.clear();
}

bool ChooseColor(CHOOSECOLORW* cc) {
    if (!cc) return false;
    ColorDialogRequest r;
    r.owner = cc->hwndOwner;
    // rgbResult is the start colour only under CC_RGBINIT, otherwise it is black. The mask drops
    // the top byte: 0x02112233 becomes 0x112233.
    r.initial = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : 0;
    r.flags = cc->Flags;
    std::optional<COLORREF> result;
    if (const ColorDialogAnswerer answerer = answererOf(state().colorAnswerer)) {
        result = answerer(r);
    } else {
        result = askUser<COLORREF>("colour dialog", QString::asprintf("0x%06X", unsigned(r.initial)),
                                   [&]() -> std::optional<COLORREF> {
            std::optional<COLORREF> chosen;
            QColorDialog dlg;
            // lpCustColors, when given, must point to 16 entries. QColorDialog keeps its custom
            // colours for the whole process, so the caller's are loaded before each run.
            if (cc->lpCustColors)
                for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, colorFromColorRef(cc->lpCustColors[i]));
            dlg.setCurrentColor(colorFromColorRef(r.initial));
            if (dlg.exec() == QDialog::Accepted) chosen = colorRefFromColor(dlg.currentColor());
            // Copied back after a cancel too, so colours the user defined are kept even if none
            // was picked.
            if (cc->lpCustColors)
                for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = colorRefFromColor(QColorDialog::customColor(i));
            return chosen;
        });
    }
    r.chosen = result.has_value();
    r.result = result.value_or(0) & 0xFFFFFF;
    logRequest(state().colorLog, r);
    // After a cancel the caller's rgbResult still holds what was passed in; the log then shows 0.
    if (r.chosen) cc->rgbResult = r.result;
    return r.chosen;
}

void setColorDialogAnswerer(ColorDialogAnswerer answerer) { setSlot(state().colorAnswerer, std::move(answerer)); }
std::vector<ColorDialogRequest> colorDialogLog() { return copyOf(state().colorLog); }
void clearColorDialogLog() { clearLog(state().colorLog); }

// ---- file and folder dialogs ------------------------------------------------------------------------

QString qtFileFilter(const QString& filter) {
    // Without a bar the filter is taken to be in Qt's form already.
    if (!filter.contains(u'|')) return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts come in pairs of name and patterns, and a part without a partner is ignored:
    // "Text|*.txt|" splits into three, the empty third is skipped, and the result is "Text
    // (*.txt)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty() && patterns.isEmpty()) continue;
        patterns.replace(u';', u' ');
        const QString written = u'(' + patterns + u')';
        // To Qt "*.*" would miss names without a dot, so it becomes "*". The variable written
        // keeps the earlier spelling, because the name is compared with the text it really ends
        // in.
        if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
        if (name.isEmpty()) out << patterns;
        else if (name.endsWith(written))   // "Text (*.txt)|*.txt|", "Файл (*.*)|*.*" -> "Файл (*)"
            out << name.left(name.size() - written.size()) + u'(' + patterns + u')';
        else out << name + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

// An answerer's path and a user's pass through the same steps after the choice, so both get the
// same cancel and extension rules, and the log holds the final path.
std::optional<QString> FileDialog(const FileDialogRequest& request) {
    FileDialogRequest r = request;
    std::optional<QString> result;
    if (const FileDialogAnswerer answerer = answererOf(state().fileAnswerer)) {
        result = answerer(r);
    } else {
        result = askUser<QString>("file dialog", r.title + u' ' + r.initial, [&]() -> std::optional<QString> {
            const QString filter = qtFileFilter(r.filter);
            QString chosen;
            switch (r.kind) {
            case FileDialogKind::Open: chosen = QFileDialog::getOpenFileName(nullptr, r.title, r.initial, filter); break;
            case FileDialogKind::Save: chosen = QFileDialog::getSaveFileName(nullptr, r.title, r.initial, filter); break;
            case FileDialogKind::Folder: chosen = QFileDialog::getExistingDirectory(nullptr, r.title, r.initial); break;
            }
            // Qt reports a cancelled file dialog as an empty string.
            if (chosen.isEmpty()) return std::nullopt;
            return chosen;
        });
    }
    if (result && result->isEmpty()) result.reset();
    // With defaultExt "txt", "report" becomes "report.txt" while "report.csv" stays. defaultExt
    // comes without its dot, which is added here.
    if (result && r.kind == FileDialogKind::Save && !r.defaultExt.isEmpty() && QFileInfo(*result).suffix().isEmpty())
        *result += u'.' + r.defaultExt;
    r.chosen = result.has_value();
    r.result = result.value_or(QString());
    logRequest(state().fileLog, r);
    return result;
}

void setFileDialogAnswerer(FileDialogAnswerer answerer) { setSlot(state().fileAnswerer, std::move(answerer)); }
std::vector<FileDialogRequest> fileDialogLog() { return copyOf(state().fileLog); }
void clearFileDialogLog() { clearLog(state().fileLog); }

// ---- date and time dialog ---------------------------------------------------------------------------

std::optional<QDateTime> DateDialog(const DateDialogRequest& request) {
    DateDialogRequest r = request;
    // Done before anyone is asked, so the answerer, the calendar and the log all see a valid
    // start.
    if (!r.initial.isValid()) r.initial = QDateTime::currentDateTime();
    std::optional<QDateTime> result;
    if (const DateDialogAnswerer answerer = answererOf(state().dateAnswerer)) {
        result = answerer(r);
    } else {
        result = askUser<QDateTime>("date dialog", r.initial.toString(Qt::ISODate), [&]() -> std::optional<QDateTime> {
            QDialog dlg;
            dlg.setWindowTitle(r.title);
            // The layout and the widgets have dlg as their parent and are deleted with it when the
            // lambda returns.
            auto* layout = new QVBoxLayout(&dlg);
            auto* calendar = new QCalendarWidget(&dlg);
            calendar->setSelectedDate(r.initial.date());
            layout->addWidget(calendar);
            QTimeEdit* time = nullptr;
            if (r.withTime) {
                time = new QTimeEdit(r.initial.time(), &dlg);
                time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
                layout->addWidget(time);
            }
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
            QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
            QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
            layout->addWidget(buttons);
            if (dlg.exec() != QDialog::Accepted) return std::nullopt;
            return QDateTime(calendar->selectedDate(), time ? time->time() : QTime(0, 0));
        });
    }
    if (result && !result->isValid()) result.reset();
    // Applied to an answerer's result as well: without withTime the caller gets midnight, whatever
    // time came back.
    if (result && !r.withTime) result = QDateTime(result->date(), QTime(0, 0));
    r.chosen = result.has_value();
    r.result = result.value_or(QDateTime());
    logRequest(state().dateLog, r);
    return result;
}

void setDateDialogAnswerer(DateDialogAnswerer answerer) { setSlot(state().dateAnswerer, std::move(answerer)); }
std::vector<DateDialogRequest> dateDialogLog() { return copyOf(state().dateLog); }
void clearDateDialogLog() { clearLog(state().dateLog); }

// ---- dialogs a component builds itself -----------------------------------------------------------------

int ExecModalDialog(QDialog& dialog, HWND owner) {
    ModalDialogRequest r;
    r.owner = owner;
    // Name and title are read before the dialog runs, as it may no longer exist when the record is
    // logged.
    r.name = dialog.objectName();
    r.title = dialog.windowTitle();
    // The dialog may go with its parent while it runs; then it counts as rejected.
    const QPointer<QDialog> alive(&dialog);
    if (const ModalDialogAnswerer answerer = answererOf(state().modalAnswerer)) {
        const int answer = answerer(dialog, r);
        // done() closes the dialog and emits its finished signals, as a real run would. Any answer
        // other than Accepted counts as Rejected.
        if (alive) alive->done(answer == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    } else {
        const std::optional<int> shown = askUser<int>("dialog", r.title, [&]() -> std::optional<int> {
            return dialog.exec();
        });
        // An empty optional means exec() was not run, so the dialog is finished here as a cancel.
        if (!shown && alive) alive->done(QDialog::Rejected);
    }
    // Read from the dialog itself, so the logged and returned answer is the result the dialog
    // ended with.
    r.answer = alive && alive->result() == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
    logRequest(state().modalLog, r);
    return r.answer;
}

void setModalDialogAnswerer(ModalDialogAnswerer answerer) { setSlot(state().modalAnswerer, std::move(answerer)); }
std::vector<ModalDialogRequest> modalDialogLog() { return copyOf(state().modalLog); }
void clearModalDialogLog() { clearLog(state().modalLog); }

} // namespace kuv
