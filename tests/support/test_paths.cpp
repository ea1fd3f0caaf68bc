/*
 * Turns the folder paths compiled in as KUV_ macros into QStrings and joins module file names onto
 * them; tempHome instead reads an environment variable at run time.
 */
#include "test_paths.h"

namespace kuv::test {

QString componentsDir() { return QStringLiteral(KUV_COMPONENTS_DIR); }
QString testModulesDir() { return QStringLiteral(KUV_TEST_MODULES_DIR); }
QString binDir() { return QStringLiteral(KUV_BIN_DIR); }
QString componentModule(const QString& name) { return componentsDir() + QLatin1Char('/') + name + QStringLiteral(".so"); }
QString testModule(const QString& name) { return testModulesDir() + QLatin1Char('/') + name + QStringLiteral(".so"); }
QString tempHome() { return qEnvironmentVariable("KUV_TEST_HOME"); }

} // namespace kuv::test
