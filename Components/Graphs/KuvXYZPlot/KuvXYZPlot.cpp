// XYZ плоттер: points whose coordinates arrive as three float arrays, drawn on
// the hosted Curveboard plotter in the oscilloscope's ten coordinate systems
// with the point number as the time axis. Every array is copied on receipt and
// shown at once; a clear empties the picture; a write saves the present arrays.
#include <ComponentModule.h>
#include <XyzBase.h>
#include <XyzResultFile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kuv {

using namespace curveboard;

// Keeps the last array, name and presence flag of each axis in m_in. A new array, a clear or a
// change of coordinate system all end in ShowPoints, which sends the whole picture again from
// m_in. Contact numbers tie the parts together: 1 to 3 are served by RefreshData2 as m_in[pin -
// 1], 4 and 5 by RefreshData.
class CKuvXYPlotCtrl final : public CKuvXyzBase {
    KUV_DECLARE_DISPATCH()
public:
    // Upper bound that RefreshData2 puts on a received count. At 500000 floats an axis takes about
    // 2 MB, and point numbers still convert to float exactly, as ShowPoints needs for its time
    // values.
    static constexpr std::int32_t kMaxCount = 500000;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    void PrintScreen() {
        if (m_bOperateView == 1) Call(CB_COPYPICTURE);
    }
    void CopyData() {
        if (m_bOperateView == 1) Call(CB_COPYDATA);
        SetModifiedFlag();
    }
    bool GetAutoscale() const { return m_bAutoscale != 0; }
    // Switching on scales the present picture at once; switching off only stores the flag, so the
    // current scale stays.
    void SetAutoscale(bool v);

    // The number of points the coordinate system shows (0 when an input it needs is missing).
    std::int32_t PointCount() const;
    void WriteResultFile(const QString& path);

protected:
    // The number of points depends on which axes the system uses, so a switch, say from XY to XYZ,
    // needs the count and the arrays sent again.
    void OnCoordinateSystemChanged() override { ShowPoints(); }

private:
    // What one axis contact last delivered. present tells a received array, even one of length 0,
    // from none at all; count() is 0 in both cases, so PointCount treats them alike.
    struct Input {
        std::vector<float> values;
        bool present = false;
        QString name;
        std::int32_t count() const { return present ? std::int32_t(values.size()) : 0; }
    };
    void ShowPoints();
    void Clear();

    std::int32_t m_bAutoscale = 0;
    Input m_in[3];
};

// Returns -1 when the base window cannot be created, before any contact is added. The contact
// numbers must agree with the tests in RefreshData and RefreshData2.
int CKuvXYPlotCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("XYZ плоттер")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("XYZ плоттер"));
    ApplyStandardSize(115, 100, 100, 100, true);
    AddContact(1, QStringLiteral("Канал X"), QStringLiteral("Значения по каналу X"), 0, 1.0f / 6, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Канал Y"), QStringLiteral("Значения по каналу Y"), 0, 1.0f / 3, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Канал Z"), QStringLiteral("Значения по каналу Z"), 0, 0.5f, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Очистка"), QStringLiteral("Очистить координатную сетку"), 0, 2.0f / 3,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Запись"), QStringLiteral("Сохранить запись в файл"), 0, 5.0f / 6, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    TranslateGridTexts();
    if (m_bOperateView == 1) {
        // Has to come before the Put calls below, which set up the window created here.
        CreatePlotter();
        SendColors();
        Put(CB_TIMEAXIS, false);
        Put(CB_MARKS, true);
        Put(CB_JOINED, false);
        Put(CB_POINTS, std::int32_t(1));
        Put(CB_TIMESTEP, 1.0f);
        Put(CB_XMIN, -1e6f);
        Put(CB_YMIN, -1e6f);
        Put(CB_ZMIN, -1e6f);
        // Starting values only: once points are shown, ShowPoints replaces this time range with -n
        // to 0.
        Put(CB_TMIN, 0.0f);
        Put(CB_XMAX, 1e6f);
        Put(CB_YMAX, 1e6f);
        Put(CB_ZMAX, 1e6f);
        Put(CB_TMAX, 1.0f);
        Put(CB_TSTART, -1.0f);
        Put(CB_TLENGTH, 1.0f);
        Put(CB_COORDSYSTEM, m_nCoordSystem);
        Put(CB_GRID, m_nGrid);
        SendRanges();
    }
    return 0;
}

// The plotter is a child of this component's window, so it goes before the base closes.
void CKuvXYPlotCtrl::OnClose() {
    DestroyPlotter();
    CKuvBasicOle::OnClose();
}

void CKuvXYPlotCtrl::ExchangeOwnProperties(PropExchange& px) {
    ExchangeColorsSystemGrid(px);
    ExchangeRanges(px);
    // Stored as an integer rather than a bool, hence the conversions in GetAutoscale and
    // SetAutoscale; the default is off.
    px.exchange(QStringLiteral("Автомасштаб"), m_bAutoscale, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя файла для записи результатов"), m_sFileName, std::optional<QString>(QString()));
}

void CKuvXYPlotCtrl::SetAutoscale(bool v) {
    m_bAutoscale = v ? 1 : 0;
    if (m_bOperateView == 1 && v) Call(CB_AUTOSCALE);
    SetModifiedFlag();
}

// ---- points -------------------------------------------------------------------------------------------

std::int32_t CKuvXYPlotCtrl::PointCount() const {
    // The inputs each system uses: the time systems one, the planes two, the spaces two or three.
    static const std::vector<int> uses[] = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    // A number outside 1 to 10 counts as system 1, the same fallback as in TextOfSystem, and keeps
    // the table index within bounds.
    const int system = m_nCoordSystem >= 1 && m_nCoordSystem <= 10 ? m_nCoordSystem : 1;
    std::int32_t n = std::numeric_limits<std::int32_t>::max();
    // The shortest input in use decides. With 100 X, 80 Y and 50 Z values, XY (4) gives 80 and XYZ
    // (10) gives 50; with Y missing both give 0. Every row names at least one axis, so the
    // starting maximum never gets out.
    for (int axis : uses[system - 1]) n = std::min(n, m_in[axis].count());
    return n;
}

// Does nothing outside operate view or without a plotter; the arrays stay in m_in all the same.
void CKuvXYPlotCtrl::ShowPoints() {
    if (m_bOperateView != 1 || !HasPlotter()) return;
    const std::int32_t n = PointCount();
    if (n > 0) {
        // The count goes before the arrays, because it says how many values the plotter takes from
        // each pointer.
        Put(CB_POINTS, n);
        // The newest point sits at time 0 and older ones at negative times: 80 points span -80 to
        // 0 with length 80.
        Put(CB_TMIN, float(-n));
        Put(CB_TMAX, 0.0f);
        Put(CB_TSTART, float(-n));
        Put(CB_TLENGTH, float(n));
        static const DISPID methods[] = {CB_SETX, CB_SETY, CB_SETZ};
        // Axes the system does not use are sent too if present. With 100 X, 80 Y and 50 Z values
        // in XY, n is 80: X and Y go as they are, Z goes as a copy with 30 NaN values at the end.
        for (int axis = 0; axis < 3; ++axis) {
            const Input& in = m_in[axis];
            if (!in.present) continue;
            // The plotter reads n values of every array it is given: a shorter one goes padded.
            if (in.count() >= n) {
                Call(methods[axis], Address(in.values.data()));
            } else {
                // This copy dies at the end of the block, so its pointer is good only during the
                // call.
                std::vector<float> padded(in.values);
                padded.resize(std::size_t(n), std::numeric_limits<float>::quiet_NaN());
                Call(methods[axis], Address(padded.data()));
            }
        }
    } else {
        Call(CB_CLEAR);
    }
    Call(CB_XFORMAT, m_in[0].name + QStringLiteral(" = %f "));
    Call(CB_YFORMAT, m_in[1].name + QStringLiteral(" = %f "));
    Call(CB_ZFORMAT, m_in[2].name + QStringLiteral(" = %f "));
    Call(CB_TFORMAT, Translate(QStringLiteral("Точка")) + QStringLiteral(" = %.0f "));
    // Comes last, so that the scaling works on the points just sent.
    if (m_bAutoscale) Call(CB_AUTOSCALE);
}

// With all three inputs absent PointCount is 0, so ShowPoints takes its clearing branch. The names
// go too, leaving the axis formats without a label.
void CKuvXYPlotCtrl::Clear() {
    for (Input& in : m_in) {
        in.values.clear();
        in.values.shrink_to_fit();
        in.present = false;
        in.name.clear();
    }
    ShowPoints();
}

// ---- values in -----------------------------------------------------------------------------------------

std::int32_t CKuvXYPlotCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address data, std::int32_t count, std::int32_t kind) {
    if (pinNum >= 1 && pinNum <= 3) {
        Input& in = m_in[pinNum - 1];
        const float* values = data.as<float>();
        // A negative count becomes 0 and 600000 becomes 500000, so the copy below never runs
        // backwards or past the limit.
        const std::int32_t n = std::clamp(count, 0, kMaxCount);
        // The array is the sender's: its values are copied now.
        if (kind == ARRAY_FLOAT && values) {
            in.values.assign(values, values + n);
            in.present = true;
        } else {
            // A null pointer or another kind of data removes the axis instead of keeping its old
            // values, so systems that use it show nothing.
            in.values.clear();
            in.present = false;
        }
        in.name = helpString;
        ShowPoints();
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvXYPlotCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // The clear acts only on exactly 1, while the write below takes any non-zero value but needs a
    // running scheme in operate view.
    if (pinNum == 4 && parametr == 1) {
        Clear();
    } else if (pinNum == 5 && parametr != 0 && m_bRunning && m_bOperateView == 1) {
        const QString path = ResultFilePath(QStringLiteral("xyzplot.dtu"));
        // An empty path means that no name was chosen or its folder could not be made; nothing is
        // written then.
        if (!path.isEmpty()) WriteResultFile(path);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// The inputs lend pointers into m_in instead of copying, so m_in must not change until the text is
// built. A failed save is only logged; the caller gets no result.
void CKuvXYPlotCtrl::WriteResultFile(const QString& path) {
    xyz::ResultWords w;
    for (QString* word : {&w.plotterTitle, &w.pointCount, &w.date, &w.time, &w.point}) *word = Translate(*word);
    // An absent axis keeps its default entry, so positions 0 to 2 still stand for X, Y and Z.
    std::array<xyz::PlotterInput, 3> inputs;
    for (int i = 0; i < 3; ++i)
        if (m_in[i].present)
            inputs[std::size_t(i)] = {m_in[i].name, m_in[i].values.data(), m_in[i].count(), true};
    const std::string text = xyz::PlotterResultText(w, ResultStamp::now(), inputs);
    if (const int r = xyz::SaveResultText(path, text); r != 0)
        qWarning("XYZ plotter: \"%s\" not written (%d)", qUtf8Printable(path), r);
}

// The plotter accepts the user's input only while running. On stopping, whatever was changed in
// its window is read back into the members, so that the getters and saved properties have it.
LRESULT CKuvXYPlotCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bOperateView == 1 && HasPlotter()) {
        EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
        if (!m_bRunning) ReadBackSettings();
    }
    return 0;
}

// ---- dispatch -----------------------------------------------------------------------------------------

const DispatchTable& CKuvXYPlotCtrl::staticDispatchTable() {
    using C = CKuvXYPlotCtrl;
    using B = CKuvXyzBase;
    // Built once, on the first call, and chained to the basic table. The numbers are dispatch
    // identifiers that clients may have bound to, so existing ones must keep their meaning and new
    // entries need unused numbers.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvXYPlot"), {
        method<&C::PrintScreen>(1, "PrintScreen"),
        property<&B::GetGridColor, &B::SetGridColor>(2, "GridColor"),
        property<&B::GetCursorColor, &B::SetCursorColor>(3, "CursorColor"),
        property<&B::GetBackColor, &B::SetBackColor>(4, "BackColor"),
        property<&B::GetStartGraphColor, &B::SetStartGraphColor>(5, "StartGraphColor"),
        property<&B::GetEndGraphColor, &B::SetEndGraphColor>(6, "EndGraphColor"),
        property<&B::GetDigitsColor, &B::SetDigitsColor>(7, "DigitsColor"),
        property<&B::GetLegendColor, &B::SetLegendColor>(8, "LegendColor"),
        property<&B::GetCoordinateSystem, &B::SetCoordinateSystem>(9, "CoordinateSystem"),
        property<&B::GetCoordinateGrid, &B::SetCoordinateGrid>(10, "CoordinateGrid"),
        property<&C::GetAutoscale, &C::SetAutoscale>(11, "Autoscale"),
        property<&B::GetXstart, &B::SetXstart>(12, "Xstart"),
        property<&B::GetXend, &B::SetXend>(13, "Xend"),
        property<&B::GetYstart, &B::SetYstart>(14, "Ystart"),
        property<&B::GetYend, &B::SetYend>(15, "Yend"),
        property<&B::GetZstart, &B::SetZstart>(16, "Zstart"),
        property<&B::GetZend, &B::SetZend>(17, "Zend"),
        method<&C::CopyData>(18, "CopyData"),
        property<&B::GetFileName, &B::SetFileName>(19, "FileName"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvXYPlotCtrl, "KuvXYZPlot", "{7ADB45A6-9115-4436-B68A-D4BA4691C0AA}",
                     "{504323EC-EFCE-42C4-B463-370AA7121341}", "Kuv.XYZPlot.1", "XYZ плоттер", 1, 1)
