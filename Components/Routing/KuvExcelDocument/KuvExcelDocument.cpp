// Документ Excel: at run time starts a private spreadsheet application, opens
// the workbook ExcelDocName (or adds an empty one) and hands the workbook to the
// blocks on contact 5; further inputs show or hide the application and save the
// workbook. Disconnecting quits the application and makes sure it is gone.
#include <ComponentModule.h>
#include <ExcelCalls.h>
#include <KuvFile.h>
#include <SecretText.h>

#include <kuv/paths.h>

namespace kuv {

using namespace excel;

namespace {

// One timer serves all the windows waiting in m_reaps.
constexpr std::uintptr_t kReapTimer = 1;
// An application that stays after Quit gets about one step to leave by itself and another to
// answer WM_CLOSE before OnTimer destroys its window.
constexpr UINT kReapStepMs = 1000;

// The failures of an application that is no longer there (the RPC facility).
bool applicationGone(HRESULT hr) { return ((std::uint32_t(hr) >> 16) & 0x1FFF) == 1 || hr == CO_E_OBJNOTCONNECTED; }

// The sink of the application's events; it lives inside the control.
class CAppEventListener : public AppEvents {
public:
    using Callback = void (*)(void* user, int kind);
    // Ends the subscription, so that the application's connection point does not keep calling a
    // sink that no longer exists.
    ~CAppEventListener() override { Unadvise(); }

    void SetCallback(Callback cb, void* user) {
        m_callback = cb;
        m_user = user;
    }
    bool Advise(IDispatch* app) {
        // An earlier subscription is dropped first, so the sink is attached to at most one
        // application and m_cookie always belongs to m_point.
        Unadvise();
        auto* container = dynamic_cast<IConnectionPointContainer*>(app);
        ComPtr<IConnectionPoint> point;
        // A null application also ends here, because the cast of a null pointer yields null.
        // Connect ignores the result, so the workbook is opened even when no events can be
        // received.
        if (!container || FAILED(container->FindConnectionPoint(DIID_AppEvents(), &point)) || !point) return false;
        if (FAILED(point->Advise(this, &m_cookie))) return false;
        m_point = point;
        return true;
    }
    void Unadvise() {
        if (!m_point) return;
        // The member is emptied before the outgoing call, so a nested Unadvise finds nothing to do
        // and the cookie is not given back twice.
        ComPtr<IConnectionPoint> point = std::move(m_point);
        point->Unadvise(m_cookie);
        m_cookie = 0;
    }

    // Turns application events into the two kinds OnExcelEvent knows: 2 for a change or
    // recalculation, 1 for a workbook about to close. Other events are accepted and ignored.
    HRESULT Invoke(DISPID id, WORD, DispParams& params, Variant*, ExcepInfo*) override {
        switch (id) {
        case XL_EVENT_SHEETCALCULATE:
        case XL_EVENT_SHEETCHANGE:
            if (m_callback) m_callback(m_user, 2);
            return S_OK;
        case XL_EVENT_WORKBOOKBEFORECLOSE:
            // The event passes the workbook and a cancel flag. The flag is not touched, so this
            // sink never prevents the closing.
            if (params.count != 2) return E_INVALIDARG;
            if (m_callback) m_callback(m_user, 1);
            return S_OK;
        default: return S_OK;
        }
    }

protected:
    // The sink is a member of the control and not a separate allocation, so dropping its last
    // reference must not free it.
    void destroy() noexcept override {}

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace

// Connect creates the application and fills m_app and m_workbook; CloseExcel, Lost and
// OnExcelEvent are the ways back to the unconnected state. Partners on contact 5 hold the workbook
// as well, so each way out is paired with sending them a null pointer. Calls into the application
// can raise its events while they are still running, and the close event clears the members. Code
// that must use the application across such a call therefore needs its own reference, as
// CloseExcel takes.
class CKuvExcelDocumentCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The raw this pointer stays valid because the listener is a member and ends its subscription
    // in its own destructor.
    CKuvExcelDocumentCtrl() { m_listener.SetCallback(&CKuvExcelDocumentCtrl::OnExcelEventThunk, this); }

    int OnCreateComponent() override;
    void OnClose() override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;

    QString GetExcelDocName() const { return m_sExcelDocName; }
    void SetExcelDocName(const QString& v) { m_sExcelDocName = v; SetModifiedFlag(); }
    std::int32_t GetExcelDocVisible() const { return m_bExcelDocVisible ? 1 : 0; }
    void SetExcelDocVisible(std::int32_t v);
    // The project keeps the passwords in their protected form only.
    QString GetPasswordRead() const { return m_passwordRead.stored(); }
    void SetPasswordRead(const QString& v) { m_passwordRead.set(v); SetModifiedFlag(); }
    QString GetPasswordWrite() const { return m_passwordWrite.stored(); }
    void SetPasswordWrite(const QString& v) { m_passwordWrite.set(v); SetModifiedFlag(); }

    // The name completed to a workbook path (see the algorithm in the block's description).
    static QString MakeDocumentPath(const QString& name);

private:
    static void OnExcelEventThunk(void* self, int kind) { static_cast<CKuvExcelDocumentCtrl*>(self)->OnExcelEvent(kind); }
    void OnExcelEvent(int kind);
    void Connect();
    void OpenDocument(const QString& path);
    void Save();
    void CloseExcel(bool atOnce = false);
    void Lost(const QString& what, const ComError& e);
    // m_bConnected decides, not the pointer: once the flag is down partners get null, even if
    // m_workbook has not been released yet.
    void SendWorkbook() { SendRefreshData4(5, QStringLiteral("WorkBook"), m_bConnected ? m_workbook.get() : nullptr); }
    void ReapNow();

    ComPtr<IDispatch> m_app;
    ComPtr<IDispatch> m_workbook;
    bool m_bExcelDocVisible = false;
    QString m_sExcelDocName;
    bool m_bConnected = false;
    SecretProperty m_passwordRead, m_passwordWrite;
    // The last record received on contact 2. Its text pointer must refer to m_inputText and not to
    // the sender's string, which may be gone later.
    ValueRecord m_input;
    QString m_inputText;
    CAppEventListener m_listener;
    QString m_sDocumentPath;
    // Windows of quit applications that are still there: the step reached (0 quit, 1 asked to close).
    std::vector<std::pair<HWND, int>> m_reaps;
};

const DispatchTable& CKuvExcelDocumentCtrl::staticDispatchTable() {
    using C = CKuvExcelDocumentCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvExcelDocument"), {
        property<&C::GetExcelDocName, &C::SetExcelDocName>(1, "ExcelDocName")
            .help("Название документа, к которому подключаемся, если не указано, создается чистый документ"),
        property<&C::GetExcelDocVisible, &C::SetExcelDocVisible>(2, "ExcelDocVisible")
            .help("Показать или спрятать программу Excel"),
        property<&C::GetPasswordRead, &C::SetPasswordRead>(3, "Password_read").help("Пароль на открытие файла"),
        property<&C::GetPasswordWrite, &C::SetPasswordWrite>(4, "Password_write").help("Пароль на запись данных в файл"),
    });
    return t;
}

int CKuvExcelDocumentCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Документ Excel");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Подключиться/Отключиться от документа"), 0.0f, 0.2f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Название"), QStringLiteral("Название документа, к которому подключаемся"), 0.0f, 0.4f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Спрятать/Показать документ"), 0.0f, 0.6f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Сохранить"), QStringLiteral("Сохранить документ"), 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Книга"), QStringLiteral("Указатель на документ Excel"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_EXCEL_INTERFACE, 13, true, true, true);
    AddPropertyManagerContact();
    // Marks the stored record as text before anything has arrived on contact 2.
    m_input.type = RECORD_TEXT;
    return 0;
}

void CKuvExcelDocumentCtrl::OnClose() {
    // Closing at once is needed here: the window that would receive the reap timer is about to go.
    if (m_bConnected) CloseExcel(true);
    // Also finishes applications left waiting by earlier disconnects, even when nothing is
    // connected now.
    ReapNow();
    m_listener.Unadvise();
    m_app = nullptr;
    m_workbook = nullptr;
    SendRefreshData4(5, QStringLiteral("WorkBook"), nullptr);
    CKuvBasicOle::OnClose();
}

void CKuvExcelDocumentCtrl::SetExcelDocVisible(std::int32_t v) {
    m_bExcelDocVisible = v != 0;
    SetModifiedFlag();
    // Without an application the value is only stored; Connect applies it when one is started.
    if (!m_bConnected || !m_app) return;
    try {
        setVisible(m_app.get(), m_bExcelDocVisible);
    } catch (const ComError& e) {
        Lost(QStringLiteral("showing"), e);
    }
}

std::int32_t CKuvExcelDocumentCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t parametr, std::int32_t parametrType) {
    // Commands need an installed Excel, an integer value and run mode; otherwise only the base
    // class sees them.
    if (excelInstalled() && parametrType == VT_KUV_LONG && m_bRunning) {
        switch (pinNum) {
        case 1:
            // Exactly 1 connects, and a repeated 1 closes the current application and starts
            // afresh. Any other value disconnects, if there is something to disconnect.
            if (parametr == 1) {
                Connect();
            } else if (m_bConnected) {
                // Unsubscribing first keeps the application's close event from re-entering
                // OnExcelEvent while CloseExcel is quitting it.
                m_listener.Unadvise();
                CloseExcel();
            }
            // Sent after both branches, so partners get the new workbook after a successful
            // connection and null after a failure or a disconnection.
            SendWorkbook();
            break;
        case 3:
            // Unlike the property setter, the contact does not mark the project as modified.
            m_bExcelDocVisible = parametr != 0;
            if (m_app) {
                try {
                    setVisible(m_app.get(), m_bExcelDocVisible);
                } catch (const ComError& e) {
                    Lost(QStringLiteral("showing"), e);
                }
            }
            break;
        case 4:
            if (parametr == 1) Save();
            break;
        default: break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvExcelDocumentCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 2 && r && excelInstalled()) {
        // The record is the sender's: its text is copied.
        m_input = *r;
        if (const QString* s = r->textPointer()) {
            m_inputText = *s;
            m_input.payload.pointer = &m_inputText;
            // The name is only stored, and an open workbook stays open. The next Save already
            // writes under the new name, while opening it takes a new connection.
            SetExcelDocName(m_inputText);
        } else if (m_input.type == RECORD_TEXT) {
            m_input.payload.pointer = nullptr;
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvExcelDocumentCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                                   std::int32_t partnerContact) {
    // The base class runs first because the code below expects the new link at the end of m_links.
    const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // The new link alone gets the workbook at once.
    if (ownContact == 5 && !m_links.empty()) {
        // Taken by value, since the call into the partner could change m_links and leave a
        // reference dangling.
        const ContactLink link = m_links.back();
        if (link.ownContact == 5 && link.partnerDispatch && IsWindow(link.partnerWnd)) {
            Variant result;
            // A partner linked before the connection is made gets null here and the workbook
            // later, from SendWorkbook.
            callMethod(link.partnerDispatch, DISPID_KUV_REFRESHDATA4, &result, std::int32_t(hwnd()), link.partnerContact,
                       QStringLiteral("WorkBook"), m_bConnected ? m_workbook.get() : nullptr, std::int32_t(13));
        }
    }
    return r;
}

void CKuvExcelDocumentCtrl::OnExcelEvent(int kind) {
    if (kind == 2) {
        // The same pointer is sent again on each change or recalculation, which tells the partners
        // to read the workbook anew.
        SendWorkbook();
        return;
    }
    // The workbook is being closed: nothing is handed on any more.
    SendRefreshData4(5, QStringLiteral("WorkBook"), nullptr);
    // The members are released without quitting the application. This can run inside the Quit call
    // of CloseExcel, which for that reason works on its own reference.
    m_bConnected = false;
    m_listener.Unadvise();
    m_app = nullptr;
    m_workbook = nullptr;
}

// Common exit for a failed call that makes the connection unusable. Partners are given null before
// CloseExcel quits the application, so they can let go of the workbook first.
void CKuvExcelDocumentCtrl::Lost(const QString& what, const ComError& e) {
    reportExcelFailure(moduleName(), QStringLiteral("%1: %2").arg(what, e.text()));
    m_bConnected = false;
    SendRefreshData4(5, QStringLiteral("WorkBook"), nullptr);
    CloseExcel();
}

void CKuvExcelDocumentCtrl::Connect() {
    // Each connection has its own application, so the previous one is closed before m_app is
    // overwritten.
    if (m_bConnected) CloseExcel();
    try {
        m_app = createExcel();
    } catch (const ComError& e) {
        // No application: nothing is connected.
        reportExcelFailure(moduleName(), QStringLiteral("starting: %1").arg(e.text()));
        m_app = nullptr;
        m_bConnected = false;
        return;
    }
    // Set before the workbook exists. If a step below throws, Lost clears it again and quits the
    // application just started.
    m_bConnected = true;
    try {
        setVisible(m_app.get(), m_bExcelDocVisible);
        // Subscribed before the workbook is opened, so its events are received from the start.
        m_listener.Advise(m_app.get());
        const QString path = MakeDocumentPath(m_sExcelDocName);
        // A name whose file does not exist is no error: an empty workbook is added, and a later
        // Save writes it under that name.
        if (!path.isEmpty() && kfFileExistsW(path) == 1) OpenDocument(path);
        else m_workbook = addWorkbook(m_app.get());
    } catch (const ComError& e) {
        Lost(QStringLiteral("opening"), e);
    }
}

void CKuvExcelDocumentCtrl::OpenDocument(const QString& path) {
    // With alerts off the application does not stop at a dialog, which would hold up this call
    // until someone answered it.
    setDisplayAlerts(m_app.get(), false);
    m_workbook = openWorkbook(m_app.get(), path, m_passwordRead.clear(), m_passwordWrite.clear());
}

void CKuvExcelDocumentCtrl::Save() {
    // Worked out afresh on each save, so a name changed since the connection counts. With an empty
    // name there is no path and nothing is saved.
    m_sDocumentPath = MakeDocumentPath(m_sExcelDocName);
    if (m_sDocumentPath.isEmpty() || !m_bConnected || !m_app) return;
    try {
        setDisplayAlerts(m_app.get(), false);
        // A refusal, such as a file that cannot be written, is only reported and the connection
        // stays. An error like RPC_E_DISCONNECTED, 0x80010108, has facility 1 and leads to Lost.
        saveActiveWorkbookAs(m_app.get(), m_sDocumentPath, m_passwordRead.clear(), m_passwordWrite.clear());
    } catch (const ComError& e) {
        // A save the application refused keeps the workbook and its changes; a lost application is lost.
        if (applicationGone(e.hr)) Lost(QStringLiteral("saving"), e);
        else reportExcelFailure(moduleName(), QStringLiteral("saving %1: %2").arg(m_sDocumentPath, e.text()));
    }
}

// Quits the application, drops the references to it and follows up on its window if that remains.
// It tests m_app and not m_bConnected, because Lost clears the flag before calling it.
void CKuvExcelDocumentCtrl::CloseExcel(bool atOnce) {
    // The application is held until Quit returns: its close event lets go of the members.
    ComPtr<IDispatch> app = m_app;
    m_bConnected = false;
    if (!app) return;
    HWND window = 0;
    try {
        // Asked for before Quit, as the application may not answer afterwards. If this call itself
        // fails, window stays 0 and there is nothing to follow up; if only Quit fails, the window
        // is known and is still dealt with below.
        window = excelWindow(app.get());
        // Keeps Quit from asking about unsaved changes; they are discarded unless contact 4 saved
        // them before.
        setDisplayAlerts(app.get(), false);
        quitExcel(app.get());
    } catch (const ComError& e) {
        reportExcelFailure(moduleName(), QStringLiteral("closing: %1").arg(e.text()));
        SendRefreshData4(5, QStringLiteral("WorkBook"), nullptr);
    }
    m_listener.Unadvise();
    // All references held here are released before the window is checked, since an outstanding one
    // can keep the application running after Quit.
    m_workbook = nullptr;
    m_app = nullptr;
    app = nullptr;
    // An application that did not end is asked to close, then ended (by its window, never by a process id).
    if (window && IsWindow(window)) {
        m_reaps.emplace_back(window, 0);
        // Without a window of its own the control cannot receive a timer, so the steps are then
        // taken immediately.
        if (atOnce || !hwnd()) ReapNow();
        else SetTimer(hwnd(), kReapTimer, kReapStepMs);
    }
}

void CKuvExcelDocumentCtrl::OnTimer(std::uintptr_t id) {
    if (id != kReapTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    // For a window that does not go away, the first tick posts WM_CLOSE and sets the step to 1,
    // and the second destroys it and drops the entry. A window already gone is dropped at
    // whichever tick finds it so.
    for (auto it = m_reaps.begin(); it != m_reaps.end();) {
        if (!IsWindow(it->first)) {
            it = m_reaps.erase(it);
        } else if (it->second == 0) {
            PostMessage(it->first, WM_CLOSE);
            it->second = 1;
            ++it;
        } else {
            DestroyWindow(it->first);
            it = m_reaps.erase(it);
        }
    }
    // The timer runs only while entries remain; CloseExcel sets it again when it adds one.
    if (m_reaps.empty()) KillTimer(hwnd(), kReapTimer);
}

void CKuvExcelDocumentCtrl::ReapNow() {
    for (const auto& [window, step] : m_reaps) {
        // SendMessage waits until the message has been handled, unlike the PostMessage in OnTimer,
        // so the next check already sees whether the window has closed.
        if (IsWindow(window)) SendMessage(window, WM_CLOSE);
        if (IsWindow(window)) DestroyWindow(window);
    }
    m_reaps.clear();
    if (hwnd()) KillTimer(hwnd(), kReapTimer);
}

QString CKuvExcelDocumentCtrl::MakeDocumentPath(const QString& given) {
    if (given.isEmpty()) return {};
    QString name = given;
    // The test looks for .xls anywhere in the name: "book.xlsm" is kept, while "report" becomes
    // "report.xlsx".
    if (!name.contains(QLatin1String(".xls"))) name += QStringLiteral(".xlsx");
    // A drive path or a leading slash counts as absolute and is used as it is. Only these names
    // are passed to kfCreatePath.
    if (name.mid(1, 2) == QLatin1String(":\\") || name.startsWith(QLatin1Char('/'))) {
        kfCreatePath(name);
        return name;
    }
    const QString current = winCurrentDirectory();
    // Without a usable current directory the name is returned relative, though with its extension.
    if (current.isEmpty() || current.size() > 259) return name;
    // With the current directory C:\a\b, "x.xlsx" becomes C:\a\b\x.xlsx, and "\sub\x.xlsx" on the
    // next line becomes C:\a\b\sub\x.xlsx.
    if (!name.contains(QLatin1Char('\\'))) return current + QLatin1Char('\\') + name;
    if (name.startsWith(QLatin1Char('\\'))) return current + name;
    int k = 0;
    // Strips each leading step upwards and counts it in k. A name such as "sub\x.xlsx" has none
    // and is returned unchanged.
    while (name.startsWith(QLatin1String("..\\"))) {
        name.remove(0, 3);
        ++k;
    }
    if (k == 0) return name;
    const int j = int(current.count(QLatin1Char('\\')));
    // Number of backslashes of the current directory to keep. C:\a\b\c has j = 3: for k = 1 three
    // are kept, giving C:\a\b\, and for k = 3 one, giving C:\. More steps than there are levels
    // also stop at the root.
    const int keep = k <= j ? j - k + 1 : 1;
    qsizetype cut = -1;
    for (int n = 0; n < keep; ++n) {
        cut = current.indexOf(QLatin1Char('\\'), cut + 1);
        // Happens only if the current directory has no backslash at all; the name is then returned
        // without its upward steps.
        if (cut < 0) return name;
    }
    return current.left(cut + 1) + name;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvExcelDocumentCtrl, "KuvExcelDocument", "{F3B452C8-267D-4B05-86BA-B06744896D6D}",
                     "{1DE4852F-B3FD-4714-8E9A-067164E7D173}", "Kuv.ExcelDocumentCtrl.1", "Документ Excel", 1, 0)
