// Календарь: a date picker in the operator view; every date the operator sets, in the
// field or through the calendar its arrow opens, goes out on contact 1 as text in
// DateFormat ("ДД.ММ.ГГ" or "ГГГГ-ММ-ДД"). A partner that asks for the value (at run
// start) gets the date the picker shows.
#include <ComponentModule.h>

#include <kuv/commdlg.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace kuv {

namespace {

// The date-time picker's change notification (Win32 shape).
constexpr UINT DTN_DATETIMECHANGE = UINT(-759);
// As the default of dwFlags it marks a notification as carrying a date; OnDateChange drops a
// notification with another flag.
constexpr DWORD GDT_VALID = 0;

struct SYSTEMTIME {
    WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// The header has to stay the first member: the notification travels as a pointer to nmhdr, and
// windowProc casts that pointer back to the whole structure.
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = GDT_VALID;
    SYSTEMTIME st;
};

// The picker's face: the date field and the arrow that opens the calendar (the
// platform's date dialog). Each date set, also the same one chosen again in the
// calendar, notifies the parent.
QWidget* MakePickerFace(QWidget* parent, WidgetWindow& window) {
    // The lambdas below capture the handle by value, so it can still be tested with IsWindow after
    // the calendar closes.
    const HWND h = window.hwnd();
    auto* face = new QWidget(parent);
    auto* layout = new QHBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* edit = new QDateEdit(QDate::currentDate(), face);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* drop = new QToolButton(face);
    drop->setArrowType(Qt::DownArrow);
    drop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(edit);
    layout->addWidget(drop);
    const auto notify = [h](const QDate& d) {
        NMDATETIMECHANGE n;
        n.st.wYear = WORD(d.year());
        n.st.wMonth = WORD(d.month());
        n.st.wDay = WORD(d.day());
        // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0; the remainder
        // turns 7 into 0 and leaves 1 to 6 as they are.
        n.st.wDayOfWeek = WORD(d.dayOfWeek() % 7);
        notifyParent(h, DTN_DATETIMECHANGE, &n.nmhdr);
    };
    QObject::connect(edit, &QDateEdit::dateChanged, edit, notify);
    // The calendar runs inside this handler, and the face may be destroyed before it returns. The
    // guarded pointer then turns null instead of dangling.
    QObject::connect(drop, &QToolButton::clicked, edit, [h, notify, guard = QPointer<QDateEdit>(edit)] {
        DateDialogRequest r;
        r.owner = h;
        r.initial = QDateTime(guard->date(), QTime(0, 0));
        const std::optional<QDateTime> chosen = DateDialog(r);
        // A cancelled dialog gives no value. The field and the window are tested again here
        // because both may have gone while the dialog was open.
        if (!chosen || !guard || !IsWindow(h)) return;
        // setDate with the date already shown emits no dateChanged, so this case notifies
        // directly. Another date goes through setDate, whose signal calls notify, so either way
        // there is one notification.
        if (chosen->date() == guard->date()) notify(chosen->date());
        else guard->setDate(chosen->date());
    });
    return face;
}

} // namespace

// A date travels from the face as WM_NOTIFY to windowProc, then to OnDateChange, which keeps it in
// m_shown and sends it. GetUncertainData sends the kept date again without asking the field.
class CKuvDateTimeCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kPickerId = 1;

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x10001; }

    int OnCreateComponent() override {
        const QString name = QStringLiteral("Календарь");
        if (OnCreate(name) == -1) return -1;
        SetIndexedCaption(name);
        ApplyStandardSize(115, 45, 130, 24, true);
        AddContact(1, QStringLiteral("Дата"), QStringLiteral("Выбранная дата"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
                   VALUE_TEXT, true, true, true);
        AddPropertyManagerContact();
        // These names are what SendDate compares the property with, so the current format is
        // reassigned from the translated short name and not left at the built-in text.
        m_sShortName = Translate(QStringLiteral("ДД.ММ.ГГ"));
        m_sIsoName = Translate(QStringLiteral("ГГГГ-ММ-ДД"));
        m_sDateFormat = m_sShortName;
        // Outside the operator view no picker is made: m_hPicker stays 0 and m_shown invalid, so
        // requests for the value go to the base class.
        if (m_bOperateView) {
            m_shown = QDate::currentDate();   // as the picker's field starts
            m_hPicker = CreateWidgetWindow(hwnd(), kPickerId, QRect(), WS_VISIBLE | WS_CHILD, MakePickerFace);
            QRect client;
            // The picker is created with an empty rectangle, so it is fitted to the client area
            // here; later changes of size come through OnSize.
            if (m_hPicker && GetClientRect(hwnd(), &client)) MoveWindow(m_hPicker, 0, 0, client.width(), client.height(), true);
        }
        return 0;
    }

    void OnSize(UINT type, int cx, int cy) override {
        CKuvBasicOle::OnSize(type, cx, cy);
        // A size message can arrive before the picker exists, hence the test of the handle.
        if (m_bOperateView && m_hPicker && IsWindow(m_hPicker)) MoveWindow(m_hPicker, 0, 0, cx, cy, true);
    }

    QString GetDateFormat() const { return m_sDateFormat; }
    // Any text is stored as given and nothing is sent; the new format shows with the next date
    // that goes out.
    void SetDateFormat(const QString& v) {
        m_sDateFormat = v;
        SetModifiedFlag();
    }

    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override {
        // Returns 0 once the date has been sent; other contacts, and a control without a picker,
        // are left to the base class.
        if (ownContact == 1 && m_hPicker && m_shown.isValid()) {
            SendDate(m_shown.day(), m_shown.month(), m_shown.year());
            return 0;
        }
        return CKuvBasicOle::GetUncertainData(requesterWnd, requesterContact, ownContact);
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_NOTIFY) {
            const auto* head = reinterpret_cast<const NMHDR*>(l);
            // Both the child identifier and the code must match before the cast, since only then
            // does the header begin an NMDATETIMECHANGE.
            if (head && head->idFrom == UINT_PTR(kPickerId) && head->code == DTN_DATETIMECHANGE) {
                OnDateChange(*reinterpret_cast<const NMDATETIMECHANGE*>(head));
                return 0;
            }
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }

private:
    void OnDateChange(const NMDATETIMECHANGE& n) {
        if (n.dwFlags != GDT_VALID) return;
        // Stored before sending, so a partner that asks for the value while it handles the new
        // date already gets the new one.
        m_shown = QDate(n.st.wYear, n.st.wMonth, n.st.wDay);
        SendDate(n.st.wDay, n.st.wMonth, n.st.wYear);
    }

    void SendDate(int day, int month, int year) {
        QString text;
        if (m_sDateFormat == m_sIsoName) {
            // The precision pads with zeros: 5 March 2024 gives "2024-03-05".
            text = QString::asprintf("%.4d-%.2d-%.2d", year, month, day);
        } else {
            // A text that is neither of the two names falls back to the short format, and the
            // property itself then reads as the short name.
            if (m_sDateFormat != m_sShortName) m_sDateFormat = m_sShortName;
            text = QString::asprintf("%.2d.%.2d.%.2d", day, month, year);
        }
        const ValueRecord record = ValueRecord::text(&text);
        SendRefreshDataU(1, m_sHelpString, &record);
    }

    QString m_sDateFormat = QStringLiteral("ДД.ММ.ГГ");
    QString m_sShortName = QStringLiteral("ДД.ММ.ГГ"), m_sIsoName = QStringLiteral("ГГГГ-ММ-ДД");
    HWND m_hPicker = 0;
    QDate m_shown;   // the date the picker shows
};

const DispatchTable& CKuvDateTimeCtrl::staticDispatchTable() {
    using C = CKuvDateTimeCtrl;
    // In the help text the part after the colon lists the values on offer; they match the two
    // names SendDate knows.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDateTime"), {
        property<&C::GetDateFormat, &C::SetDateFormat>(1, QStringLiteral("DateFormat"))
            .help(QStringLiteral("Формат даты:ДД.ММ.ГГ;ГГГГ-ММ-ДД;"))
            .persist(QStringLiteral("Формат даты"), Variant(QStringLiteral("ДД.ММ.ГГ"))),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDateTimeCtrl, "KuvDateTime", "{1B391B89-211B-4AA4-B4E6-A5D280478D04}",
                     "{DB803959-89C5-4948-BE54-6C8E0B040125}", "KUV.DateTimeCtrl.1", "Календарь", 1, 1)
