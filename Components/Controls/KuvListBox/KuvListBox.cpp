// Список: an always-open list of the ";"-separated texts of Data or of a text received on
// contact 1. The entry the operator selects goes out on contact 2 as its text, as the whole
// number it starts with, or as its position, by the Type text.
#include <ComponentModule.h>

#include <kuv/commctrl.h>
#include <kuv/numbers.h>
#include <kuv/widgethost.h>

#include <QFont>
#include <QListWidget>

namespace kuv {

namespace {
// Sent by the list's selection signal and compared with HIWORD(w) in windowProc; both ends use
// this one constant.
constexpr WORD LBN_SELCHANGE = 1;
// These must match the numbers of the string table in the module definition at the end of the
// file, from which the three names are loaded.
enum : int { IDS_STRINGS = 3, IDS_NUMBERS = 4, IDS_INDICES = 5 };
} // namespace

// The entries come from two sources, the stored m_sData and a text received on contact 1, and
// whichever came last is shown. A received text never overwrites m_sData, so GetData keeps
// returning the stored list.
class CKuvListBoxCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kListId = 100;

    std::uint32_t componentVersion() const override { return 0x30002; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnSize(UINT type, int cx, int cy) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    void OnClose() override;

    QString GetData() const { return m_sData; }
    void SetData(const QString& v);
    QString GetType() const { return m_sType; }
    void SetType(const QString& v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    QListWidget* List() const;
    void FillItems(const QString& text);
    void OnSelChange();
    void Redraw();

    QString m_sData;
    QString m_sType = QStringLiteral("Строки");
    QString m_sStrings, m_sNumbers, m_sIndices;   // the three names, translated
    // m_lastReceived holds a pointer to m_sLastReceived, so the two have to be updated together.
    ValueRecord m_output, m_lastReceived;
    QString m_sLastReceived;
    // Stays 0 outside the operator view. Each use therefore tests the handle first, and List()
    // returns null without it.
    HWND m_hList = 0;
    HFONT m_hFont = 0;
    // Above zero while FillItems rebuilds the entries. It is a counter, not a flag, so a nested
    // refill would not end the guard early.
    int m_nFilling = 0;
};

// Data is the one property exchanged here. If the list window does not exist yet, FillItems
// returns without effect and OnCreateComponent fills the list later from m_sData.
void CKuvListBoxCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Данные списка"), m_sData, std::optional<QString>(QString()));
    // A loaded list is shown at once, as the setter shows it.
    if (px.isLoading()) FillItems(m_sData);
}

int CKuvListBoxCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Список");
    // A failed creation returns before any contact, font or list window is made.
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 45, 350, 150, true);
    // Every stored version gets the contacts (the first ones stored none).
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Строки, отображаемые в списке"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_STRING, VALUE_TEXT, true, false, true);
    AddContact(2, QStringLiteral("Строки"), QStringLiteral("На выход подается выбранная строка списка"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, true);
    // Elsewhere than in the operator view no list is made and m_hList and m_hFont stay 0, which
    // the rest of the class treats as a normal state.
    if (m_bOperateView) {
        QFont font;
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(16);
        font.setWeight(QFont::Normal);
        m_hFont = CreateFontHandle(font);
        // Created with an empty rectangle; OnSize stretches the list over the whole component.
        m_hList = CreateWidgetWindow(hwnd(), kListId, QRect(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
                                     [](QWidget* parent, WidgetWindow& self) -> QWidget* {
                                         auto* list = new QListWidget(parent);
                                         list->setSelectionMode(QAbstractItemView::SingleSelection);
                                         list->setSortingEnabled(false);
                                         // The handle is copied for the lambda below, which runs
                                         // long after the reference to self has gone out of scope.
                                         const HWND h = self.hwnd();
                                         // The list is also the context object of the connection,
                                         // so Qt drops the connection when the list is destroyed.
                                         QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                                                          [h] { commandParent(h, LBN_SELCHANGE); });
                                         return list;
                                     });
        if (m_hList) SendMessage(m_hList, WM_SETFONT, WPARAM(m_hFont), 0);
    }
    AddPropertyManagerContact();
    m_output.type = RECORD_TEXT;
    m_lastReceived.type = RECORD_TEXT;
    m_sStrings = LoadTranslatedString(IDS_STRINGS);
    m_sNumbers = LoadTranslatedString(IDS_NUMBERS);
    m_sIndices = LoadTranslatedString(IDS_INDICES);
    // Replaces the member's initial text with the translated name. Any Type other than the two
    // names tested in OnSelChange means output as text.
    m_sType = m_sStrings;
    // Shows the Data that was loaded before the list window existed.
    FillItems(m_sData);
    return 0;
}

// The list goes before the font it was given by WM_SETFONT, and both go before the base class
// closes. Clearing the handles makes a later List() or OnSize harmless.
void CKuvListBoxCtrl::OnClose() {
    if (m_hList && IsWindow(m_hList)) DestroyWindow(m_hList);
    m_hList = 0;
    if (m_hFont) DeleteFont(m_hFont);
    m_hFont = 0;
    CKuvBasicOle::OnClose();
}

// Gives null when the handle is 0, the window has been destroyed, or its widget is not a
// QListWidget. Callers have to test the result.
QListWidget* CKuvListBoxCtrl::List() const {
    if (!m_hList || !IsWindow(m_hList)) return nullptr;
    Window* w = windowFromHandle(m_hList);
    return w ? qobject_cast<QListWidget*>(w->widget()) : nullptr;
}

void CKuvListBoxCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_hList && IsWindow(m_hList)) MoveWindow(m_hList, 0, 0, cx, cy, true);
}

LRESULT CKuvListBoxCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Both the id and the sender's handle must match; any other WM_COMMAND goes to the base class.
    if (msg == WM_COMMAND && LOWORD(w) == kListId && HWND(l) == m_hList) {
        // Only the operator's changes count, not those of rebuilding the entries.
        if (HIWORD(w) == LBN_SELCHANGE && !m_nFilling) OnSelChange();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Every piece before a ";" and the rest after the last one are entries, empty ones
// included. Line breaks are no separators: they are left out of the entries.
void CKuvListBoxCtrl::FillItems(const QString& text) {
    QListWidget* list = List();
    if (!list) return;
    // clear() and addItems() can raise itemSelectionChanged at once, and the signal comes back
    // through windowProc. Without the guard a refill could send an entry nobody picked.
    ++m_nFilling;
    list->clear();
    // Works on a copy, because the argument may be m_sData itself and that must keep its line
    // breaks.
    QString flat = text;
    flat.remove(QLatin1Char('\r'));
    flat.remove(QLatin1Char('\n'));
    // "a;b;" gives three entries, "a", "b" and an empty one; an empty text gives a single empty
    // entry.
    list->addItems(flat.split(QLatin1Char(';')));
    --m_nFilling;
}

void CKuvListBoxCtrl::Redraw() {
    if (m_hList && IsWindow(m_hList)) InvalidateRect(m_hList, nullptr, true);
}

// Numbers and positions go out as floats with type 1: their bits under type 0 would be
// taken for an integer by every receiver.
void CKuvListBoxCtrl::OnSelChange() {
    QListWidget* list = List();
    if (!list) return;
    const int index = list->currentRow();
    const QListWidgetItem* item = index >= 0 ? list->item(index) : nullptr;
    // The current row can outlast its selection, so deselecting an entry also arrives here.
    // Nothing is sent then, and the partners keep the last value.
    if (!item || !item->isSelected()) return;
    const QString text = item->text();
    // An entry "12 kg" goes out as 12.0. A float holds whole numbers exactly up to 16777216;
    // larger ones may be rounded.
    if (m_sType == QStringLiteral("Численные значения")) {
        SendRefreshData(2, m_sHelpString, floatBits(float(cAtoi(text))), VT_KUV_FLOAT);
    } else if (m_sType == QStringLiteral("Индексы")) {
        // Positions count from zero: the first entry sends 0.0.
        SendRefreshData(2, m_sHelpString, floatBits(float(index)), VT_KUV_FLOAT);
    } else {
        // The record is a local copy because its pointer refers to the local text, which is valid
        // only until this function returns. Storing it in m_output would leave a dangling pointer
        // there.
        ValueRecord record = m_output;
        record.payload.pointer = &text;
        SendRefreshDataU(2, m_sHelpString, &record);
    }
}

std::int32_t CKuvListBoxCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           Address record) {
    const auto* rec = record.as<const ValueRecord>();
    if (pinNum == 1 && m_bOperateView && rec) {
        // A record that carries no text leaves the list as it is.
        if (const QString* text = rec->textPointer()) {
            // Builds a string with a buffer of its own from the characters, instead of sharing the
            // sender's data.
            m_sLastReceived = QString(text->constData(), text->size());
            m_lastReceived = *rec;
            // Has to follow the copying of the record, which brings the sender's pointer along;
            // from here on the record points to the component's own string.
            m_lastReceived.payload.pointer = &m_sLastReceived;
            FillItems(m_sLastReceived);
        }
    }
    // Reached for every contact and record, including those not used above.
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvListBoxCtrl::SetData(const QString& v) {
    m_sData = v;
    // Also replaces a list received on contact 1 until the next text arrives there.
    FillItems(m_sData);
    Redraw();
    SetModifiedFlag();
}

// Sends nothing by itself. The new type takes effect with the operator's next selection, since
// OnSelChange reads m_sType each time.
void CKuvListBoxCtrl::SetType(const QString& v) {
    m_sType = v;
    Redraw();
    SetModifiedFlag();
}

const DispatchTable& CKuvListBoxCtrl::staticDispatchTable() {
    using C = CKuvListBoxCtrl;
    // Built once, on the first call, and shared by all instances. The first argument links the
    // base class's table to this one.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvListBox"), {
        property<&C::GetData, &C::SetData>(1, QStringLiteral("Данные списка")).libname("Data")
            .help(QStringLiteral("Данные списка")),
        property<&C::GetType, &C::SetType>(2, QStringLiteral("Тип списка")).libname("Type")
            .help(QStringLiteral("Тип списка:Строки;Численные значения;Индексы;")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvListBox"), "{C257BA88-65BC-41C2-B899-2337567EFC94}",
        ::kuv::componentClass<::kuv::CKuvListBoxCtrl>("{F6E19FA0-9A1F-481C-B25E-0ACA60112E93}",
                                                      QStringLiteral("KUV.ListBox.1"), QStringLiteral("Список"), 1, 1,
                                                      QStringLiteral("KuvListBox")),
        {{3, QStringLiteral("Строки")}, {4, QStringLiteral("Численные значения")}, {5, QStringLiteral("Индексы")}});
    return def;
}
