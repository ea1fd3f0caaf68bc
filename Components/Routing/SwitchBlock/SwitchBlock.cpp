/*
 * Keeps the line count, the contacts made for it and the selected address in step. m_lines is the
 * wanted count and m_built the one the contacts were last made for, so a difference after loading
 * shows that a rebuild is due. The word helpers store an incoming value according to its type,
 * PassOnWord also sends it on, and both return false for a type they do not handle.
 */
#include "SwitchBlock.h"

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

std::int32_t CKuvSwitchCtrl::bounded(std::int32_t n) { return std::clamp(n, std::int32_t(0), kMaxLines); }

int CKuvSwitchCtrl::CreateSwitch(const QString& title) {
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    addContacts(true);
    m_built = m_lines;
    return 0;
}

void CKuvSwitchCtrl::ExchangeLines(PropExchange& px, const QString& countName) {
    if (!versionsReach(0x10000)) return;
    px.exchange(countName, m_lines, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Состояние"), m_state, std::optional<std::int32_t>(1));
    m_lines = bounded(m_lines);
    // Without a window only the values are taken in; CreateSwitch then makes the contacts from the
    // loaded count.
    if (hwnd() && m_built != m_lines) {
        RebuildContacts();
        m_built = m_lines;
    }
}

void CKuvSwitchCtrl::RebuildContacts() {
    m_contacts.clear();
    addContacts(false);
    const std::int32_t height = rebuiltHeight();
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // Runs only when the count shrinks and needs the old count, so callers update m_built after
    // this method: with 5 built and 3 wanted, numbers 3 to 7 are withdrawn.
    for (std::int32_t number = m_lines; number <= m_built + 2 && m_built > m_lines; ++number) WithdrawContact(number);
    OnGetContacts(0, 0);
}

void CKuvSwitchCtrl::SetLines(std::int32_t n) {
    m_lines = bounded(n);
    RebuildContacts();
    m_built = m_lines;
    FireWindowGeometry();
    SetModifiedFlag();
}

void CKuvSwitchCtrl::TakeAddress(std::int32_t parametr, std::int32_t parametrType, const QString& helpString) {
    // Any other type leaves the address as it was, and that old value is stored again. The range
    // is not checked here; addressValid tests it.
    if (parametrType == VT_KUV_FLOAT) m_state = x86Trunc(bitsFloat(parametr));
    else if (parametrType == VT_KUV_LONG) m_state = parametr;
    StoreContactLong(0, m_state, helpString);
}

bool CKuvSwitchCtrl::StoreWord(std::size_t position, std::int32_t value, std::int32_t type,
                               const QString& helpString) {
    if (type == VT_KUV_LONG || type == VT_KUV_TEXT2) StoreContactLong(position, value, helpString);
    else if (isFloat(type)) StoreContactValue(position, bitsFloat(value), helpString);
    else return false;
    return true;
}

bool CKuvSwitchCtrl::PassOnWord(std::size_t position, std::int32_t contact, const QString& name, std::int32_t value,
                                std::int32_t type) {
    if (type == VT_KUV_LONG) {
        StoreContactLong(position, value, m_sHelpString);
        SendRefreshData(contact, m_sHelpString, value, type);
    } else if (isFloat(type)) {
        StoreContactValue(position, bitsFloat(value), m_sHelpString);
        SendRefreshData(contact, m_sHelpString, value, type);
    } else if (type == VT_KUV_TEXT2) {
        StoreContactLong(position, value, m_sHelpString);
        SendRefreshData(contact, name + m_sHelpString, value, VT_KUV_TEXT2);
    } else {
        return false;
    }
    return true;
}

} // namespace kuv
