#pragma once
// What every fuzz target shares: a private home with its own config, data and
// cache folders (each process its own), Qt's messages kept quiet, and a Qt
// application object for the readers that need one.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kuv::fuzz {

enum class App { None, Core, Widgets };

// Call once from LLVMFuzzerInitialize, before anything reads the environment.
void init(App app);
// The private folder of this process (exists after init).
QString folder();
QString file(const QString& name);
// Replaces a file's contents; false when it cannot be written.
bool writeFile(const QString& path, const std::uint8_t* data, std::size_t size);
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Ends the run with a message when a reader's promise does not hold.
[[noreturn]] void fail(const char* what, const QString& detail = {});

} // namespace kuv::fuzz
