#pragma once
// Where the build put the modules and programs the tests use.
#include <QString>

namespace kuv::test {

QString componentsDir();               // the component modules
QString testModulesDir();              // modules built only for tests
QString binDir();                      // kuvview, kuvregsvr
QString componentModule(const QString& name);   // path of "<name>.so" in the components folder
QString testModule(const QString& name);        // path of "<name>.so" among the test modules
QString tempHome();                    // this test process's private folder

} // namespace kuv::test
