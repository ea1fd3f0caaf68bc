/*
 * Holds the settings shared by the XYZ plot components and keeps them in step with the hosted
 * plotter window. Setters store a value in a member and pass it to the plotter in operate view;
 * getters first refresh the member from the plotter while operating, since the user may have
 * changed it there. A derived component creates the plotter, then sends colours and ranges, and
 * calls ReadBackSettings when a run stops. The plotter can be absent, in which case the members
 * alone carry the settings.
 */
#include <XyzBase.h>

#include <KuvFile.h>
#include <ResultFile.h>

#include <kuv/commctrl.h>
#include <kuv/control.h>

namespace kuv {

using namespace curveboard;

namespace {

// Position plus one is the system number sent to the plotter and stored with the properties, so
// the order is fixed. The table in PointCount follows the same order.
const char* const kSystems[] = {"XT", "YT", "ZT", "XY", "XZ", "YZ", "XYT", "XZT", "YZT", "XYZ"};

} // namespace

// The untranslated texts make the grid property usable before TranslateGridTexts has run.
CKuvXyzBase::CKuvXyzBase() : m_crStartGraph(GetSysColor(COLOR_BTNFACE)) {
    m_sGridTexts[0] = QStringLiteral("Нет сетки");
    m_sGridTexts[1] = QStringLiteral("Сетка по X");
    m_sGridTexts[2] = QStringLiteral("Сетка по Y");
    m_sGridTexts[3] = QStringLiteral("Сетка по X и Y");
}

// Translates from the literals, not from the members, so a second call does not translate a
// translation. The index of each text is the grid number sent to the plotter.
void CKuvXyzBase::TranslateGridTexts() {
    m_sGridTexts[0] = Translate(QStringLiteral("Нет сетки"));
    m_sGridTexts[1] = Translate(QStringLiteral("Сетка по X"));
    m_sGridTexts[2] = Translate(QStringLiteral("Сетка по Y"));
    m_sGridTexts[3] = Translate(QStringLiteral("Сетка по X и Y"));
}

// Gives an empty Variant when there is no plotter; most callers therefore pass the present member
// as the fallback for the conversion.
Variant CKuvXyzBase::Read(DISPID id) {
    Variant v;
    if (HasPlotter()) getProperty(m_pInnerWnd.get(), id, &v);
    return v;
}

// ---- colours ------------------------------------------------------------------------------------

std::int32_t CKuvXyzBase::GetColor(std::uint32_t& member, DISPID id) {
    if (Operating()) {
        const Variant v = Read(id);
        // Converted through 64 bits, which hold every unsigned 32-bit colour. An empty answer
        // leaves the member as it was.
        if (!v.isEmpty()) member = std::uint32_t(v.toInt64(member));
    }
    return std::int32_t(member);
}

void CKuvXyzBase::SetColor(std::uint32_t& member, std::int32_t v, DISPID id) {
    member = std::uint32_t(v);
    if (m_bOperateView == 1) Put(id, member);
    SetModifiedFlag();
}

void CKuvXyzBase::SendColors() {
    Put(CB_GRIDCOLOR, m_crGrid);
    Put(CB_BACKCOLOR, m_crBackColor);
    Put(CB_CURSORCOLOR, m_crCursor);
    Put(CB_DIGITSCOLOR, m_crDigits);
    Put(CB_TITLECOLOR, m_crLegend);
    Put(CB_GRADSTART, m_crStartGraph);
    Put(CB_GRADEND, m_crEndGraph);
}

// ---- coordinate system and grid -------------------------------------------------------------------

std::int32_t CKuvXyzBase::SystemOfText(const QString& text) {
    for (int i = 0; i < 10; ++i)
        if (text == QLatin1String(kSystems[i])) return i + 1;
    return 1;
}

QString CKuvXyzBase::TextOfSystem(std::int32_t system) {
    return QLatin1String(kSystems[system >= 1 && system <= 10 ? system - 1 : 0]);
}

QString CKuvXyzBase::GetCoordinateSystem() {
    if (Operating()) m_nCoordSystem = Read(CB_COORDSYSTEM).toInt(m_nCoordSystem);
    // Mends a number out of range whether it came from the plotter or from stored properties.
    if (m_nCoordSystem < 1 || m_nCoordSystem > 10) m_nCoordSystem = 1;
    return TextOfSystem(m_nCoordSystem);
}

void CKuvXyzBase::SetCoordinateSystem(const QString& text) {
    m_nCoordSystem = SystemOfText(text);
    if (m_bOperateView == 1) {
        Put(CB_COORDSYSTEM, m_nCoordSystem);
        // Called after the new number is stored, because the derived class works out its points
        // from m_nCoordSystem.
        OnCoordinateSystemChanged();
    }
    SetModifiedFlag();
}

QString CKuvXyzBase::GetCoordinateGrid() {
    if (Operating()) m_nGrid = Read(CB_GRID).toInt(m_nGrid);
    // Falls back to 3, as SetCoordinateGrid does for a text it does not know, and keeps the index
    // inside the four texts.
    if (m_nGrid < 0 || m_nGrid > 3) m_nGrid = 3;
    return m_sGridTexts[m_nGrid];
}

void CKuvXyzBase::SetCoordinateGrid(const QString& text) {
    // Stays 3 unless a text matches. The comparison is with the current, possibly translated
    // texts, so callers must pass the text in the same language.
    m_nGrid = 3;
    for (int i = 0; i < 4; ++i)
        if (text == m_sGridTexts[i]) {
            m_nGrid = i;
            break;
        }
    if (m_bOperateView == 1) Put(CB_GRID, m_nGrid);
    SetModifiedFlag();
}

// ---- ranges ---------------------------------------------------------------------------------------

float CKuvXyzBase::GetStart(float& member, DISPID startId) {
    if (Operating()) member = Read(startId).toFloat(member);
    return member;
}

float CKuvXyzBase::GetEnd(float& member, DISPID startId, DISPID lengthId) {
    // The plotter keeps a start and a length but no end: start -100 and length 200 give 100.
    if (Operating()) member = Read(startId).toFloat(0) + Read(lengthId).toFloat(0);
    return member;
}

// axis is 0 for X, 1 for Y and 2 for Z and must not go beyond. The range -100 to 100 goes out as
// length 200 and start -100.
void CKuvXyzBase::SendAxis(int axis) {
    static const DISPID lengths[] = {CB_XLENGTH, CB_YLENGTH, CB_ZLENGTH};
    static const DISPID starts[] = {CB_XSTART, CB_YSTART, CB_ZSTART};
    const float* s[] = {&m_fXstart, &m_fYstart, &m_fZstart};
    const float* e[] = {&m_fXend, &m_fYend, &m_fZend};
    Put(lengths[axis], *e[axis] - *s[axis]);
    Put(starts[axis], *s[axis]);
}

// Until the end has been set too, the start is only stored: there is no checked pair to send yet.
// Whichever of SetStart and SetEnd comes second checks the gap and sends both.
void CKuvXyzBase::SetStart(float& start, bool& startSet, float& end, bool endSet, float v, int axis) {
    start = v;
    startSet = true;
    if (endSet) {
        // The value being set gives way, not the other one. With an end of 10, a start of 10 or
        // more becomes 10 - kMinGap, so the length never turns zero or negative.
        if (end < v + kMinGap) start = end - kMinGap;
        if (m_bOperateView == 1) SendAxis(axis);
    }
    SetModifiedFlag();
}

void CKuvXyzBase::SetEnd(float& end, bool& endSet, float& start, bool startSet, float v, int axis) {
    end = v;
    endSet = true;
    if (startSet) {
        // Mirror of SetStart: with a start of 0, an end of -5 becomes 0 + kMinGap and the start
        // stays.
        if (start > v - kMinGap) end = start + kMinGap;
        if (m_bOperateView == 1) SendAxis(axis);
    }
    SetModifiedFlag();
}

void CKuvXyzBase::SendRanges() {
    Put(CB_XSTART, m_fXstart);
    Put(CB_YSTART, m_fYstart);
    Put(CB_ZSTART, m_fZstart);
    Put(CB_XLENGTH, m_fXend - m_fXstart);
    Put(CB_YLENGTH, m_fYend - m_fYstart);
    Put(CB_ZLENGTH, m_fZend - m_fZstart);
}

void CKuvXyzBase::ReadBackSettings() {
    if (!HasPlotter()) return;
    m_fXstart = Read(CB_XSTART).toFloat(m_fXstart);
    // Uses the start just read, so the order of these two lines matters. With a stored range of
    // -100 to 100, a reported start of 20 and length of 50 give an end of 70; without a length the
    // fallback is 100 - 20 = 80 and the end stays 100.
    m_fXend = m_fXstart + Read(CB_XLENGTH).toFloat(m_fXend - m_fXstart);
    m_fYstart = Read(CB_YSTART).toFloat(m_fYstart);
    m_fYend = m_fYstart + Read(CB_YLENGTH).toFloat(m_fYend - m_fYstart);
    m_fZstart = Read(CB_ZSTART).toFloat(m_fZstart);
    m_fZend = m_fZstart + Read(CB_ZLENGTH).toFloat(m_fZend - m_fZstart);
    m_nCoordSystem = Read(CB_COORDSYSTEM).toInt(m_nCoordSystem);
    m_nGrid = Read(CB_GRID).toInt(m_nGrid);
    GetColor(m_crGrid, CB_GRIDCOLOR);
    GetColor(m_crBackColor, CB_BACKCOLOR);
    GetColor(m_crCursor, CB_CURSORCOLOR);
    GetColor(m_crDigits, CB_DIGITSCOLOR);
    GetColor(m_crLegend, CB_TITLECOLOR);
    GetColor(m_crStartGraph, CB_GRADSTART);
    GetColor(m_crEndGraph, CB_GRADEND);
}

// ---- the plotter window -----------------------------------------------------------------------------

void CKuvXyzBase::CreatePlotter() {
    // Created with an empty rectangle; PlacePlotter and OnSize give it its real size later.
    ComPtr<Control> plotter;
    if (FAILED(CreateControl(QString::fromUtf16(CURVEBOARD_CLSID), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), 1001,
                             nullptr, &plotter)))
        return;   // the component goes on without it
    m_pInnerWnd = plotter;
    m_bInnerCreated = true;
    // Visible but closed to input until a run mode change enables it.
    EnableWindow(plotter->hwnd(), false);
    ShowWindow(plotter->hwnd(), SW_SHOW);
}

void CKuvXyzBase::DestroyPlotter() {
    if (!m_pInnerWnd) return;
    // Windows destroys child windows together with their parent, so the handle may already be dead
    // here. Resetting the pointer makes a second call harmless.
    if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
    m_pInnerWnd.reset();
}

void CKuvXyzBase::PlacePlotter() {
    if (!HasPlotter()) return;
    QRect r;
    GetClientRect(hwnd(), &r);
    MoveWindow(m_pInnerWnd->hwnd(), 0, 0, r.width(), r.height(), true);
}

void CKuvXyzBase::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (HasPlotter()) MoveWindow(m_pInnerWnd->hwnd(), 0, 0, cx, cy, true);
}

// The plotter is fitted to the client area after the base has done its part.
LRESULT CKuvXyzBase::OnGetContacts(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnGetContacts(w, l);
    PlacePlotter();
    return 0;
}

// ---- persistence ---------------------------------------------------------------------------------

namespace {

void exchangeColor(PropExchange& px, const QString& name, std::uint32_t& member, std::uint32_t def) {
    // The exchange takes a signed integer, so the colour travels through a signed copy with the
    // same bits. The copy starts from the member, so that saving writes the present colour.
    std::int32_t v = std::int32_t(member);
    px.exchange(name, v, std::optional<std::int32_t>(std::int32_t(def)));
    member = std::uint32_t(v);
}

} // namespace

void CKuvXyzBase::ExchangeColorsSystemGrid(PropExchange& px) {
    exchangeColor(px, QStringLiteral("Цвет координатной сетки"), m_crGrid, 0x20BFBF);
    exchangeColor(px, QStringLiteral("Цвет курсора"), m_crCursor, 0x800000);
    exchangeColor(px, QStringLiteral("Цвет фона"), m_crBackColor, 0xF0FBFF);
    exchangeColor(px, QStringLiteral("Цвет надписи на осях"), m_crDigits, 0xBE0000);
    exchangeColor(px, QStringLiteral("Начальный цвет графика"), m_crStartGraph, GetSysColor(COLOR_BTNFACE));
    exchangeColor(px, QStringLiteral("Конечный цвет графика"), m_crEndGraph, 0x101060);
    exchangeColor(px, QStringLiteral("Цвет заголовка"), m_crLegend, 0x9400);
    px.exchange(QStringLiteral("Тип координат"), m_nCoordSystem, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Вид координатной сетки"), m_nGrid, std::optional<std::int32_t>(5));
}

// The defaults, -100 to 100 on each axis, reach the plotter through SendRanges as start -100 and
// length 200.
void CKuvXyzBase::ExchangeRanges(PropExchange& px) {
    px.exchange(QStringLiteral("Начало отображения по оси абсцисс"), m_fXstart, std::optional<float>(-100));
    px.exchange(QStringLiteral("Конец отображения по оси абсцисс"), m_fXend, std::optional<float>(100));
    px.exchange(QStringLiteral("Начало отображения по оси ординат"), m_fYstart, std::optional<float>(-100));
    px.exchange(QStringLiteral("Конец отображения по оси ординат"), m_fYend, std::optional<float>(100));
    px.exchange(QStringLiteral("Начало отображения по оси аппликат"), m_fZstart, std::optional<float>(-100));
    px.exchange(QStringLiteral("Конец отображения по оси аппликат"), m_fZend, std::optional<float>(100));
}

// ---- result file ----------------------------------------------------------------------------------

QString CKuvXyzBase::ResultFilePath(const QString& defaultName) {
    const QString name =
        ChooseResultFileName(m_sFileName, defaultName, Translate(QString::fromUtf16(kResultFileFilter)), hwnd());
    // An empty name ends the test before any folder is made. Callers take an empty result as the
    // sign not to write.
    if (name.isEmpty() || kfCreatePath(name) != 0) return {};
    return name;
}

} // namespace kuv
