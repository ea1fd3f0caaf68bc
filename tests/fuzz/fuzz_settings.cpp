// The settings store: settings.json from bytes. What is read can be walked and
// read as every kind, and a change saved on top of it keeps everything else.
#include "fuzz_support.h"

#include <kuv/settings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Every key and value below key as text, in the store's order.
void dump(const kuv::Settings& s, const QString& key, int depth, QString* out) {
    for (const QString& name : s.valueNames(key)) {
        *out += key + QLatin1Char('|') + name + QLatin1Char('=') + QString::number(int(s.kind(key, name))) +
                QLatin1Char(':') + QString::fromLatin1(s.readBinary(key, name).toHex()) + QLatin1Char('\n');
        (void)s.readString(key, name);
        (void)s.readDword(key, name);
        (void)s.readQword(key, name);
    }
    if (depth > 64) return;
    for (const QString& sub : s.subKeys(key)) {
        const QString path = key.isEmpty() ? sub : key + QLatin1Char('\\') + sub;
        if (!s.hasKey(path)) kuv::fuzz::fail("a listed key is not found", path);
        *out += path + QLatin1Char('\n');
        dump(s, path, depth + 1, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    QDir().mkpath(QFileInfo(kuv::Settings::defaultFilePath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kuv::Settings& s = kuv::Settings::instance();
    const QString path = s.filePath();
    if (!kuv::fuzz::writeFile(path, data, size)) kuv::fuzz::fail("cannot write the input", path);
    s.reload();
    const bool kept = QFile::exists(path);   // an unreadable file is moved aside
    QString before;
    dump(s, QString(), 0, &before);
    if (!kept) {
        if (!before.isEmpty()) kuv::fuzz::fail("an unreadable file left values");
        QFile::remove(path + QStringLiteral(".broken"));
        return 0;
    }
    // A change to a key of its own keeps everything that was read.
    const QString probe = QStringLiteral("Fuzz Probe \u0416");
    if (!s.hasKey(probe) && s.writeDword(probe, QStringLiteral("n"), 7)) {
        s.reload();
        if (!s.removeKey(probe)) kuv::fuzz::fail("the probe key was not saved");
        s.reload();
        QString after;
        dump(s, QString(), 0, &after);
        if (after != before) kuv::fuzz::fail("a save changed what was read", before + QStringLiteral("----\n") + after);
    }
    return 0;
}
