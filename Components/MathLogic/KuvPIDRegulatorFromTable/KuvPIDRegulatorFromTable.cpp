// ПИД регулятор из таблицы: the set value follows a programme of (time, value)
// points; a time thread counts the programme's elapsed time.
#include <ComponentModule.h>
#include <PidBlock.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kuv {

// Regulates a measured value towards a set value that follows a table of times and values.
// RefreshData2 takes the tables from pins 2 and 3, and a pulse on pin 1 opens the gate and starts
// a thread that counts elapsed time. Each measured value on pin 4 then runs one step: it finds the
// segment for the current time, interpolates the set value and sends the PID result on pin 5. The
// thread and the control share atomics, and the thread must be joined before the control goes. The
// face shows the programme, its progress and the measured value.
class CKuvPIDRegulatorFromTableCtrl : public CKuvPidCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // A std::thread destroyed while joinable ends the process, and the thread uses this object's
    // members.
    ~CKuvPIDRegulatorFromTableCtrl() override { StopTimeThread(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    void DrawInBuffer(Address image) override;

    bool GetEnabled() const { return m_enabled; }
    // Switching off makes the time thread leave at its next turn. Switching on does not start it
    // again: that takes a pulse on pin 1.
    void SetEnabled(bool v) {
        if (v != m_enabled) {
            m_enabled = v;
            m_background = false;
        }
        SetModifiedFlag();
    }
    bool GetProcessVisible() const { return m_processVisible; }
    void SetProcessVisible(bool v) {
        if (v != m_processVisible) {
            m_processVisible = v;
            dropBackground();
        }
        SetModifiedFlag();
    }
    // The programme's elapsed time in ms. Setting it moves the programme to
    // that moment (the time thread counts on from there).
    std::int32_t GetElapsedTime() const { return m_elapsedMs; }
    void SetElapsedTime(std::int32_t ms) {
        // Elapsed time is the current tick less the start tick, so 5000 puts the start 5 seconds
        // back.
        m_startTick = std::int64_t(tickCount64()) - ms;
        m_elapsedMs = ms;
    }

private:
    bool tablesPresent() const { return !m_values.empty() && !m_times.empty(); }
    // Points without a partner are left out: 5 values and 3 times make 3 points.
    std::size_t pointCount() const { return std::min(m_values.size(), m_times.size()); }
    void dropBackground() {
        m_background = false;
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }
    void Regulate();
    void FindSegment();
    void StartTimeThread();
    void StopTimeThread();
    void TimeThreadProc();
    void DrawControl(QPainter& p, int w, int h);
    // Brings the face buffer up to date for the current size.
    const QImage& paintFace();

    std::atomic<bool> m_enabled{true};
    float m_setValue = 0;
    float m_controlled = 0;
    // Open while a programme runs. The time thread polls it, and FindSegment closes it at the end.
    std::atomic<bool> m_gate{false};
    std::vector<float> m_values;
    std::vector<float> m_times;
    std::atomic<std::int32_t> m_elapsedMs{0};
    std::atomic<std::int64_t> m_startTick{0};
    bool m_firstStep = true;
    std::size_t m_segment = 0;     // 0: no segment chosen yet
    bool m_processVisible = false;
    float m_top = -1e7f, m_bottom = 1e7f;
    bool m_background = false;     // the face's background is painted and kept
    QImage m_face;

    std::thread m_thread;
    // Guards m_stopThread. The values shared during a run are atomics.
    std::mutex m_threadMutex;
    std::condition_variable m_threadWake;
    bool m_stopThread = false;
};

const DispatchTable& CKuvPIDRegulatorFromTableCtrl::staticDispatchTable() {
    using C = CKuvPIDRegulatorFromTableCtrl;
    // Chains to the CKuvBasicOle table although the class derives from CKuvPidCtrl, so the
    // coefficients and limits are listed here with ids of their own.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPIDRegulatorFromTable"), {
        method<&C::RefreshData>(DISPID_KUV_REFRESHDATA, "RefreshData").hidden()
            .params({"sourceWHND", "pinNum", "helpString", "parametr", "parametrType"}),
        property<&C::GetEnabled, &C::SetEnabled>(1, "Enabled").help("Вкл/Выкл"),
        property<&C::GetPropKoef, &C::SetPropKoef>(2, "PropKoef").help("Коэффициент пропорционального слагаемого"),
        property<&C::GetIntegrKoef, &C::SetIntegrKoef>(3, "IntegrKoef").help("Коэффициент интегрального слагаемого"),
        property<&C::GetDiffKoef, &C::SetDiffKoef>(4, "DiffKoef").help("Коэффициент дифференциального слагаемого"),
        property<&C::GetMax, &C::SetMax>(5, "MaxCurrentValue").help("Максимальное значение выходного ПИД сигнала"),
        property<&C::GetMin, &C::SetMin>(6, "MinCurrentValue").help("Минимальное значение выходного ПИД сигнала"),
        property<&C::GetProcessVisible, &C::SetProcessVisible>(7, "ProcessVisible")
            .help("Отображение выполнения процесса регулирования"),
        method<&C::ResetIntegr>(240, "ResetIntegr").help("Сброс интегральной составляющей"),
        property<&C::GetElapsedTime, &C::SetElapsedTime>(300, "ElapsedTime").hidden(),
    });
    return t;
}

int CKuvPIDRegulatorFromTableCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("ПИД-регулятор из таблицы");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(180, 100, 130, 70, true);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("На вход подается импульс"), 0.0f, 1.0f / 6.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Значения"), QStringLiteral("На входе массив значений"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("На входе массив времени, с"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Контроль"), QStringLiteral("Контроль значения"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(5, QStringLiteral("ПИД сигнал"), QStringLiteral("На выходе отрегулированное значение"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(6, QStringLiteral("Сброс"), QStringLiteral("Сброс интегральной составляющей"), 0.0f, 5.0f / 6.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvPIDRegulatorFromTableCtrl::OnClose() {
    // The thread reads this control: it ends here, before the control can go.
    StopTimeThread();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvPIDRegulatorFromTableCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        if (QPainter* p = paintPainter()) p->drawImage(0, 0, paintFace());
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, since paintFace covers the whole window.
        return 1;
    case WM_MOVE:
        dropBackground();
        return 0;
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

void CKuvPIDRegulatorFromTableCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    dropBackground();
}

// ---- values --------------------------------------------------------------------------------

std::int32_t CKuvPIDRegulatorFromTableCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                        const QString& helpString, std::int32_t parametr,
                                                        std::int32_t parametrType) {
    // While disabled, the pins change nothing here, but the base class still gets the call.
    if (m_enabled) {
        switch (pinNum) {
        case 1:
            ResetRegulation();
            m_firstStep = true;
            // Set before the thread starts, because its loop tests the gate. A zero closes it:
            // Regulate then just resets, and a new thread leaves at once.
            m_gate = parametr != 0;
            // The tables must be there before the pulse, as the time thread is started nowhere
            // else.
            if (tablesPresent()) {
                m_segment = 0;   // a new programme chooses its segment afresh
                StartTimeThread();
                Regulate();
            }
            break;
        case 4:
            m_controlled = bitsFloat(parametr);
            // Steps follow the arrival of measured values, not a timer.
            Regulate();
            break;
        case 6:
            if (parametr != 0) {
                // Makes the next step search its segment again. The elapsed time runs on.
                m_segment = 0;
                m_integral = 0.0;
            }
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvPIDRegulatorFromTableCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&,
                                                         Address data, std::int32_t count, std::int32_t) {
    // An empty array leaves the old table in place, while a null pointer with a positive count
    // clears it.
    if (count <= 0) return 0;
    count = std::min(count, KUV_MAX_ARRAY);
    const float* p = data.as<const float>();
    // Copies the data, so the table does not depend on the sender's buffer afterwards.
    auto copy = [&](std::vector<float>& table) {
        if (p) table.assign(p, p + count);
        else table.clear();
    };
    if (pinNum == 2) {
        copy(m_values);
        if (!m_values.empty()) {
            // Range for the face: values 20, 80 and 50 give a top of 80 and a bottom of 20.
            m_top = std::max(-1e7f, *std::max_element(m_values.begin(), m_values.end()));
            m_bottom = std::min(1e7f, *std::min_element(m_values.begin(), m_values.end()));
        }
    } else if (pinNum == 3) {
        copy(m_times);
    } else {
        return 0;
    }
    // The old segment index belongs to the old tables.
    m_segment = 0;
    if (tablesPresent()) dropBackground();
    return 0;
}

// ---- the programme ------------------------------------------------------------------------------

void CKuvPIDRegulatorFromTableCtrl::Regulate() {
    if (!m_bOperateView) return;
    // A closed gate, a disabled control or a missing table clears the regulation state, so nothing
    // old enters the next run.
    if (!m_gate || !m_enabled || !tablesPresent()) {
        ResetRegulation();
        return;
    }
    // The first step after a pulse sends the first table value within the limits, without a PID
    // step. The pulse itself uses it up when tables are present.
    if (m_firstStep) {
        m_firstStep = false;
        SendRefreshData(5, m_sHelpString, floatBits(pid::clamp(m_values[0], m_min, m_max)), VT_KUV_FLOAT);
        return;
    }
    const std::size_t n = pointCount();
    // Integer division gives whole seconds: 7999 ms counts as 7, so the set value moves once a
    // second.
    const float s = float(m_elapsedMs / 1000);
    // Without a segment of the current tables, the search chooses one first.
    if (m_segment < 1 || m_segment >= n) FindSegment();
    // The search above may just have closed the gate, and then the old set value stays.
    if (m_gate) {
        const std::size_t i = m_segment;
        if (i >= n) {
            m_setValue = m_values[n - 1];   // a programme of one point
        } else if (s > m_times[i]) {
            FindSegment();                  // the set value stays for this step
        } else {
            // Linear between two points: from 20 at 0 s to 80 at 10 s, second 5 gives 20 + 60 * 5
            // / 10 = 50.
            m_setValue = m_values[i - 1] +
                         (m_values[i] - m_values[i - 1]) * (s - m_times[i - 1]) / (m_times[i] - m_times[i - 1]);
        }
    }
    // The error is positive while the measured value lies below the set value.
    const float out = Step(m_setValue - m_controlled, 1e8);
    // Tested again because FindSegment can end the programme within this step. The result is then
    // not sent.
    if (m_gate) SendRefreshData(5, m_sHelpString, floatBits(out), VT_KUV_FLOAT);
    if (m_processVisible && hwnd()) InvalidateRect(hwnd(), nullptr, false);
}

void CKuvPIDRegulatorFromTableCtrl::FindSegment() {
    // Looks 20 ms ahead, so 9980 ms already counts as second 10.
    const float s = float((m_elapsedMs + 20) / 1000);
    const std::size_t n = pointCount();
    for (std::size_t k = 0; k < n; ++k) {
        if (m_times[k] > s) {
            // The segment is named by its end point and is at least 1, as the interpolation reads
            // the point before it. With times 0, 10 and 30, second 10 gives segment 2.
            m_segment = std::max<std::size_t>(k, 1);
            return;
        }
    }
    m_gate = false;   // the programme is over; the time thread ends at its next turn
}

void CKuvPIDRegulatorFromTableCtrl::StartTimeThread() {
    if (!m_bOperateView) return;
    // The old thread must be joined first: assigning to a joinable std::thread ends the process,
    // and clearing the stop flag early could keep the old one alive.
    StopTimeThread();
    m_elapsedMs = 0;
    m_startTick = std::int64_t(tickCount64());
    m_stopThread = false;
    m_thread = std::thread([this] { TimeThreadProc(); });
}

void CKuvPIDRegulatorFromTableCtrl::StopTimeThread() {
    {
        // Changed under the lock, so the thread cannot miss it between its test and its sleep.
        std::lock_guard lock(m_threadMutex);
        m_stopThread = true;
    }
    m_threadWake.notify_all();
    // A thread that has left its loop still needs the join. Without a thread this does nothing, so
    // repeated calls are fine.
    if (m_thread.joinable()) m_thread.join();
}

void CKuvPIDRegulatorFromTableCtrl::TimeThreadProc() {
    std::unique_lock lock(m_threadMutex);
    while (m_gate && m_enabled) {
        // The wait releases the lock, so StopTimeThread can set the flag, and a stop ends the wait
        // before the 20 ms are over.
        if (m_threadWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopThread; })) return;
        // Measured from the start tick, not summed from the waits, so late wake-ups do not add up.
        const std::int64_t ms = std::int64_t(tickCount64()) - m_startTick;
        // A start tick in the future gives 0, and the count stops at the largest 32-bit value,
        // about 24.8 days.
        m_elapsedMs = std::int32_t(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
    }
}

// ---- face ---------------------------------------------------------------------------------------------

void CKuvPIDRegulatorFromTableCtrl::DrawControl(QPainter& p, int w, int h) {
    const QColor back = backColor();
    auto fillBack = [&] {
        p.fillRect(QRect(0, 0, w, h), back);
        p.setPen(QPen(back, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    };
    if (!m_processVisible) {
        fillBack();
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // While the gate is open the background is kept, so the dots of earlier paints stay as a
    // trace. A closed gate wipes it at each paint.
    if (!m_gate) m_background = false;
    if (!m_background) {
        fillBack();
        p.setPen(QPen(Qt::black, 1));
        p.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), 8, 8);
        m_background = true;
    }
    if (!tablesPresent()) return;
    const std::size_t n = pointCount();
    // The margin is a fifth of the shorter side: a face of 180 by 100 has a margin of 20 and a
    // plot 140 wide.
    const int m = std::min(w, h) / 5;
    const int f = w - 2 * m;
    const float T = m_times.back();
    const float range = m_top - m_bottom;
    auto y = [&](float v) -> double {
        if (range == 0) return double(h - m) - double(h - 2 * m) / 2.0;   // a flat programme lies in the middle
        // Screen y grows downwards: at height 100 the bottom value lies at 80 and the top value at
        // 20.
        return double(h - m) - double(v - m_bottom) * double(h - 2 * m) / double(range);
    };
    // Scaled to the last time: with T = 10 and a width of 140, second 5 lies at 20 + 70 = 90.
    auto x = [&](float t) { return double(m) + x86Trunc(double(t) / double(T) * f); };
    for (const QColor& c : {QColor(Qt::black), QColor(0, 255, 0)}) {
        p.setPen(QPen(c, 2));
        // Joins neighbouring points, so a single point draws no line.
        for (std::size_t k = 0; k + 1 < n; ++k)
            p.drawLine(QPointF(x(m_times[k]), y(m_values[k])), QPointF(x(m_times[k + 1]), y(m_values[k + 1])));
    }
    const int b = std::min(m / 2, 10);
    const int top = h - b - 4;
    const int elapsedSeconds = m_elapsedMs / 1000;
    // The first test also catches T = 0 before the division. At 5000 ms of 10 s the bar is 70 of
    // 140 pixels long.
    const int progress = T <= float(elapsedSeconds) ? f : x86Trunc(double(m_elapsedMs) / 1000.0 / double(T) * f);
    QPainterPath track;
    track.addRoundedRect(QRectF(m, top, f, b), 3, 3);
    QLinearGradient trackFill(0, top, 0, top + b);
    trackFill.setColorAt(0, QColor(0x50, 0x50, 0x50));
    trackFill.setColorAt(1, QColor(0x27, 0x27, 0x27));
    p.fillPath(track, trackFill);
    if (progress > 0) {
        QPainterPath done;
        done.addRoundedRect(QRectF(m, top, progress, b), 3, 3);
        QLinearGradient doneFill(0, top, 0, top + b);
        doneFill.setColorAt(0, QColor(0x7F, 0, 0));
        doneFill.setColorAt(0.3, QColor(0x7F, 0, 0));
        doneFill.setColorAt(0.8, QColor(0xF4, 0, 0));
        doneFill.setColorAt(1, QColor(0xF4, 0, 0));
        p.fillPath(done, doneFill);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    // A 4 pixel dot at the end of the progress, at the height of the measured value. A value
    // outside the table's range lies outside the plot.
    p.drawEllipse(QRectF(double(m) + progress - 2, double(x86Trunc(y(m_controlled))) - 2, 4, 4));
}

const QImage& CKuvPIDRegulatorFromTableCtrl::paintFace() {
    // At least one pixel each way, so that the image is never null.
    const int w = std::max(m_nWidth, 1), h = std::max(m_nHeight, 1);
    if (m_face.size() != QSize(w, h)) {
        // A new QImage has undefined pixels, so the background must be painted again.
        m_face = QImage(w, h, QImage::Format_ARGB32);
        m_background = false;
    }
    QPainter p(&m_face);
    DrawControl(p, w, h);
    return m_face;
}

void CKuvPIDRegulatorFromTableCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    // The same face that WM_PAINT shows, so drawing into a page adds a dot to the trace as well.
    const QImage& face = paintFace();
    QPainter p(page);
    p.drawImage(m_nLeft, m_nTop, face);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPIDRegulatorFromTableCtrl, "KuvPIDRegulatorFromTable",
                     "{0495C1AF-18B2-427D-9060-3280FFB0FEF4}", "{960E35EE-AEBF-45F8-BEE1-8D0F26C7666B}",
                     "Kuv.PIDRegulatorFromTable.1", "ПИД регулятор из таблицы", 1, 1)
