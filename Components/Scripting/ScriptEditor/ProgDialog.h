#pragma once
// CProgDialog: the modal program editor of the programmable component: the
// colouring text area, the procedure panel, .vbs save and load, and the grid
// with the last script error. The component owns one and shows it modally.
#include <kuv/dispatch.h>
#include <kuv/window.h>

#include <QString>

#include <memory>
#include <vector>

namespace kuv {

enum : UINT {
    WM_KUV_GOTO_LINE = 1254,       // lParam: 1-based line; caret to its start, focus to the text
    WM_KUV_SCRIPT_ERROR = 1258,    // posted by the component while the editor is open: show the error
};

// One object the program can reach, as the component lists them (the first is
// the component itself, "This"). The dispatch pointer is not owned: the
// component keeps the object alive while the editor is shown.
struct ScriptEditorObject {
    HWND hWnd = 0;
    QString scriptName;            // the name registered with the engine
    QString textName;              // the name the user writes in the program
    IDispatch* dispatch = nullptr; // gives the member list (type information)
};

class ProgDialogWindow;

class CProgDialog {
public:
    CProgDialog();
    ~CProgDialog();
    CProgDialog(const CProgDialog&) = delete;
    CProgDialog& operator=(const CProgDialog&) = delete;

    // Exchanged with the component; set before each showing, read after it.
    QString m_sText;               // the program text (taken back on Apply)
    QString m_sCaption;            // becomes the window title
    bool m_bError = false;         // an error is waiting to be shown
    long m_nErrorLine = 0;         // 1-based line of the last error
    QString m_sErrorText;          // "\tError (%08x)\t%s\t Строка %d"

    // What the member list, hints and context menu offer (set before showing).
    void SetObjects(std::vector<ScriptEditorObject> objects);
    const std::vector<ScriptEditorObject>& Objects() const { return m_objects; }
    void SetChannels(std::vector<QString> channels);
    const std::vector<QString>& Channels() const { return m_channels; }
    // The installation folder that holds "_LibInfo.inf" (the component's DirScada).
    void SetDirScada(const QString& dir) { m_sDirScada = dir; }
    const QString& DirScada() const { return m_sDirScada; }

    // Records an error to show (sets m_bError); while the editor is open the
    // component posts WM_KUV_SCRIPT_ERROR to GetSafeHwnd() to show it.
    void SetError(long line, const QString& text);

    // Shows the editor modally (through ExecModalDialog, so tests answer it).
    // IDOK after Apply (m_sText holds the new text), IDCANCEL otherwise.
    int DoModal(HWND owner);
    // The editor's window while it is shown, 0 otherwise.
    HWND GetSafeHwnd() const;
    bool IsOpen() const { return GetSafeHwnd() != 0; }

private:
    friend class ProgDialogWindow;
    std::vector<ScriptEditorObject> m_objects;
    std::vector<QString> m_channels;
    QString m_sDirScada;
    std::unique_ptr<ProgDialogWindow> m_window;
};

// The values "DirScada" (the folder of "_LibInfo.inf") and "InstallLocation" of the
// settings key "SOFTWARE\KUV\KUVLAB"; empty when not set.
QString readScadaFolder();
QString readInstallLocation();

} // namespace kuv
