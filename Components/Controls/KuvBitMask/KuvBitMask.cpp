// Битовая маска: a number's bits as a two-row table on the hosted grid control
// (child 1001): the bit numbers in the header row, "false" or "true" texts in the
// value row, bit 0 in the leftmost value column. The operator sets single bits
// with a right-click menu; a pulse on contact 1 (or Apply) sends the mask on
// contact 2 as a float and on contact 3 as an integer.
#include <ComponentModule.h>

#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <QPainter>

#include <algorithm>

namespace kuv {

namespace {
// The grid's dispatch ids and its mouse-up event.
enum : DISPID { GRID_ROWS = 4, GRID_COLS = 5, GRID_COL = 11, GRID_COLWIDTH = 57, GRID_TEXTMATRIX = 65 };
constexpr DISPID GRID_EVENT_MOUSEUP = -607;
constexpr int kInnerId = 1001;
const QString kFlexGridClsid = QStringLiteral("{6262D3A0-531B-11CF-91F6-C2863C385E30}");
enum : UINT { ID_BIT_FALSE = 1000, ID_BIT_TRUE = 1001 };
// The mask has 32 bits; more columns would show nothing.
constexpr std::int32_t kMaxBits = 32;
constexpr std::int32_t kColumnWidth = 320;

// The shift is done unsigned so that bit 31 gives 0x80000000 without touching a sign bit. b must
// lie in 0 to 31, which the callers ensure through the bit count or a range check.
std::uint32_t BitOf(std::int32_t b) { return std::uint32_t(1) << b; }
} // namespace

// m_nMask is the value that is sent, and the grid shows it as texts. A menu choice goes the other
// way, from the cell texts back into the mask, so the two must be kept in step by a refresh after
// each change to the mask, the count or the two value texts.
class CKuvBitMaskCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetBit(std::int32_t num) const;
    void SetBit(std::int32_t num, std::int32_t value);
    std::int32_t GetMask() const { return m_nMask; }
    void SetMask(std::int32_t v);
    void Apply();
    std::int32_t GetBitQuantity() const { return m_nBitQuantity; }
    void SetBitQuantity(std::int32_t v);
    QString GetFalseValue() const { return m_sFalseValue; }
    void SetFalseValue(const QString& v);
    QString GetTrueValue() const { return m_sTrueValue; }
    void SetTrueValue(const QString& v);
    QString GetBitsName() const { return m_sBitsName; }
    void SetBitsName(const QString& v);
    QString GetValuesName() const { return m_sValuesName; }
    void SetValuesName(const QString& v);

private:
    // Gives 0 when there is no inner control or its window is already gone. The mask and its
    // properties keep working in that case; just the display is skipped.
    HWND Grid() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()) ? m_pInnerWnd->hwnd() : 0; }
    template <class... A>
    void GridPut(DISPID id, A&&... a) {
        if (Grid()) putProperty(m_pInnerWnd.get(), id, std::forward<A>(a)...);
    }
    // A cell's text: the grid's, or without a grid what the refresh would have put there.
    QString CellText(std::int32_t row, std::int32_t col) const;
    void RefreshGrid();
    void OnGridMouseUp(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y);
    void OnMenuChoice(UINT id);
    // Bounds the top end only; zero and negative counts are dealt with by the callers, each in its
    // own way.
    static std::int32_t BoundedQuantity(std::int32_t v) { return std::min(v, kMaxBits); }

    // Signed because the property and contact 3 carry a signed integer; the bit work converts it
    // to unsigned first.
    std::int32_t m_nMask = 0;
    std::int32_t m_nBitQuantity = 1;
    QString m_sFalseValue = QStringLiteral("0");
    QString m_sTrueValue = QStringLiteral("1");
    QString m_sBitsName = QStringLiteral("Биты");
    QString m_sValuesName = QStringLiteral("Значение");
    // The grid column of the last right-click, kept from the mouse-up until the menu's command
    // arrives. Bit b sits in column b + 1, and 0 is no bit column.
    std::int32_t m_nMenuColumn = 0;
};

int CKuvBitMaskCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Битовая маска");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 50, 130, 46, true);
    // The contact numbers are used again elsewhere: RefreshData waits for the pulse on 1, and
    // Apply sends on 2 and 3.
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Применить маску"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Маска"), QStringLiteral("Десятичное число, соответствующее битовой маске"), 1.0f,
               1.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("Маска (целое)"), QStringLiteral("Маска передаётся как целое число"), 1.0f,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    CreateInnerControl(kFlexGridClsid, false, QString());
    if (Grid() && !m_bOperateView) ShowWindow(Grid(), SW_HIDE);
    // The names come before the first refresh, so the grid shows them from the start.
    if (m_nLoadedVersion == 0 || m_nLoadedVersion >= 0x10000) {
        // Neither name passes through ExchangeOwnProperties, so both are set to their translated
        // defaults here. For other loaded versions the untranslated initial texts stay.
        m_sBitsName = Translate(QStringLiteral("Биты"));
        m_sValuesName = Translate(QStringLiteral("Значение"));
    }
    RefreshGrid();
    AddPropertyManagerContact();
    return 0;
}

void CKuvBitMaskCtrl::OnClose() {
    if (m_pInnerWnd) {
        // The window goes first, because Grid() finds it through m_pInnerWnd. The wrapper is
        // released even when its window no longer exists.
        if (Grid()) DestroyWindow(Grid());
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvBitMaskCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // A disabled window takes no mouse input, so outside run mode a right-click on the grid brings
    // up no bit menu.
    if (Grid()) EnableWindow(Grid(), m_bRunning);
    if (m_bRunning && m_bOperateView) SetCompSize(m_nWidth, m_nHeight);
    return 0;
}

LRESULT CKuvBitMaskCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    // Ends here in both views, so the base class does not get this message. Just the background is
    // filled; the table itself is drawn by the grid's own window.
    case WM_PAINT:
        if (m_bOperateView)
            if (QPainter* p = paintPainter()) {
                QRect r;
                GetClientRect(hwnd(), &r);
                p->fillRect(r, backColor());
            }
        return 0;
    // The popup menu reports its choice here, since this window is its owner. Other commands fall
    // through to the base class.
    case WM_COMMAND:
        if (LOWORD(w) == ID_BIT_FALSE || LOWORD(w) == ID_BIT_TRUE) {
            OnMenuChoice(LOWORD(w));
            return 0;
        }
        break;
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvBitMaskCtrl::ExchangeOwnProperties(PropExchange& px) {
    // A loaded version below 0x10000, 0 included, exchanges nothing, and the members keep the
    // values they have.
    if (m_nLoadedVersion < 0x10000) return;
    px.exchange(QStringLiteral("Количество числовых разрядов"), m_nBitQuantity, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Маска"), m_nMask, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Значение лжи"), m_sFalseValue, std::optional<QString>(QStringLiteral("0")));
    px.exchange(QStringLiteral("Значение истины"), m_sTrueValue, std::optional<QString>(QStringLiteral("1")));
    // The count must be in 1 to 32 before the refresh, which shifts by each bit number below it: a
    // stored 40 becomes 32, and a stored 0 or -3 becomes 1.
    if (px.isLoading()) {
        // A stored count is bounded as a typed one is.
        m_nBitQuantity = m_nBitQuantity > 0 ? BoundedQuantity(m_nBitQuantity) : 1;
        RefreshGrid();
    }
}

// ---- the grid -------------------------------------------------------------------------------------------------------

QString CKuvBitMaskCtrl::CellText(std::int32_t row, std::int32_t col) const {
    // With a grid its cell is the answer, even if the mask says otherwise, because OnMenuChoice
    // writes a cell first and derives the mask from it. A failed read gives an empty text.
    if (Grid()) {
        Variant v;
        if (SUCCEEDED(getProperty(m_pInnerWnd.get(), GRID_TEXTMATRIX, &v, row, col))) return v.toString();
        return QString();
    }
    if (col == 0) return row == 0 ? m_sBitsName : m_sValuesName;
    // Column 0 holds the row names, so column 3 stands for bit 2.
    const std::int32_t b = col - 1;
    if (b < 0 || b >= m_nBitQuantity) return QString();
    if (row == 0) return QString::number(b);
    return (std::uint32_t(m_nMask) & BitOf(b)) ? m_sTrueValue : m_sFalseValue;
}

void CKuvBitMaskCtrl::RefreshGrid() {
    if (!Grid()) return;
    // The size is set before any text, since a cell has to exist before it can be written. The
    // extra column holds the names: 8 bits need 9 columns.
    GridPut(GRID_COLS, m_nBitQuantity + 1);
    GridPut(GRID_ROWS, std::int32_t(2));
    GridPut(GRID_TEXTMATRIX, std::int32_t(0), std::int32_t(0), m_sBitsName);
    GridPut(GRID_TEXTMATRIX, std::int32_t(1), std::int32_t(0), m_sValuesName);
    // With mask 5 and a count of 4 the value row reads true, false, true, false from the left, in
    // the texts chosen for them.
    for (std::int32_t b = 0; b < m_nBitQuantity; ++b) {
        GridPut(GRID_COLWIDTH, b + 1, kColumnWidth);
        GridPut(GRID_TEXTMATRIX, std::int32_t(1), b + 1,
                (std::uint32_t(m_nMask) & BitOf(b)) ? m_sTrueValue : m_sFalseValue);
        GridPut(GRID_TEXTMATRIX, std::int32_t(0), b + 1, QString::asprintf("%d", b));
    }
}

void CKuvBitMaskCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // One table serves all instances, as the object is passed to dispatch. The entry ties the
    // handler to both the event id and the child id.
    static const EventSinkMap<CKuvBitMaskCtrl> sinks = {
        onEvent<&CKuvBitMaskCtrl::OnGridMouseUp>(GRID_EVENT_MOUSEUP, kInnerId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvBitMaskCtrl::OnGridMouseUp(std::int16_t button, std::int16_t, std::int32_t x, std::int32_t y) {
    // Button 2 is the right button in the grid's mouse events.
    if (button != 2 || !Grid()) return;
    Variant col;
    if (FAILED(getProperty(m_pInnerWnd.get(), GRID_COL, &col))) return;
    // The column is remembered before the menu opens, because the choice comes back as a separate
    // command that carries just the item's id.
    m_nMenuColumn = col.toInt();
    Menu menu;
    menu.append(MF_STRING, ID_BIT_FALSE, m_sFalseValue);
    menu.append(MF_STRING, ID_BIT_TRUE, m_sTrueValue);
    // The menu opens 10 pixels below the reported point: y = 15 in the client area becomes 25
    // before the mapping to the screen.
    const QPoint at = ClientToScreen(hwnd(), QPoint(x, y + 10));
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), hwnd());
}

// The chosen text goes into the remembered column; the mask is read back from the value row.
void CKuvBitMaskCtrl::OnMenuChoice(UINT id) {
    // Checked again at this point because the column may be 0, the names, or lie past the present
    // bit count.
    if (!Grid() || m_nMenuColumn < 1 || m_nMenuColumn > m_nBitQuantity) return;
    // The cell must be written before the loop below, which takes the new bit from it.
    GridPut(GRID_TEXTMATRIX, std::int32_t(1), m_nMenuColumn, id == ID_BIT_TRUE ? m_sTrueValue : m_sFalseValue);
    // Built from zero out of the shown columns: true, false, true, false gives 1 + 4 = 5. The
    // result is stored but not sent; that waits for Apply.
    std::uint32_t mask = 0;
    for (std::int32_t b = 0; b < m_nBitQuantity; ++b)
        if (CellText(1, b + 1) == m_sTrueValue) mask |= BitOf(b);
    m_nMask = std::int32_t(mask);
}

// ---- properties -----------------------------------------------------------------------------------------------------

// 0 or 1; -1 for a set bit 31 (the sign bit shifted down); 0 for bits the mask has not.
std::int32_t CKuvBitMaskCtrl::GetBit(std::int32_t num) const {
    // Shifting a 32-bit number by 32 or more, or by a negative count, is undefined, so such bits
    // are answered before the shift. Example: mask 6 and num 1 give (6 & 2) >> 1 = 1.
    if (num < 0 || num >= kMaxBits) return 0;
    return (m_nMask & std::int32_t(BitOf(num))) >> num;
}

void CKuvBitMaskCtrl::SetBit(std::int32_t num, std::int32_t value) {
    if (num >= 0 && num < m_nBitQuantity) {
        // The cell text tells whether the bit is set now, so that a bit is subtracted only when
        // shown as true and added only when shown as false. Mask 5 with bit 1 set to 1 becomes 5 +
        // 2 = 7; the same call again finds the true text and leaves 7. Without this test a
        // repeated call would carry into the neighbouring bits. Values other than 0 and 1 change
        // nothing.
        const QString cell = CellText(1, num + 1);
        std::uint32_t mask = std::uint32_t(m_nMask);
        if (cell == m_sTrueValue && value == 0) mask -= BitOf(num);
        else if (cell == m_sFalseValue && value == 1) mask += BitOf(num);
        m_nMask = std::int32_t(mask);
    }
    RefreshGrid();
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::SetMask(std::int32_t v) {
    // All 32 bits are taken, also those beyond the shown count. Nothing is sent until Apply runs.
    m_nMask = v;
    RefreshGrid();
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::Apply() {
    // A float holds whole numbers exactly only up to 2^24, so mask 16777217 leaves contact 2 as
    // 16777216, while contact 3 carries the exact integer. With bit 31 set both numbers are
    // negative.
    SendFloat(2, float(m_nMask));
    SendLong(3, m_nMask);
}

// Counts below 1 keep the previous one; counts above the mask's 32 bits are taken as 32.
void CKuvBitMaskCtrl::SetBitQuantity(std::int32_t v) {
    // The mask is left alone, so a smaller count hides the upper bits without clearing them.
    if (v > 0) m_nBitQuantity = BoundedQuantity(v);
    RefreshGrid();
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::SetFalseValue(const QString& v) {
    m_sFalseValue = v;
    // The cells are rewritten at once, because SetBit compares them with the current text and a
    // cell still holding the old one would no longer match.
    RefreshGrid();
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::SetTrueValue(const QString& v) {
    m_sTrueValue = v;
    // Cells with the old text would count as cleared bits in the next menu choice, so the refresh
    // has to follow the change.
    RefreshGrid();
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::SetBitsName(const QString& v) {
    m_sBitsName = v;
    SetModifiedFlag();
}

void CKuvBitMaskCtrl::SetValuesName(const QString& v) {
    m_sValuesName = v;
    RefreshGrid();
    SetModifiedFlag();
}

std::int32_t CKuvBitMaskCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    // Just the value 1 on contact 1 in the operate view sends the mask. The base class is given
    // the call in every case, after the sending.
    if (pinNum == 1 && parametr == 1 && m_bOperateView) Apply();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvBitMaskCtrl::staticDispatchTable() {
    using C = CKuvBitMaskCtrl;
    // The numbers 1 to 8 are the dispatch ids by which automation clients reach these members, so
    // a change to one breaks clients bound to it. Names not found here can be resolved through the
    // base class table passed in first.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBitMask"), {
        property<&C::GetBit, &C::SetBit>(1, QStringLiteral("Bit")).params({QStringLiteral("num")})
            .help(QStringLiteral("Считать значение бита")),
        property<&C::GetMask, &C::SetMask>(2, QStringLiteral("Mask")).help(QStringLiteral("Маска")),
        method<&C::Apply>(3, QStringLiteral("Apply")).help(QStringLiteral("Применить маску")),
        property<&C::GetBitQuantity, &C::SetBitQuantity>(4, QStringLiteral("BitQuantity"))
            .help(QStringLiteral("Количество числовых разрядов")),
        property<&C::GetFalseValue, &C::SetFalseValue>(5, QStringLiteral("FalseValue"))
            .help(QStringLiteral("Обозначение логического нуля")),
        property<&C::GetTrueValue, &C::SetTrueValue>(6, QStringLiteral("TrueValue"))
            .help(QStringLiteral("Обозначение логической единицы")),
        property<&C::GetBitsName, &C::SetBitsName>(7, QStringLiteral("BitsName")).help(QStringLiteral("Название битов")),
        property<&C::GetValuesName, &C::SetValuesName>(8, QStringLiteral("ValuesName"))
            .help(QStringLiteral("Название значений битов")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvBitMaskCtrl, "KuvBitMask", "{20430203-C44F-4D08-BC6A-C1D5FE0F96DE}",
                     "{E5100750-3E65-4908-BEF8-C76A4DD86601}", "KUV.BitMask.1", "Битовая маска", 1, 1)
