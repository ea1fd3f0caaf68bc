#include "DbFixtures.h"

namespace kuv::dbtest {

const OdbcEnvironment& odbcEnvironment() {
    static OdbcEnvironment env;
    return env;
}
QString uniqueName(const QString& prefix) {
    static int n = 0;
    return prefix + QLatin1Char('_') + QString::number(++n);
}
SqliteDsn makeSqliteDsn(const QString& dsn) { return {dsn, {}}; }
bool sqliteExec(const SqliteDsn&, const QStringList&, QString*) { return false; }

MariaDbServer& MariaDbServer::instance() {
    static MariaDbServer server;
    return server;
}
MariaDbServer::MariaDbServer() { m_error = QStringLiteral("not built yet"); }
MariaDbServer::~MariaDbServer() = default;
void MariaDbServer::start() {}
void MariaDbServer::stop() {}
QString MariaDbServer::makeDsn(const QString& dsn, const QString&) { return dsn; }
bool MariaDbServer::writePort(const QString&) { return false; }
bool MariaDbServer::adminExec(const QStringList&, QString*) { return false; }
bool MariaDbServer::adminQuery(const QString&, QList<QStringList>*, QString*) { return false; }
bool MariaDbServer::createDatabase(const QString&, QString*) { return false; }
bool MariaDbServer::createUser(const QString&, const QString&, const QString&, const QString&, QString*) { return false; }
int closedLocalPort() { return 0; }

} // namespace kuv::dbtest
