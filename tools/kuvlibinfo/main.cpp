// kuvlibinfo: writes the component library description "_LibInfo.xml" from the
// built component modules.
//   kuvlibinfo --families FILE --sources DIR --modules DIR --out FILE [--ignore FILE]
// One page per family folder DIR/<Family>/ (caption and page icon from the
// families table, in its order; folders the table lacks follow by name), one
// component per module DIR/<Family>/<Module>/ built as <modules>/<Module>.so:
// its display name, registered ProgID and view flags (design = first GetCompInfo number,
// operate = second) from GetCompInfo, sorted by display name. The file is
// replaced only when its text changes. --ignore writes an empty ignore list when
// there is none.
#include <kuv/module.h>
#include <kuv/savefile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// One page of the output, in the order it will be written. An icon of 0 is also what a folder gets
// when the families table lacks it, and main reports on that value.
struct Family {
    QString folder;
    QString caption;
    int icon = 0;
};

struct Entry {
    QString name;
    QString progId;
    bool inDesign = false;
    bool inOperate = false;
};

// Appends to out and returns false only when the file can't be read or isn't a JSON object. An
// object without a "families" array adds nothing and still returns true, so main then takes its
// pages from the source folders alone.
bool readFamilies(const QString& path, std::vector<Family>* out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err() << "kuvlibinfo: cannot read " << path << Qt::endl;
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        err() << "kuvlibinfo: " << path << ": " << pe.errorString() << Qt::endl;
        return false;
    }
    for (const QJsonValue v : doc.object().value(QStringLiteral("families")).toArray()) {
        const QJsonObject o = v.toObject();
        Family fam{o.value(QStringLiteral("folder")).toString(), o.value(QStringLiteral("caption")).toString(),
                   o.value(QStringLiteral("icon")).toInt()};
        // An entry without a folder is dropped: main would resolve the empty name to the sources
        // folder itself and treat the family folders as modules. A missing caption or icon is
        // kept, as an empty string or 0.
        if (!fam.folder.isEmpty()) out->push_back(fam);
    }
    return true;
}

QString usage() {
    return QStringLiteral("usage: kuvlibinfo --families FILE --sources DIR --modules DIR --out FILE [--ignore FILE]");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::map<QString, QString> opt;
    const QStringList args = app.arguments().mid(1);
    // Arguments are read strictly in name and value pairs. A last name without a value is ignored,
    // so a required one is caught by the check below; a repeated option keeps its last value.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) opt[args[i]] = args[i + 1];
    for (const char* need : {"--families", "--sources", "--modules", "--out"})
        if (!opt.count(QString::fromLatin1(need))) {
            // Exit code 2 means wrong usage; 1 is for files that can't be read or written.
            err() << usage() << Qt::endl;
            return 2;
        }
    std::vector<Family> families;
    if (!readFamilies(opt[QStringLiteral("--families")], &families)) return 1;

    const QDir sources(opt[QStringLiteral("--sources")]);
    const QDir modules(opt[QStringLiteral("--modules")]);
    // Folders the table does not name follow the table's, by name.
    for (const QString& folder : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // The comparison is case-sensitive. With a table of B and folders A, B and C, the pages
        // come in the order B, A, C, the added ones with their folder name as caption.
        if (std::any_of(families.begin(), families.end(), [&](const Family& f) { return f.folder == folder; })) continue;
        families.push_back({folder, folder, 0});
    }

    // The document is built in memory first, so that it can be compared with the file on disk
    // before anything is written.
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Library"));
    int components = 0, failures = 0;
    for (const Family& fam : families) {
        const QDir dir(sources.filePath(fam.folder));
        if (!dir.exists()) continue;
        std::vector<Entry> entries;
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = modules.filePath(name + QStringLiteral(".so"));
            // A source folder with no built module is passed over silently and doesn't count as a
            // failure.
            if (!QFileInfo(path).isFile()) continue;
            std::shared_ptr<kuv::Module> module;
            QString error;
            Entry e;
            std::int32_t a = 0, b = 0;
            // The order of these tests matters: getCompInfo is checked for null before it is
            // called, and progId is read only after the call has filled it. When loading gave no
            // error text, the message below names the folder instead.
            if (kuv::FAILED(kuv::Module::load(path, &module, &error)) || !module->getCompInfo ||
                kuv::FAILED(module->getCompInfo(&e.progId, &e.name, &a, &b)) || e.progId.isEmpty()) {
                err() << "kuvlibinfo: " << (error.isEmpty() ? name + QStringLiteral(": no GetCompInfo") : error)
                      << Qt::endl;
                // A skipped module doesn't stop the run or change the exit code; it only shows in
                // the closing summary.
                ++failures;
                continue;
            }
            // The library creates by ProgID: the registered one, where GetCompInfo reports another.
            if (module->definition) {
                // Only the first class of the definition counts. If the list is empty or that
                // class has no ProgID, the one from GetCompInfo stays.
                const kuv::ModuleDefinition& d = module->definition();
                if (!d.classes.empty() && !d.classes.front().progId.isEmpty()) e.progId = d.classes.front().progId;
            }
            if (e.name.isEmpty()) e.name = name;
            // Any nonzero number counts as set: 1 and 0 give InDesign "True" and inOperate
            // "False".
            e.inDesign = a != 0;
            e.inOperate = b != 0;
            entries.push_back(e);
        }
        // A family without a usable component gets no page, and no warning about the table either.
        if (entries.empty()) continue;
        if (fam.icon == 0) err() << "kuvlibinfo: family " << fam.folder << " is not in the families table" << Qt::endl;
        // The sort ignores case, and being stable it leaves names that differ only in case in the
        // folder order they were read in, so equal input gives equal text.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
            return x.name.compare(y.name, Qt::CaseInsensitive) < 0;
        });
        xml.writeStartElement(QStringLiteral("Page"));
        xml.writeAttribute(QStringLiteral("root"), fam.caption);
        xml.writeAttribute(QStringLiteral("icon"), QString::number(fam.icon));
        for (const Entry& e : entries) {
            xml.writeStartElement(QStringLiteral("Component"));
            xml.writeAttribute(QStringLiteral("name"), e.name);
            xml.writeAttribute(QStringLiteral("ProgID"), e.progId);
            xml.writeStartElement(QStringLiteral("Property"));
            xml.writeAttribute(QStringLiteral("inOperate"), e.inOperate ? QStringLiteral("True") : QStringLiteral("False"));
            xml.writeAttribute(QStringLiteral("InDesign"), e.inDesign ? QStringLiteral("True") : QStringLiteral("False"));
            xml.writeAttribute(QStringLiteral("help"), QString());
            xml.writeEndElement();
            xml.writeEndElement();
            ++components;
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    const QString out = opt[QStringLiteral("--out")];
    QFile old(out);
    // A missing file fails to open and so goes on to be written. Equal content leaves the file
    // untouched, modification time included. The close comes first so the old file isn't held open
    // while it is replaced.
    if (!(old.open(QIODevice::ReadOnly) && old.readAll() == text)) {
        old.close();
        QString why;
        if (!kuv::SaveFileBytes(out, text, &why)) {
            err() << "kuvlibinfo: cannot write " << out << ": " << why << Qt::endl;
            return 1;
        }
    }
    if (opt.count(QStringLiteral("--ignore"))) {
        const QString ignore = opt[QStringLiteral("--ignore")];
        QFile f(ignore);
        // Opening for writing is what creates the empty file. The existence test must come first,
        // since opening an existing list this way would truncate it.
        if (!QFileInfo::exists(ignore) && !f.open(QIODevice::WriteOnly)) {
            err() << "kuvlibinfo: cannot write " << ignore << Qt::endl;
            return 1;
        }
    }
    // With 12 components and 2 failures this prints "kuvlibinfo: 12 components, 2 modules
    // skipped".
    QTextStream(stdout) << "kuvlibinfo: " << components << " components" << (failures ? QStringLiteral(", %1 modules skipped").arg(failures) : QString())
                        << Qt::endl;
    return 0;
}
