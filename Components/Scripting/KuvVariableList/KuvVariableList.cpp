// Список переменных: the variable list component (see VariableListCtrl.h).
#include "VariableListCtrl.h"

#include "VariableSheet.h"

#include <VariableText.h>

#include <ComponentModule.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>

#include <algorithm>

namespace kuv {

// The table is a function-local static, so it is built once, on the first call, and hands names it
// lacks on to the base table. Callers bound by number rather than name rely on ids 1 and 2 keeping
// their meaning.
const DispatchTable& CKuvVariableListCtrl::staticDispatchTable() {
    using C = CKuvVariableListCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVariableList"), {
        method<&C::SendVariables>(1, "SendVariables").help(QStringLiteral("Посылка списка переменных")),
        property<&C::GetVariableList, &C::SetVariableList>(2, "VariableList").help(QStringLiteral("Список переменных")),
    });
    return t;
}

CKuvVariableListCtrl::CKuvVariableListCtrl() { m_recOut.type = RECORD_EMPTY; }

CKuvVariableListCtrl::~CKuvVariableListCtrl() = default;

// The contact numbers given here are the pinNum values tested in the RefreshData handlers, and 2
// is the number SendVariables sends on, so a renumbering has to be made in all of these places. If
// OnCreate fails, no contacts are added.
int CKuvVariableListCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Список переменных");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("На вход подается импульс"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Список"), QStringLiteral("На выходе список соответствия переменных"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_LONG, true, true, true);
    AddContact(3, QStringLiteral("Данные"), QStringLiteral("На вход приходят переменные"), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_recOut.type = RECORD_TEXT;
    return 0;
}

// ---- persistence ------------------------------------------------------------------------------------------------------

void CKuvVariableListCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The version check comes first: when it fails, neither the list nor the widths are exchanged
    // and the members keep their present values.
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Список переменных"), m_sVariableList, std::optional<QString>(QString()));
    // These names are the keys of the stored widths, so rewording one would detach values already
    // saved under it. A width of 0 makes the sheet work out its own.
    static const char* const widths[3] = {"Ширина первого столбца", "Ширина второго столбца", "Ширина третьего столбца"};
    for (int i = 0; i < 3; ++i)
        px.exchange(QString::fromUtf8(widths[i]), m_nColWidth[std::size_t(i)], std::optional<std::int32_t>(0));
}

// ---- messages and values ----------------------------------------------------------------------------------------------

LRESULT CKuvVariableListCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) return OnShowSettings();
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvVariableListCtrl::SendVariables() {
    if (!m_bRunning) return;
    // The record points at a copy of its own: a partner may change the list while the list goes out.
    const QString text = m_sVariableList;
    // The local copy takes the pointer, so m_recOut is not left pointing at text that ends with
    // this call. A receiver has to copy the string before SendRefreshDataU returns, as
    // RefreshDataU below does.
    ValueRecord record = m_recOut;
    record.type = RECORD_TEXT;
    record.second = 0;
    record.stamp = -1.0;
    record.payload.pointer = &text;
    SendRefreshDataU(2, m_sHelpString, &record);
}

void CKuvVariableListCtrl::ReportRefused(std::size_t lines) {
    ReportEvent(QStringLiteral("KuvVariableList"), 2, 0, 1,
                {GetCaption(), QStringLiteral("the variable list is full (%1 characters); %2 line(s) not set")
                                   .arg(varlist::kMaxListChars)
                                   .arg(lines)});
}

// Single values from RefreshData and RefreshDataU pass through here; a refusal is logged as one
// line not set.
void CKuvVariableListCtrl::SetLine(const QString& name, const QString& value) {
    if (!varlist::SetLine(m_sVariableList, name, value)) ReportRefused(1);
}

std::int32_t CKuvVariableListCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // A pulse counts only when parametr is exactly 1; other values on contact 1 send nothing.
    // Contact 3 is handled whether or not the project runs, and FromValue may yield no assignment,
    // which leaves the list alone. The base class sees the call in either case.
    if (pinNum == 1) {
        if (m_bRunning && parametr == 1) SendVariables();
    } else if (pinNum == 3) {
        if (const auto a = varlist::FromValue(helpString, parametr, parametrType)) SetLine(a->name, a->value);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVariableListCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                Address data, std::int32_t count, std::int32_t) {
    // Arrays are accepted on contact 3 only, under a name holding "&". Unlike the other two
    // handlers, this one does not pass the call to the base class.
    if (pinNum != 3 || count <= 0 || !helpString.contains(QLatin1Char('&'))) return 0;
    const float* values = data.as<const float>();
    if (!values) return 0;
    // The sender's array is read during this call only; its count is bounded first.
    const std::int32_t n = std::min(count, KUV_MAX_ARRAY);
    // One editor takes the whole array and the member is written back once at the end. Element
    // names count from 1 and the array from 0: a count of 3 sets names 1 to 3 from values[0] to
    // values[2]. Refusals are summed, so two refused elements give one event saying 2, not two
    // events.
    varlist::ListEditor list(m_sVariableList);
    for (std::int32_t i = 1; i <= n; ++i)
        list.set(varlist::ArrayElementName(helpString, i), varlist::FloatText(values[i - 1]));
    m_sVariableList = list.text();
    if (list.refused()) ReportRefused(list.refused());
    return 0;
}

std::int32_t CKuvVariableListCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                Address record) {
    if (pinNum == 3) {
        if (const ValueRecord* r = record.as<const ValueRecord>()) {
            // The record is the sender's and valid only now: it and its text are copied at once.
            const ValueRecord copy = *r;
            if (const QString* text = copy.textPointer()) {
                // Building the string from pointer and length copies the characters; a plain
                // QString copy would share the sender's buffer.
                const QString value(text->constData(), text->size());
                if (helpString.contains(QLatin1Char('&'))) SetLine(helpString, value);
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- settings ---------------------------------------------------------------------------------------------------------

LRESULT CKuvVariableListCtrl::OnShowSettings() {
    CVariableSheet sheet(*this);
    // The sheet edits its own copy of the text. The list is replaced, and the component marked as
    // modified, only when DoModal returns IDOK; after any other result the list is not touched
    // here.
    sheet.m_sText = m_sVariableList;
    if (sheet.DoModal(hwnd()) == IDOK) {
        m_sVariableList = sheet.m_sText;
        SetModifiedFlag();
    }
    return 1;
}

} // namespace kuv

// Clients find the component by these identifiers and the ProgID, so changing one breaks existing
// references to it.
KUV_COMPONENT_MODULE(kuv::CKuvVariableListCtrl, "KuvVariableList", "{355A29AC-285C-4BD3-BFD8-A0AC20E0EA9E}",
                     "{CAA4511D-CC2F-4583-99E5-904DB5A4E383}", "Kuv.VariableList.1", "Список переменных", 1, 0)
