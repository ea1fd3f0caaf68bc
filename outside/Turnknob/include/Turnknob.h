#pragma once
// The rotary-knob control "Turnknob.TurnknobCtrl.1": an integer position between a
// lower and an upper limit, shown as a knob with its pointer over a 270° scale and
// the position times the scale factor with its unit. The operator turns it with
// the left button (the pointer follows the mouse), the arrow keys or the wheel;
// every position the operator sets is fired as event 1 with one 16-bit integer.
//
// Dispatch ids (get and put): 1 Min (I2), 2 Max (I2), 3 Position (I2), 4 Unit
// (BSTR), 5 Scale (R4), 6 BackColor (UI4, COLORREF 0x00BBGGRR).
//
// Every call reaches the process's journal with the arguments as the caller
// passed them (their variant types kept), so tests see what a host wrote.
#include <ControlJournal.h>

#include <kuv/control.h>

#include <QPoint>
#include <QSize>

#include <algorithm>

#include <vector>

namespace kuv::turnknob {

constexpr const char* kTurnknobProgId = "Turnknob.TurnknobCtrl.1";
constexpr const char* kTurnknobClsid = "{3F1B8C52-7E4D-4A96-B0C1-5D2E8A7F9013}";

enum : DISPID {
    TURNKNOB_MIN = 1, TURNKNOB_MAX = 2, TURNKNOB_POSITION = 3, TURNKNOB_UNIT = 4, TURNKNOB_SCALE = 5,
    TURNKNOB_BACKCOLOR = 6,
};
constexpr DISPID TURNKNOB_EVENT_CHANGE = 1;

// One call into a control: its window, the dispatch id, the invoke flags
// (DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYGET, DISPATCH_METHOD) and the
// arguments as passed.
using ControlCall = kuv::ControlCall;

class KUV_API TurnknobCtrl : public Control {
    KUV_DECLARE_DISPATCH()
public:
    TurnknobCtrl();
    ~TurnknobCtrl() override;

    static const CLSID& classId();

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::int16_t GetMin() const { return m_nMin; }
    void SetMin(std::int16_t v);
    std::int16_t GetMax() const { return m_nMax; }
    void SetMax(std::int16_t v);
    std::int16_t GetPosition() const { return m_nPosition; }
    void SetPosition(std::int16_t v);
    QString GetUnit() const { return m_sUnit; }
    void SetUnit(const QString& v);
    float GetScale() const { return m_fScale; }
    void SetScale(float v);
    std::uint32_t GetBackColor() const { return m_crBack; }
    void SetBackColor(std::uint32_t v);

    // The limits in ascending order.
    int low() const { return std::min<int>(m_nMin, m_nMax); }
    int high() const { return std::max<int>(m_nMin, m_nMax); }

    // The position under a point of a knob of that size (the pointer's angle over
    // the 270° scale, the gap at the bottom taken to the nearer end).
    static int positionAt(QPoint p, QSize size, int low, int high);
    // A point on the pointer's line for a position (the inverse of positionAt).
    static QPoint pointFor(int position, QSize size, int low, int high);

    // Every call of every Turnknob in this process, in order.
    static std::vector<ControlCall> journal();
    static void clearJournal();
    // Live controls of this class in the process.
    static int liveCount();

private:
    // The operator set a position: kept within the limits, shown and fired when it changed.
    void operatorSet(int position);
    void paint();
    void repaint();

    std::int16_t m_nMin = 0, m_nMax = 10, m_nPosition = 0;
    QString m_sUnit;
    float m_fScale = 1.0f;
    std::uint32_t m_crBack = 0xF0F0F0;
    bool m_bTurning = false;
};

// Makes the control creatable by CLSID and ProgID in this process; also done
// when the library loads. Calling it from a program keeps the library linked.
KUV_API void registerTurnknobControl();
// Withdraws the class again (a host without the control).
KUV_API void revokeTurnknobControl();

} // namespace kuv::turnknob
