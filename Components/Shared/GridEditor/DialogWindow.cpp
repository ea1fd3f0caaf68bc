/*
 * Runs a window whose widget is a QDialog and translates its result into IDOK or IDCANCEL. DoModal
 * creates the window, lets OnInitDialog fill it, and waits; done() on the face calls back through
 * closing() to OnOK or OnCancel before the dialog ends.
 */
#include "DialogWindow.h"

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>

#include <QDialog>

namespace kuv {

// The face: done() gives the window its OK or Cancel handling first.
class DialogFace final : public QDialog {
public:
    explicit DialogFace(CDialogWindow& owner) : m_owner(&owner) {}
    void detach() { m_owner = nullptr; }
    // Once: an answerer that pressed OK itself is followed by the answer's done().
    void done(int r) override {
        if (m_owner && !m_closed) {
            // Set before the handler runs, so a done() called from inside OnOK or OnCancel does
            // not start it again.
            m_closed = true;
            m_owner->closing(r);
        }
        QDialog::done(r);
    }

private:
    CDialogWindow* m_owner;
    bool m_closed = false;
};

CDialogWindow::CDialogWindow(const QString& objectName, const QString& title, QSize size)
    : m_objectName(objectName), m_title(title), m_size(size) {}

CDialogWindow::~CDialogWindow() {
    // Detached first, so a done() during teardown cannot call into an owner being destroyed.
    if (auto* face = dynamic_cast<DialogFace*>(widget())) face->detach();
    destroy();
}

QDialog* CDialogWindow::dialog() const { return qobject_cast<QDialog*>(widget()); }

QWidget* CDialogWindow::createWidget(QWidget*) {
    auto* face = new DialogFace(*this);
    face->setObjectName(m_objectName);
    face->setFixedSize(m_size);
    return face;
}

void CDialogWindow::closing(int result) {
    if (result == QDialog::Accepted) OnOK();
    else OnCancel();
}

int CDialogWindow::DoModal(HWND owner) {
    m_owner = owner;
    QRect at(QPoint(0, 0), m_size);
    if (owner) {
        QRect r;
        if (GetWindowRect(owner, &r)) at.moveTopLeft(r.topLeft() + QPoint(20, 20));
    }
    if (!create(0, at, DWORD(WS_POPUP) | DWORD(WS_CAPTION) | DWORD(WS_SYSMENU), 0, m_title)) return IDCANCEL;
    int result = IDCANCEL;
    if (QDialog* d = dialog()) {
        d->setWindowTitle(m_title);
        // When OnInitDialog refuses, the result stays IDCANCEL and OnCancel is not called.
        if (OnInitDialog()) result = ExecModalDialog(*d, owner) == QDialog::Accepted ? IDOK : IDCANCEL;
        if (auto* face = dynamic_cast<DialogFace*>(d)) face->detach();
    }
    destroy();
    return result;
}

} // namespace kuv
