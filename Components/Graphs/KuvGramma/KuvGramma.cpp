// Грамма: incoming arrays become the lines of a waterfall picture on the
// Sonoview control beside the Huebar colour scale (children 1001 and 1002, the
// operator view only). The cursor's column and row and the values of its line
// go out every 100 ms; a pulse saves the picture to a ".gru" file. Sequential
// filling adds each array as the newest line; index filling writes it into the
// line the index contact chose and replaces the whole picture.
#include <ComponentModule.h>
#include <ChartArrays.h>
#include <HuebarInterface.h>
#include <MakeAbsolutePath.h>
#include <SonoviewInterface.h>

#include <kuv/commdlg.h>
#include <kuv/numbers.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace sonoview;
using namespace huebar;

// Once running, sequential filling leaves the lines to the Sonoview control, while index filling
// keeps its own copy in m_picture and sends the whole copy again for each new array. The inputs
// store their values in members. The timer reads the cursor and its line back from the control.
// The two child controls are made only in the operator view, so access to them goes through
// HasSono and HasHue.
class CKuvGrammaCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Longer arrays are cut to their first 500000 values on arrival, and a line read back from the
    // control has the same bound.
    static constexpr std::int32_t kMaxPoints = 500000;
    static constexpr std::int32_t kMaxLines = 10000;
    // 16777216 floats, or 64 MiB at four bytes each. Without this bound 10000 lines of 500000
    // points would ask for 5000000000 values.
    static constexpr std::size_t kMaxPictureValues = 16u * 1024u * 1024u;
    // The same ids are given to the controls at creation and matched in OnEvent, so both places
    // must use these constants.
    static constexpr int kSonoviewId = 1001, kHuebarId = 1002;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void DrawInBuffer(Address image) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;

    // ---- properties ----
    bool GetAllowPicture() const { return m_bAllowPicture; }
    void SetAllowPicture(bool v);
    QString GetPictureFile() const { return m_sPictureFile; }
    void SetPictureFile(const QString& v);
    std::int32_t GetLineQuantity() const { return m_nLineQuantity; }
    void SetLineQuantity(std::int32_t v);
    float GetDeltaT() const { return m_fDeltaT; }
    void SetDeltaT(float v);
    bool GetXAutoscale() const { return m_bXAutoscale; }
    void SetXAutoscale(bool v) { m_bXAutoscale = v; SetModifiedFlag(); }
    bool GetYAutoscale() const { return m_bYAutoscale; }
    void SetYAutoscale(bool v) { m_bYAutoscale = v; SetModifiedFlag(); }
    QString GetXString() const { return m_sXUnit; }
    void SetXString(const QString& v) { m_sXUnit = v; SetModifiedFlag(); }
    QString GetYString() const { return m_sYUnit; }
    void SetYString(const QString& v) { m_sYUnit = v; SetModifiedFlag(); }
    QString GetZString() const { return m_sZUnit; }
    void SetZString(const QString& v) { m_sZUnit = v; SetModifiedFlag(); }
    bool GetBlackMode() const { return m_bBlackMode; }
    void SetBlackMode(bool v) { m_bBlackMode = v; SetModifiedFlag(); }
    bool GetXAxis() const { return m_bXAxis; }
    void SetXAxis(bool v) { m_bXAxis = v; SetModifiedFlag(); }
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }
    QString GetFillType() const { return m_bIndexMode ? m_sIndexName : m_sSequentialName; }
    void SetFillType(const QString& v);
    bool GetUseDateTime() const { return m_bUseDateTime; }
    void SetUseDateTime(bool v);
    void CopyPicture();

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // The pointer alone is not enough: the child window can be gone while the reference is still
    // held, so both are tested.
    bool HasSono() const { return m_sono && IsWindow(m_sono->hwnd()); }
    bool HasHue() const { return m_hue && IsWindow(m_hue->hwnd()); }
    // Does nothing without a control, so setters may call it in any view. T decides the type
    // handed to putProperty, which is why callers cast flags and counts to std::int32_t and
    // intervals to double.
    template <class T>
    void Sono(DISPID id, T value) {
        if (HasSono()) putProperty(m_sono.get(), id, value);
    }
    Variant SonoGet(DISPID id) {
        Variant v;
        if (HasSono()) getProperty(m_sono.get(), id, &v);
        return v;
    }
    template <class... A>
    Variant SonoCall(DISPID id, A&&... a) {
        Variant r;
        if (HasSono()) callMethod(m_sono.get(), id, &r, std::forward<A>(a)...);
        return r;
    }
    // Puts a long property when the control holds another value.
    void SonoUpdate(DISPID id, std::int32_t value) {
        // The fallback value + 1 differs from the wanted value, so a property that gives no number
        // counts as changed and is written. For 10 lines the fallback is 11, which is not 10, and
        // 10 is put.
        if (SonoGet(id).toInt(value + 1) != value) Sono(id, value);
    }
    void SonoUpdate(DISPID id, double value) {
        if (SonoGet(id).toDouble(value + 1) != value) Sono(id, value);
    }
    void AcceptCount(std::int32_t count);
    void ResizePictureBuffer();
    std::size_t BufferLines() const;
    void AddLine();
    int ApplySettings();
    static bool IsNonUniform(const std::vector<float>& x);
    void Save();
    void Layout();
    void OnHuebarMouseUp(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y);
    void OnHuebarChange();
    QString CreationStamp() const;

    ComPtr<Control> m_sono, m_hue;
    QString m_sPictureFile;
    bool m_bAllowPicture = false, m_bUseDateTime = false;
    // Own copies of the newest arrays. ApplySettings needs the X values when a later Y array
    // comes, and OnRunMode may have to draw the Y array again after the call that brought it has
    // ended.
    std::vector<float> m_lastY, m_lastX;
    bool m_bHaveY = false, m_bHaveX = false;
    bool m_bEarlyLine = false;   // the last Y array came before the run start
    std::vector<float> m_picture;             // index filling: BufferLines() lines of m_nPoints
    float* m_pHostBuffer = nullptr;
    std::int32_t m_nHostBufferIndex = 0;
    // m_nPoints is the length of the newest array on either array contact and sets the line length
    // of m_picture. m_nCurrentIndex counts from 0 and is used by index filling only.
    std::int32_t m_nLineQuantity = 10, m_nPoints = 1, m_nCurrentIndex = 0;
    // The position last sent. Both start at 0, so a cursor resting at column 0 and row 0 sends
    // nothing on contacts 7 and 8.
    std::int32_t m_nCursorColumn = 0, m_nCursorRow = 0;
    float m_fDeltaT = 1.0f;
    // Keeps its value until contact 10 brings another, so lines added in between are stamped with
    // the same time.
    double m_dAddedTime = 0;
    bool m_bIndexMode = false, m_bXAutoscale = true, m_bYAutoscale = true;
    QString m_sXLabel, m_sYAxisName, m_sYLabel, m_sXUnit, m_sYUnit, m_sZUnit;
    bool m_bBlackMode = false, m_bXAxis = false;
    QString m_sFileName;
    // Filled through Translate at creation. m_sIndexName is more than a caption: SetFillType
    // compares against it to choose the mode.
    QString m_sSequentialName, m_sIndexName, m_sFrequency, m_sTime, m_sHz, m_sSec, m_sMv;
};

// ---- creation -----------------------------------------------------------------------------------------

int CKuvGrammaCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Грамма")) == -1) return -1;
    ApplyStandardSize(115, 84, 330, 250, true);
    SetIndexedCaption(QStringLiteral("Грамма"));
    // The translated words have to be ready before the labels and units further down are copied
    // from them. The X label is only a start value, replaced by the help string of the first X
    // array; the Y axis name stays.
    m_sSequentialName = Translate(QStringLiteral("последовательное"));
    m_sIndexName = Translate(QStringLiteral("по индексам"));
    m_sFrequency = Translate(QStringLiteral("Частота"));
    m_sTime = Translate(QStringLiteral("Время"));
    m_sHz = Translate(QStringLiteral("Гц"));
    m_sSec = Translate(QStringLiteral("сек"));
    m_sMv = Translate(QStringLiteral("мВ"));
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Массив для отображения"), 0, 1.0f / 7, CONTACT_INPUT,
               IN_PARRAY, 101, false, false, true);
    AddContact(2, QStringLiteral("{ X }"), QStringLiteral("Массив для разметки оси X"), 0, 2.0f / 7, CONTACT_INPUT,
               IN_PARRAY, 101, true, false, true);
    AddContact(3, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0, 5.0f / 7, CONTACT_INPUT, IN_BOOL, 0,
               true, false, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс"), 0, 6.0f / 7, CONTACT_INPUT, IN_BOOL, 0, true, false,
               true);
    AddPropertyManagerContact();
    AddContact(6, QStringLiteral("Индекс"), QStringLiteral("Индекс"), 0, 3.0f / 7, CONTACT_INPUT, IN_SIGNAL, 1, true,
               false, true);
    AddContact(7, QStringLiteral("X"), QStringLiteral("Координата курсора по оси X"), 1, 0.25f, CONTACT_OUTPUT,
               OUT_SIGNAL, 1, true, true, true);
    AddContact(8, QStringLiteral("Y"), QStringLiteral("Координата курсора по оси Y"), 1, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, 1, true, true, true);
    AddContact(9, QStringLiteral("Текущий"), QStringLiteral("Массив значений на заданном уровне"), 1, 0.75f,
               CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddContact(10, QStringLiteral("Время"), QStringLiteral("Текущее время добавляемых данных"), 0, 4.0f / 7,
               CONTACT_INPUT, IN_DOUBLE, 14, true, false, true);
    m_sXLabel = m_sFrequency;
    m_sYAxisName = m_sTime;
    m_sXUnit = m_sHz;
    m_sYUnit = m_sSec;
    m_sZUnit = m_sMv;
    if (m_bOperateView == 1) {
        CreateControl(QString::fromUtf16(SONOVIEW_CLSID), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kSonoviewId, this, &m_sono);
        CreateControl(QString::fromUtf16(HUEBAR_CLSID), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kHuebarId, this, &m_hue);
        // Both controls start disabled and follow m_bRunning from the first OnRunMode on, so the
        // operator can use them only during a run.
        if (HasSono()) EnableWindow(m_sono->hwnd(), false);
        if (HasHue()) EnableWindow(m_hue->hwnd(), false);
        // The controls were created with an empty rectangle and get their real place here.
        Layout();
    }
    m_pHostBuffer = AllocSharedBuffer(&m_nHostBufferIndex);
    // Timer id 0 belongs to this class: OnTimer tests for it and OnClose stops it.
    SetTimer(hwnd(), 0, 100);
    return 0;
}

// Order matters. The timer stops first so that no tick asks a control being taken down; the event
// link is cut before the window is destroyed so that no event reaches this object during it; the
// reference is dropped last, since hwnd() is still needed until then.
void CKuvGrammaCtrl::OnClose() {
    KillTimer(hwnd(), 0);
    for (ComPtr<Control>* c : {&m_sono, &m_hue}) {
        if (!*c) continue;
        (*c)->Advise(nullptr, 0);
        if (IsWindow((*c)->hwnd())) DestroyWindow((*c)->hwnd());
        c->reset();
    }
    CKuvBasicOle::OnClose();
}

void CKuvGrammaCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Отображать картинку"), m_bAllowPicture, std::optional<bool>(false));
    px.exchange(QStringLiteral("Имя картинки"), m_sPictureFile, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Количество строк"), m_nLineQuantity, std::optional<std::int32_t>(10));
    px.exchange(QStringLiteral("Интервал между строками в единицах измерения по оси Y"), m_fDeltaT,
                std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Автомасштаб по оси X"), m_bXAutoscale, std::optional<bool>(true));
    px.exchange(QStringLiteral("Автомасштаб по оси Y"), m_bYAutoscale, std::optional<bool>(true));
    px.exchange(QStringLiteral("Отображение в черно-белом режиме"), m_bBlackMode, std::optional<bool>(false));
    px.exchange(QStringLiteral("Использование разметки по оси X"), m_bXAxis, std::optional<bool>(false));
    // The file name is read only from data of a version above 0x10000, because reading it from
    // older data would look for a value that was not exchanged there. Saving and resetting include
    // it whatever the loaded version is.
    if (px.isSaving() || m_nLoadedVersion > 0x10000 || px.isResetting())
        px.exchange(QStringLiteral("Имя файла сохранения"), m_sFileName, std::optional<QString>(QString()));
    // A stored count out of bounds comes back within them.
    m_nLineQuantity = std::clamp(m_nLineQuantity, 1, kMaxLines);
    // Only after loading, when the line count may have changed. Resizing fills the buffer with
    // zeros, so doing it on a save would wipe the index picture.
    if (px.isLoading()) ResizePictureBuffer();
}

// ---- properties ---------------------------------------------------------------------------------------

void CKuvGrammaCtrl::SetAllowPicture(bool v) {
    m_bAllowPicture = v;
    Sono(SONOVIEW_ALLOWPICTURE, std::int32_t(v ? 1 : 0));
    SetModifiedFlag();
}

void CKuvGrammaCtrl::SetPictureFile(const QString& v) {
    m_sPictureFile = v;
    Sono(SONOVIEW_PICTUREFILE, v);
    SetModifiedFlag();
}

void CKuvGrammaCtrl::SetLineQuantity(std::int32_t v) {
    // The bounds keep m_nLineQuantity - 1 at 0 or more, which the index limits here and in
    // RefreshData rely on. A new quantity empties both the control and the index buffer, even when
    // it equals the old one.
    m_nLineQuantity = std::clamp(v, 1, kMaxLines);
    if (HasSono()) {
        Sono(SONOVIEW_LINES, m_nLineQuantity);
        SonoCall(SONOVIEW_CLEAR);
    }
    // Uses the quantity already clamped above: going from 10 lines to 4 with index 7 moves the
    // index to 3.
    m_nCurrentIndex = std::min(m_nCurrentIndex, m_nLineQuantity - 1);
    ResizePictureBuffer();
    SetModifiedFlag();
}

void CKuvGrammaCtrl::SetDeltaT(float v) {
    m_fDeltaT = v;
    Sono(SONOVIEW_LINEINTERVAL, double(v));
    SetModifiedFlag();
}

void CKuvGrammaCtrl::SetFillType(const QString& v) {
    // Text other than the translated index name selects sequential filling. Setting the index name
    // again while already in that mode still gives a fresh, zeroed picture.
    m_bIndexMode = v == m_sIndexName;
    ResizePictureBuffer();
    SetModifiedFlag();
}

void CKuvGrammaCtrl::SetUseDateTime(bool v) {
    m_bUseDateTime = v;
    if (v) Sono(SONOVIEW_DATETIME, true);
    SetModifiedFlag();
}

void CKuvGrammaCtrl::CopyPicture() {
    if (m_bOperateView == 1) SonoCall(SONOVIEW_COPYPICTURE);
}

// ---- the picture buffer of index filling --------------------------------------------------------------

// The lines the buffer holds: the line quantity, fewer when lines of this length would pass the bound.
std::size_t CKuvGrammaCtrl::BufferLines() const {
    // Worked case: 10000 lines of 500000 points allow 16777216 / 500000 = 33 lines. With 1024
    // points the bound would be 16384 lines, so the line quantity decides. Counting at least one
    // point avoids a division by zero.
    const std::size_t points = std::size_t(std::max(m_nPoints, 1));
    return std::min(std::size_t(m_nLineQuantity), std::max<std::size_t>(1, kMaxPictureValues / points));
}

void CKuvGrammaCtrl::ResizePictureBuffer() {
    if (m_bIndexMode) {
        // Swapping with a new vector gives the old memory back, which assign or clear need not do.
        // The lines start as zeros, and earlier ones are lost.
        std::vector<float>(BufferLines() * std::size_t(std::max(m_nPoints, 1)), 0.0f).swap(m_picture);
    } else {
        // Sequential filling has no use for the buffer, so its memory is released.
        std::vector<float>().swap(m_picture);
    }
}

void CKuvGrammaCtrl::AcceptCount(std::int32_t count) {
    // Line starts in m_picture are multiples of m_nPoints, so old lines would be out of place
    // after a change of length and the buffer is made anew. Contacts 1 and 2 both come through
    // here, so another length on either one empties the index picture.
    if (count != m_nPoints) {
        m_nPoints = count;
        ResizePictureBuffer();
    }
}

// ---- inputs -------------------------------------------------------------------------------------------

std::int32_t CKuvGrammaCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // Contact 3 saves on any nonzero value, but only in a run; contact 4 clears on exactly 1,
    // running or not. Whatever was handled here, the base still gets the call.
    if (m_bOperateView == 1) {
        if (pinNum == 3 && parametr != 0 && m_bRunning && HasSono()) {
            Save();
        } else if (pinNum == 4 && parametr == 1 && HasSono()) {
            SonoCall(SONOVIEW_CLEAR);
        } else if (pinNum == 6 && parametrType == VT_KUV_FLOAT) {
            // Truncated toward zero within the lines; NaN is line 0.
            const float v = bitsFloat(parametr);
            const double line = std::isnan(v) ? 0.0 : std::clamp(std::trunc(double(v)), 0.0, double(m_nLineQuantity - 1));
            m_nCurrentIndex = std::int32_t(line);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvGrammaCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address data, std::int32_t count, std::int32_t kind) {
    // Nothing is read of an array without values.
    if (m_bOperateView == 1 && (pinNum == 1 || pinNum == 2) && count > 0 && data) {
        const std::int32_t n = std::min(count, kMaxPoints);
        const float* values = data.as<const float>();
        // A Y array draws a line at once; an X array is only stored. New X values therefore show
        // with the next Y array, and a source that wants them on the same line has to send X
        // first.
        if (pinNum == 1) {
            m_lastY.assign(values, values + n);
            m_bHaveY = true;
            // The help string is the value's name in the readout and also a switch: the text "XY"
            // makes AddLine treat the array as a whole picture in sequential filling.
            m_sYLabel = helpString;
            // Has to come before AddLine, which takes the line length from m_nPoints.
            AcceptCount(n);
            if (HasSono()) AddLine();
            // Computed at the run start before this picture counted as running: shown after its start.
            m_bEarlyLine = !m_bRunning;
        } else {
            m_lastX.assign(values, values + n);
            m_bHaveX = true;
            m_sXLabel = helpString;
            AcceptCount(n);
        }
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvGrammaCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          double value, std::int32_t type) {
    // Type 14 is the one contact 10 was declared with. The value is only kept; the next sequential
    // line is stamped with it.
    if (m_bOperateView == 1 && pinNum == 10 && type == 14) m_dAddedTime = value;
    return CKuvBasicOle::RefreshData5(sourceWnd, pinNum, helpString, value, type);
}

// ---- lines --------------------------------------------------------------------------------------------

void CKuvGrammaCtrl::AddLine() {
    // Takes one of three ways with the newest Y array: index filling, a whole picture under the
    // label "XY", or one added line. Index filling is tested first, so the label has no effect
    // there.
    if (m_bIndexMode) {
        const std::size_t points = std::size_t(m_nPoints);
        const std::size_t lines = BufferLines();
        const std::size_t line = std::min(std::size_t(m_nCurrentIndex), lines - 1);
        if (m_picture.size() != lines * points) ResizePictureBuffer();
        std::copy_n(m_lastY.begin(), std::min(points, m_lastY.size()), m_picture.begin() + std::ptrdiff_t(line * points));
        // The control is told the shape before it gets the data, and the line count is the one the
        // buffer really holds, not the quantity set by the user.
        Sono(SONOVIEW_POINTS, m_nPoints);
        Sono(SONOVIEW_LINES, std::int32_t(lines));
        SonoCall(SONOVIEW_LOADPICTURE, chart::floatArray(m_picture), m_nPoints, std::int32_t(lines));
    } else if (m_sYLabel == QLatin1String("XY")) {
        // The Y array is handed over as one picture of 256 by 256 values instead of one line, with
        // both axes marked from 1. The line quantity and X settings are not used here.
        Sono(SONOVIEW_POINTS, std::int32_t(256));
        Sono(SONOVIEW_XSTART, 1.0);
        Sono(SONOVIEW_XEND, 256.0);
        Sono(SONOVIEW_XSCALESTART, 1.0);
        Sono(SONOVIEW_XSCALESPAN, 256.0);
        Sono(SONOVIEW_LINES, std::int32_t(256));
        Sono(SONOVIEW_YSCALESTART, 1.0);
        Sono(SONOVIEW_YSCALESPAN, 256.0);
        SonoCall(SONOVIEW_LOADPICTURE, chart::floatArray(m_lastY), std::int32_t(256), std::int32_t(256));
    } else if (ApplySettings() == 0) {
        // The line is added before it is stamped, so that the time goes to this line and not to
        // the one before it.
        SonoCall(SONOVIEW_ADDLINE, chart::floatArray(m_lastY));
        SonoCall(SONOVIEW_STAMPLINE, m_dAddedTime);
    }
}

// Brings the control's settings in line with the members before a line is added. Returns 0 when
// the line may be added and 1 when X marking is on but no X array has come, in which case AddLine
// drops the line.
int CKuvGrammaCtrl::ApplySettings() {
    SonoUpdate(SONOVIEW_LINES, m_nLineQuantity);
    SonoUpdate(SONOVIEW_POINTS, m_nPoints);
    SonoUpdate(SONOVIEW_LINEINTERVAL, double(m_fDeltaT));
    SonoUpdate(SONOVIEW_BLACKWHITE, std::int32_t(m_bBlackMode ? 1 : 0));
    // Without X marking the axis counts points: 512 points run from 0 to 512. With autoscale off
    // only the data limits move, and the visible part stays as it was.
    if (!m_bXAxis) {
        if (m_nPoints > 0) {
            Sono(SONOVIEW_XSTART, 0.0);
            Sono(SONOVIEW_XEND, double(m_nPoints));
            if (m_bXAutoscale) {
                Sono(SONOVIEW_XSCALESTART, 0.0);
                Sono(SONOVIEW_XSCALESPAN, double(m_nPoints));
            }
        }
    } else {
        if (!m_bHaveX || !m_bHaveY || m_lastX.empty()) return 1;
        const std::vector<float>& x = m_lastX;
        const bool nonUniform = IsNonUniform(x);
        SonoUpdate(SONOVIEW_NONUNIFORM, std::int32_t(nonUniform ? 1 : 0));
        const double first = x.front(), last = x.back();
        if (nonUniform) {
            // Uneven steps cannot be described by a start and an end, so the control gets every X
            // value. The limits follow only when the last value is above the first, which keeps an
            // empty or reversed span from being set.
            SonoCall(SONOVIEW_XVALUES, chart::floatArray(x));
            if (last > first) {
                Sono(SONOVIEW_XSTART, first);
                Sono(SONOVIEW_XEND, last);
                if (m_bXAutoscale) {
                    Sono(SONOVIEW_XSCALESTART, first);
                    Sono(SONOVIEW_XSCALESPAN, last - first);
                }
            }
        } else {
            // Each point takes up one step, so the axis ends one step past the last value: 0, 10,
            // 20, 30 gives a range from 0 to 40, four columns of 10. A single value has step 0,
            // the test below fails, and the earlier limits stay.
            const double step = x.size() > 1 ? double(x[1]) - first : 0.0;
            if (last + step > first) {
                Sono(SONOVIEW_XSTART, first);
                Sono(SONOVIEW_XEND, last + step);
                if (m_bXAutoscale) {
                    Sono(SONOVIEW_XSCALESTART, first);
                    Sono(SONOVIEW_XSCALESPAN, last + step - first);
                }
            }
        }
    }
    // The height is the interval times the line count: 10 lines at 0.5 give a span of 5.
    if (m_bYAutoscale) {
        Sono(SONOVIEW_YSCALESTART, 0.0);
        Sono(SONOVIEW_YSCALESPAN, double(m_fDeltaT) * m_nLineQuantity);
    }
    // The text has three places for numbers, in the order X, Y, value. It is built again for each
    // line because an array can bring a new label with it.
    SonoCall(SONOVIEW_READOUT, m_sXLabel + QStringLiteral(" %f ") + m_sXUnit + QStringLiteral("  ") + m_sYAxisName +
                                   QStringLiteral(" %f ") + m_sYUnit + QStringLiteral("  ") + m_sYLabel +
                                   QStringLiteral(" %f ") + m_sZUnit);
    return 0;
}

// Compares each step with the next one and allows about one percent of difference. Steps 1 and
// 1.005 pass, since 0.99 * 1.005 is below 1 and 1 is below 1.01 * 1.005; steps 1 and 2 do not,
// since 1.98 is above 1. Fewer than three values have no two steps to compare.
bool CKuvGrammaCtrl::IsNonUniform(const std::vector<float>& x) {
    if (x.size() < 3) return false;
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        const double before = double(x[i]) - x[i - 1], after = double(x[i + 1]) - x[i];
        if (0.99 * after > before || before > 1.01 * after) return true;
    }
    return false;
}

// ---- saving -------------------------------------------------------------------------------------------

QString CKuvGrammaCtrl::CreationStamp() const {
    const double now = systemTimeNow();
    // The finite test comes before the rounding, because llround has no defined result for NaN or
    // infinity. The time is in seconds and Qt wants milliseconds; the date and time parts come out
    // in local time.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(std::isfinite(now) ? qint64(std::llround(now * 1000)) : 0);
    // A part that cannot be had shows -1.
    const bool known = std::isfinite(now) && t.isValid();
    const QDate d = t.date();
    const QTime c = t.time();
    // The precision .2 is a minimum number of digits: hour 9 prints as 09, while a four digit year
    // is printed in full.
    return QString::asprintf("%.2d.%.2d.%.2d - %.2d:%.2d:%.2d", known ? d.day() : -1, known ? d.month() : -1,
                             known ? d.year() : -1, known ? c.hour() : -1, known ? c.minute() : -1,
                             known ? c.second() : -1);
}

void CKuvGrammaCtrl::Save() {
    QString path;
    // With a file name set, a pulse saves without asking, and later pulses use the same path
    // again. "run1" becomes "run1.gru", made absolute first.
    if (!m_sFileName.isEmpty()) {
        path = MakeAbsolutePath(m_sFileName);
        if (!path.contains(QLatin1String(".gru"))) path += QLatin1String(".gru");
    } else {
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.owner = hwnd();
        request.initial = QStringLiteral("gramma.gru");
        request.filter = Translate(QStringLiteral("Файл результатов (*.gru)|*.gru|Все файлы (*.*)|*.*|"));
        request.defaultExt = QStringLiteral("gru");
        // A dialog left without a choice gives an empty path, and the save ends below before
        // anything in the control is touched.
        path = FileDialog(request).value_or(QString());
    }
    if (path.isEmpty()) return;
    // The index selects which text the next put fills, so each index has to go directly before its
    // text, and both texts have to be in place before the save.
    Sono(SONOVIEW_TEXTINDEX, std::int32_t(0));
    Sono(SONOVIEW_TEXT, Translate(QStringLiteral("Файл записан из программы KuvView")));
    Sono(SONOVIEW_TEXTINDEX, std::int32_t(1));
    Sono(SONOVIEW_TEXT, Translate(QStringLiteral("Дата и время создания записи")) + QStringLiteral(":\t") + CreationStamp());
    SonoCall(SONOVIEW_SAVE, path);
}

// ---- timer: the cursor and its line -------------------------------------------------------------------

void CKuvGrammaCtrl::OnTimer(std::uintptr_t id) {
    if (id == 0 && m_bOperateView == 1 && HasSono()) {
        const std::int32_t column = SonoGet(SONOVIEW_CURSORCOLUMN).toInt();
        const std::int32_t row = SonoGet(SONOVIEW_CURSORROW).toInt();
        // The column goes out when either coordinate changed, the row only when it changed itself.
        // From column 5, row 2 to column 5, row 3, contact 7 sends 5 again and contact 8 sends 3.
        if (column != m_nCursorColumn || row != m_nCursorRow) {
            m_nCursorColumn = column;
            SendFloat(7, float(column));
            if (row != m_nCursorRow) {
                m_nCursorRow = row;
                SendFloat(8, float(row));
            }
        }
        std::vector<float> line;
        const bool inIndexLine = m_bIndexMode && row == m_nCurrentIndex;
        // Contact 9 is served on each tick, even with a resting cursor, because new arrays change
        // the values under it. Sequential filling reads any row inside the picture; index filling
        // reads only the row that the index contact chose.
        if ((!m_bIndexMode && row >= 0 && row < m_nLineQuantity && m_nPoints > 0) || inIndexLine) {
            if (chart::floatsOfArray(SonoCall(SONOVIEW_LINEVALUES, row, m_nPoints), &line, std::size_t(kMaxPoints)))
                SendRefreshData2(9, m_sHelpString, line.data(), std::int32_t(line.size()));
        } else if (m_bIndexMode) {
            // In index filling a cursor on another row sends a line of zeros in the current
            // length. In sequential filling a row outside the picture sends nothing.
            line.assign(std::size_t(std::max(m_nPoints, 0)), 0.0f);
            SendRefreshData2(9, m_sHelpString, line.data(), std::int32_t(line.size()));
        }
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- the colour scale ---------------------------------------------------------------------------------

void CKuvGrammaCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // Built once and shared by all instances, which works because the object is passed to
    // dispatch. Only events of the colour scale are listed.
    static const EventSinkMap<CKuvGrammaCtrl> sinks = {
        onEvent<&CKuvGrammaCtrl::OnHuebarMouseUp>(HUEBAR_EVENT_MOUSEUP, kHuebarId),
        onEvent<&CKuvGrammaCtrl::OnHuebarChange>(HUEBAR_EVENT_CHANGE, kHuebarId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvGrammaCtrl::OnHuebarMouseUp(std::int16_t, std::int16_t, std::int32_t, std::int32_t) {
    if (!HasHue()) return;
    // The levels go from the scale to the picture, are applied, and then come back. The level mode
    // has to be put before APPLYLEVELS, so that the levels are applied under it.
    Variant high, low, mode;
    getProperty(m_hue.get(), HUEBAR_HIGHLEVEL, &high);
    getProperty(m_hue.get(), HUEBAR_LOWLEVEL, &low);
    Sono(SONOVIEW_HIGHLEVEL, high.toFloat());
    Sono(SONOVIEW_LOWLEVEL, low.toFloat());
    getProperty(m_hue.get(), HUEBAR_MODE, &mode);
    if (mode.toInt() == 1) Sono(SONOVIEW_LEVELMODE, std::int32_t(100));
    SonoCall(SONOVIEW_APPLYLEVELS);
    // Read back after applying, so the scale shows the levels the control really holds, which may
    // differ from those sent. The redraw follows once both are in place.
    putProperty(m_hue.get(), HUEBAR_HIGHLEVEL, double(SonoGet(SONOVIEW_HIGHLEVEL).toFloat()));
    putProperty(m_hue.get(), HUEBAR_LOWLEVEL, double(SonoGet(SONOVIEW_LOWLEVEL).toFloat()));
    callMethod(m_hue.get(), HUEBAR_REDRAW, nullptr);
}

void CKuvGrammaCtrl::OnHuebarChange() {
    if (!HasHue()) return;
    // Goes one way only: unlike on the release of the mouse, nothing is written back to the scale
    // and its mode is not asked.
    Variant high, low;
    getProperty(m_hue.get(), HUEBAR_HIGHLEVEL, &high);
    getProperty(m_hue.get(), HUEBAR_LOWLEVEL, &low);
    Sono(SONOVIEW_HIGHLEVEL, high.toFloat());
    Sono(SONOVIEW_LOWLEVEL, low.toFloat());
    SonoCall(SONOVIEW_APPLYLEVELS);
}

// ---- window -------------------------------------------------------------------------------------------

void CKuvGrammaCtrl::Layout() {
    QRect r;
    GetClientRect(hwnd(), &r);
    // For a client area of 330 by 250 the picture is 260 wide, while the scale starts at x 258 and
    // reaches to 333. It covers two pixels of the picture and passes the window's edges by two or
    // three pixels, so its border is cut off. A window narrower than 70 gives the picture width 0.
    if (HasSono()) MoveWindow(m_sono->hwnd(), 0, 0, std::max(0, r.width() - 70), r.height(), true);
    if (HasHue()) MoveWindow(m_hue->hwnd(), r.width() - 72, -2, 75, r.height() + 5, true);
}

void CKuvGrammaCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    Layout();
}

LRESULT CKuvGrammaCtrl::OnGetContacts(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnGetContacts(w, l);
    Layout();
    return 0;
}

LRESULT CKuvGrammaCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base handles the change of mode before m_bRunning is read below.
    CKuvBasicOle::OnRunMode(w, l);
    if (HasSono()) {
        EnableWindow(m_sono->hwnd(), m_bRunning);
        // Clears at the start and at the end of a run. It has to come before the early line is
        // drawn, or that line would be wiped at once.
        SonoCall(SONOVIEW_CLEAR);
        if (m_bRunning && m_bEarlyLine && m_bHaveY) AddLine();
    }
    // Reset even without a control, so that an early array is shown for one start only.
    m_bEarlyLine = false;
    if (HasHue()) EnableWindow(m_hue->hwnd(), m_bRunning);
    return 0;
}

LRESULT CKuvGrammaCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Painting ends here and is not passed to the base. In the operator view the background is
    // filled one pixel past each side; the child controls paint themselves.
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter(); p && m_bOperateView == 1) {
            QRect r;
            GetClientRect(hwnd(), &r);
            p->fillRect(r.adjusted(-1, -1, 1, 1), backColor());
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Nothing of the component shows in the design view's page picture.
void CKuvGrammaCtrl::DrawInBuffer(Address) {}

// ---- dispatch -----------------------------------------------------------------------------------------

const DispatchTable& CKuvGrammaCtrl::staticDispatchTable() {
    using C = CKuvGrammaCtrl;
    // The numbers are the ids by which callers reach the members, so a new member takes a new
    // number and existing ones keep theirs. The names and ids of the base come in through its own
    // table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGramma"), {
        property<&C::GetAllowPicture, &C::SetAllowPicture>(1, "allowPicture")
            .help(QStringLiteral("Разрешение загрузки рисунка из файла")),
        property<&C::GetPictureFile, &C::SetPictureFile>(2, "PictureFile").help(QStringLiteral("Имя файла, содержащего рисунок")),
        property<&C::GetLineQuantity, &C::SetLineQuantity>(3, "LineQuantity").help(QStringLiteral("Количество отсчетов")),
        property<&C::GetDeltaT, &C::SetDeltaT>(4, "DeltaT")
            .help(QStringLiteral("Интервал между строками в единицах измерения по оси Y")),
        property<&C::GetXAutoscale, &C::SetXAutoscale>(5, "XAutoscale").help(QStringLiteral("Автомасштаб по оси Х")),
        property<&C::GetYAutoscale, &C::SetYAutoscale>(6, "YAutoscale").help(QStringLiteral("Автомасштаб по оси Y")),
        property<&C::GetXString, &C::SetXString>(7, "XString").help(QStringLiteral("Единица измерения по оси X")),
        property<&C::GetYString, &C::SetYString>(8, "YString").help(QStringLiteral("Единица измерения по оси Y")),
        property<&C::GetZString, &C::SetZString>(9, "ZString").help(QStringLiteral("Единица измерения по оси Z")),
        property<&C::GetBlackMode, &C::SetBlackMode>(10, "BlackMode").help(QStringLiteral("Отображение в черно-белом режиме")),
        property<&C::GetXAxis, &C::SetXAxis>(11, "XAxis").help(QStringLiteral("Использование разметки по оси X")),
        property<&C::GetFileName, &C::SetFileName>(12, "FileName").help(QStringLiteral("Имя файла сохранения")),
        method<&C::CopyPicture>(13, "CopyPicture").help(QStringLiteral("Копировать график в буфер обмена")),
        property<&C::GetFillType, &C::SetFillType>(14, "FillType")
            .help(QStringLiteral("Тип заполнения граммы:последовательное;по индексам;")),
        property<&C::GetUseDateTime, &C::SetUseDateTime>(15, "UseDateTime")
            .help(QStringLiteral("Использовать время и дату для подписи оси Y")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGrammaCtrl, "KuvGramma", "{C552DEBF-CD49-479B-B1D0-B1BE89AA5E55}",
                     "{F429A159-BE67-4145-9251-ED3E12F94A0A}", "Kuv.GrammaCtrl.1", "Грамма", 1, 1)
