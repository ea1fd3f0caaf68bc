/*
 * Paints the component's background and runs the life of the chart window on top of it. The first
 * WM_PAINT in the operator view leads to CreateChart, which calls SetUpChart before the window is
 * shown. m_bChartCreated records that this attempt was made, not that it succeeded, so code
 * needing the window itself also asks HasChart.
 */
#include <ChartHost.h>

#include <kuv/control.h>

#include <QImage>
#include <QPainter>

namespace kuv {

void CKuvChartHost::SetColor(std::uint32_t& member, std::int32_t v, DISPID id) {
    if (member != std::uint32_t(v)) {
        member = std::uint32_t(v);
        // Before the creation attempt the colour is only stored.
        if (m_bChartCreated) SendColor(id, member);
    }
    SetModifiedFlag();
}

void CKuvChartHost::CreateChart() {
    // Set before the attempt, so a failed creation is not repeated at every paint.
    m_bChartCreated = true;
    ComPtr<Control> chart;
    QRect r;
    GetClientRect(hwnd(), &r);
    // Without the control's class the component goes on without a chart.
    if (SUCCEEDED(CreateControl(QString::fromUtf16(m_clsid), WS_CHILD, QRect(0, 0, r.width(), r.height()), hwnd(),
                                1001, nullptr, &chart))) {
        m_pInnerWnd = chart;
        m_bInnerCreated = true;
    }
    SetUpChart();
    if (!HasChart()) return;
    ShowWindow(m_pInnerWnd->hwnd(), SW_SHOW);
    EnableWindow(m_pInnerWnd->hwnd(), m_enableAtCreation && m_bRunning);
}

void CKuvChartHost::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bChartCreated) Chart(m_ids.place, std::int32_t(0), std::int32_t(0), std::int32_t(cx), std::int32_t(cy));
}

LRESULT CKuvChartHost::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bChartCreated && HasChart()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    return 0;
}

void CKuvChartHost::OnClose() {
    if (m_pInnerWnd) {
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        // m_bChartCreated stays true, so a later paint does not make a new chart.
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

// The design view's page picture: the component's place in the page colour.
void CKuvChartHost::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    p.setRenderHint(QPainter::Antialiasing, true);
    // One pixel wider on each side: left 10 and width 100 fill columns 9 to 110.
    p.fillRect(QRect(m_nLeft - 1, m_nTop - 1, m_nWidth + 2, m_nHeight + 2), backColor());
}

LRESULT CKuvChartHost::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        // Outside the operator view the message ends here, without painting or reaching the base
        // class.
        if (m_bOperateView != 1) return 0;
        if (QPainter* p = paintPainter()) {
            QRect r;
            GetClientRect(hwnd(), &r);
            p->fillRect(r.adjusted(-1, -1, 1, 1), backColor());
        }
        if (!m_bChartCreated) CreateChart();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

} // namespace kuv
