// Индикатор процесса: a marquee progress bar shown while the process input is true at run time.
#include <ComponentModule.h>

#include <kuv/widgethost.h>

namespace kuv {

// Wraps a native progress bar in marquee mode and shows it only while a process is reported as
// active. A word on contact 1 goes through RefreshData to SetProcess, which starts or stops the
// animation and shows or hides the component's window, but only in run mode. OnRunMode sets the
// starting point for both modes: hidden on start, visible with the bar still on stop. The methods
// share the last value and the bar's handle, which may be null.
class CKuvProcessIndicatorCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kBarId = 1;
    static constexpr LPARAM kMarqueeStepMs = 50;

    std::uint32_t componentVersion() const override { return 0x30000; }
    // Nothing of its own is stored with the page, so a new object begins with m_nProcess at 0.
    void ExchangeOwnProperties(PropExchange&) override {}
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetProcess() const { return m_nProcess; }
    void SetProcess(std::int32_t v);

private:
    std::int32_t m_nProcess = 0;
    // Child of the component's window; 0 until OnCreateComponent makes it, and still 0 if that
    // failed.
    HWND m_hBar = 0;
};

int CKuvProcessIndicatorCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Индикатор процесса");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 40, 130, 25, true);
    AddContact(1, QStringLiteral("Процесс"), QStringLiteral("Состояние процесса"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    // Created with an empty rectangle: OnSize gives it an area, and does so in the operator view
    // alone.
    m_hBar = CreateWindowEx(0, QString::fromLatin1(PROGRESS_CLASS), QString(), WS_CHILD | WS_VISIBLE | WS_BORDER, QRect(),
                            hwnd(), kBarId);
    // A missing bar is not an error here. The component carries on, which is why each later use
    // tests the handle first.
    if (m_hBar) {
        // PBM_SETMARQUEE animates only a bar that has PBS_MARQUEE; the style is or-ed in to keep
        // the bits already set.
        SetWindowLong(m_hBar, GWL_STYLE, GetWindowLong(m_hBar, GWL_STYLE) | PBS_MARQUEE);
        EnableWindow(m_hBar, false);
    }
    AddPropertyManagerContact();
    return 0;
}

LRESULT CKuvProcessIndicatorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base goes first because the code below relies on the running flag being up to date.
    CKuvBasicOle::OnRunMode(w, l);
    const bool run = w != 0;
    if (m_hBar && IsWindow(m_hBar)) EnableWindow(m_hBar, run);
    if (run) {
        ShowWindow(hwnd(), SW_HIDE);    // whatever VisibleInRun says; the first value decides
    } else {
        // Cleared directly, so the next run does not begin with the value of the last one.
        m_nProcess = 0;
        // The running flag is already down, so the setter would not reach the bar: stop it here.
        if (m_hBar && IsWindow(m_hBar)) SendMessage(m_hBar, PBM_SETMARQUEE, 0, 0);
        SetModifiedFlag();
        ShowWindow(hwnd(), SW_SHOW);
    }
    return 0;
}

void CKuvProcessIndicatorCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bOperateView && m_hBar && IsWindow(m_hBar)) MoveWindow(m_hBar, 0, 0, cx, cy, true);
}

std::int32_t CKuvProcessIndicatorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                   std::int32_t parametr, std::int32_t parametrType) {
    // Contact 1 is the input added in OnCreateComponent; the base still gets the call for every
    // contact.
    if (pinNum == 1) SetProcess(parametr);   // the word as it is: 0 stops, any other starts
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

// Serves both the input and the Process property. Any nonzero value counts as on: 7 sends 1 with a
// 50 ms step and shows the window, 0 sends 0 and hides it. Outside run mode the value is only
// recorded, and OnRunMode does not replay it on start.
void CKuvProcessIndicatorCtrl::SetProcess(std::int32_t v) {
    m_nProcess = v;
    if (m_bRunning) {
        if (m_hBar && IsWindow(m_hBar)) SendMessage(m_hBar, PBM_SETMARQUEE, v != 0, v != 0 ? kMarqueeStepMs : 0);
        ShowWindow(hwnd(), v != 0 ? SW_SHOW : SW_HIDE);
    }
    SetModifiedFlag();
}

const DispatchTable& CKuvProcessIndicatorCtrl::staticDispatchTable() {
    using C = CKuvProcessIndicatorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvProcessIndicator"), {
        property<&C::GetProcess, &C::SetProcess>(1, "Process"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvProcessIndicatorCtrl, "KuvProcessIndicator", "{37C4ECCE-9C4A-4F2D-93CD-9B08B427DFCE}",
                     "{7F485EF5-11F6-4BA8-8F80-E89679CBA8AF}", "Kuv.ProcessIndicator.1", "Индикатор процесса", 1, 1)
