// Будильник: triggers at a moment of local time, once or periodically, from a
// worker thread that waits for the due moment while the project runs.
#include "AlarmSchedule.h"

#include <ComponentModule.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <QApplication>
#include <QPainter>

#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kuv {

constexpr UINT WM_KUV_ALARM = WM_USER + 511;   // 1535: wParam arming, lParam the trigger's seconds since 1970

namespace {

// The position of a text is the stored operation type and must match the values of
// alarm::Periodicity.
const char* const kOperationTypes[] = {"Однократно", "Раз в час", "Раз в сутки", "Раз в неделю", "Раз в месяц",
                                       "С заданным периодом"};
const char* const kFirstTypes[] = {"В заданное время", "С заданной задержкой"};
// The position is the stored text format and selects the case in formatTrigger, with the first
// text as its default case.
const char* const kTextFormats[] = {"ДД.ММ.ГГГГ ЧЧ : ММ : СС", "ДД.ММ.ГГГГ", "ЧЧ:ММ : СС",
                                    "ГГГГ - ММ - ДД ЧЧ : ММ : СС", "ГГГГ_ММ_ДД_ЧЧ_ММ_СС"};
const char* const kDays[] = {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"};

// Leap years follow the Gregorian rule: 2000 has 29 days in February, 1900 has 28. A month outside
// 1 ... 12 counts as 30 days.
int daysInMonth(int month, std::int32_t year) {
    switch (month) {
    case 2: return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 30;
    }
}

// The trigger text in one of the five layouts.
QString formatTrigger(int format, const LocalTimeFields& f) {
    switch (format) {
    case 1: return csprintf("%02d.%02d.%04d", f.day, f.month, f.year);
    case 2: return csprintf("%02d:%02d:%02d", f.hour, f.minute, f.second);
    case 3: return csprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    case 4: return csprintf("%04d_%02d_%02d_%02d_%02d_%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    default: return csprintf("%02d.%02d.%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute, f.second);
    }
}

} // namespace

// Splits the work between two threads. The owner's side turns the properties into a schedule and
// arms it; the worker sleeps until the due moment, moves the schedule on and posts WM_KUV_ALARM;
// the window procedure then sends the outputs in OnAlarm. The setters of the time and period only
// store values, which take effect at the next arming, while SetActivate arms or cancels at once
// during a run.
class CKuvAlarmClockCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The worker uses the mutex, the condition and the schedule of this object, so it must have
    // ended before they are destroyed; destroying a thread that is still joinable would also
    // terminate the program.
    ~CKuvAlarmClockCtrl() override { StopWorker(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetActivate() const { return m_activate; }
    void SetActivate(bool v);
    QString GetOperationType() const { return m_opTypes[std::size_t(inRange(m_opType, 0, 5) ? m_opType : 3)]; }
    void SetOperationType(const QString& v) {
        // An unknown text selects 3, weekly, the same fallback the getter uses.
        m_opType = indexOf(m_opTypes, v, 3);
        SetModifiedFlag();
    }
    QString GetFirstType() const { return m_firstTypes[m_firstType == 1 ? 1 : 0]; }
    void SetFirstType(const QString& v) {
        m_firstType = v == m_firstTypes[1] ? 1 : 0;
        SetModifiedFlag();
    }
    QString GetDateInString() const { return m_formats[std::size_t(inRange(m_textFormat, 1, 4) ? m_textFormat : 0)]; }
    void SetDateInString(const QString& v) {
        m_textFormat = indexOf(m_formats, v, 0);
        SetModifiedFlag();
    }
    std::uint16_t GetFirstYear() const { return std::uint16_t(m_firstYear); }
    void SetFirstYear(std::uint16_t v) { setField(m_firstYear, v, v > 0); }
    std::uint16_t GetFirstMonth() const { return m_firstMonth; }
    void SetFirstMonth(std::uint16_t v) { setField(m_firstMonth, v, v >= 1 && v <= 12); }
    std::uint16_t GetFirstDay() const { return m_firstDay; }
    // Checked against the month and year held at this moment, so those have to be set first: while
    // the month is 4, a day of 31 is ignored.
    void SetFirstDay(std::uint16_t v) { setField(m_firstDay, v, v >= 1 && v <= daysInMonth(m_firstMonth, m_firstYear)); }
    std::uint16_t GetFirstHour() const { return m_firstHour; }
    void SetFirstHour(std::uint16_t v) { setField(m_firstHour, v, v < 24); }
    std::uint16_t GetFirstMinute() const { return m_firstMinute; }
    void SetFirstMinute(std::uint16_t v) { setField(m_firstMinute, v, v < 60); }
    std::uint16_t GetFirstSecond() const { return m_firstSecond; }
    void SetFirstSecond(std::uint16_t v) { setField(m_firstSecond, v, v < 60); }
    QString GetDayOfWeek() const { return m_days[std::size_t(inRange(m_dayOfWeek, 1, 7) ? m_dayOfWeek - 1 : 0)]; }
    void SetDayOfWeek(const QString& v) {
        // The list starts at 0 and the stored day at 1, so "Среда" at position 3 is stored as 4.
        // An unknown text gives Sunday.
        m_dayOfWeek = std::uint16_t(indexOf(m_days, v, 0) + 1);
        SetModifiedFlag();
    }
    std::uint32_t GetIntervalInSec() const { return m_interval; }
    void SetIntervalInSec(std::uint32_t v) { setField(m_interval, v, v > 0); }
    std::int32_t GetDelayInSec() const { return m_delay; }
    void SetDelayInSec(std::int32_t v) { setField(m_delay, v, v > 0); }
    bool GetBeep() const { return m_beep; }
    void SetBeep(bool v) {
        m_beep = v;
        SetModifiedFlag();
    }

private:
    static bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
    template <std::size_t N>
    static std::int32_t indexOf(const std::array<QString, N>& texts, const QString& v, std::int32_t fallback) {
        // Compares whole texts in their translated form; if two translations are equal, the first
        // one wins.
        for (std::size_t i = 0; i < N; ++i)
            if (texts[i] == v) return std::int32_t(i);
        return fallback;
    }
    template <class T, class V>
    void setField(T& member, V v, bool valid) {
        // A value out of range leaves the member as it was.
        if (valid) member = T(v);
        SetModifiedFlag();
    }

    void ArmTimer();
    void CancelTimer();
    void StartWorker();
    void StopWorker();
    void AlarmThreadProc();
    LRESULT OnAlarm(WPARAM w, LPARAM l);

    bool m_activate = true;
    bool m_beep = false;
    std::int32_t m_opType = alarm::Weekly;
    std::int32_t m_firstType = 0;
    std::int32_t m_textFormat = 0;
    std::int32_t m_firstYear = 1970;
    std::uint16_t m_firstMonth = 1, m_firstDay = 1, m_firstHour = 0, m_firstMinute = 0, m_firstSecond = 0;
    std::uint16_t m_dayOfWeek = 1;      // 1 Sunday ... 7 Saturday
    std::uint32_t m_interval = 5;
    std::int32_t m_delay = 5;
    QString m_triggerText;
    ValueRecord m_textRecord;
    std::array<QString, 6> m_opTypes;
    std::array<QString, 2> m_firstTypes;
    std::array<QString, 5> m_formats;
    std::array<QString, 7> m_days;

    // Shared with the worker thread under m_mutex.
    std::mutex m_mutex;
    // Notified on arming, on cancelling and on stopping, so that the worker looks at the shared
    // state again.
    std::condition_variable m_wake;
    std::thread m_worker;
    bool m_stop = false;
    // False while there is nothing to wait for: cancelled, not convertible to a moment, or a
    // single trigger already spent.
    bool m_armed = false;
    WPARAM m_arming = 0;                // counts armings; triggers of an older one are dropped
    alarm::Schedule m_schedule;
    std::int32_t m_filterDay = 1;       // weekly: day of week; monthly: day of the month
    // Set at creation, before a worker can exist, and only read by the worker afterwards.
    HWND m_owner = 0;
};

const DispatchTable& CKuvAlarmClockCtrl::staticDispatchTable() {
    using C = CKuvAlarmClockCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvAlarmClock"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate"),
        property<&C::GetOperationType, &C::SetOperationType>(2, "OperationType"),
        property<&C::GetFirstType, &C::SetFirstType>(3, "FirstType"),
        property<&C::GetDateInString, &C::SetDateInString>(4, "DateInString"),
        property<&C::GetFirstYear, &C::SetFirstYear>(5, "FirstYear"),
        property<&C::GetFirstMonth, &C::SetFirstMonth>(6, "FirstMonth"),
        property<&C::GetFirstDay, &C::SetFirstDay>(7, "FirstDay"),
        property<&C::GetFirstHour, &C::SetFirstHour>(8, "FirstHour"),
        property<&C::GetFirstMinute, &C::SetFirstMinute>(9, "FirstMinute"),
        property<&C::GetFirstSecond, &C::SetFirstSecond>(10, "FirstSecond"),
        property<&C::GetDayOfWeek, &C::SetDayOfWeek>(11, "DayOfWeek"),
        property<&C::GetIntervalInSec, &C::SetIntervalInSec>(12, "IntervalInSec"),
        property<&C::GetDelayInSec, &C::SetDelayInSec>(13, "DelayInSec"),
        property<&C::GetBeep, &C::SetBeep>(14, "Beep"),
    });
    return t;
}

int CKuvAlarmClockCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Будильник");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Событие"), QStringLiteral("Срабатывание будильника"), 1.0f, 0.25f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("Время срабатывания в формате DATE"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_DOUBLE, VT_KUV_DOUBLE, true, true, true);
    AddContact(4, QStringLiteral("Время"), QStringLiteral("Время срабатывания в виде текста"), 1.0f, 0.75f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    // The text properties are read and matched through these translated lists, so they have to be
    // filled before such a property is used.
    for (std::size_t i = 0; i < m_opTypes.size(); ++i) m_opTypes[i] = Translate(QString::fromUtf8(kOperationTypes[i]));
    for (std::size_t i = 0; i < m_firstTypes.size(); ++i) m_firstTypes[i] = Translate(QString::fromUtf8(kFirstTypes[i]));
    for (std::size_t i = 0; i < m_formats.size(); ++i) m_formats[i] = Translate(QString::fromUtf8(kTextFormats[i]));
    for (std::size_t i = 0; i < m_days.size(); ++i) m_days[i] = Translate(QString::fromUtf8(kDays[i]));
    m_activate = true;
    m_beep = false;
    // A new alarm starts from the present local time, with the weekday of today, so its weekly
    // default is consistent with its date.
    const LocalTimeFields now = localFieldsFromUnix(std::int64_t(std::floor(systemTimeNow())));
    m_firstYear = now.year;
    m_firstMonth = std::uint16_t(now.month);
    m_firstDay = std::uint16_t(now.day);
    m_firstHour = std::uint16_t(now.hour);
    m_firstMinute = std::uint16_t(now.minute);
    m_firstSecond = std::uint16_t(now.second);
    m_dayOfWeek = std::uint16_t(now.dayOfWeek + 1);
    m_opType = alarm::Weekly;
    m_textFormat = 0;
    m_firstType = 0;
    m_interval = 5;
    m_delay = 5;
    m_owner = hwnd();
    m_textRecord.type = RECORD_TEXT;
    return 0;
}

LRESULT CKuvAlarmClockCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_ALARM:
        return OnAlarm(w, l);
    case WM_PAINT:
        if (QPainter* p = paintPainter(); p && !m_bOperateView) DrawBlockFace(*p, QRect(0, 0, m_nWidth, m_nHeight));
        return 0;
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

void CKuvAlarmClockCtrl::OnClose() {
    // The worker is joined first, so it posts nothing more to the window while the base class
    // closes. The cancel after it makes OnAlarm drop a trigger that is still in the queue.
    StopWorker();
    CancelTimer();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvAlarmClockCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (w) {
        // Harmless when the worker already runs. An alarm that is not activated still gets its
        // worker, which sleeps until input 1 or the property arms it.
        StartWorker();
        if (m_bRunning && m_activate) ArmTimer();
        else CancelTimer();
    } else {
        StopWorker();
        // Raises the arming number, so a trigger posted just before the stop sends no outputs.
        CancelTimer();
    }
    return 0;
}

std::int32_t CKuvAlarmClockCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    // Each value other than 0 arms anew, even when the alarm is already active. With a delay of 5
    // seconds, a second 1 after 3 seconds moves the trigger to 8 seconds after the first.
    if (pinNum == 1 && m_bRunning) SetActivate(parametr != 0);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvAlarmClockCtrl::SetActivate(bool v) {
    m_activate = v;
    if (!v) CancelTimer();
    else if (m_bRunning) ArmTimer();
    SetModifiedFlag();
}

// ---- the timer and its worker ----------------------------------------------------------------------

void CKuvAlarmClockCtrl::ArmTimer() {
    alarm::Settings s;
    s.periodicity = m_opType;
    s.afterDelay = m_firstType == 1;
    s.year = m_firstYear;
    s.month = m_firstMonth;
    s.day = m_firstDay;
    s.hour = m_firstHour;
    s.minute = m_firstMinute;
    s.second = m_firstSecond;
    s.delaySeconds = double(m_delay);
    s.intervalSeconds = double(m_interval);
    // Worked out before the mutex is taken, so the lock covers only the copying of the result.
    const std::optional<alarm::Schedule> schedule = alarm::arm(s, systemTimeNow());
    {
        std::lock_guard lock(m_mutex);
        // Counted up even when no schedule came out, so triggers posted under the earlier settings
        // are dropped in either case.
        ++m_arming;
        // A first moment that has no local time leaves the alarm unarmed.
        m_armed = schedule.has_value();
        if (schedule) m_schedule = *schedule;
        // Only the weekly and monthly kinds look at this value. It is copied here so that the
        // worker reads it under the mutex and not from the properties.
        m_filterDay = m_opType == alarm::Weekly ? m_dayOfWeek : m_firstDay;
    }
    m_wake.notify_all();
}

void CKuvAlarmClockCtrl::CancelTimer() {
    {
        std::lock_guard lock(m_mutex);
        ++m_arming;
        m_armed = false;
    }
    // Notified after the lock is released, so the woken worker can take the mutex without running
    // into this thread.
    m_wake.notify_all();
}

void CKuvAlarmClockCtrl::StartWorker() {
    // Assigning to a thread that is still joinable would terminate the program, so a second start
    // has to leave here.
    if (m_worker.joinable()) return;
    // Needs no lock, as no worker exists at this point. Without the reset, a worker started after
    // an earlier stop would end at once.
    m_stop = false;
    m_worker = std::thread([this] { AlarmThreadProc(); });
}

void CKuvAlarmClockCtrl::StopWorker() {
    // The worker only waits and posts, so it ends at once.
    {
        // Setting the flag under the mutex keeps it from falling between the worker's test and its
        // wait, where the notification would be lost and the join would hang.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void CKuvAlarmClockCtrl::AlarmThreadProc() {
    // Held for the whole loop and released only inside the waits, so each pass sees the schedule,
    // the filter day and the arming number of one and the same arming.
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            // Waits without a condition of its own; going back to the top of the loop covers
            // spurious wakes, a stop and a new arming alike.
            m_wake.wait(lock);
            continue;
        }
        // The remaining time is computed afresh after each wake, so a wait that ends early or a
        // schedule replaced meanwhile cannot trigger before the due moment.
        if (const int ms = systemTimeWaitMs(m_schedule.due); ms > 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(ms));
            continue;
        }
        const double now = systemTimeNow();
        // The real moment of the trigger in whole seconds, not the due one; this is what the
        // outputs later show.
        const std::int64_t trigger = std::int64_t(std::floor(now));
        const std::int32_t kind = m_schedule.periodicity;
        const std::int32_t filterDay = m_filterDay;
        const WPARAM arming = m_arming;
        // Moved on before posting, and past all missed periods at once: with a step of 5, due at
        // 100 and now 112, the next moment is 115 and only one trigger results. A single alarm
        // returns false and is disarmed, which sends the loop back to waiting.
        if (!alarm::advance(m_schedule, now)) m_armed = false;
        bool ok = false;
        const LocalTimeFields f = localFieldsFromUnix(trigger, &ok);
        bool notify = true;
        // The schedule of the weekly and monthly kinds comes due daily, and only the matching day
        // is reported. A Wednesday has dayOfWeek 3 and matches filter day 4; a monthly day of 31
        // reports nothing in a month of 30 days. If the local date cannot be found, these two
        // kinds stay silent.
        if (kind == alarm::Weekly) notify = ok && f.dayOfWeek + 1 == filterDay;
        else if (kind == alarm::Monthly) notify = ok && f.day == filterDay;
        // Posting does not wait for the window's thread. A call that waited could deadlock with
        // StopWorker, which takes the mutex held here and then joins this thread.
        if (notify) PostMessage(m_owner, WM_KUV_ALARM, arming, LPARAM(trigger));
    }
}

// Runs from the window procedure with what the worker posted: the arming number in w and the
// trigger's seconds in l.
LRESULT CKuvAlarmClockCtrl::OnAlarm(WPARAM w, LPARAM l) {
    {
        std::lock_guard lock(m_mutex);
        // A trigger posted under arming 4 and followed by a cancel meets the number 5 here and is
        // ignored.
        if (w != m_arming) return 0;   // cancelled or armed anew since
    }
    bool ok = false;
    const LocalTimeFields f = localFieldsFromUnix(std::int64_t(l), &ok);
    // A moment without a local time sends date 0.0 and an empty text, but the event still goes
    // out.
    const DATE date = ok ? oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second) : 0.0;
    // The event contact goes to 1 here and back to 0 below, with the text and the date sent in
    // between, so each trigger is a complete pulse and the next one starts from 0 again.
    SendRefreshData(2, m_sHelpString, 1, VT_KUV_LONG);
    m_triggerText = ok ? formatTrigger(m_textFormat, f) : QString();
    // Built on a member rather than a local string, so the text it was given outlives this call.
    m_textRecord = ValueRecord::text(&m_triggerText);
    SendRefreshDataU(4, m_sHelpString, &m_textRecord);
    SendRefreshData5(3, m_sHelpString, VT_KUV_DOUBLE, date);
    SendRefreshData(2, m_sHelpString, 0, VT_KUV_LONG);
    if (m_beep) QApplication::beep();
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvAlarmClockCtrl, "KuvAlarmClock", "{B142E49E-1F59-4CB0-A3DA-DB47620DF86D}",
                     "{DE9B1917-269D-4E9A-A297-32C493EED01D}", "Kuv.AlarmClock.1", "Будильник", 1, 0)
