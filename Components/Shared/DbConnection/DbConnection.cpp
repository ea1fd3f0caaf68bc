#include "DbConnection.h"

namespace kuv::db {

const char kDriverSettingsKey[] = "Kuv\\KuvView\\Database\\Drivers";

QStringList serverTypeTexts() {
    return {QStringLiteral("MySQL"), QStringLiteral("Firebird/Interbase"), QStringLiteral("MariaDB ODBC")};
}
QString serverTypeText(int serverType) {
    const QStringList t = serverTypeTexts();
    return serverType >= 0 && serverType < t.size() ? t[serverType] : QString();
}
QString defaultDriverName(int) { return {}; }
QString driverNameForType(int) { return {}; }
bool setDriverNameForType(int, const QString&) { return false; }
QString quoteIdentifier(const QString&, Dialect) { return {}; }
QString quoteQualifiedIdentifier(const QStringList&, Dialect) { return {}; }
QString quoteConnectionValue(const QString& value) { return value; }
QString buildConnectionString(const KeyValues&) { return {}; }
QString buildAttributeBlock(const KeyValues&) { return {}; }
bool isValidDsnName(const QString&) { return false; }
bool writeUserDsn(const QString&, const QString&, const KeyValues&, QString*) { return false; }
QString readUserDsnValue(const QString&, const QString&) { return {}; }
bool removeUserDsn(const QString&) { return false; }
bool isDriverInstalled(const QString&) { return false; }
bool driverHasSetup(const QString&) { return false; }

CDbConnection::CDbConnection(Variant variant) : m_variant(variant) {}
CDbConnection::~CDbConnection() { Close(); }
bool CDbConnection::Connect(const QString&, const QString&, const QString&, const QString&, const QString&, int) { return false; }
bool CDbConnection::Connect(const QString&, const QString&, const QString&, const QString&, const QString&) { return false; }
bool CDbConnection::ConfigureDataSource(const QString&, const KeyValues&, QString*) { return false; }
bool CDbConnection::IsConnected() const { return m_hdbc != nullptr; }
void CDbConnection::Close() {}
bool CDbConnection::Execute(const QString&, const QVariantList&) { return false; }
bool CDbConnection::OpenQuery(const QString&, const QVariantList&) { return false; }
bool CDbConnection::IsQueryOpen() const { return m_queryOpen; }
void CDbConnection::CloseQuery() {}
void CDbConnection::FetchAll(QStringList& columns, QList<QStringList>& rows, int) { columns.clear(); rows.clear(); m_nRows = 0; }
void CDbConnection::FetchAllValues(QStringList& columns, QList<QVariantList>& rows, int) { columns.clear(); rows.clear(); m_nRows = 0; }
QList<Column> CDbConnection::ResultColumns() { return {}; }
bool CDbConnection::Query(const QString&, const QVariantList&, QStringList*, QList<QVariantList>*, int) { return false; }
bool CDbConnection::QueryTexts(const QString&, const QVariantList&, QStringList*, QList<QStringList>*, int) { return false; }
QVariant CDbConnection::QueryValue(const QString&, const QVariantList&, bool* ok) { if (ok) *ok = false; return {}; }
int CDbConnection::GetLastId(const QString&) { return 0; }
int CDbConnection::GetRowCount(const QString&) { return 0; }
int CDbConnection::CountRows(const QString&) { return 0; }
QStringList CDbConnection::TableColumns(const QString&) { return {}; }
void CDbConnection::Cancel() {}
QString CDbConnection::LastError() const { return m_lastError; }
void CDbConnection::SetTimeouts(int loginSeconds, int querySeconds) { m_loginTimeout = loginSeconds; m_queryTimeout = querySeconds; }

} // namespace kuv::db
