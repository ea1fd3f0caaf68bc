// База данных: properties, contacts, run and close, the requests and the worker.
#include "KuvDataBase.h"

#include <ComponentModule.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/window.h>

#include <QFile>
#include <QImage>
#include <QTableView>
#include <QPainter>

#include <algorithm>

namespace kuv {

namespace {

// Shared by the WM_PAINT branch and DrawInBuffer, so the live window and the buffered image get
// the same background.
const QColor kFaceColor(255, 251, 240);
// One name serves the event log entries, the link reports of m_link and the report name given to
// the connection.
const QString kEventSource = QStringLiteral("KuvDataBase");
// Pause between two passes of the worker. It also paces the row-count poll and the connection
// attempts, which run at most once a pass outside writeBatch.
constexpr int kPassMs = 1000;

} // namespace

// Built once, on the first call, and linked to the base class table by address. Callers may bind
// by the numeric id instead of the name, so an id in use has to keep its member, and a new
// property takes a fresh number.
const DispatchTable& CKuvDataBaseCtrl::staticDispatchTable() {
    using C = CKuvDataBaseCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDataBase"), {
        property<&C::GetIP, &C::SetIP>(1, "IP").help("IP-адрес сервера"),
        property<&C::GetDSN, &C::SetDSN>(2, "DSN").help("Источник данных (DSN)"),
        property<&C::GetUser, &C::SetUser>(3, "User").help("Имя пользователя"),
        property<&C::GetPassword, &C::SetPassword>(4, "Password").help("Пароль пользователя"),
        property<&C::GetTable, &C::SetTable>(5, "Table").help("Таблица"),
        property<&C::GetDelimiter, &C::SetDelimiter>(6, "Delimiter").help("Разделитель столбца"),
        property<&C::GetDatabase, &C::SetDatabase>(7, "Database").help("База данных"),
        property<&C::GetColumn, &C::SetColumn>(8, "Column").help("Столбец, значения которого будут на выходе"),
        property<&C::GetTimestamp, &C::SetTimestamp>(9, "Timestamp").help("Столбец с меткам времени"),
        property<&C::GetErrorKey1, &C::SetErrorKey1>(10, "ErrorKey1").help("Ключевое слово ошибки"),
        property<&C::GetErrorKey2, &C::SetErrorKey2>(11, "ErrorKey2").help("Ключевое слово ошибки"),
        property<&C::GetErrorKey3, &C::SetErrorKey3>(12, "ErrorKey3").help("Ключевое слово ошибки"),
        property<&C::GetWarningKey1, &C::SetWarningKey1>(13, "WarningKey1").help("Ключевое слово предупреждения"),
        property<&C::GetWarningKey2, &C::SetWarningKey2>(14, "WarningKey2").help("Ключевое слово предупреждения"),
        property<&C::GetWarningKey3, &C::SetWarningKey3>(15, "WarningKey3").help("Ключевое слово предупреждения"),
        property<&C::GetErrorKey1Color, &C::SetErrorKey1Color>(16, "ErrorKey1Color").help("Цвет выделения ошибки"),
        property<&C::GetErrorKey2Color, &C::SetErrorKey2Color>(17, "ErrorKey2Color").help("Цвет выделения ошибки"),
        property<&C::GetErrorKey3Color, &C::SetErrorKey3Color>(18, "ErrorKey3Color").help("Цвет выделения ошибки"),
        property<&C::GetWarningKey1Color, &C::SetWarningKey1Color>(19, "WarningKey1Color").help("Цвет выделения предупреждения"),
        property<&C::GetWarningKey2Color, &C::SetWarningKey2Color>(20, "WarningKey2Color").help("Цвет выделения предупреждения"),
        property<&C::GetWarningKey3Color, &C::SetWarningKey3Color>(21, "WarningKey3Color").help("Цвет выделения предупреждения"),
        property<&C::GetLimit, &C::SetLimit>(22, "Limit").help("Лимит записей"),
        property<&C::GetSearchLimit, &C::SetSearchLimit>(23, "SearchLimit").help("Лимит поиска"),
        property<&C::GetPanelVisible, &C::SetPanelVisible>(24, "PanelVisible").help("Видимость панели управления"),
        property<&C::GetPrimaryKeys, &C::SetPrimaryKeys>(25, "PrimaryKeys").help("Первичные ключи"),
        property<&C::GetShowPrimaryKeys, &C::SetShowPrimaryKeys>(26, "ShowPrimaryKeys").help("Отображать первичные ключи"),
        property<&C::GetPrintEnable, &C::SetPrintEnable>(27, "PrintEnable").help("Возможность печати отчета"),
        property<&C::GetExcelEnable, &C::SetExcelEnable>(28, "ExcelEnable").help("Возможность выгрузки данных в Excel"),
        property<&C::GetColumnWidths, &C::SetColumnWidths>(29, "ColumnWidths").help("Ширина столбцов"),
        property<&C::GetAutoUpdate, &C::SetAutoUpdate>(30, "AutoUpdate").help("Автоматическое обновление данных"),
        property<&C::GetServerType, &C::SetServerType>(31, "ServerType").help("Сервер БД:MySQL;Firebird/Interbase;MariaDB ODBC;"),
        method<&C::AboutBox>(-552, "AboutBox"),
    });
    return t;
}

CKuvDataBaseCtrl::CKuvDataBaseCtrl() : m_link(kEventSource) {
    // The kept input records start out as text. RefreshDataU later overwrites a slot with the
    // whole record a sender passes, type included.
    for (ValueRecord& r : m_inRecords) r.type = RECORD_TEXT;
}

CKuvDataBaseCtrl::~CKuvDataBaseCtrl() {
    // The worker runs on this object's members, so it has to be joined before they are destroyed;
    // destroying a std::thread that is still joinable would also terminate the program. After
    // OnClose this call finds nothing to join and returns.
    stopWorker();
    JoinExports();
}

// ---- persistence ---------------------------------------------------------------------------

void CKuvDataBaseCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The worker copies these same members under m_cs, so the whole exchange holds it and a pass
    // cannot pick up half of a loaded set, such as a new address with the old user.
    std::lock_guard lock(m_cs);
    const QString empty;
    px.exchange(QStringLiteral("IP-адрес сервера"), m_sIP, std::optional<QString>(empty));
    px.exchange(QStringLiteral("Источник данных (DSN)"), m_sDSN, std::optional<QString>(empty));
    // Properties behind versionsReach are exchanged just for versions that have them. In the other
    // case the member keeps the value it had.
    if (versionsReach(0x10005)) px.exchange(QStringLiteral("База данных"), m_sDatabase, std::optional<QString>(empty));
    px.exchange(QStringLiteral("Имя пользователя"), m_sUser, std::optional<QString>(empty));
    // The password goes through exchangeSecret instead of the plain text exchange used for its
    // neighbours.
    exchangeSecret(px, QStringLiteral("Пароль пользователя"), m_password);
    px.exchange(QStringLiteral("Таблица"), m_sTable, std::optional<QString>(empty));
    px.exchange(QStringLiteral("Разделитель столбца"), m_sDelimiter, std::optional<QString>(QStringLiteral("|")));
    if (versionsReach(0x10008))
        px.exchange(QStringLiteral("Столбец, значения которого будут на выходе"), m_sColumn, std::optional<QString>(empty));
    if (versionsReach(0x20000)) px.exchange(QStringLiteral("Столбец с меткам времени"), m_sTimestamp, std::optional<QString>(empty));
    if (versionsReach(0x30003)) {
        // Slots 3 to 5 of the key arrays hold the error keys, slots 0 to 2 the warning keys. The
        // three calls of a loop use one and the same name, so just their order tells the slots
        // apart: do not reorder them.
        for (int i = 3; i < 6; ++i) px.exchange(QStringLiteral("Ключевое слово ошибки"), m_keyTexts[i], std::optional<QString>(empty));
        for (int i = 0; i < 3; ++i)
            px.exchange(QStringLiteral("Ключевое слово предупреждения"), m_keyTexts[i], std::optional<QString>(empty));
    }
    if (versionsReach(0x30004)) {
        // Same slot layout as the key texts: errors in 3 to 5, warnings in 0 to 2. Each group has
        // its own default colour.
        for (int i = 3; i < 6; ++i) px.exchange(QStringLiteral("Цвет выделения ошибки"), m_keyColors[i], std::optional<std::int32_t>(255));
        for (int i = 0; i < 3; ++i)
            px.exchange(QStringLiteral("Цвет выделения предупреждения"), m_keyColors[i], std::optional<std::int32_t>(65535));
    }
    if (versionsReach(0x30006)) {
        px.exchange(QStringLiteral("Лимит записей"), m_nLimit, std::optional<std::uint32_t>(100));
        px.exchange(QStringLiteral("Лимит поиска"), m_nSearchLimit, std::optional<std::int32_t>(1000));
    }
    // m_keyLists is derived from m_keyTexts and is not exchanged itself, so it is rebuilt whenever
    // the texts may have been replaced. The loop is written out because m_cs is already held here,
    // while rebuildKeywordLists takes it on its own.
    if (px.isLoading() || px.isResetting())
        for (int i = 0; i < 6; ++i) m_keyLists[i] = dbtable::splitList(m_keyTexts[i], QStringLiteral(";"));
}

// ---- properties ------------------------------------------------------------------------------

void CKuvDataBaseCtrl::setLocked(QString& member, const QString& v) {
    {
        // The inner block ends the lock before changed() is called, so whatever changed() sets off
        // does not run with m_cs held by this setter. The other setters with such a block follow
        // the same pattern.
        std::lock_guard lock(m_cs);
        member = v;
    }
    changed();
}

void CKuvDataBaseCtrl::SetPassword(const QString& v) {
    {
        std::lock_guard lock(m_cs);
        m_password.set(v);
    }
    changed();
}

void CKuvDataBaseCtrl::setKey(int index, const QString& v) {
    {
        std::lock_guard lock(m_cs);
        // Text and split list change under one lock and have to stay in step: the text decides in
        // keywordSet whether the list is used at all.
        m_keyTexts[index] = v;
        m_keyLists[index] = dbtable::splitList(v, QStringLiteral(";"));
    }
    // Row colours depend on the keys, so the visible rows are painted again. Without a table view
    // there is nothing to refresh.
    if (QTableView* t = tableView()) t->viewport()->update();
    changed();
}

void CKuvDataBaseCtrl::setColor(int index, std::int32_t v) {
    {
        std::lock_guard lock(m_cs);
        m_keyColors[index] = v;
    }
    if (QTableView* t = tableView()) t->viewport()->update();
    changed();
}

void CKuvDataBaseCtrl::SetLimit(std::int32_t v) {
    {
        std::lock_guard lock(m_cs);
        // Stored unsigned: a negative value wraps to a huge limit, for example -1 becomes
        // 4294967295.
        m_nLimit = std::uint32_t(v);
    }
    changed();
}

void CKuvDataBaseCtrl::SetPanelVisible(bool v) {
    // The layout is redone just when the value differs, so setting the same value again costs
    // nothing.
    const bool change = v != m_bPanelVisible;
    m_bPanelVisible = v;
    if (change) LayoutControls();
}

QString CKuvDataBaseCtrl::GetPrimaryKeys() const {
    std::lock_guard lock(m_cs);
    QString s;
    // Each key adds a semicolon and the loop below takes the trailing ones off again: the keys id
    // and no give "id;no", and an empty list gives an empty string.
    for (const QString& k : m_primaryKeys) s += k + QLatin1Char(';');
    while (s.endsWith(QLatin1Char(';'))) s.chop(1);
    return s;
}

void CKuvDataBaseCtrl::SetPrimaryKeys(const QString& v) {
    {
        std::lock_guard lock(m_cs);
        // The new text replaces the whole list. Empty pieces are skipped, so "id;;no;" gives the
        // two keys id and no. Order matters, since RequestSelect uses the first key.
        m_primaryKeys.clear();
        for (const QString& piece : v.split(QLatin1Char(';')))
            if (!piece.isEmpty()) m_primaryKeys << piece;
    }
    SetModifiedFlag();
}

void CKuvDataBaseCtrl::SetPrintEnable(bool v) {
    const bool change = v != m_bPrintEnable;
    m_bPrintEnable = v;
    // The flag is kept even when the button does not exist yet; the handle is tested because
    // EnableWindow needs a window.
    if (change && m_hPrint) EnableWindow(m_hPrint, v);
}

void CKuvDataBaseCtrl::SetExcelEnable(bool v) {
    const bool change = v != m_bExcelEnable;
    m_bExcelEnable = v;
    if (change && m_hExcel) EnableWindow(m_hExcel, v);
}

QString CKuvDataBaseCtrl::GetColumnWidths() const {
    // Called before the list is read, since the text below is built from m_columnWidths alone.
    keepColumnWidths();
    QString s;
    // Each width ends with a semicolon, the last one too, giving "120;80;". SetColumnWidths
    // depends on that final semicolon when it reads the text back.
    for (const std::int32_t w : m_columnWidths) s += QString::number(w) + QLatin1Char(';');
    return s;
}

void CKuvDataBaseCtrl::SetColumnWidths(const QString& v) {
    m_columnWidths.clear();
    QString rest = v;
    // Takes one piece per semicolon and stops at the first empty piece or when no semicolon is
    // left. "120;80;" gives 120 and 80, "120;80" gives just 120, and "120;;80;" also ends after
    // 120.
    for (;;) {
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        if (semi <= 0) break;
        // A piece that is no number gives 0.
        m_columnWidths.push_back(rest.left(semi).trimmed().toInt());
        rest = rest.mid(semi + 1);
    }
    changed();
}

void CKuvDataBaseCtrl::SetAutoUpdate(bool v) {
    const bool change = v != m_bAutoUpdate;
    m_bAutoUpdate = v;
    if (change) LayoutControls();
}

void CKuvDataBaseCtrl::SetServerType(const QString& v) {
    // The property is kept as an index, not as text. Two texts that map to the same index count as
    // no change, and the modified flag stays as it was.
    const std::int32_t index = db::serverTypeFromText(v);
    if (index != m_nServerType) {
        {
            std::lock_guard lock(m_cs);
            m_nServerType = index;
        }
        SetModifiedFlag();
    }
}

void CKuvDataBaseCtrl::AboutBox() {
    messageBox(nullptr, QStringLiteral("KuvDataBase Control, Version 1.0"), QStringLiteral("About KuvDataBase Control"), MB_OK);
}

void CKuvDataBaseCtrl::rebuildKeywordLists() {
    std::lock_guard lock(m_cs);
    // Same derivation as at the end of ExchangeOwnProperties; OnRunMode repeats it at every start
    // of a run.
    for (int i = 0; i < 6; ++i) m_keyLists[i] = dbtable::splitList(m_keyTexts[i], QStringLiteral(";"));
}

dbtable::KeywordSet CKuvDataBaseCtrl::keywordSet() const {
    dbtable::KeywordSet k;
    for (int i = 0; i < 6; ++i) {
        // A key without text leaves its list as a new KeywordSet has it, whatever m_keyLists still
        // holds. The colour is copied in either case, so slot numbers stay the same in both
        // arrays.
        if (!m_keyTexts[i].isEmpty()) k.lists[i] = m_keyLists[i];
        k.colors[i] = m_keyColors[i];
    }
    return k;
}

// Builds a new keyword set for each call, so a changed key or colour takes effect with the next
// row asked for.
std::int32_t CKuvDataBaseCtrl::GetRowColor(const dbtable::Row& row) const { return dbtable::rowColor(row, keywordSet()); }

// ---- creation, run, close --------------------------------------------------------------------

int CKuvDataBaseCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("База данных");
    // A failed base creation ends here, before any contact is added or the worker is started.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(190, 112, 450, 150, true);
    // The first argument is the contact number that RefreshData, RefreshDataU and the send calls
    // use. Numbers do not follow the order of these calls: 8 is an input added between 3 and 4.
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Добавление строки в БД"), 0.0f, 0.2f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Поиск"), QStringLiteral("Поиск записей в БД"), 0.0f, 0.4f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(3, QStringLiteral("Вкл./Выкл."), QStringLiteral("Подключиться к БД\nОтключиться от БД"), 0.0f, 0.8f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    // Contact 8 has a separate threshold for the loaded and for the declared version, so both are
    // compared directly here.
    if (m_nLoadedVersion >= 0x30002 && m_nDeclaredVersion >= 0x20003)
        AddContact(8, QStringLiteral("Таблица"), QStringLiteral("Имя таблицы"), 0.0f, 0.6f, CONTACT_INPUT, IN_STRING,
                   VALUE_TEXT, false, false, true);
    AddContact(4, QStringLiteral("Состояние"), QStringLiteral("Состояние подключения"), 1.0f, 0.125f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    if (versionsReach(0x10007))
        AddContact(5, QStringLiteral("Выход"), QStringLiteral("Значения столбца"), 1.0f, 0.375f, CONTACT_OUTPUT,
                   OUT_STRING, VALUE_TEXT, true, true, true);
    if (versionsReach(0x10009))
        AddContact(6, QStringLiteral("Данные"), QStringLiteral("Новая порция данных"), 1.0f, 0.25f, CONTACT_OUTPUT,
                   OUT_BOOL, VALUE_LONG, true, true, true);
    if (versionsReach(0x20000))
        AddContact(7, QStringLiteral("Время"), QStringLiteral("Метки времени"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL,
                   VALUE_FLOAT, true, true, true);
    if (versionsReach(0x30007)) {
        AddContact(9, QStringLiteral("Текст"), QStringLiteral("Текст выделенной строки"), 1.0f, 0.625f, CONTACT_OUTPUT,
                   OUT_STRING, VALUE_TEXT, true, true, true);
        AddContact(10, QStringLiteral("Номер"), QStringLiteral("Номер выделенной строки"), 1.0f, 0.75f, CONTACT_OUTPUT,
                   OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    }
    AddPropertyManagerContact();
    AddContact(12, QStringLiteral("Новые данные"), QStringLiteral("Новые данные"), 1.0f, 0.875f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    // Panel and worker exist in the operate view only. The worker is started last, after the
    // contacts are added, because its passes post WM_KUV_DB_OUTPUT, whose handler sends to contact
    // 4.
    if (m_bOperateView) {
        createPanel();
        startWorker();
    }
    return 0;
}

LRESULT CKuvDataBaseCtrl::OnRunMode(WPARAM w, LPARAM) {
    const bool run = w != 0;
    HideControl(run);
    // RefreshData reads m_bRunning, while the worker thread reads m_bRunningShared, so both have
    // to be set together. Leaving run mode does not end the worker: it still serves requests and
    // just drops the row-count poll.
    m_bRunning = run;
    m_bRunningShared = run;
    if (run) {
        LayoutControls();
        rebuildKeywordLists();
    }
    return 0;
}

void CKuvDataBaseCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    LayoutControls();
}

void CKuvDataBaseCtrl::OnClose() {
    // The worker posts messages to this window, so it is joined before the base class handles the
    // close. The report file is removed after JoinExports has returned.
    stopWorker();
    JoinExports();
    if (!m_reportPath.isEmpty()) QFile::remove(m_reportPath);
    CKuvBasicOle::OnClose();
}

void CKuvDataBaseCtrl::startWorker() {
    {
        std::lock_guard lock(m_cs);
        // The worker uses this copy for its reports instead of calling GetCaption from its own
        // thread. OnOutput refreshes it later.
        m_workerCaption = GetCaption();
    }
    // The connection has to exist before the thread starts, since the thread function dereferences
    // m_db in its first statement. m_stopping is likewise reset first, or the loop could end at
    // once.
    m_db = std::make_unique<db::CDbConnection>(db::CDbConnection::Variant::Full);
    m_stopping = false;
    m_worker = std::thread([this] { WorkerThreadProc(); });
}

void CKuvDataBaseCtrl::stopWorker() {
    // Makes a second call harmless: the destructor calls this again after OnClose has already
    // joined the thread.
    if (!m_worker.joinable()) return;
    {
        std::lock_guard lock(m_cs);
        m_nCommand = kStop;
    }
    // Set before the sleeper is stopped, because the worker tests the flag as soon as its sleep is
    // cut short; the other way round it could begin one more pass. Cancel then addresses a
    // statement in progress, so that join need not wait for its normal end.
    m_stopping = true;
    m_sleeper.stop();
    if (m_db) m_db->Cancel();
    m_worker.join();
}

// ---- drawing -----------------------------------------------------------------------------------

LRESULT CKuvDataBaseCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        // Without a painter, or outside the operate view, nothing is filled, but the message still
        // counts as handled.
        if (QPainter* p = paintPainter(); p && m_bOperateView) {
            QRect client;
            GetClientRect(hwnd(), &client);
            p->fillRect(client, kFaceColor);
        }
        return 0;
    // The worker posts the next three messages instead of calling the handlers, so sends to
    // contacts and status output run on the window's thread. Texts and rows do not travel in the
    // message; they wait in members guarded by m_cs.
    case WM_KUV_DB_SEARCH: Search(); return 0;
    case WM_KUV_DB_OUTPUT: OnOutput(w, l); return 0;
    case WM_KUV_DB_STATUS: OnStatusText(); return 0;
    case WM_KUV_DB_ROWS_READY: OnRowsReady(); return 0;
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvDataBaseCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // A QPainter cannot paint on a null image, so a missing or empty page is left alone.
    if (!page || page->isNull()) return;
    QPainter p(page);
    // The rectangle is the component's place on the shared page, not an area starting at 0, 0.
    p.fillRect(QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight), kFaceColor);
}

// ---- values in ------------------------------------------------------------------------------------

std::int32_t CKuvDataBaseCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    if (!m_bOperateView) return 0;
    if (pinNum == 3 && m_bRunning && parametr != 0) {
        // Just sets the command; the worker closes and reopens the connection in its next pass.
        // The raised generation keeps a pass that is already running from clearing this command as
        // its own.
        std::lock_guard lock(m_cs);
        m_nCommand = kReconnect;
        ++m_requestGeneration;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvDataBaseCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address record) {
    if (!m_bOperateView) return 0;
    const ValueRecord* r = record.as<const ValueRecord>();
    // Maps contact 1 to slot 0, 2 to slot 1 and 8 to slot 2. Other contacts give -1 and go
    // straight to the base class.
    const int slot = pinNum == 1 ? 0 : pinNum == 2 ? 1 : pinNum == 8 ? 2 : -1;
    if (r && slot >= 0) {
        ValueRecord& kept = m_inRecords[slot];
        kept = *r;
        kept.payload.pointer = nullptr;   // the sender's text lives only during the call
        const QString* s = r->textPointer();
        if (s && !s->isEmpty()) {
            // An own copy, so the calls below do not depend on the sender's string.
            const QString text = *s;
            try {
                if (pinNum == 1) {
                    // Contact 1 just queues the text; neither the insert nor a wait for the server
                    // happens on the caller's thread.
                    QueueInsert(text);
                } else if (pinNum == 2) {
                    ClearView(false);
                    RequestSelect(text, {}, {}, true);
                } else {
                    // The table has to be set first, because RequestSelect copies m_sTable into
                    // the request. In the other order the read would still go to the previous
                    // table.
                    SetTable(text);
                    ClearView(true);
                    RequestSelect({}, {}, {}, true);
                    PublishColumnData();
                }
            } catch (const std::exception&) {
                if (pinNum == 8)
                    messageBox(nullptr, Translate(QStringLiteral("Невозможно выставить имя таблицы в БД")), QString(), MB_OK);
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- requests -------------------------------------------------------------------------------------

void CKuvDataBaseCtrl::QueueInsert(const QString& text) {
    std::lock_guard lock(m_cs);
    // The statement is built by the worker when it writes, with the columns it knows then.
    m_aInsertQueue << text;
    // Replaces the command that was waiting. The rows themselves do not depend on it: the worker
    // takes over the queue in any pass that finds its batch empty.
    m_nCommand = kWrite;
    ++m_requestGeneration;
}

void CKuvDataBaseCtrl::RequestSelect(const QString& search, const QString& start, const QString& end, bool limited) {
    std::lock_guard lock(m_cs);
    // The request is a full copy of the settings as they are now, so later property changes do not
    // alter it. There is one slot: a newer request replaces one that has not been run. The column
    // names are missing here and are filled in by the worker.
    dbtable::SelectRequest r;
    r.table = m_sTable;
    r.search = search;
    r.start = start;
    r.end = end;
    r.limited = limited;
    r.limit = m_nLimit;
    r.serverType = m_nServerType;
    // Just the first of the primary keys goes into the request; with none set the field stays
    // empty.
    r.primaryKey = m_primaryKeys.isEmpty() ? QString() : m_primaryKeys.front();
    m_sSql = r;
    m_nCommand = kSelect;
    ++m_requestGeneration;
}

void CKuvDataBaseCtrl::Requery() {
    // The worker calls this too, and an exception leaving a thread function would terminate the
    // program.
    try {
        RequestSelect({}, {}, {}, true);
    } catch (const std::exception&) {
    }
}

std::size_t CKuvDataBaseCtrl::pendingInserts() const {
    // Counts rows in both places. The worker moves the queue into its batch and sets m_workerBatch
    // under this same lock, so 3 queued rows still count as 3 after the move.
    std::lock_guard lock(m_cs);
    return std::size_t(m_aInsertQueue.size()) + m_workerBatch;
}

void CKuvDataBaseCtrl::PublishColumnData() {
    dbtable::Rows rows;
    QStringList names;
    QString column, delimiter;
    std::uint32_t limit;
    {
        // Rows, names and settings are copied together, and the sends below run without the lock,
        // so receivers do not hold up the worker.
        std::lock_guard lock(m_cs);
        rows = m_aRows;
        names = m_viewColumns;
        column = m_sColumn;
        delimiter = m_sDelimiter;
        limit = m_nLimit;
    }
    // When the chosen column is not among the names, nothing is sent, not even the signal on
    // contact 6.
    const qsizetype c = names.indexOf(column);
    if (c < 0) return;
    // Order of the sends: the signal on contact 6 first, then the values on contact 5, then the
    // timestamps on contact 7.
    SendRefreshData(6, m_sHelpString, 1, VT_KUV_LONG);
    // The loop below strips trailing characters that occur in the delimiter: with "|" the text
    // "5|7||" becomes "5|7". The test for empty text guards back(), which must not be called on an
    // empty string.
    QString text = dbtable::columnValuesText(rows, int(c), limit, delimiter);
    while (!text.isEmpty() && !delimiter.isEmpty() && delimiter.contains(text.back())) text.chop(1);
    const ValueRecord rec = ValueRecord::text(&text);
    SendRefreshDataU(5, m_sHelpString, &rec);
    PublishTimestamps(rows, names);
}

void CKuvDataBaseCtrl::PublishTimestamps(const dbtable::Rows& rows, const QStringList& names) {
    const qsizetype c = names.indexOf(m_sTimestamp);
    if (c < 0) return;
    // Goes from the last row to the first. The decrement sits in the test because the index is
    // unsigned: 3 rows give 2, 1, 0, and an empty set gives no step. A row too short for the
    // column sends -1.
    for (std::size_t i = rows.size(); i-- > 0;) {
        const std::int64_t t = c < rows[i].size() ? dbtable::timestampSeconds(rows[i][c]) : -1;
        // Seconds since 1970 as a float, as the contact carries them (about a minute's resolution today).
        SendRefreshData(7, QString(), floatBits(float(t)), VT_KUV_FLOAT);
    }
}

// ---- what the worker hands over ---------------------------------------------------------------

void CKuvDataBaseCtrl::postStatus(const QString& text) {
    {
        // The text is queued before the message is posted, so the handler finds it there.
        std::lock_guard lock(m_cs);
        m_statusQueue << text;
    }
    PostMessage(hwnd(), WM_KUV_DB_STATUS, 0, 0);
}

void CKuvDataBaseCtrl::logEvent(WORD type, const QString& text) {
    ReportEvent(kEventSource, type, 0, 0, {text});
}

void CKuvDataBaseCtrl::OnOutput(WPARAM w, LPARAM l) {
    // w is a contact number, and l carries the connection state when w is 4. The queues below are
    // emptied for whatever w is, so a message may find its texts already sent by an earlier one.
    if (w == 4) SendRefreshData(4, m_sHelpString, l ? 1 : 0, VT_KUV_LONG);
    QStringList newRows, values;
    {
        std::lock_guard lock(m_cs);
        // The worker posts this message at the end of a normal pass, so a renamed component
        // reaches its reports soon after.
        m_workerCaption = GetCaption();
        // Swapping empties the shared lists in one step under the lock; the sends then work on
        // local lists and do not block the worker.
        newRows.swap(m_aNewRowTexts);
        values.swap(m_aColumnValueTexts);
    }
    for (const QString& t : newRows) {
        const ValueRecord rec = ValueRecord::text(&t);
        SendRefreshDataU(12, m_sHelpString, &rec);
    }
    for (const QString& t : values) {
        const ValueRecord rec = ValueRecord::text(&t);
        SendRefreshDataU(5, m_sHelpString, &rec);
    }
}

void CKuvDataBaseCtrl::OnStatusText() {
    QStringList texts;
    {
        std::lock_guard lock(m_cs);
        texts.swap(m_statusQueue);
    }
    // One call takes all waiting texts and shows the newest. With three texts queued, the first
    // message shows the third and the other two messages find nothing and end here.
    if (texts.isEmpty()) return;
    showStatus(texts.back());
}

// ---- the worker -------------------------------------------------------------------------------------

void CKuvDataBaseCtrl::WorkerThreadProc() {
    // Each pass copies command and settings under m_cs, writes queued rows, runs the command,
    // polls the row count, connects if needed, posts the state and sleeps. The locals below
    // outlive a pass and belong to this thread, so they need no lock. Results leave through
    // guarded members followed by a posted message.
    db::CDbConnection& db = *m_db;
    QStringList batch;                  // texts to write, oldest first
    QStringList names;                  // of the last successful read
    QString namesTable;                 // the table they belong to
    dbtable::Rows rows;
    // Row count at the last read, against which the poll compares. newRows is the difference the
    // next read is to report as new.
    std::int64_t lastRowCount = 0;
    std::int64_t newRows = 0;
    // Stays set until a connection attempt in the connection step succeeds, so attempts go on over
    // several passes.
    bool reconnect = false;
    const HWND self = hwnd();

    auto connected = [&] { return db.IsConnected(); };
    auto rowCount = [&](const QString& table) -> std::int64_t {
        // A failed count returns the last known one, so an error looks like "no change" and does
        // not start a read.
        bool ok = false;
        const QVariant v = db.QueryValue(dbtable::buildRowCount(table).sql, {}, &ok);
        return ok ? v.toLongLong() : lastRowCount;
    };
    auto params = [](const QStringList& p) {
        QVariantList out;
        for (const QString& s : p) out << s;
        return out;
    };

    while (!m_stopping) {
        std::int32_t command;
        std::uint64_t generation;
        dbtable::SelectRequest request;
        QString ip, dsn, database, table, user, password, delimiter, column, caption;
        std::int32_t serverType;
        std::uint32_t limit;
        {
            // One consistent copy for the whole pass. Statements then run without the lock, so
            // property setters do not wait for the server.
            std::lock_guard lock(m_cs);
            command = m_nCommand;
            generation = m_requestGeneration;
            request = m_sSql;
            ip = m_sIP;
            dsn = m_sDSN;
            database = m_sDatabase;
            table = m_sTable;
            user = m_sUser;
            password = m_password.clear();
            serverType = m_nServerType;
            delimiter = m_sDelimiter;
            column = m_sColumn;
            limit = m_nLimit;
            caption = m_workerCaption;
            // New texts are taken only when the batch is empty, which keeps the order: rows left
            // from a broken connection are written before those queued later.
            if (batch.isEmpty()) {
                batch.swap(m_aInsertQueue);
                m_workerBatch = std::size_t(batch.size());
            }
            // Rows left over after their command was cleared still get written: without this a
            // waiting batch and kNone would leave the pass with nothing to do.
            if (!batch.isEmpty() && command == kNone) command = kWrite;
        }
        // The command is cleared only when no newer request replaced it meanwhile.
        auto done = [&] {
            // If this pass copied generation 7 and a request has since made it 8, the command
            // belongs to that request and stays for the next pass. kStop is tested separately
            // because stopWorker does not raise the generation.
            std::lock_guard lock(m_cs);
            if (m_requestGeneration == generation && m_nCommand != kStop) m_nCommand = kNone;
        };
        if (command == kStop || m_stopping) break;
        db.SetReportName(kEventSource, caption);

        // Writes the batch in order while connected; true when it is written out.
        auto writeBatch = [&]() -> bool {
            // Returns true with nothing to write and false when rows wait without a connection, so
            // the caller keeps kWrite in that case.
            if (batch.isEmpty() || !connected()) return batch.isEmpty();
            if ((names.isEmpty() || namesTable != table) && !batch.isEmpty()) {
                // The columns are read before the first row is written.
                QStringList probeNames;
                QList<QStringList> none;
                if (db.QueryTexts(dbtable::buildColumnProbe(table).sql, {}, &probeNames, &none)) {
                    names = probeNames;
                    namesTable = table;
                }
            }
            bool requery = false;
            while (!batch.isEmpty() && connected() && !m_stopping) {
                const dbtable::Statement ins = dbtable::buildInsert(table, names, batch.front(), delimiter);
                bool written = db.Execute(ins.sql, params(ins.params));
                // A failure with the connection still up means the server turned the row down. A
                // failure that also lost the connection leads to one retry below.
                bool refused = !written && connected();
                if (!written && !refused) {
                    // The connection went with the statement: once more over a fresh one. A row the
                    // server turns down right after connecting is refused, not lost in transit.
                    if (db.Connect(ip, dsn, database, user, password, serverType)) {
                        requery = true;
                        written = db.Execute(ins.sql, params(ins.params));
                        refused = !written;
                    }
                }
                if (written) {
                    // A row leaves the batch only after it is written or refused, so an
                    // interrupted one stays at the front.
                    batch.removeFirst();
                } else if (refused) {
                    // This row only; the rest of the batch is written.
                    logEvent(EVENTLOG_ERROR_TYPE, QStringLiteral("%1: строка не записана (%2): %3")
                                                      .arg(table, db.LastError(), batch.front()));
                    postStatus(QStringLiteral("Ошибка"));
                    batch.removeFirst();
                    // The rest goes on over a fresh connection when the refusal closed this one.
                    if (!connected()) {
                        if (db.Connect(ip, dsn, database, user, password, serverType)) requery = true;
                        else reconnect = true;
                    }
                } else {
                    // The server is gone: the row and the rest wait for the next connection.
                    logEvent(EVENTLOG_ERROR_TYPE, QStringLiteral("%1: нет связи с сервером, %2 строк ждут записи: %3")
                                                      .arg(table).arg(batch.size()).arg(db.LastError()));
                    postStatus(QStringLiteral("Нет подключения"));
                    // The loop ends because the connection is down, and the connection step later
                    // in the same pass tries again.
                    reconnect = true;
                }
                // Updated after each row, so pendingInserts falls while a long batch is being
                // written.
                std::lock_guard lock(m_cs);
                m_workerBatch = std::size_t(batch.size());
            }
            if (requery && connected()) {
                // The rows the table gained meanwhile are new rows of the next read.
                newRows = rowCount(table) - lastRowCount;
                Requery();
            }
            return batch.isEmpty();
        };
        // Queued rows go first in every pass, whatever the command: a read that keeps failing
        // (and asks again after each reconnect) holds none of them.
        if (!batch.isEmpty() && command != kWrite && command != kReconnect) writeBatch();

        switch (command) {
        case kSelect:
            if (connected()) {
                postStatus(QStringLiteral("Отправлен запрос ..."));
                QStringList readNames;
                QList<QStringList> readRows;
                // The columns decide the conditions: a request made before the first read learns them first.
                if (names.isEmpty() || namesTable != request.table) {
                    QStringList probeNames;
                    QList<QStringList> none;
                    if (db.QueryTexts(dbtable::buildColumnProbe(request.table).sql, {}, &probeNames, &none)) {
                        names = probeNames;
                        namesTable = request.table;
                    }
                }
                // Completes the request with the names known by now: from an earlier read of this
                // table or from the probe above.
                request.columnNames = names;
                const dbtable::Statement sql = dbtable::buildSelect(request);
                if (db.QueryTexts(sql.sql, params(sql.params), &readNames, &readRows)) {
                    // Names and rows are replaced only after a successful read; on failure both
                    // keep their previous contents.
                    names = readNames;
                    namesTable = request.table;
                    rows.assign(readRows.begin(), readRows.end());
                } else {
                    postStatus(QStringLiteral("Ошибка"));
                    logEvent(EVENTLOG_WARNING_TYPE, QStringLiteral("%1: %2").arg(table, db.LastError()));
                }
                // Moves the baseline to the present count, so the next poll does not ask again for
                // rows already there.
                if (connected()) lastRowCount = rowCount(table);
                // New rows, oldest first (the result is newest first).
                if (newRows >= 1 && std::size_t(newRows) <= rows.size()) {
                    // With newRows 2, rows[1] is queued before rows[0]. A negative difference,
                    // after rows were deleted, or one larger than the rows read does not get here.
                    for (std::int64_t i = newRows - 1; i >= 0; --i) {
                        {
                            std::lock_guard lock(m_cs);
                            m_aNewRowTexts << dbtable::rowText(rows[std::size_t(i)], delimiter);
                        }
                        PostMessage(self, WM_KUV_DB_OUTPUT, 12, 0);
                    }
                }
                // Reset after each read, or the next search would report the same rows as new once
                // more.
                newRows = 0;
                if (const qsizetype c = names.indexOf(column); c >= 0) {
                    {
                        std::lock_guard lock(m_cs);
                        m_aColumnValueTexts << dbtable::columnValuesText(rows, int(c), limit, delimiter);
                    }
                    PostMessage(self, WM_KUV_DB_OUTPUT, 5, 0);
                }
                postStatus(QStringLiteral("Получено %1 строк").arg(rows.size()));
                {
                    std::lock_guard lock(m_cs);
                    // Rows, names and flag change under one lock, so the window side cannot pair
                    // new rows with old names. These are copies; the worker keeps its own.
                    m_aBackRows = rows;
                    m_backColumns = names;
                    m_backReady = true;
                    m_aColumnNames = names;
                }
                PostMessage(self, WM_KUV_DB_ROWS_READY, 0, 0);
                done();
            } else {
                // done() is not called here, so kSelect stays set and runs in a later pass, once
                // there is a connection.
                reconnect = true;
            }
            break;
        case kWrite:
            if (connected()) {
                // With rows left over the command stays kWrite and the next pass goes on with
                // them.
                if (writeBatch()) done();
            } else {
                reconnect = true;
            }
            break;
        case kReconnect:
            // Closing is needed for the new connection: the connection step below skips a
            // connection that is up. It then connects in this same pass, with the settings copied
            // at its start.
            db.Close();
            reconnect = true;
            done();
            postStatus(QStringLiteral("Подключение ..."));
            break;
        default: break;
        }
        if (m_stopping) break;

        // Row-count poll.
        bool idle;
        {
            // Read again, since done() or a new request may have changed the command during the
            // pass. While one waits the poll is skipped.
            std::lock_guard lock(m_cs);
            idle = m_nCommand == kNone;
        }
        if (m_bAutoUpdate && m_bRunningShared && m_bOperateView && idle) {
            if (connected()) {
                const std::int64_t n = rowCount(table);
                // Fewer rows also start a read; newRows is then negative and nothing is reported
                // as new.
                if (n != lastRowCount) {
                    newRows = n - lastRowCount;
                    Requery();
                }
            } else {
                // With automatic update on, a lost connection is opened again without a request.
                reconnect = true;
            }
        }

        // Connection.
        bool state = connected();
        if (!state && reconnect && !m_stopping) {
            if (db.Connect(ip, dsn, database, user, password, serverType)) {
                state = true;
                reconnect = false;
                m_link.up(caption);
                // A fresh read, unless a search that waited for the connection is to run now.
                bool searchWaits;
                {
                    std::lock_guard lock(m_cs);
                    // Requery overwrites m_sSql, so calling it now would replace the waiting
                    // search with a plain read.
                    searchWaits = m_nCommand == kSelect;
                }
                if (!searchWaits) Requery();
            } else {
                postStatus(QStringLiteral("Нет подключения"));
                // One pane line while it stays down for the same reason; the attempts repeat once a pass.
                m_link.down(caption, database, db.LastReason());
            }
        }
        // Sent at the end of a normal pass even when the state is unchanged, so contact 4 repeats
        // its value about once a second.
        PostMessage(self, WM_KUV_DB_OUTPUT, 4, state ? 1 : 0);
        if (!m_sleeper.sleepFor(kPassMs) && m_stopping) break;
    }
    db.Close();
    // The batch holds older texts than the queue, so it goes in front. Its count is zeroed under
    // the same lock: 2 rows left and 3 queued count as 5 before and after.
    std::lock_guard lock(m_cs);
    // Rows not written stay queued for the record (nothing is dropped silently).
    if (!batch.isEmpty()) m_aInsertQueue = batch + m_aInsertQueue;
    m_workerBatch = 0;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // A local static: the definition is built on the first call and the same object is returned
    // from then on.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvDataBase"), "{B96320CB-82B0-45BF-99CA-A8462129EEC8}",
            ::kuv::componentClass<::kuv::CKuvDataBaseCtrl>("{40A30BFB-6354-4798-B592-4EF6BAC47ABC}",
                                                           QStringLiteral("Kuv.DataBase.1"), QStringLiteral("База данных"),
                                                           1, 1, QStringLiteral("KuvDataBase")),
            {{1, QStringLiteral("KuvDataBase Control")},
             {2, QStringLiteral("KuvDataBase Property Page")},
             {3, QStringLiteral("Поиск")},
             {4, QStringLiteral("Печать")},
             {5, QStringLiteral("X")},
             {6, QStringLiteral("Excel")},
             {200, QStringLiteral("General")}});
        // Set on the finished definition, separately from the pair 1, 1 handed to componentClass
        // above.
        d.libMajor = 3;
        d.libMinor = 7;
        return d;
    }();
    return def;
}
