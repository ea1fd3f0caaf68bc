#pragma once
// База данных: one table of an ODBC database shown on a page of a running
// project, searched, printed and sent to the spreadsheet, and rows written into
// it from the texts that arrive on its pins.
//
// Only the operator-view instance does database work: its one worker thread
// owns the connection and talks to the window only through posted messages
// whose data stays in members under m_cs (no address travels). The worker and
// every export thread are stopped cooperatively and joined before the control
// goes; a statement running then is cancelled.
#include <DbConnection.h>
#include <DbTableText.h>
#include <SecretText.h>

#include <KuvBasicOle.h>

#include <kuv/systemclock.h>

#include <QDate>
#include <QTime>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTableView;
class QDateEdit;
class QTimeEdit;
class QLineEdit;
class QPushButton;
class QLabel;

namespace kuv {

enum : UINT {
    WM_KUV_DB_SEARCH = 1124,
    WM_KUV_DB_OUTPUT = 1272,
    WM_KUV_DB_STATUS = 1625,
    WM_KUV_DB_ROWS_READY = 1626,
};

class DataBaseRowsModel;

class CKuvDataBaseCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvDataBaseCtrl();
    ~CKuvDataBaseCtrl() override;

    // Worker commands.
    enum Command : std::int32_t { kNone = 0, kSelect = 1, kWrite = 3, kStop = 5, kReconnect = 6 };

    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::uint32_t componentVersion() const override { return 0x30007; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    void DrawInBuffer(Address image) override;

    // ---- requests (window thread; the worker takes them once per pass) ----
    void QueueInsert(const QString& text);
    void RequestSelect(const QString& search, const QString& start, const QString& end, bool limited);
    void Requery();
    void PublishColumnData();
    void PublishTimestamps(const dbtable::Rows& rows, const QStringList& names);

    // ---- view (window thread) ----
    virtual void Search();
    void OnSearch();
    void LayoutControls();
    void ClearView(bool removeColumns);
    void keepColumnWidths() const;
    void SetupColumns(const QStringList& names);
    std::int32_t GetRowColor(const dbtable::Row& row) const;
    void OnListItemChanged(int item);
    void OnPrint();
    void OnExcel();

    // ---- for tests and the view's model ----
    struct Snapshot {
        QStringList columnNames;       // of the shown result
        dbtable::Rows rows;
        std::vector<int> shown;
        std::vector<std::int32_t> colors;
        int itemCount = 0;
    };
    Snapshot shownResult() const;
    QString statusText() const { return m_statusLine; }
    QString lastReportPath() const { return m_reportPath; }
    QString lastReportHtml() const { return m_reportHtml; }
    QString lastWorkbookPath() const;
    std::size_t pendingInserts() const;
    int exportThreadsRunning() const { return m_exportsRunning.load(); }
    void JoinExports();
    HWND panelWindow(int id) const;
    QTableView* tableView() const;
    QDateEdit* datePicker(int id) const;
    QTimeEdit* timePicker(int id) const;
    QLineEdit* searchBox() const;
    // The report document built by the last print (the preview shows it).
    QString reportDocumentText() const { return m_reportDocumentText; }

    // Properties.
    QString GetIP() const { return m_sIP; }
    void SetIP(const QString& v) { setLocked(m_sIP, v); }
    QString GetDSN() const { return m_sDSN; }
    void SetDSN(const QString& v) { setLocked(m_sDSN, v); }
    QString GetDatabase() const { return m_sDatabase; }
    void SetDatabase(const QString& v) { setLocked(m_sDatabase, v); }
    QString GetUser() const { return m_sUser; }
    void SetUser(const QString& v) { setLocked(m_sUser, v); }
    QString GetPassword() const { return m_password.stored(); }
    void SetPassword(const QString& v);
    QString GetTable() const { return m_sTable; }
    void SetTable(const QString& v) { setLocked(m_sTable, v); }
    QString GetDelimiter() const { return m_sDelimiter; }
    void SetDelimiter(const QString& v) { setLocked(m_sDelimiter, v); }
    QString GetColumn() const { return m_sColumn; }
    void SetColumn(const QString& v) { setLocked(m_sColumn, v); }
    QString GetTimestamp() const { return m_sTimestamp; }
    void SetTimestamp(const QString& v) { setLocked(m_sTimestamp, v); }
    QString GetErrorKey1() const { return m_keyTexts[3]; }
    void SetErrorKey1(const QString& v) { setKey(3, v); }
    QString GetErrorKey2() const { return m_keyTexts[4]; }
    void SetErrorKey2(const QString& v) { setKey(4, v); }
    QString GetErrorKey3() const { return m_keyTexts[5]; }
    void SetErrorKey3(const QString& v) { setKey(5, v); }
    QString GetWarningKey1() const { return m_keyTexts[0]; }
    void SetWarningKey1(const QString& v) { setKey(0, v); }
    QString GetWarningKey2() const { return m_keyTexts[1]; }
    void SetWarningKey2(const QString& v) { setKey(1, v); }
    QString GetWarningKey3() const { return m_keyTexts[2]; }
    void SetWarningKey3(const QString& v) { setKey(2, v); }
    std::int32_t GetErrorKey1Color() const { return m_keyColors[3]; }
    void SetErrorKey1Color(std::int32_t v) { setColor(3, v); }
    std::int32_t GetErrorKey2Color() const { return m_keyColors[4]; }
    void SetErrorKey2Color(std::int32_t v) { setColor(4, v); }
    std::int32_t GetErrorKey3Color() const { return m_keyColors[5]; }
    void SetErrorKey3Color(std::int32_t v) { setColor(5, v); }
    std::int32_t GetWarningKey1Color() const { return m_keyColors[0]; }
    void SetWarningKey1Color(std::int32_t v) { setColor(0, v); }
    std::int32_t GetWarningKey2Color() const { return m_keyColors[1]; }
    void SetWarningKey2Color(std::int32_t v) { setColor(1, v); }
    std::int32_t GetWarningKey3Color() const { return m_keyColors[2]; }
    void SetWarningKey3Color(std::int32_t v) { setColor(2, v); }
    std::int32_t GetLimit() const { return std::int32_t(m_nLimit); }
    void SetLimit(std::int32_t v);
    std::int32_t GetSearchLimit() const { return m_nSearchLimit; }
    void SetSearchLimit(std::int32_t v) { m_nSearchLimit = v; changed(); }
    bool GetPanelVisible() const { return m_bPanelVisible; }
    void SetPanelVisible(bool v);
    QString GetPrimaryKeys() const;
    void SetPrimaryKeys(const QString& v);
    bool GetShowPrimaryKeys() const { return m_bShowPrimaryKeys; }
    void SetShowPrimaryKeys(bool v) { m_bShowPrimaryKeys = v; SetModifiedFlag(); }
    bool GetPrintEnable() const { return m_bPrintEnable; }
    void SetPrintEnable(bool v);
    bool GetExcelEnable() const { return m_bExcelEnable; }
    void SetExcelEnable(bool v);
    QString GetColumnWidths() const;
    void SetColumnWidths(const QString& v);
    bool GetAutoUpdate() const { return m_bAutoUpdate; }
    void SetAutoUpdate(bool v);
    QString GetServerType() const { return db::serverTypeText(m_nServerType); }
    void SetServerType(const QString& v);
    void AboutBox() override;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    friend class DataBaseRowsModel;
    void changed() { SetModifiedFlag(); if (hwnd()) InvalidateRect(hwnd()); }
    void setLocked(QString& member, const QString& v);
    void setKey(int index, const QString& v);
    void setColor(int index, std::int32_t v);
    void rebuildKeywordLists();
    void createPanel();
    void startWorker();
    void stopWorker();
    void WorkerThreadProc();
    void ExcelExportThreadProc(std::shared_ptr<std::atomic<bool>> done);
    void postStatus(const QString& text);
    void showStatus(const QString& text);
    void logEvent(WORD type, const QString& text);
    void OnOutput(WPARAM w, LPARAM l);
    void OnStatusText();
    void OnRowsReady();
    dbtable::KeywordSet keywordSet() const;
    QString privateFolder();
    bool writeReport(const QString& path);

    // Properties.
    QString m_sIP, m_sDSN, m_sDatabase, m_sUser, m_sTable, m_sColumn, m_sTimestamp;
    SecretProperty m_password;
    QString m_sDelimiter = QStringLiteral("|");
    QString m_keyTexts[6];               // WarningKey1-3, ErrorKey1-3
    std::int32_t m_keyColors[6] = {65535, 65535, 65535, 255, 255, 255};
    QStringList m_keyLists[6];
    std::uint32_t m_nLimit = 100;
    std::int32_t m_nSearchLimit = 1000;
    bool m_bPanelVisible = false;
    QStringList m_primaryKeys{QStringLiteral("#")};
    bool m_bShowPrimaryKeys = false;
    bool m_bPrintEnable = true;
    bool m_bExcelEnable = true;
    mutable std::vector<std::int32_t> m_columnWidths;
    std::atomic<bool> m_bAutoUpdate{true};
    std::int32_t m_nServerType = db::kServerMySql;

    // Shared with the worker and the export threads, under m_cs.
    mutable std::mutex m_cs;
    std::int32_t m_nCommand = kNone;
    std::uint64_t m_requestGeneration = 0;
    dbtable::SelectRequest m_sSql;       // the select asked for last; built by the worker with the columns it knows
    QStringList m_aInsertQueue;          // the texts of rows to write, in order
    dbtable::Rows m_aRows;               // shown
    QStringList m_viewColumns;           // the names of the shown rows
    dbtable::Rows m_aBackRows;           // waiting for the window
    QStringList m_backColumns;
    bool m_backReady = false;
    QStringList m_aColumnNames;          // of the latest result
    QStringList m_aNewRowTexts;
    QStringList m_aColumnValueTexts;
    QStringList m_statusQueue;
    std::size_t m_workerBatch = 0;       // rows the worker holds to write
    QString m_workerCaption;             // the caption as the worker names the component

    // Values in and out.
    ValueRecord m_inRecords[3];          // contacts 1, 2, 8
    std::atomic<bool> m_bRunningShared{false};

    // The worker.
    std::unique_ptr<db::CDbConnection> m_db;
    std::thread m_worker;
    SteadySleeper m_sleeper;
    std::atomic<bool> m_stopping{false};
    db::DbLinkReport m_link;

    // Export threads, every one kept until joined.
    struct ExportThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ExportThread> m_exports;
    std::atomic<int> m_exportsRunning{0};
    QString m_privateFolder;
    QString m_reportPath, m_reportHtml, m_reportDocumentText;
    mutable std::mutex m_workbookMutex;
    QString m_lastWorkbook;
    int m_exportCount = 0;

    // The panel and the list (operator view only).
    QString m_statusLine;
    QString m_lastSearch;
    int m_itemCount = 0;
    DataBaseRowsModel* m_model = nullptr;
    HWND m_hList = 0, m_hStartDate = 0, m_hEndDate = 0, m_hStartTime = 0, m_hEndTime = 0;
    HWND m_hSearchButton = 0, m_hSearchBox = 0, m_hPrint = 0, m_hExcel = 0, m_hStatus = 0;
};

} // namespace kuv
