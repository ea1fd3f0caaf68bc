// The digit-display control "Dialface.DialfaceCtrl.1".
#include <DialfaceCtrl.h>

#include <kuv/registry.h>

#include <QFont>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kuv::dialface {

namespace {

// Draws a number as a row of digit cells and lets the operator change it by mouse, wheel or
// keyboard. Editing works in whole units of the last digit: currentUnits turns the stored float
// into an integer, a step or typed digit alters it, and applyUnits limits it, stores it back,
// repaints and fires the change event. The property setters only store and repaint, with no limits
// and no event. digitCount and decimalCount bring the stored counts into range on reading, so
// drawing, hit-testing and arithmetic agree.
const bool g_registered = [] {
    registerDialfaceControl();
    return true;
}();

// Red sits in the lowest byte: 0x00FF00 gives green, 0x0000FF red. Bits above the low 24 are
// dropped.
QColor colorOf(std::uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

// Integer powers keep the digit arithmetic exact. With kMaxDigits digits the result reaches 10^15,
// well inside 64 bits.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

} // namespace

void registerDialfaceControl() {
    registerStandinClass<DialfaceCtrl>(QString::fromUtf16(DIALFACE_PROGID));
    (void)g_registered;
}

const CLSID& DialfaceCtrl::classId() {
    static const CLSID id = Guid::parse(QString::fromUtf16(DIALFACE_CLSID));
    return id;
}

const DispatchTable& DialfaceCtrl::staticDispatchTable() {
    using C = DialfaceCtrl;
    // Change is declared VT_R8 although Value is a float, so applyUnits passes a double;
    // fireMouseMove likewise passes two 16-bit and two 32-bit integers to match its entry.
    static const DispatchTable t(nullptr, QStringLiteral("_DDialface"), {
        property<&C::GetForeColor, &C::SetForeColor>(DIALFACE_FORECOLOR, "ForeColor"),
        property<&C::GetBackColor, &C::SetBackColor>(DIALFACE_BACKCOLOR, "BackColor"),
        property<&C::GetMax, &C::SetMax>(DIALFACE_MAX, "MaxValue"),
        property<&C::GetMin, &C::SetMin>(DIALFACE_MIN, "MinValue"),
        property<&C::GetValue, &C::SetValue>(DIALFACE_VALUE, "Value"),
        property<&C::GetDigits, &C::SetDigits>(DIALFACE_DIGITS, "NumDigits"),
        property<&C::GetDecimals, &C::SetDecimals>(DIALFACE_DECIMALS, "NumDecimals"),
    }, {
        event(DIALFACE_EVENT_CHANGE, "Change", {VT_R8}).params({"value"}),
        event(DIALFACE_EVENT_MOUSEMOVE, "MouseMove", {VT_I2, VT_I2, VT_I4, VT_I4}).params({"Button", "Shift", "x", "y"}),
    });
    return t;
}

// ---- properties --------------------------------------------------------------------------------

void DialfaceCtrl::SetForeColor(std::uint32_t v) { m_foreColor = v; repaint(); }
void DialfaceCtrl::SetBackColor(std::uint32_t v) { m_backColor = v; repaint(); }
void DialfaceCtrl::SetMax(float v) { m_max = v; repaint(); }
void DialfaceCtrl::SetMin(float v) { m_min = v; repaint(); }
// Stored even when outside the limits or too long for the digits; the limits first act on the
// operator's next change.
void DialfaceCtrl::SetValue(float v) { m_value = v; repaint(); }

void DialfaceCtrl::SetDigits(std::int16_t v) {
    m_digits = v;
    // Fewer digits can leave the selection past the end: with digit 6 selected, going from 7
    // digits to 3 moves it to digit 2.
    m_selected = std::clamp(m_selected, 0, digitCount() - 1);
    repaint();
}

void DialfaceCtrl::SetDecimals(std::int16_t v) {
    m_decimals = v;
    repaint();
}

// ---- digits and units --------------------------------------------------------------------------

int DialfaceCtrl::digitCount() const { return std::clamp(int(m_digits), 1, kMaxDigits); }
int DialfaceCtrl::decimalCount() const { return std::clamp(int(m_decimals), 0, digitCount()); }
// The value counts too, since a host may set a negative one while the minimum is 0. When the
// answer changes, digitRect shifts and resizes the digits.
bool DialfaceCtrl::hasSignCell() const { return m_min < 0 || m_value < 0; }

double DialfaceCtrl::unitScale() const { return double(pow10(decimalCount())); }
// Seven digits give 9999999 units, which with two decimals stands for 99999.99.
std::int64_t DialfaceCtrl::limitUnits() const { return pow10(digitCount()) - 1; }

// The value in units of the last digit, within what the digits can show.
std::int64_t DialfaceCtrl::currentUnits() const {
    const double v = double(m_value);
    if (!std::isfinite(v)) return 0;
    const double lim = double(limitUnits());
    // Clamping comes before rounding, so llround gets a number that fits. The largest limit, 10^15
    // - 1, is below 2^53 and thus exact in a double. With two decimals 12.5 becomes 1250.
    return std::llround(std::clamp(v * unitScale(), -lim, lim));
}

bool DialfaceCtrl::applyUnits(std::int64_t units) {
    const std::int64_t lim = limitUnits();
    units = std::clamp(units, -lim, lim);
    // Limits apply only when both are finite and in order; otherwise the digit range alone holds.
    if (m_min <= m_max && std::isfinite(m_min) && std::isfinite(m_max)) {
        const double s = unitScale();
        // The limits are rounded inwards to whole units. The 1e-6 absorbs float error: a minimum
        // of 0.1 with two decimals scales to about 10.00000015, which a bare ceil would turn into
        // 11 instead of 10.
        const double lo = std::clamp(std::ceil(double(m_min) * s - 1e-6), double(-lim), double(lim));
        const double hi = std::clamp(std::floor(double(m_max) * s + 1e-6), double(-lim), double(lim));
        // When no whole unit lies between the limits, as with 0.2 to 0.4 and no decimals (1 and
        // 0), they are passed over.
        if (lo <= hi) units = std::clamp(units, std::int64_t(lo), std::int64_t(hi));
    }
    const double value = double(units) / unitScale();
    // Compared as floats, the stored type, so a step against a limit neither repaints nor fires.
    if (float(value) == m_value) return false;
    // Stored before the event, so a handler that reads Value gets the new number.
    m_value = float(value);
    repaint();
    fireEvent(DIALFACE_EVENT_CHANGE, value);
    return true;
}

bool DialfaceCtrl::stepDigit(int k, int steps) {
    const int n = digitCount();
    if (k < 0 || k >= n || steps == 0) return false;
    // With 7 digits and 2 decimals, digit 4 weighs 10^2 units, so one step changes the value by
    // 1.00. Carries into higher digits come from the plain addition.
    return applyUnits(currentUnits() + std::int64_t(steps) * pow10(n - 1 - k));
}

bool DialfaceCtrl::typeDigit(int k, int digit) {
    const int n = digitCount();
    if (k < 0 || k >= n || digit < 0 || digit > 9) return false;
    const std::int64_t units = currentUnits(), weight = pow10(n - 1 - k);
    const std::int64_t magnitude = units < 0 ? -units : units;
    const std::int64_t old = (magnitude / weight) % 10;
    // Works on the magnitude so that a negative value keeps its sign. Typing 7 at digit 3 of 1250
    // units: weight 1000, old digit 1, result 1250 + 6 * 1000 = 7250.
    const std::int64_t changed = magnitude + (digit - old) * weight;
    return applyUnits(units < 0 ? -changed : changed);
}

QString DialfaceCtrl::shownText() const {
    const int n = digitCount(), d = decimalCount();
    const double v = double(m_value);
    // The extra half unit admits values that still round to the last number the digits can show.
    const bool fits = std::isfinite(v) && std::fabs(v) * unitScale() <= double(limitUnits()) + 0.5;
    const std::int64_t units = currentUnits();
    QString digits = fits ? QString::number(units < 0 ? -units : units).rightJustified(n, u'0') : QString(n, u'-');
    QString text;
    // The sign follows the rounded units, so -0.001 with two decimals shows a blank and zeros, not
    // a minus.
    if (hasSignCell()) text += units < 0 && fits ? u'-' : u' ';
    text += digits.left(n - d);
    if (d > 0) text += u'.' + digits.right(d);
    return text;
}

// ---- layout ---------------------------------------------------------------------------------------

QRect DialfaceCtrl::digitRect(int k) const {
    QRect client;
    if (!hwnd() || !GetClientRect(hwnd(), &client)) return {};
    const int cells = digitCount() + (hasSignCell() ? 1 : 0);
    const int cell = k + (hasSignCell() ? 1 : 0);
    // Both edges come from the same formula, so neighbouring cells meet without gaps and the last
    // ends at the full width: 100 pixels over 7 cells gives edges 0, 14, 28, 42, 57, 71, 85, 100.
    const int x0 = client.width() * cell / cells, x1 = client.width() * (cell + 1) / cells;
    return QRect(x0, 0, x1 - x0, client.height());
}

int DialfaceCtrl::digitAt(QPoint p) const {
    for (int k = 0; k < digitCount(); ++k)
        if (digitRect(k).contains(p)) return k;
    // Reached for a point on the sign cell as well, so a click there takes the focus but changes
    // nothing.
    return -1;
}

// ---- window ---------------------------------------------------------------------------------------

void DialfaceCtrl::fireMouseMove(WPARAM keys, LPARAM pos) {
    std::int16_t button = 0, shift = 0;
    if (keys & MK_LBUTTON) button |= 1;
    if (keys & MK_RBUTTON) button |= 2;
    if (keys & MK_MBUTTON) button |= 4;
    if (keys & MK_SHIFT) shift |= 1;
    if (keys & MK_CONTROL) shift |= 2;
    fireEvent(DIALFACE_EVENT_MOUSEMOVE, button, shift, std::int32_t(GET_X_LPARAM(pos)), std::int32_t(GET_Y_LPARAM(pos)));
}

LRESULT DialfaceCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    const bool enabled = hwnd() && IsWindowEnabled(hwnd());
    switch (msg) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ENABLE:
        repaint();
        return 0;
    case WM_LBUTTONDOWN: {
        if (!enabled) return 0;
        SetFocus(hwnd());
        const QPoint p(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        const int k = digitAt(p);
        if (k < 0) return 0;
        m_selected = k;
        repaint();
        // The selection is already set and drawn, so it moves even if the limits stop the step.
        // The centre row itself counts as the lower half.
        stepDigit(k, p.y() < digitRect(k).center().y() ? 1 : -1);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (!enabled) return 0;
        // Wheel messages carry screen coordinates, unlike the button messages. Away from the
        // digits the wheel turns the selected one.
        const int k0 = digitAt(ScreenToClient(hwnd(), QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))));
        const int k = k0 >= 0 ? k0 : m_selected;
        m_wheelRest += GET_WHEEL_DELTA_WPARAM(w);
        const int notches = m_wheelRest / 120;
        // The remainder is kept for wheels that send parts of a notch: three deltas of 50 make one
        // step and leave 30. Division truncates towards zero, so turning back works the same way.
        m_wheelRest -= notches * 120;
        stepDigit(k, notches);
        return 0;
    }
    case WM_KEYDOWN:
        if (!enabled) return 0;
        switch (w) {
        case VK_UP: stepDigit(m_selected, 1); break;
        case VK_DOWN: stepDigit(m_selected, -1); break;
        case VK_LEFT: m_selected = std::max(0, m_selected - 1); repaint(); break;
        case VK_RIGHT: m_selected = std::min(digitCount() - 1, m_selected + 1); repaint(); break;
        default: break;
        }
        return 0;
    case WM_CHAR:
        if (!enabled || w < '0' || w > '9') return 0;
        typeDigit(m_selected, int(w - '0'));
        // Moves on even if the typed digit changed nothing, so a number can be typed from left to
        // right; at the last digit the selection stays.
        m_selected = std::min(digitCount() - 1, m_selected + 1);
        repaint();
        return 0;
    case WM_MOUSEMOVE:
        if (enabled) fireMouseMove(w, l);
        return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS:
        repaint();
        return 0;
    default:
        return Control::windowProc(msg, w, l);
    }
}

void DialfaceCtrl::paint() {
    QPainter* p = paintPainter();
    QRect client;
    if (!p || !GetClientRect(hwnd(), &client) || client.isEmpty()) return;
    p->fillRect(client, colorOf(m_backColor));
    const QString text = shownText();
    const int n = digitCount(), d = decimalCount();
    const QColor fore = colorOf(m_foreColor);
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    const int cellWidth = std::max(1, digitRect(0).width());
    // The size follows the tighter of height and cell width, and stays at 4 or more because Qt
    // needs a positive pixel size.
    font.setPixelSize(std::max(4, std::min(client.height() * 3 / 4, cellWidth * 3 / 2)));
    p->setFont(font);
    p->setPen(fore);
    // Sign cell, then the digits without the point.
    QString digits = text;
    digits.remove(u'.');
    if (hasSignCell()) {
        // The sign cell has no digit index, so its place is found one cell to the left of digit 0.
        const QRect r = digitRect(0).translated(-cellWidth, 0);
        p->drawText(r, Qt::AlignCenter, digits.left(1));
        digits.remove(0, 1);
    }
    const bool focused = GetFocus() == hwnd();
    for (int k = 0; k < n && k < digits.size(); ++k) {
        const QRect r = digitRect(k);
        p->drawText(r, Qt::AlignCenter, digits.mid(k, 1));
        if (focused && k == m_selected) p->fillRect(QRect(r.left() + 2, r.bottom() - 2, r.width() - 4, 2), fore);
    }
    if (d > 0 && d <= n) {
        // The point takes no cell of its own: it is a dot centred on the left edge of the first
        // decimal digit.
        const QRect r = digitRect(n - d);
        const int dot = std::max(3, client.height() / 8);
        p->setBrush(fore);
        p->setPen(Qt::NoPen);
        p->drawEllipse(QRect(r.left() - dot / 2, client.height() * 3 / 4 - dot / 2, dot, dot));
    }
}

} // namespace kuv::dialface
