#include "ProgDialog.h"

#include "DialogWindow.h"

#include <kuv/msgbox.h>
#include <kuv/settings.h>

namespace kuv {

class ProgDialogWindow : public CDialogWindow {
public:
    explicit ProgDialogWindow(CProgDialog& owner)
        : CDialogWindow(QStringLiteral("ProgDialog"), QStringLiteral("Программа"), QSize(930, 560)), m_owner(owner) {}

private:
    CProgDialog& m_owner;
};

CProgDialog::CProgDialog() = default;
CProgDialog::~CProgDialog() = default;

void CProgDialog::SetObjects(std::vector<ScriptEditorObject> objects) { m_objects = std::move(objects); }
void CProgDialog::SetChannels(std::vector<QString> channels) { m_channels = std::move(channels); }

void CProgDialog::SetError(long line, const QString& text) {
    m_nErrorLine = line;
    m_sErrorText = text;
    m_bError = true;
}

int CProgDialog::DoModal(HWND owner) {
    if (m_window) return IDCANCEL;    // already shown
    m_window = std::make_unique<ProgDialogWindow>(*this);
    const int result = m_window->DoModal(owner);
    m_window.reset();
    return result;
}

HWND CProgDialog::GetSafeHwnd() const { return m_window ? m_window->hwnd() : 0; }

QString readScadaFolder() {
    const QString key = QStringLiteral("SOFTWARE\\KUV\\KUVLAB");
    const Settings& s = Settings::instance();
    QString dir = s.readString(key, QStringLiteral("DirScada"));
    if (dir.isEmpty()) dir = s.readString(key, QStringLiteral("InstallLocation"));
    return dir.left(259);
}

} // namespace kuv
