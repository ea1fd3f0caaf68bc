// The class registry: classes.json from bytes. Every record read can be found
// by its CLSID and ProgID, and writing the registry back keeps every record.
#include "fuzz_support.h"

#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Puts the listed fields of each record on a line, in the registry's own order, so one text
// comparison shows a lost, changed or moved record.
QString dump(const kuv::ClassRegistry& r) {
    QString out;
    for (const kuv::ClassRecord& c : r.classes())
        out += c.clsid.toString() + u'|' + c.progId + u'|' + c.modulePath + u'|' + c.displayName + u'|' + c.typeName +
               u'|' + QString::number(c.compInfo1) + u'|' + QString::number(c.compInfo2) + u'|' + c.libid.toString() +
               u'|' + QString::number(c.miscStatus) + u'\n';
    for (const kuv::TypeLibRecord& l : r.typeLibs())
        out += l.libid.toString() + u'|' + QString::number(l.major) + u'.' + QString::number(l.minor) + u'|' + l.name +
               u'|' + l.modulePath + u'\n';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    QDir().mkpath(QFileInfo(kuv::ClassRegistry::defaultFilePath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The instance outlives the input, so new bytes reach it only through the file and a reload.
    kuv::ClassRegistry& r = kuv::ClassRegistry::instance();
    const QString path = r.filePath();
    if (!kuv::fuzz::writeFile(path, data, size)) kuv::fuzz::fail("cannot write the input", path);
    r.reload();
    for (const kuv::ClassRecord& c : r.classes()) {
        // Only being found is required, not which record is found, so two records with the same
        // CLSID still pass.
        if (!r.findClass(c.clsid)) kuv::fuzz::fail("a class is not found by its CLSID", c.clsid.toString());
        if (!c.progId.isEmpty() && !r.findProgId(c.progId)) kuv::fuzz::fail("a class is not found by its ProgID", c.progId);
        // The results do not matter here; a ProgID is also tried as CLSID text to give that parser
        // arbitrary strings.
        kuv::CLSID id;
        (void)kuv::CLSIDFromProgID(c.progId, &id);
        QString progId;
        (void)kuv::ProgIDFromCLSID(c.clsid, &progId);
        (void)kuv::CLSIDFromText(c.progId, &id);
    }
    for (const kuv::TypeLibRecord& l : r.typeLibs())
        if (!r.findTypeLib(l.libid)) kuv::fuzz::fail("a type library is not found", l.libid.toString());

    // Written back (an empty batch rewrites the file), the same records read again.
    const QString before = dump(r);
    // The reload before the second dump makes it show what the file holds and not what stayed in
    // memory. The reference is what was read, not the input bytes, so records the reader skipped
    // are no difference. A failed apply skips the comparison.
    if (kuv::SUCCEEDED(r.apply({}))) {
        r.reload();
        const QString after = dump(r);
        if (after != before) kuv::fuzz::fail("a rewrite changed the records", before + QStringLiteral("----\n") + after);
    }
    // Removed so that the file does not outlast the input it came from.
    QFile::remove(path);
    return 0;
}
