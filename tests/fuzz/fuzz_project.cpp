// The project reader: a whole .kvx (or .kcfg) from bytes through ProjectFile,
// the components it names unregistered, so every element goes the kept-record
// path; what was read is written back, and that file must read and write back
// to the same text (nothing read is lost by a save) unless the first read
// was aborted by an invalid GUID. The open's first look (is it a project at all)
// answers with the file's name or not at all, and as the whole document does.
#include "fuzz_support.h"

#include <hostcore/Common.h>
#include <hostcore/ProjectFile.h>
#include <hostcore/XmlNode.h>

#include <kuv/window.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>

namespace {

// Keeps the log lines and messages of one input, for the failure report.
struct QuietServices : kuv::HostServices {
    QStringList lines;
    void AddLogMessage(std::int32_t kind, std::uint32_t, const QString& text) override {
        if (lines.size() < 50) lines << QStringLiteral("log %1: %2").arg(kind).arg(text);
    }
    int ShowMessage(const QString& text, const QString&, std::uint32_t) override {
        if (lines.size() < 50) lines << QStringLiteral("message: ") + text;
        return 1;
    }
};

QByteArray withoutProjectGuid(const QByteArray& text) {
    static const QRegularExpression re(QStringLiteral("ProjectGUID=\"[^\"]*\""));
    return QString::fromUtf8(text).replace(re, QStringLiteral("ProjectGUID=\"\"")).toUtf8();
}

// Handles what the closed pages left queued; the views' widgets go by
// deleteLater, which needs the event loop's deferred deletes.
void settle() {
    kuv::processPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool readable(kuv::ReadResult r) { return r == kuv::ReadResult::Read || r == kuv::ReadResult::Aborted; }

// Reads a file into a fresh project and writes it to out; the read's result.
kuv::ReadResult readAndSave(QuietServices& services, const QString& in, const QString& out, bool* saved) {
    kuv::CCommon common(&services);
    common.m_programFolder = kuv::fuzz::folder();
    kuv::ProjectFile file(common);
    const kuv::ReadResult r = file.OpenProject(in);
    *saved = readable(r) && file.SaveProject(out, kuv::SaveKind::Copy);
    common.CloseProject();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietServices services;
    const bool config = size > 0 && (data[0] & 1);   // some inputs as a saved configuration
    const QString in = kuv::fuzz::file(config ? QStringLiteral("input.kcfg") : QStringLiteral("input.kvx"));
    const QString first = kuv::fuzz::file(QStringLiteral("first.kvx"));
    const QString second = kuv::fuzz::file(QStringLiteral("second.kvx"));
    if (!kuv::fuzz::writeFile(in, data, size)) kuv::fuzz::fail("cannot write the input", in);
    QFile::remove(first);
    QFile::remove(second);
    const QString foreign = kuv::ProjectFile::ForeignFile(in);
    if (!foreign.isEmpty() && !foreign.startsWith(in)) kuv::fuzz::fail("a refusal without the file's name", foreign);
    {
        // The first look reads only up to the root's tag: it answers as the whole document does.
        kuv::CXmlNode whole;
        const bool refused = whole.Load(in) && whole.GetDocumentElement() && !kuv::ProjectFile::IsProjectDocument(whole);
        if (refused != !foreign.isEmpty())
            kuv::fuzz::fail("the first look and the whole document disagree", foreign.isEmpty() ? QStringLiteral("taken") : foreign);
    }

    services.lines.clear();
    bool saved = false;
    const kuv::ReadResult read = readAndSave(services, in, first, &saved);
    settle();
    if (saved) {
        bool savedAgain = false;
        const kuv::ReadResult again = readAndSave(services, first, second, &savedAgain);
        settle();
        // After an aborted read (an invalid GUID) what was read is saved with the
        // elements kept as they were, so it may abort again.
        if (read == kuv::ReadResult::Aborted) return 0;
        if (again != kuv::ReadResult::Read)
            kuv::fuzz::fail("a written project does not read back",
                            QStringLiteral("result %1\n").arg(int(again)) + services.lines.join(u'\n') +
                                QStringLiteral("\n----\n") + QString::fromUtf8(kuv::fuzz::readFile(first)));
        if (!savedAgain) kuv::fuzz::fail("a project read back does not save");
        const QByteArray a = withoutProjectGuid(kuv::fuzz::readFile(first));
        const QByteArray b = withoutProjectGuid(kuv::fuzz::readFile(second));
        if (a != b) kuv::fuzz::fail("a save and a re-save differ", QString::fromUtf8(a + "\n----\n" + b));
    }
    return 0;
}
