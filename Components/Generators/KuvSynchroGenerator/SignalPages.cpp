/*
 * Builds and runs the settings pages for the sine, pulse, file, sweep and radio-pulse signals.
 * CSignalPage holds the common mechanism: each row joins a label, a slider and an edit box to one
 * field of a bound record. Create makes the controls, and InitControls fills them once a record is
 * bound. A slider move or a typed value is checked, stored straight in the record and shown in the
 * other control; then Coupling lets the page adjust what depends on it. The derived pages supply
 * only their row lists, field pointers, limits and coupling rules.
 */
#include "SignalPages.h"

#include <LevelSliderInterface.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/numbers.h>
#include <kuv/widgethost.h>

#include <QLabel>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kuv::synchro {

namespace {

// Turns an RMS level into a peak: a sine of level 1 V reaches 1.4142 V.
const double kSqrt2 = std::sqrt(2.0);
// Column places and sizes in dialog units, converted by DialogUnits. The label ends at 79, where
// the slider starts, and the slider ends one unit before the edit box.
constexpr int kLabelX = 7, kLabelW = 72, kSliderX = 79, kSliderW = 187, kEditX = 267, kEditW = 40, kRowH = 12;
constexpr UINT_PTR kEnterSubclass = 0x5347;   // the edits' Enter key

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// The lambda keeps its own copy of the text, so it does not depend on the caller's string.
HWND MakeLabel(HWND parent, int id, const QString& text, const QRect& r) {
    return CreateWidgetWindow(parent, id, r, WS_VISIBLE, [text](QWidget* p, WidgetWindow&) {
        auto* l = new QLabel(text, p);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    });
}

} // namespace

// Rounds both edges and takes their difference, so controls that share an edge in dialog units
// also share it in pixels. The slider at 79, 187 wide, runs from 119 to 399 and is 280 pixels
// wide; rounding its width alone would give 281.
QRect DialogUnits(int x, int y, int w, int h) {
    // "MS Shell Dlg" 8 at 96 dpi: 6 by 13 pixels a base unit, 4 by 8 dialog units.
    auto px = [](int u) { return int(std::lround(u * 1.5)); };
    auto py = [](int u) { return int(std::lround(u * 1.625)); };
    return QRect(px(x), py(y), px(x + w) - px(x), py(y + h) - py(y));
}

// ---- the level slider ------------------------------------------------------------------------------------------

bool CHorizontalLevel::Create(HWND parent, const QRect& rect, int id, IEventSink* sink) {
    static const CLSID clsid = Guid::parse(QString::fromUtf16(levelslider::LEVELSLIDER_CLSID));
    return CreateControlOf(clsid, QString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id, sink);
}

// Does nothing before the control exists, so setters may be called at any time.
void CHorizontalLevel::put(DISPID id, double v) {
    if (isWindow()) putProperty(m_control.get(), id, v);
}

// Returns -101.0 when there is no control or the property cannot be read.
double CHorizontalLevel::get(DISPID id) const {
    Variant r;
    if (!isWindow() || FAILED(getProperty(m_control.get(), id, &r))) return -101.0;
    return r.toDouble();
}

// ---- the page mechanism -----------------------------------------------------------------------------------------

CSignalPage::CSignalPage(std::vector<RowSpec> rows, std::vector<CheckSpec> checks, int rowPitch)
    : m_checks(std::move(checks)), m_rowPitch(rowPitch) {
    // Only the description is stored here. The slider and the edit box stay null until Create.
    for (const RowSpec& s : rows) m_rows.push_back(Row{s, nullptr, 0, QString()});
}

// The page owns its sliders through plain pointers. They are deleted while the page's window still
// exists, and deleting null is harmless if Create never ran.
CSignalPage::~CSignalPage() {
    for (Row& r : m_rows) delete r.slider;
    destroy();
}

// Lays the controls out from top to bottom: rows, check boxes, then the page's extras. Call it
// once, since it allocates a slider for each row without looking for an old one. The controls stay
// empty until InitControls.
bool CSignalPage::Create(HWND parent, const QRect& rect) {
    if (!create(parent, rect, WS_CHILD)) return false;
    ShowWindow(hwnd(), SW_HIDE);   // stays hidden when its parent is shown
    int y = FirstRowTop();
    for (Row& r : m_rows) {
        MakeLabel(hwnd(), r.spec.label, Utf8(r.spec.text), DialogUnits(kLabelX, y, kLabelW, kRowH));
        r.slider = new CHorizontalLevel;
        r.slider->Create(hwnd(), DialogUnits(kSliderX, y, kSliderW, kRowH), r.spec.slider, this);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        // Whole-number rows accept only digits from the keyboard.
        if (r.spec.integer) style |= ES_NUMBER;
        r.edit = CreateWindowEx(0, QStringLiteral("EDIT"), QString(), style, DialogUnits(kEditX, y, kEditW, kRowH),
                                hwnd(), r.spec.edit);
        // Enter in an edit box takes the typed value (the page's OK) and closes nothing.
        SetWindowSubclass(r.edit, kEnterSubclass, [this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_KEYDOWN && w == VK_RETURN) {
                CommitFocusedEdit();
                return 0;
            }
            // Enter also arrives as a character. It is dropped too, so that the edit box does not
            // act on a key already handled.
            if (msg == WM_CHAR && (w == '\r' || w == '\n')) return 0;
            return DefSubclassProc(h, msg, w, l);
        });
        y += m_rowPitch;
    }
    for (const CheckSpec& c : m_checks) {
        CreateWindowEx(0, QStringLiteral("BUTTON"), Utf8(c.text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                       DialogUnits(kLabelX, y, 120, kRowH), hwnd(), c.id);
        y += m_rowPitch;
    }
    // Called from here and not from the constructor, where the derived page's override would not
    // be reached yet.
    CreateExtras();
    return true;
}

// Every page's field functions return null without a record, so asking for row 0 is enough. The
// limit and coupling functions use the record without a test of their own and rely on this check
// having been made.
bool CSignalPage::bound() const { return !m_rows.empty() && (floatField(0) || intField(0)); }

// Matches the slider and the edit box alike, so the caller must still check which of the two sent
// the message. -1 means the id belongs to no row.
int CSignalPage::rowOfControl(int id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].spec.slider == id || m_rows[i].spec.edit == id) return int(i);
    return -1;
}

HWND CSignalPage::editOf(int row) const { return m_rows[std::size_t(row)].edit; }

// A row has either an integer or a float field, and the integer is asked for first. Without a
// field the value is 0.
double CSignalPage::fieldValue(int row) const {
    if (std::int32_t* n = intField(row)) return *n;
    if (float* f = floatField(row)) return *f;
    return 0.0;
}

void CSignalPage::setField(int row, double v) {
    if (std::int32_t* n = intField(row)) *n = x86Trunc(v);
    else if (float* f = floatField(row)) *f = float(v);
}

// Shows the field and remembers the exact text. OnEditKillFocus compares with it to see whether
// the user typed anything: 1.23456 is shown as 1.2346, and without the comparison merely leaving
// the box would store the rounded number.
void CSignalPage::ShowEdit(int row) {
    Row& r = m_rows[std::size_t(row)];
    // The "%d" format needs an int argument, so whole-number rows cannot share the double path.
    r.shown = r.spec.integer ? csprintf(r.spec.format, int(fieldValue(row))) : csprintf(r.spec.format, fieldValue(row));
    SetWindowText(r.edit, r.shown);
}

void CSignalPage::ShowSliderValue(int row) { m_rows[std::size_t(row)].slider->SetValue(fieldValue(row)); }

// Level and shift share one voltage range, so changing either moves the other's limits. A new
// level moves both ends of the shift's range; a new shift moves only the upper end for the level,
// whose lower end stays 0. levelMax is passed in because CRadioPulse uses a limit here that
// differs from its RowMax.
void CSignalPage::CoupleLevelShift(int row, int levelRow, int shiftRow, double levelMax, bool editPath) {
    if (row == levelRow) {
        sliderOf(shiftRow).SetMin(RowMin(shiftRow));
        sliderOf(shiftRow).SetMax(RowMax(shiftRow));
        if (editPath) ShowEdit(shiftRow);
    } else if (row == shiftRow) {
        sliderOf(levelRow).SetMax(levelMax);
        if (editPath) ShowEdit(levelRow);
    }
}

// Fills all controls from the record, so it has to run after a record is bound and Create has made
// the controls; without a record it does nothing.
void CSignalPage::InitControls() {
    if (!bound()) return;
    for (std::size_t i = 0; i < m_rows.size(); ++i) ShowEdit(int(i));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        CHorizontalLevel& s = *m_rows[i].slider;
        // The range goes in before the value, so that the value is not set against the range of
        // the record shown before.
        s.SetMin(RowMin(int(i)));
        s.SetMax(RowMax(int(i)));
        s.SetValue(fieldValue(int(i)));
        s.SetStep(m_rows[i].spec.step);
    }
    for (const CheckSpec& c : m_checks)
        if (bool* flag = checkField(c.id))
            SendMessage(GetDlgItem(hwnd(), c.id), BM_SETCHECK, *flag ? BST_CHECKED : BST_UNCHECKED, 0);
    InitExtras();
}

// The slider's path into the record. BeforeStore must come before setField, as it needs the old
// values. Coupling gets false, meaning that the slider already shows the new value. Rows marked
// positive ignore 0 and below, and the old value stays.
void CSignalPage::OnSliderMoved(int row, double v) {
    if (!bound() || row < 0 || row >= rowCount() || !std::isfinite(v)) return;
    if (m_rows[std::size_t(row)].spec.positive && v <= 0) return;
    BeforeStore(row);
    setField(row, v);
    ShowEdit(row);
    Coupling(row, false);
}

// The typed path into the record. Refused text is not kept: ShowEdit puts the stored value back
// over it, and Coupling is skipped because nothing changed.
void CSignalPage::OnEditKillFocus(int row) {
    if (!bound() || row < 0 || row >= rowCount()) return;
    Row& r = m_rows[std::size_t(row)];
    const QString text = GetWindowText(r.edit);
    // Left untouched since it was shown: nothing to take (the shown text is rounded).
    if (text == r.shown) return;
    int used = 0;
    const double v = r.spec.integer ? double(cStrToLL(text, 10, &used)) : cStrToD(text, &used);
    // Refuses text without a number, infinities and NaN, 0 or less in a positive row, and whole
    // numbers beyond 32 bits. The row's own RowMin and RowMax are not tested here.
    const bool taken = used > 0 && std::isfinite(v) && !(r.spec.positive && v <= 0) &&
                       (!r.spec.integer || (v >= INT_MIN && v <= INT_MAX));
    if (taken) {
        BeforeStore(row);
        setField(row, v);
    }
    ShowEdit(row);
    ShowSliderValue(row);
    if (taken) Coupling(row, true);
}

// Takes the typed value without moving the focus. ShowEdit renews the remembered text, so when the
// box really loses the focus later, the texts are equal and the value is not taken twice.
void CSignalPage::CommitFocusedEdit() {
    const HWND focus = GetFocus();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (focus && m_rows[i].edit == focus) OnEditKillFocus(int(i));
}

// The automatic check box has already changed its state when the click is reported, so the state
// read here is the new one.
void CSignalPage::OnCheckClicked(int id) {
    if (bool* flag = checkField(id)) *flag = SendMessage(GetDlgItem(hwnd(), id), BM_GETCHECK) == BST_CHECKED;
}

void CSignalPage::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    if (id != levelslider::LEVELSLIDER_EVENT_CHANGE || params.count < 1) return;
    const int row = rowOfControl(sourceId);
    if (row >= 0 && m_rows[std::size_t(row)].spec.slider == sourceId) {
        double v = params.args[0].toDouble();
        // A whole-number row drops the fraction of the slider's position: 3.7 becomes 3.
        if (m_rows[std::size_t(row)].spec.integer && std::isfinite(v)) v = std::trunc(v);
        OnSliderMoved(row, v);
    }
}

LRESULT CSignalPage::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_COMMAND: {
        const int id = LOWORD(w);
        const WORD code = HIWORD(w);
        const int row = rowOfControl(id);
        // The id is compared again because rowOfControl also accepts the slider's id.
        if (code == EN_KILLFOCUS && row >= 0 && m_rows[std::size_t(row)].spec.edit == id) {
            OnEditKillFocus(row);
            return 0;
        }
        if (code == BN_CLICKED) {
            // Check boxes and push buttons report clicks with the same code. Ids in the check list
            // go to their flag, the others to the page's OnButton.
            if (std::any_of(m_checks.begin(), m_checks.end(), [id](const CheckSpec& c) { return c.id == id; }))
                OnCheckClicked(id);
            else OnButton(id);
            return 0;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        // A click on the page's empty area does not take the focus from an edit box by itself, so
        // the typed value is taken here.
        CommitFocusedEdit();
        return Window::windowProc(msg, w, l);
    default:
        return Window::windowProc(msg, w, l);
    }
}

// ---- sine -------------------------------------------------------------------------------------------------------

namespace {
// These names are row numbers, so each list must keep the order of the rows in its page's
// constructor. Moving a row in only one of the two places would tie controls to the wrong fields.
enum { SIN_LEVEL, SIN_SHIFT, SIN_PHASE };
enum { PUL_AMPLITUDE, PUL_SHIFT, PUL_POROSITY, PUL_PHASE };
enum { FILE_KOEFF, FILE_DELAY, FILE_COMPRESSION };
enum { LFM_LEVEL, LFM_START, LFM_END, LFM_DURATION, LFM_SPEED };
enum { RAD_LEVEL, RAD_FILL, RAD_FOLLOW, RAD_SHIFT, RAD_COUNT, RAD_ADD_LEVEL, RAD_ADD_PHASE };
} // namespace

// Three rows, no check boxes, 14 dialog units apart. The number of decimals shown matches the
// slider's step, so one step is visible in the edit box.
CSinus::CSinus()
    : CSignalPage({{10007, 10004, 10010, "Уровень, В", "%.4f", 0.0001},
                   {10008, 10005, 10011, "Смещение, В", "%.4f", 0.0001},
                   {10015, 10006, 10012, "Фаза, град", "%.1f", 0.1}},
                  {}, 14) {}

// Null for an unknown row or without a record; bound() depends on the latter.
float* CSinus::floatField(int row) const {
    if (!m_p) return nullptr;
    switch (row) {
    case SIN_LEVEL: return &m_p->level;
    case SIN_SHIFT: return &m_p->shift;
    case SIN_PHASE: return &m_p->phase;
    default: return nullptr;
    }
}

double CSinus::RowMin(int row) const {
    // The shift's range is symmetric and shrinks by the sine's peak. With m_m at 10 and a level of
    // 2 V RMS the peak is 2.8284, which leaves -7.1716 to 7.1716.
    if (row == SIN_SHIFT) return -(m_m - m_p->level * kSqrt2);
    return 0.0;
}

double CSinus::RowMax(int row) const {
    switch (row) {
    // The same limit solved for the level and turned back into RMS: with m_m at 10 and a shift of
    // 3, (10 - 3) / 1.4142 gives 4.9497.
    case SIN_LEVEL: return (m_m - m_p->shift) / kSqrt2;
    case SIN_SHIFT: return m_m - m_p->level * kSqrt2;
    default: return 360.0;
    }
}

// The phase limits nothing else, so its changes need no coupling.
void CSinus::Coupling(int row, bool editPath) {
    if (row == SIN_LEVEL || row == SIN_SHIFT) CoupleLevelShift(row, SIN_LEVEL, SIN_SHIFT, RowMax(SIN_LEVEL), editPath);
}

// ---- pulse ------------------------------------------------------------------------------------------------------

CPulse::CPulse()
    : CSignalPage({{10013, 10017, 10020, "Уровень, В", "%.4f", 0.0001},
                   {10014, 10018, 10021, "Смещение, В", "%.4f", 0.0001},
                   {10016, 10023, 10024, "Скважность", "%.4f", 0.0001},
                   {10009, 10019, 10022, "Фаза, град", "%.1f", 0.1}},
                  {}, 14) {}

float* CPulse::floatField(int row) const {
    if (!m_p) return nullptr;
    switch (row) {
    case PUL_AMPLITUDE: return &m_p->amplitude;
    case PUL_SHIFT: return &m_p->shift;
    case PUL_POROSITY: return &m_p->porosity;
    case PUL_PHASE: return &m_p->phase;
    default: return nullptr;
    }
}

double CPulse::RowMin(int row) const { return row == PUL_SHIFT ? -double(m_m) : 0.0; }

// The amplitude is a peak value already, so no square root of 2 appears here. With m_m at 10, an
// amplitude of 4 allows a shift up to 6, and a shift of 3 an amplitude up to 7.
double CPulse::RowMax(int row) const {
    switch (row) {
    case PUL_AMPLITUDE: return double(m_m) - m_p->shift;
    case PUL_SHIFT: return double(m_m) - m_p->amplitude;
    case PUL_POROSITY: return 1.0;
    default: return 360.0;
    }
}

// Only the upper limits depend on the other field, so only they are renewed.
void CPulse::Coupling(int row, bool editPath) {
    if (row == PUL_AMPLITUDE) {
        sliderOf(PUL_SHIFT).SetMax(RowMax(PUL_SHIFT));
        if (editPath) ShowEdit(PUL_SHIFT);
    } else if (row == PUL_SHIFT) {
        sliderOf(PUL_AMPLITUDE).SetMax(RowMax(PUL_AMPLITUDE));
        if (editPath) ShowEdit(PUL_AMPLITUDE);
    }
}

// ---- file -------------------------------------------------------------------------------------------------------

CFileRead::CFileRead()
    : CSignalPage({{10051, 10045, 10044, "Коэффициент", "%.3f", 0.001},
                   {10052, 10048, 10050, "Задержка, с", "%.1f", 0.1},
                   {10054, 10056, 10058, "Сжатие, %", "%.1f", 0.1}},
                  {{ID_CYCLE, "Цикличность"}}, 14) {}

float* CFileRead::floatField(int row) const {
    if (!m_p) return nullptr;
    switch (row) {
    case FILE_KOEFF: return &m_p->koeff;
    case FILE_DELAY: return &m_p->delay;
    case FILE_COMPRESSION: return &m_p->compression;
    default: return nullptr;
    }
}

bool* CFileRead::checkField(int id) const { return m_p && id == ID_CYCLE ? &m_p->cycle : nullptr; }

double CFileRead::RowMin(int row) const {
    switch (row) {
    case FILE_KOEFF: return 0.001;
    case FILE_DELAY: return 0.0;
    default: return -1000.0;
    }
}

double CFileRead::RowMax(int row) const {
    switch (row) {
    case FILE_KOEFF: return 1000.0;
    case FILE_DELAY: return 60.0;
    default: return 90.0;
    }
}

void CFileRead::CreateExtras() {
    CreateWindowEx(0, QStringLiteral("BUTTON"), QStringLiteral("Файл..."), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                   DialogUnits(kLabelX, 6, 50, 14), hwnd(), ID_FILE_BUTTON);
    // Read-only, so a new name can come only from ChooseFile, which passes it through SetFileName.
    CreateWindowEx(0, QStringLiteral("EDIT"), QString(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                   DialogUnits(60, 7, kEditX + kEditW - 60, kRowH), hwnd(), ID_FILE_NAME);
    // Places the progress bar below the rows and the one check box, which is the + 1. A second
    // check box would need one more.
    const int y = FirstRowTop() + (rowCount() + 1) * m_rowPitch;
    CreateWindowEx(0, QString::fromLatin1(PROGRESS_CLASS), QString(), WS_CHILD | WS_VISIBLE,
                   DialogUnits(kLabelX, y, kEditX + kEditW - kLabelX, 8), hwnd(), ID_PROGRESS);
}

void CFileRead::InitExtras() { SetWindowText(GetDlgItem(hwnd(), ID_FILE_NAME), m_p ? m_p->name : QString()); }

void CFileRead::OnButton(int id) {
    if (id == ID_FILE_BUTTON) ChooseFile();
}

// A cancelled dialog and a refused name both leave the record and the shown name as they were; a
// refusal is also reported to the event log.
void CFileRead::ChooseFile() {
    if (!m_p) return;
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.owner = hwnd();
    r.initial = m_p->name;
    r.filter = QStringLiteral("Файл сигналов (*.ana)|*.ana|Все файлы (*.*)|*.*|");
    r.defaultExt = QStringLiteral("dtu");
    const std::optional<QString> chosen = FileDialog(r);
    if (!chosen) return;
    // A name the generator list cannot keep (a control character in it) is refused.
    if (!SetFileName(*m_p, *chosen)) {
        ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008u,
                    {QStringLiteral("KuvSynchroGenerator: ") + QStringLiteral("Недопустимое имя файла")});
        return;
    }
    SetWindowText(GetDlgItem(hwnd(), ID_FILE_NAME), m_p->name);
}

// ---- logarithmic sweep ------------------------------------------------------------------------------------------

CLogFreqMod::CLogFreqMod()
    : CSignalPage({{10025, 10029, 10033, "Уровень, В", "%.4f", 0.0001},
                   {10026, 10030, 10034, "Нач. частота, Гц", "%.2f", 0.01, false, true},
                   {10027, 10031, 10035, "Кон. частота, Гц", "%.2f", 0.01, false, true},
                   {10028, 10032, 10036, "Длительность, с", "%.1f", 0.1, false, true},
                   {10037, 10038, 10039, "Скрость, окт/мин", "%.2f", 0.01, false, true}},
                  {{ID_INVERSION, "Инверсия"}}, 14) {}

float* CLogFreqMod::floatField(int row) const {
    if (!m_p) return nullptr;
    switch (row) {
    case LFM_LEVEL: return &m_p->level;
    case LFM_START: return &m_p->startFrequency;
    case LFM_END: return &m_p->endFrequency;
    case LFM_DURATION: return &m_p->duration;
    case LFM_SPEED: return &m_p->speed;
    default: return nullptr;
    }
}

bool* CLogFreqMod::checkField(int id) const { return m_p && id == ID_INVERSION ? &m_p->inversion : nullptr; }

// The width of the sweep in octaves, whichever way it runs: 1 to 10 Hz and 10 to 1 Hz both give
// 3.3219. The ratio is turned over below 1, as its logarithm would make duration and speed
// negative.
float CLogFreqMod::Octaves() const {
    if (!m_p) return 0.0f;
    float ratio = m_p->endFrequency / m_p->startFrequency;
    if (ratio < 1.0f) ratio = m_p->startFrequency / m_p->endFrequency;
    return std::log2(ratio);
}

double CLogFreqMod::RowMin(int row) const {
    switch (row) {
    case LFM_LEVEL: return 0.0;
    case LFM_START: case LFM_END: return 0.01;
    case LFM_DURATION: return 1.0;
    default: return 0.1;
    }
}

double CLogFreqMod::RowMax(int row) const {
    switch (row) {
    case LFM_LEVEL: return m_m / kSqrt2;
    case LFM_START: case LFM_END: return m_f / 2.0;
    case LFM_DURATION: return Octaves() / 0.1f * 60.0f;
    default: return Octaves() * 60.0f;
    }
}

// Remembers the sweep's direction before the new frequency is stored. Once the two are equal, the
// record no longer shows which one was higher.
void CLogFreqMod::BeforeStore(int row) {
    if (row == LFM_START || row == LFM_END) m_endWasAbove = m_p->endFrequency > m_p->startFrequency;
}

// Runs after either frequency changes. It keeps the two apart, then keeps the speed and works out
// a new duration: 3.3219 octaves at 19.93 a minute take about 10 s.
void CLogFreqMod::FrequencyRule(int row, bool editPath) {
    float& start = m_p->startFrequency;
    float& end = m_p->endFrequency;
    // Taken as equal: the changed one moves 0.01 Hz away so that the order holds.
    bool moved = false;
    // The tolerance grows with the frequencies: near 100 Hz it is about 0.01 Hz. If the end is 100
    // and the start is raised from 50 to 100, the start becomes 99.99 and the sweep still runs
    // upwards.
    if (std::fabs(start + end) * 5e-5f >= std::fabs(end - start)) {
        if (row == LFM_START) start = m_endWasAbove ? start - 0.01f : start + 0.01f;
        else end = m_endWasAbove ? end + 0.01f : end - 0.01f;
        moved = true;
    }
    const float octaves = Octaves();
    if (m_p->speed > 0 && std::isfinite(m_p->speed)) m_p->duration = octaves / m_p->speed * 60.0f;
    // Both limits depend on the octaves, so both are renewed before the new duration is shown.
    sliderOf(LFM_DURATION).SetMax(RowMax(LFM_DURATION));
    sliderOf(LFM_SPEED).SetMax(RowMax(LFM_SPEED));
    ShowSliderValue(LFM_DURATION);
    ShowEdit(LFM_DURATION);
    // OnSliderMoved and OnEditKillFocus showed this row before the rule ran. It is shown again if
    // the rule may have moved the value since.
    if (editPath || moved) ShowEdit(row);
    if (editPath) ShowSliderValue(row);
}

// Duration and speed are two views of one sweep: changing one recomputes the other and leaves the
// frequencies alone. For 1 to 10 Hz, a duration of 20 s gives 9.97 octaves a minute. The level has
// no partner.
void CLogFreqMod::Coupling(int row, bool editPath) {
    switch (row) {
    case LFM_START: case LFM_END:
        FrequencyRule(row, editPath);
        break;
    case LFM_DURATION:
        if (m_p->duration > 0) m_p->speed = Octaves() / m_p->duration * 60.0f;
        ShowSliderValue(LFM_SPEED);
        ShowEdit(LFM_SPEED);
        break;
    case LFM_SPEED:
        if (m_p->speed > 0) m_p->duration = Octaves() / m_p->speed * 60.0f;
        ShowSliderValue(LFM_DURATION);
        ShowEdit(LFM_DURATION);
        break;
    default:
        break;
    }
}

// ---- radio pulse ------------------------------------------------------------------------------------------------

CRadioPulse::CRadioPulse()
    : CSignalPage({{10053, 10055, 10057, "Уровень, В", "%.4f", 0.0001},
                   {10059, 10060, 10061, "Частота зап., Гц", "%.2f", 0.01, false, true},
                   {10062, 10063, 10064, "Частота сл., Гц", "%.2f", 0.01, false, true},
                   {10065, 10066, 10067, "Смещение, В", "%.4f", 0.0001},
                   {10068, 10069, 10070, "Количество пер.", "%d", 1, true},
                   {10071, 10072, 10073, "Уровень (доп.), В", "%.4f", 0.0001},
                   {10074, 10075, 10076, "Фаза (доп.), град", "%.1f", 0.1}},
                  {}, 13) {}

float* CRadioPulse::floatField(int row) const {
    if (!m_p) return nullptr;
    switch (row) {
    case RAD_LEVEL: return &m_p->level;
    case RAD_FILL: return &m_p->fillFrequency;
    case RAD_FOLLOW: return &m_p->followFrequency;
    case RAD_SHIFT: return &m_p->shift;
    case RAD_ADD_LEVEL: return &m_p->addLevel;
    case RAD_ADD_PHASE: return &m_p->addPhase;
    default: return nullptr;
    }
}

// The period count is the page's only integer. floatField returns null for its row, so the two
// never claim the same one.
std::int32_t* CRadioPulse::intField(int row) const { return m_p && row == RAD_COUNT ? &m_p->count : nullptr; }

// A count of 0 is treated as half a period, which keeps the division in RowMax away from zero.
double CRadioPulse::Periods() const { return m_p && m_p->count != 0 ? double(m_p->count) : 0.5; }

double CRadioPulse::RowMin(int row) const {
    switch (row) {
    // The fill holds at least the pulse's periods of the follow frequency (follow <= fill / N').
    case RAD_FILL: return std::max(0.01, m_p->followFrequency * Periods());
    case RAD_FOLLOW: return 0.01;
    case RAD_SHIFT: return -(m_m - m_p->level * kSqrt2);
    default: return 0.0;
    }
}

// The timing limits are one rule, count * follow <= fill, solved for each value in turn. With a
// fill of 100 Hz, a follow of 10 Hz and a count of 5, the fill may fall to 50, the follow rise to
// 20 and the count to 10.
double CRadioPulse::RowMax(int row) const {
    switch (row) {
    case RAD_LEVEL: case RAD_ADD_LEVEL: return m_m / kSqrt2;
    case RAD_FILL: return m_f / 2.0;
    case RAD_FOLLOW: return m_p->fillFrequency / Periods();
    case RAD_SHIFT: return m_m - m_p->level * kSqrt2;
    case RAD_COUNT: return m_p->followFrequency > 0 ? double(m_p->fillFrequency) / m_p->followFrequency : 0.0;
    default: return 360.0;
    }
}

// Each of the three limits depends on the other two values, so any change renews all three rows.
// The limit is set before the value in each slider. The record itself is not changed here.
void CRadioPulse::TimingRule() {
    sliderOf(RAD_FILL).SetMin(RowMin(RAD_FILL));
    ShowSliderValue(RAD_FILL);
    sliderOf(RAD_FOLLOW).SetMax(RowMax(RAD_FOLLOW));
    ShowSliderValue(RAD_FOLLOW);
    sliderOf(RAD_COUNT).SetMax(RowMax(RAD_COUNT));
    ShowSliderValue(RAD_COUNT);
    ShowEdit(RAD_FOLLOW);
    ShowEdit(RAD_COUNT);
    ShowEdit(RAD_FILL);
}

// The additional pulse's level and phase limit nothing else and fall through to the default.
void CRadioPulse::Coupling(int row, bool editPath) {
    switch (row) {
    case RAD_LEVEL: case RAD_SHIFT:
        CoupleLevelShift(row, RAD_LEVEL, RAD_SHIFT, (m_m - m_p->shift) / kSqrt2, editPath);
        break;
    case RAD_FILL: case RAD_FOLLOW: case RAD_COUNT:
        TimingRule();
        break;
    default:
        break;
    }
}

} // namespace kuv::synchro
