#pragma once
// CDialogWindow: a top-level window whose face is a QDialog, so that a dialog can
// hold controls that need a parent window (the grid) beside its Qt widgets. It
// runs modally through ExecModalDialog (tests answer it there: the dialog they
// get carries the window's handle in its "kuvHwnd" property).
#include <kuv/window.h>

#include <QSize>
#include <QString>

class QDialog;

namespace kuv {

class CDialogWindow : public Window {
public:
    CDialogWindow(const QString& objectName, const QString& title, QSize size);
    ~CDialogWindow() override;

    // Creates the window, runs OnInitDialog, shows it modally for owner and
    // destroys it again. IDOK or IDCANCEL (also when it cannot be created).
    int DoModal(HWND owner);

    QDialog* dialog() const;
    HWND owner() const { return m_owner; }

    QWidget* createWidget(QWidget* parent) override;

protected:
    // The widgets and controls are made here (the window exists); false ends the dialog.
    virtual bool OnInitDialog() { return true; }
    // OK pressed: runs before the dialog closes.
    virtual void OnOK() {}
    virtual void OnCancel() {}

private:
    friend class DialogFace;
    void closing(int result);

    QString m_objectName;
    QString m_title;
    QSize m_size;
    HWND m_owner = 0;
};

} // namespace kuv
