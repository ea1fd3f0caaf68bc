// Комбинированный список: a drop-down list of the ";"-separated texts of Data. The entry the
// operator picks goes out on contact 1 as its text, as the number it reads as, or as its
// position; a new list arrives on contact 2 as a text or an array of texts.
#include <ComponentModule.h>

#include <kuv/commctrl.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/widgethost.h>

#include <QFont>

#include <algorithm>
#include <array>

namespace kuv {

namespace {
// The position of a name is its TYPE_ value, because GetType and SetType use m_nType as the index.
// Both orders must change together.
const QString kTypeNames[3] = {QStringLiteral("Строки"), QStringLiteral("Численные значения"), QStringLiteral("Индексы")};
} // namespace

class CKuvComboBoxCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kComboId = 1;
    static constexpr UINT_PTR kRelayId = 1;
    // These numbers are stored with the properties as "Вид списка", so renumbering them would
    // change the meaning of saved components.
    enum : std::int32_t { TYPE_STRINGS = 0, TYPE_NUMBERS = 1, TYPE_INDICES = 2 };

    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    // Dispatch members.
    QString GetData() const { return m_sData; }
    // Only the text is stored here. The entries shown are rebuilt from it by FillItems, for
    // instance when a run starts in the operate view.
    void SetData(const QString& v) {
        m_sData = v;
        SetModifiedFlag();
    }
    QString GetType();
    void SetType(const QString& v);
    void SetPosition(std::int32_t position);
    QString GetElement();
    std::int32_t GetCurrentPosition() const { return m_nCurrentPosition; }
    void SetCurrentPosition(std::int32_t v);
    bool GetEnable() const { return m_bEnable; }
    void SetEnable(bool v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    bool HasCombo() const { return m_hCombo && IsWindow(m_hCombo); }
    void FillItems();
    void NewList();
    void OnSelection();
    void SendItem(int index, const QString& text);
    QString ItemText(int index) const;
    void RegisterTool();

    QString m_sData;
    std::int32_t m_nType = TYPE_STRINGS;
    std::int32_t m_nCurrentPosition = 0;
    // The number of entries after the last FillItems, or 0 once OnRunMode has emptied the list.
    // SetPosition checks against it.
    std::int32_t m_nItemCount = 0;
    bool m_bEnable = true;
    // The names GetType returns and SetType compares with; OnCreateComponent replaces these
    // defaults with their translations.
    std::array<QString, 3> m_typeNames = {kTypeNames[0], kTypeNames[1], kTypeNames[2]};
    // After a text arrives, the payload of this record points at m_sLastReceived, so the two must
    // be replaced together.
    ValueRecord m_lastReceived;
    QString m_sLastReceived;
    HWND m_hCombo = 0;
    HWND m_hTip = 0;
    bool m_bToolAdded = false;
    HFONT m_hFont = 0;
};

void CKuvComboBoxCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Текст списка"), m_sData, std::optional<QString>(QString()));
    // The number is taken as it comes. GetType turns one outside the enum into TYPE_STRINGS, and
    // SendItem treats it as text.
    px.exchange(QStringLiteral("Вид списка"), m_nType, std::optional<std::int32_t>(TYPE_STRINGS));
}

int CKuvComboBoxCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Комбинированный список");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 45, 130, 24, true);
    AddContact(1, QStringLiteral("Строки"), QStringLiteral("На выход подается выбранная строка списка"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Данные"), QStringLiteral("Строки, отображаемые в списке"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_ALL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    for (std::size_t i = 0; i < 3; ++i) m_typeNames[i] = Translate(kTypeNames[i]);
    if (versionsReach(0x10000)) m_nCurrentPosition = 0;
    m_lastReceived.type = RECORD_TEXT;

    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    // The component owns this font. WM_SETFONT does not hand it over, so it must live as long as
    // the list uses it; OnClose deletes it after the list is destroyed.
    m_hFont = CreateFontHandle(font);

    // CBS_DROPDOWNLIST allows only a choice among the entries, with no typing. The rectangle is
    // empty until OnSize sets it.
    m_hCombo = CreateWindowEx(0, QStringLiteral("COMBOBOX"), QString(), WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                              QRect(), hwnd(), kComboId);
    if (m_hCombo) {
        SendMessage(m_hCombo, WM_SETFONT, WPARAM(m_hFont), 0);
        EnableWindow(m_hCombo, false);
        // Every mouse move over the list goes to the tooltip.
        SetWindowSubclass(m_hCombo, kRelayId, [this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            // The tooltip is created after this hook and destroyed before the list, so its handle
            // is tested at each move.
            if (msg == WM_MOUSEMOVE && m_hTip && IsWindow(m_hTip)) {
                // The message lives on the stack. That is enough because SendMessage returns only
                // after the tooltip has handled it.
                const Msg relayed{h, msg, w, l, tickCount64()};
                SendMessage(m_hTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
            }
            // The move is passed on in every case; without this the list would lose its own mouse
            // handling.
            return DefSubclassProc(h, msg, w, l);
        });
    }
    // The tooltip goes with the component's window.
    m_hTip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(), DWORD(WS_POPUP) | TTS_ALWAYSTIP, QRect(), hwnd(), 0);
    // Activating shows nothing yet: the list becomes a tool of this tooltip only in RegisterTool,
    // when a run starts.
    if (m_hTip) SendMessage(m_hTip, TTM_ACTIVATE, 1);
    return 0;
}

// The order matters: the tooltip goes before the list it serves, the font after the list that
// draws with it, and the base close comes last. Each handle is zeroed, so a second call finds
// nothing to destroy and HasCombo turns false.
void CKuvComboBoxCtrl::OnClose() {
    if (m_hTip && IsWindow(m_hTip)) DestroyWindow(m_hTip);
    m_hTip = 0;
    m_bToolAdded = false;
    if (HasCombo()) DestroyWindow(m_hCombo);
    m_hCombo = 0;
    if (m_hFont) DeleteFont(m_hFont);
    m_hFont = 0;
    CKuvBasicOle::OnClose();
}

void CKuvComboBoxCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bOperateView && HasCombo()) MoveWindow(m_hCombo, 0, 0, cx, cy, true);
}

LRESULT CKuvComboBoxCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND && LOWORD(w) == kComboId && HWND(l) == m_hCombo) {
        // CBN_SELENDOK reports a choice the operator accepted. CB_SETCURSEL raises no such
        // notification, which is why the code that selects by itself calls OnSelection or SendItem
        // directly.
        if (HIWORD(w) == CBN_SELENDOK) OnSelection();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// ---- items -------------------------------------------------------------------------------------

QString CKuvComboBoxCtrl::ItemText(int index) const {
    QString text;
    // A negative index, meaning no selection, gives an empty text without asking the list. An
    // index the list rejects gives an empty text as well.
    if (HasCombo() && index >= 0 && SendMessage(m_hCombo, CB_GETLBTEXT, WPARAM(index), LPARAM(&text)) == CB_ERR)
        text.clear();
    return text;
}

// Every non-empty piece of Data before a ";" becomes an entry, in order.
void CKuvComboBoxCtrl::FillItems() {
    if (!HasCombo()) return;
    SendMessage(m_hCombo, CB_RESETCONTENT);
    // With Data "A;;B" the pieces are "A", "", "B" and "". The empty ones are skipped, so the
    // count is 2 and "B" has position 1, not 2.
    const QStringList pieces = (m_sData + QLatin1Char(';')).split(QLatin1Char(';'));
    for (const QString& piece : pieces)
        if (!piece.isEmpty()) SendMessage(m_hCombo, CB_ADDSTRING, 0, LPARAM(&piece));
    m_nItemCount = std::int32_t(SendMessage(m_hCombo, CB_GETCOUNT));
}

// After a new list the kept position (within the entries) is selected and sent.
void CKuvComboBoxCtrl::NewList() {
    FillItems();
    // With 3 entries a kept position of 4 becomes 2. With no entries the inner minimum is -1 and
    // the result is raised to 0.
    m_nCurrentPosition = std::max(std::min(m_nCurrentPosition, m_nItemCount - 1), 0);
    if (!HasCombo()) return;
    SendMessage(m_hCombo, CB_SETCURSEL, WPARAM(m_nCurrentPosition));
    const int selected = int(SendMessage(m_hCombo, CB_GETCURSEL));
    // Unlike OnSelection, this sends even if nothing is selected: after an empty list the index is
    // -1 and the text is empty.
    SendItem(selected, ItemText(selected));
}

void CKuvComboBoxCtrl::OnSelection() {
    if (!HasCombo()) return;
    const int selected = int(SendMessage(m_hCombo, CB_GETCURSEL));
    // With no selection the kept position stays as it is and nothing is sent.
    if (selected < 0) return;
    // The position is stored before sending, so a partner that reads CurrentPosition during the
    // send gets the new one.
    m_nCurrentPosition = selected;
    SendItem(selected, ItemText(selected));
}

void CKuvComboBoxCtrl::SendItem(int index, const QString& text) {
    switch (m_nType) {
    case TYPE_NUMBERS:
        // The parameter is a 32-bit integer, so the float travels as its bit pattern and the type
        // tells the receiver how to read it.
        SendRefreshData(1, m_sHelpString, floatBits(float(cAtof(text))), VT_KUV_FLOAT);
        break;
    case TYPE_INDICES:
        // The position goes out as a float too: index 2 is sent as 2.0, whose bits are 0x40000000.
        SendRefreshData(1, m_sHelpString, floatBits(float(index)), VT_KUV_FLOAT);
        break;
    // Reached for TYPE_STRINGS and for any number outside the enum.
    default: {
        // The record's text is this call's own copy: a partner that changes the list meanwhile changes none.
        const QString copy = text;
        const ValueRecord record = ValueRecord::text(&copy);
        SendRefreshDataU(1, m_sHelpString, &record);
        break;
    }
    }
}

void CKuvComboBoxCtrl::RegisterTool() {
    if (!m_hTip || !IsWindow(m_hTip) || !HasCombo()) return;
    TOOLINFOW ti;
    // With TTF_IDISHWND the tool is identified by the window handle in uId, so the same three
    // fields serve to delete and to add it.
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = hwnd();
    ti.uId = UINT_PTR(m_hCombo);
    // The old entry is removed first, so repeated runs do not pile up tools and the current
    // m_sToolTip is used.
    if (m_bToolAdded) SendMessage(m_hTip, TTM_DELTOOLW, 0, LPARAM(&ti));
    ti.lpszText = m_sToolTip;
    m_bToolAdded = SendMessage(m_hTip, TTM_ADDTOOLW, 0, LPARAM(&ti)) != 0;
}

// ---- run and inputs ------------------------------------------------------------------------------

LRESULT CKuvComboBoxCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!HasCombo()) return 0;
    EnableWindow(m_hCombo, w != 0);
    // The list is emptied at both the start and the stop of a run; it is refilled only at a start
    // in the operate view.
    SendMessage(m_hCombo, CB_RESETCONTENT);
    m_nItemCount = 0;
    if (w != 0 && m_bOperateView) {
        FillItems();
        // Without entries the position becomes -1, so nothing is selected and OnSelection sends
        // nothing. NewList, by contrast, never goes below 0.
        m_nCurrentPosition = std::min(m_nCurrentPosition, m_nItemCount - 1);
        SendMessage(m_hCombo, CB_SETCURSEL, WPARAM(std::intptr_t(m_nCurrentPosition)));
        // The start of a run sends the selected entry once, without any action of the operator.
        OnSelection();
        RegisterTool();
    }
    return 0;
}

std::int32_t CKuvComboBoxCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address record) {
    const auto* rec = record.as<const ValueRecord>();
    if (pinNum == 2 && m_bOperateView && rec) {
        // A record that carries no text gives a null pointer here and leaves the list alone; it
        // still goes to the base class below.
        if (const QString* text = rec->textPointer()) {
            // Own copies of the record and its text.
            m_sLastReceived = QString(text->constData(), text->size());
            m_lastReceived = *rec;
            // The copied record still points at the sender's text, which may not outlive this
            // call, so it is redirected to the own copy.
            m_lastReceived.payload.pointer = &m_sLastReceived;
            QString data;
            // The stored Data is put into a uniform form: "A;;B" becomes "A;B;".
            for (const QString& piece : (m_sLastReceived + QLatin1Char(';')).split(QLatin1Char(';')))
                if (!piece.isEmpty()) data += piece + QLatin1Char(';');
            m_sData = data;
            SetModifiedFlag();
            NewList();
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvComboBoxCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address data, std::int32_t count, std::int32_t kind) {
    // Only string arrays are lists; a float array is not read as texts.
    if (pinNum == 2 && kind == ARRAY_STRING) {
        const auto* strings = data.as<const QString>();
        // A negative count becomes 0, and a count above KUV_MAX_ARRAY is cut to it, which bounds
        // the loop below.
        const std::int32_t n = std::clamp(count, 0, KUV_MAX_ARRAY);
        // A null pointer is accepted only with no elements, where it is never read; the result is
        // an empty list.
        if (strings || n == 0) {
            QString text;
            // The texts are joined and split again by FillItems, so an element "a;b" yields two
            // entries and an empty element yields none.
            for (std::int32_t i = 0; i < n; ++i) text += strings[i] + QLatin1Char(';');
            m_sData = text;
            SetModifiedFlag();
            NewList();
        }
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

// ---- properties ----------------------------------------------------------------------------------

QString CKuvComboBoxCtrl::GetType() {
    // The field itself is corrected, not just the returned name, so the index below stays within
    // the three names.
    if (m_nType < TYPE_STRINGS || m_nType > TYPE_INDICES) m_nType = TYPE_STRINGS;
    return m_typeNames[std::size_t(m_nType)];
}

void CKuvComboBoxCtrl::SetType(const QString& v) {
    // A text that matches none of the translated names leaves the type at strings. Nothing is
    // sent; the new format applies from the next send.
    m_nType = TYPE_STRINGS;
    for (std::int32_t i = 0; i < 3; ++i)
        if (v == m_typeNames[std::size_t(i)]) m_nType = i;
    SetModifiedFlag();
}

void CKuvComboBoxCtrl::SetPosition(std::int32_t position) {
    if (!HasCombo()) return;
    // A negative position means the first entry.
    const std::int32_t at = std::max(position, 0);
    // A position beyond the entries selects none, so nothing goes out.
    SendMessage(m_hCombo, CB_SETCURSEL, at < m_nItemCount ? WPARAM(at) : WPARAM(std::intptr_t(-1)));
    // The selection is read back from the list, so CurrentPosition changes only if an entry was
    // really selected.
    OnSelection();
}

QString CKuvComboBoxCtrl::GetElement() {
    if (!HasCombo()) return {};
    return ItemText(int(SendMessage(m_hCombo, CB_GETCURSEL)));
}

void CKuvComboBoxCtrl::SetCurrentPosition(std::int32_t v) {
    m_nCurrentPosition = std::max(v, 0);
    // While stopped the position is only kept, and the next start in the operate view selects it,
    // limited to the last entry.
    if (m_bRunning) SetPosition(m_nCurrentPosition);
    SetModifiedFlag();
}

void CKuvComboBoxCtrl::SetEnable(bool v) {
    m_bEnable = v;
    // The list becomes active only if the component is running as well.
    if (HasCombo()) EnableWindow(m_hCombo, m_bRunning && v);
    SetModifiedFlag();
}

const DispatchTable& CKuvComboBoxCtrl::staticDispatchTable() {
    using C = CKuvComboBoxCtrl;
    // The help of Type names the three formats in the order of the TYPE_ values, so a change of
    // the enum must be repeated here.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvComboBox"), {
        property<&C::GetData, &C::SetData>(1, "Data")
            .help(QStringLiteral("Данные списка (записываются через разделитель \"точка с запятой\")")),
        property<&C::GetType, &C::SetType>(2, "Type")
            .help(QStringLiteral("Формат выходных значений:Строки;Численные значения;Индексы;")),
        method<&C::SetPosition>(3, "SetPosition")
            .help(QStringLiteral("Устанавливает номер текущего элемента из комбинированного списка")),
        method<&C::GetElement>(4, "GetElement").help(QStringLiteral("Возвращает текущий выбранный элемент")),
        property<&C::GetCurrentPosition, &C::SetCurrentPosition>(5, "CurrentPosition")
            .help(QStringLiteral("Текущий элемент списка")),
        property<&C::GetEnable, &C::SetEnable>(6, "Enable").help(QStringLiteral("Доступность элемента управления")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvComboBoxCtrl, "KuvComboBox", "{0506CCBF-D8C3-4FD8-9554-7B3C0F9E062B}",
                     "{484368E4-D641-4A10-97DE-8F4D7855BF27}", "KUV.KuvComboBox.1", "Комбинированный список", 1, 1)
