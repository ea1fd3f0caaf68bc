// Popup menus and the colour dialog, answerable by tests.
#include <kuv/commdlg.h>
#include <kuv/commctrl.h>

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace kuv {

namespace {

struct State {
    std::mutex mutex;
    PopupMenuAnswerer menuAnswerer;
    ColorDialogAnswerer colorAnswerer;
    std::vector<PopupMenuRequest> menuLog;
    std::vector<ColorDialogRequest> colorLog;
};

State& state() {
    static State* s = new State;
    return *s;
}

constexpr std::size_t kLogLimit = 1000;

bool autoAnswer() { return qEnvironmentVariableIsSet("KUV_AUTO_ANSWER"); }

bool onGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

const MenuItem* findIn(const std::vector<MenuItem>& items, UINT id, bool enabledOnly) {
    for (const MenuItem& it : items) {
        if (it.separator) continue;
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
            a->setData(QVariant::fromValue(uint(it.id)));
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
    if (flags & MF_SEPARATOR) {
        it.separator = true;
    } else {
        it.text = text;
        it.checked = flags & MF_CHECKED;
        it.disabled = flags & (MF_GRAYED | MF_DISABLED);
        it.isDefault = flags & MF_DEFAULT;
        if (flags & MF_POPUP) {
            it.popup = true;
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

bool Menu::isEnabledCommand(UINT id) const { return id != 0 && findIn(items, id, true) != nullptr; }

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
        const QSize size = m.sizeHint();
        if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
        else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
        if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
        else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
        QAction* a = m.exec(at);
        if (a && a->isEnabled()) r.answer = a->data().toUInt();
    }
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.menuLog.size() >= kLogLimit) s.menuLog.erase(s.menuLog.begin());
        s.menuLog.push_back(r);
    }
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
    r.initial = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : 0;
    r.flags = cc->Flags;
    ColorDialogAnswerer answerer;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        answerer = s.colorAnswerer;
    }
    std::optional<COLORREF> result;
    if (answerer) {
        result = answerer(r);
    } else if (autoAnswer()) {
        std::fprintf(stderr, "kuv colour dialog [0x%06X] -> cancelled\n", unsigned(r.initial));
    } else if (!onGuiThread()) {
        qWarning("kuv colour dialog outside the GUI thread, cancelled");
    } else {
        QColorDialog dlg;
        if (cc->lpCustColors)
            for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, colorFromColorRef(cc->lpCustColors[i]));
        dlg.setCurrentColor(colorFromColorRef(r.initial));
        if (dlg.exec() == QDialog::Accepted) result = colorRefFromColor(dlg.currentColor());
        if (cc->lpCustColors)
            for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = colorRefFromColor(QColorDialog::customColor(i));
    }
    r.chosen = result.has_value();
    r.result = result.value_or(0) & 0xFFFFFF;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.colorLog.size() >= kLogLimit) s.colorLog.erase(s.colorLog.begin());
        s.colorLog.push_back(r);
    }
    if (r.chosen) cc->rgbResult = r.result;
    return r.chosen;
}

void setColorDialogAnswerer(ColorDialogAnswerer answerer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.colorAnswerer = std::move(answerer);
}

std::vector<ColorDialogRequest> colorDialogLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.colorLog;
}

void clearColorDialogLog() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.colorLog.clear();
}

} // namespace kuv
