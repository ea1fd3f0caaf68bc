#include "PathChooser.h"

#include <MakeAbsolutePath.h>

#include <kuv/window.h>

namespace kuv {

int CKuvPathChooserBase::CreateChooser(const QString& name, const Contacts& c) {
    if (OnCreate(name) == -1) return -1;
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Показать проводник"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, c.output, c.outputDescription, 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false, true);
    AddContact(3, QStringLiteral("Синхро"), c.syncDescription, 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_LONG,
               true, false, true);
    AddPropertyManagerContact();
    SetIndexedCaption(name);
    return 0;
}

LRESULT CKuvPathChooserBase::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        Open();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvPathChooserBase::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && parametr == 1 && m_bRunning) Open();
    else if (pinNum == 3) SendPath();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

bool CKuvPathChooserBase::Open() {
    // A pulse that arrives while the chooser is open (its loop runs) opens no second one.
    if (m_bChoosing) return false;
    // The control stays while its chooser is open; a window closed meanwhile sends nothing.
    const ComPtr<CKuvPathChooserBase> keep(this);
    m_bChoosing = true;
    const std::optional<QString> chosen = Choose(MakeAbsolutePath(m_sPath));
    m_bChoosing = false;
    if (!chosen || !hwnd() || !IsWindow(hwnd())) return false;
    m_sPath = *chosen;
    SendPath();
    return true;
}

void CKuvPathChooserBase::SendPath() {
    // The record and its text live until every partner's call has returned, also when
    // a partner answers with a pulse that sends again.
    const QString text = m_sPath;
    const ValueRecord record = ValueRecord::text(&text);
    SendRefreshDataU(2, m_sHelpString, &record);
}

} // namespace kuv
