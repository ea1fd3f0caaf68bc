// Project files: reading, writing, their round trip, and broken files.
#include "host_fixture.h"

#include <hostcore/HostStrings.h>
#include <pane_lines.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kSum = "{1C30490E-196E-488E-AC59-53E09CFB7672}";
const char* const kLog = "{96FB55B3-FC65-46B4-A3FC-0B9F8DE3C292}";
const char* const kTyped = "{5B0E7A51-3C2D-4E8F-9A61-7D2C4B1E0A01}";
// Component GUIDs for the hand-written projects. They differ in the last digit, so counting one of
// them in a saved file cannot match another. The letter A is needed too: the link test turns it to
// lower case and also replaces it to make a GUID that cannot be parsed.
const char* const G1 = "{0A000000-0000-4000-8000-000000000001}";
const char* const G2 = "{0A000000-0000-4000-8000-000000000002}";
const char* const G3 = "{0A000000-0000-4000-8000-000000000003}";
const char* const G4 = "{0A000000-0000-4000-8000-000000000004}";

QByteArray project(const QByteArray& body, const char* version = "1.2") {
    QByteArray v = version ? QByteArray(" ProjectXMLVersion=\"") + version + "\"" : QByteArray();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project" + v + " ComponentCount=\"0\" ConnLinkCount=\"0\">" +
           body + "</Project>";
}

QByteArray page(const QByteArray& components, const char* name = "Страница") {
    return QByteArray("<Page name=\"") + name + "\">" + components + "</Page>";
}

// Values go into the element as they are, without escaping or checks, so a test can pass a broken
// GUID or a foreign class id. Text in extra must already be valid inside a tag, with quotes
// written as &quot;.
QByteArray component(const char* guid, const char* progId, const char* clsid, bool operate, const QByteArray& extra = {}) {
    return QByteArray("<Component GUID=\"") + guid + "\" ProgID=\"" + progId + "\" CLSID=\"" + clsid +
           "\" IsOperatorView=\"" + (operate ? "True" : "False") + "\" " + extra + "/>";
}

// Joins contact na of component a to contact nb of component b. The second GUID may be any text,
// which the tests use to end a reading at a bad link; extra adds or spoils further attributes.
QByteArray link(const char* a, int na, const char* b, int nb, const QByteArray& extra = {}) {
    return QByteArray("<ConnectionLink firstCont_hostGUID=\"") + a + "\" firstContNum=\"" + QByteArray::number(na) +
           "\" secondCont_hostGUID=\"" + b + "\" secondContNum=\"" + QByteArray::number(nb) + "\" " + extra + "/>";
}

// Carries the round trips: text built by the helpers above is read into common through readText,
// saved() writes the model out again and returns its bytes, and reload() gives such bytes to a new
// model. What the reader had to say along the way is checked in services, as log lines or
// messages.
class ProjectFileTest : public HostCoreTest {
protected:
    // EXPECT is used because an ASSERT returns without a value and cannot stand in a function that
    // returns one. After a failed save the test goes on with whatever the file holds. Give two
    // names when two results are compared. The save is one of the project itself, so it also
    // clears m_bModified.
    QByteArray saved(const QString& name = QStringLiteral("saved.kvx")) {
        const QString p = path(name);
        EXPECT_TRUE(file->SaveProject(p));
        return readFile(p);
    }
    // Reads the text in a fresh model.
    ReadResult reload(const QByteArray& text) {
        // Runs the fixture's own steps by hand, so common, file and services start over, the log
        // included. Pointers and references to records taken before a reload must not be used
        // after it.
        TearDown();
        SetUp();
        return readText(text, QStringLiteral("again.kvx"));
    }
    // Counts live links and not the size of the table, because a link that has lost an end can
    // stay in the table as an emptied entry.
    int liveLinks() const {
        int n = 0;
        for (const LinkInfo& l : common->m_links) n += l.isLive();
        return n;
    }
    QString notLoaded(const char* progId, const QString& from) const {
        return QStringLiteral("Компонент %1 не загружен из проекта %2").arg(QString::fromLatin1(progId), from);
    }
};

// Folders of a mount namespace of the calling thread's own: a read-only one and a full one,
// which refuse a write even to root. Where the namespace cannot be made, reason() says why.
class PrivateMounts {
public:
    // The descriptor of the present namespace is opened before unshare, since the destructor needs
    // it to find the way back. The path goes through thread-self because a mount namespace belongs
    // to a thread here, not to the process. Without the right to unshare, which an ordinary user
    // lacks, reason() is set and no folder is made.
    explicit PrivateMounts(const QString& base) {
        m_home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || ::unshare(CLONE_NEWNS) != 0) {
            m_reason = QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Set before the mounts are tried: when one of them fails, the thread is already in the
        // new namespace and the destructor still has to take it back.
        m_entered = true;
        // Nothing mounted here reaches the machine's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) { fail("private propagation"); return; }
        readOnly = base + QStringLiteral("/readonly");
        full = base + QStringLiteral("/full");
        QDir().mkpath(readOnly);
        QDir().mkpath(full);
        // The read-only flag belongs to the mount and not to the folder's permissions, so it holds
        // for root as well. The folders must exist before, as mount points are not made by mount.
        if (::mount("kuvro", readOnly.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k") != 0) { fail("read-only tmpfs"); return; }
        if (::mount("kuvfull", full.toLocal8Bit().constData(), "tmpfs", 0, "size=4k") != 0) { fail("small tmpfs"); return; }
    }
    // setns acts on the calling thread, so the object must be destroyed on the thread that built
    // it. Nothing is unmounted by hand: the kernel drops the mounts together with the namespace
    // when the last user leaves it, and plain empty folders remain under base.
    ~PrivateMounts() {
        if (m_entered) ::setns(m_home, CLONE_NEWNS);
        if (m_home >= 0) ::close(m_home);
    }
    // A copy would own the same descriptor and close it a second time, and would move the thread
    // back while the first object is still in use.
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;
    const QString& reason() const { return m_reason; }

    // Set once the namespace is entered and cut off from the machine's. Use them when reason() is
    // empty; after a failed mount they name ordinary folders that accept writes.
    QString readOnly, full;

private:
    void fail(const char* what) {
        // errno is read at once, as a further system call could replace it. So fail() has to be
        // the first thing after the call that failed.
        m_reason = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    }
    int m_home = -1;
    bool m_entered = false;
    QString m_reason;
};

class FailuresShown : public ProjectFileTest {};

} // namespace

TEST_F(FailuresShown, ASaveThatFailsNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    const int p = addPage();
    for (int i = 0; i < 40; ++i) drop(QStringLiteral("Kuv.Sum.1"), p, true, 10 + 70 * (i % 8), 10 + 60 * (i / 8));
    // The new mounts are seen by this thread, while threads already running keep their old view.
    // The failures below thus depend on SaveProject writing from the calling thread.
    PrivateMounts mounts(path(QStringLiteral("mounts")));
    if (!mounts.reason().isEmpty()) GTEST_SKIP() << mounts.reason().toStdString();
    const QString kept = mounts.full + QStringLiteral("/kept.kvx");
    // Written while there is still room. tmpfs counts whole pages, so with pages of 4 KiB even
    // this short text takes the full size of the mount.
    ASSERT_TRUE(writeFile(kept, "the previous project"));
    {
        QFile filler(mounts.full + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        // QFile buffers its writes, so lack of space may show up at flush and not at write; the
        // loop ends at whichever fails first. The file is closed at the end of the block but stays
        // in place, so the disk is still full for the saves.
        while (filler.write(block) == block.size() && filler.flush()) {}
    }
    struct Case {
        const char* name;
        QString target;
        QString why;   // the system's reason, after "<path>: "
    };
    // The first three cases expect the system's own words after the path. The missing folder has
    // an empty why, so there it is enough that some reason follows the prefix.
    const Case cases[] = {
        {"a read-only folder", mounts.readOnly + QStringLiteral("/plant.kvx"), QStringLiteral("Read-only file system")},
        {"a full disk", mounts.full + QStringLiteral("/plant.kvx"), QStringLiteral("No space left on device")},
        {"a full disk over a file", kept, QStringLiteral("No space left on device")},
        {"a folder that is not there", path(QStringLiteral("no/folder/plant.kvx")), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services->log.clear();
        EXPECT_FALSE(file->SaveProject(c.target));
        ASSERT_EQ(services->log.size(), 1u);
        const QString prefix = QStringLiteral("Невозможно сохранить файл проекта! %1: ").arg(c.target);
        EXPECT_TRUE(services->log[0].text.startsWith(prefix)) << services->log[0].text.toStdString();
        EXPECT_GT(services->log[0].text.size(), prefix.size()) << "a reason follows the path";
        if (!c.why.isEmpty()) EXPECT_TRUE(services->log[0].text.contains(c.why, Qt::CaseInsensitive)) << services->log[0].text.toStdString();
        // The project has still not been saved, so the flag must stay set, or the changes would be
        // taken for stored ones.
        EXPECT_TRUE(common->m_bModified);
    }
    // Two things could have spoiled this file: the failed save over it and the lack of space for a
    // new one. Its old text shows that it is not emptied before the new content is complete.
    EXPECT_EQ(readFile(kept), QByteArray("the previous project"));
}

TEST_F(ProjectFileTest, ASecondSaveIsByteIdenticalToTheFirst) {
    // Written by hand: the design record before its operate twin, pages linked
    // to each other, a group, a configuration, numbers that are not canonical.
    const QByteArray text = project(
        "<CompileParams AsDialog=\"True\" CX=\"640\" CY=\"480\" ProjectGUID=\"{00000000-0000-0000-0000-000000000000}\"/>" +
        page(component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"Сумма. Первая\" Left=\"10\" Top=\"-20\" First=\"1.50\" Second=\"2\"") +
                 component(G1, "Kuv.Sum.1", kSum, true,
                           "Caption=\"Сумма. Первая\" Left=\"100\" Top=\"30\" Width=\"80\" height=\"40\" SortIndex=\"7\" "
                           "First=\"1.5\" Second=\"2.0\"") +
                 component(G2, "Kuv.Logarithm.1", kLog, false, "Caption=\"Логарифм\" First=\"10\" FirstReaction=\"False\"") +
                 component(G4, "GroupBox", "{00000000-0000-0000-0000-000000000000}", false,
                           "Caption=\"Группа насосов\" Width=\"200\" height=\"100\" GroupColor=\"255\""),
             "Насосная") +
        page(component(G3, "Kuv.Sum.1", kSum, false, "Caption=\"Итог\" Left=\"5\""), "Итоги") +
        "<Connections>" + link(G1, 3, G2, 2, "isCurve=\"False\"") + link(G2, 3, G3, 1) + "</Connections>"
        "<Configuration><Tab Name=\"Режим\"><Property Name=\"Основание\" Value=\"2\">"
        "<Component GUID=\"" + G2 + "\" ProgID=\"Kuv.Logarithm.1\" Caption=\"Логарифм\" Property=\"First\"/>"
        "</Property></Tab></Configuration>");
    ASSERT_EQ(readText(text), ReadResult::Read);
    EXPECT_TRUE(services->log.empty());
    const QByteArray first = saved(QStringLiteral("first.kvx"));
    ASSERT_EQ(reload(first), ReadResult::Read);
    const QByteArray second = saved(QStringLiteral("second.kvx"));
    // The second save is compared with the first and not with the text above, which the first save
    // has already brought to the written form: 1.50 becomes 1.5 and the point in the caption an
    // underscore. The project GUID is taken out because it is new in every editor save.
    EXPECT_EQ(withoutProjectGuid(second).toStdString(), withoutProjectGuid(first).toStdString());
    const QString t = QString::fromUtf8(first);
    EXPECT_TRUE(t.contains(QStringLiteral("Caption=\"Сумма_ Первая\""))) << "points became underscores";
    EXPECT_TRUE(t.contains(QStringLiteral("<Page name=\"Насосная\"")));
    EXPECT_TRUE(t.contains(QStringLiteral("<Tab Name=\"Режим\">")));
    EXPECT_TRUE(t.contains(QStringLiteral("First=\"1.5\"")));
    EXPECT_TRUE(t.contains(QStringLiteral("AsDialog=\"True\"")));
    // Both links are found again, also the one from G2 on the first page to G3 on the second, so
    // links are joined after all pages are there.
    EXPECT_EQ(liveLinks(), 2);
}

TEST_F(ProjectFileTest, ContactTextsOfOneClassAreOneCopyForAllItsComponents) {
    // Per class, not per component: the names, descriptions and type letters of the contacts.
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"a\"") +
                                    component(G3, "Kuv.Sum.1", kSum, false, "Caption=\"b\"")))),
              ReadResult::Read);
    // The pointers lead into the component table and hold as long as no record is added to it,
    // which is the case to the end of the test.
    std::vector<const ComponentInfo*> sums;
    for (const ComponentInfo& r : common->m_components)
        if (r.control) sums.push_back(&r);
    ASSERT_EQ(sums.size(), 2u);
    ASSERT_EQ(sums[0]->contacts.size(), sums[1]->contacts.size());
    ASSERT_GE(sums[0]->contacts.size(), 3u);
    for (std::size_t i = 0; i < sums[0]->contacts.size(); ++i) {
        const ContactInfo& a = sums[0]->contacts[i];
        const ContactInfo& b = sums[1]->contacts[i];
        // letter() returns its string by value. The two are kept in variables because the tuples
        // below take their addresses, and a temporary would be gone by then.
        const QString letterA = a.letter(), letterB = b.letter();
        for (auto [x, y, what] : {std::tuple{&a.name(), &b.name(), "name"},
                                  {&a.description(), &b.description(), "description"}, {&letterA, &letterB, "letter"}}) {
            EXPECT_EQ(*x, *y) << what << " of contact " << i + 1;
            // Equal addresses show one shared text, where equal content could also be two copies.
            // Empty texts are left out, as their address says nothing about sharing.
            if (!x->isEmpty()) EXPECT_EQ(x->constData(), y->constData()) << what << " of contact " << i + 1 << " is a copy";
        }
    }
}

TEST_F(ProjectFileTest, EveryEditorSaveHasItsOwnProjectGuidACompiledProjectKeepsItsOwn) {
    const int p = addPage();
    drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    // The search text is 13 characters long and a GUID with its braces and dashes 38, so this cuts
    // out the value without its quotes.
    auto guidOf = [](const QByteArray& text) {
        const int at = text.indexOf("ProjectGUID=\"") + 13;
        return text.mid(at, 38);
    };
    const QByteArray a = saved(QStringLiteral("a.kvx")), b = saved(QStringLiteral("b.kvx"));
    EXPECT_NE(guidOf(a), guidOf(b));
    EXPECT_FALSE(Guid::parse(QString::fromLatin1(guidOf(a))).isNull());
    // In compiled mode the GUID is taken from m_compile and not made anew. Two saves are then
    // equal byte for byte, and the comparison needs no withoutProjectGuid.
    common->m_bCompiledMode = true;
    common->m_compile.projectGuid = Guid::parse(QString::fromLatin1(G4));
    common->m_compile.cx = 700;
    const QByteArray c = saved(QStringLiteral("c.kcfg")), d = saved(QStringLiteral("d.kcfg"));
    EXPECT_EQ(guidOf(c), QByteArray(G4));
    EXPECT_TRUE(c.contains("CX=\"700\""));
    EXPECT_EQ(c, d) << "nothing else changes between two saves";
}

TEST_F(ProjectFileTest, ATruncatedFileIsReportedAndNothingIsRead) {
    const QByteArray text = project(page(component(G1, "Kuv.Sum.1", kSum, false))).left(120);
    EXPECT_EQ(readText(text), ReadResult::OpenFailed);
    ASSERT_EQ(services->log.size(), 1u);
    // The Part's message, then the parser's reason with its line and offset.
    EXPECT_TRUE(services->log[0].text.startsWith(QStringLiteral("Ошибка открытия файла проекта: "))) << services->log[0].text.toStdString();
    EXPECT_TRUE(services->log[0].text.contains(QStringLiteral("(line 2, offset 119)"))) << services->log[0].text.toStdString();
    EXPECT_EQ(services->log[0].code, 0xC0020008u);
    EXPECT_EQ(services->log[0].kind, 1);
    EXPECT_TRUE(common->m_pages.empty());
    // The two busy flags must also be cleared on the way out of a failed reading, or the model
    // would go on as if a project were still being loaded.
    EXPECT_FALSE(common->m_bLoading);
    EXPECT_FALSE(common->m_bWorking);
    EXPECT_EQ(file->ReadProject(path(QStringLiteral("missing.kvx"))), ReadResult::OpenFailed);
}

TEST_F(ProjectFileTest, ComponentsThatCannotBeCreatedAreKeptAndWrittenBackUnchanged) {
    struct Case {
        const char* what;
        QByteArray element;
        QString line;     // the log line; %1 is the path read
    };
    const QString notLoadedSum = QStringLiteral("Компонент Kuv.Unknown.1 не загружен из проекта %1");
    // Each case spoils one thing the reader needs to create the control: the ProgID, the CLSID,
    // the GUID or the view. The view must be exactly True or False, so a lower-case true counts as
    // none. In the last case the CLSID is valid but registered for another ProgID, and the log
    // names that owner.
    const Case cases[] = {
        {"unknown ProgID",
         component(G2, "Kuv.Unknown.1", "{0BADC1A5-0000-0000-0000-000000000001}", false, "Caption=\"keep\" Zeta=\"1\""),
         notLoadedSum},
        {"no ProgID", "<Component GUID=\"" + QByteArray(G2) + "\" CLSID=\"" + kSum + "\" IsOperatorView=\"False\" Caption=\"keep\"/>",
         QStringLiteral("Компонент  не загружен из проекта %1")},
        {"no CLSID", "<Component GUID=\"" + QByteArray(G2) + "\" ProgID=\"Kuv.Sum.1\" IsOperatorView=\"False\" Caption=\"keep\"/>",
         QStringLiteral("Компонент Kuv.Sum.1 не загружен из проекта %1")},
        {"CLSID not a GUID", component(G2, "Kuv.Sum.1", "{1C30490E}", false, "Caption=\"keep\""),
         QStringLiteral("Компонент Kuv.Sum.1 не загружен из проекта %1")},
        {"operate GUID not a GUID", component("{12345", "Kuv.Sum.1", kSum, true, "Caption=\"keep\""),
         QStringLiteral("Компонент Kuv.Sum.1 не загружен из проекта %1")},
        {"no view", "<Component GUID=\"" + QByteArray(G2) + "\" ProgID=\"Kuv.Sum.1\" CLSID=\"" + kSum + "\" Caption=\"keep\"/>",
         QStringLiteral("Компонент Kuv.Sum.1 не загружен из проекта %1")},
        {"view in lower case", component(G2, "Kuv.Sum.1", kSum, false).replace("\"False\"", "\"true\"") + "",
         QStringLiteral("Компонент Kuv.Sum.1 не загружен из проекта %1")},
        {"CLSID of another class", component(G2, "Kuv.Sum.1", kLog, false, "Caption=\"keep\""),
         QStringLiteral("Компонент Kuv.Sum.1 не загружен: класс CLSID зарегистрирован для другого ProgID: "
                        "{96FB55B3-FC65-46B4-A3FC-0B9F8DE3C292} (Kuv.Logarithm.1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text =
            project(page(component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"Живой\"") + c.element) +
                    "<Connections>" + link(G1, 3, G2, 1) + "</Connections>");
        ASSERT_EQ(readText(text), ReadResult::Read);
        // The last case logs a fixed line without the path. Calling arg() on text that has no %1
        // would make Qt print a warning, so the path is filled in where there is a place for it.
        const QString line = c.line.contains(QLatin1String("%1")) ? c.line.arg(path(QStringLiteral("project.kvx"))) : c.line;
        EXPECT_TRUE(services->logged(line)) << line.toStdString() << " / "
                                            << (services->log.empty() ? "" : services->log[0].text.toStdString());
        EXPECT_EQ(services->log[0].code, 0xC0020008u);
        ASSERT_EQ(common->m_components.size(), 2u) << "the live component and the kept one";
        // One of the two records has a control, but which index it has is left open: operate
        // records come before design ones, so a kept operate element stands ahead of the live
        // block.
        EXPECT_EQ(bool(control(0)) + bool(control(1)), 1);
        EXPECT_TRUE(common->m_components[0].preserved || common->m_components[1].preserved);
        const QByteArray out = saved();
        // The writer may close the element in another way than the test's text does, so the
        // closing mark and the blank before it are cut off. All the attributes must come back in
        // the same order and spelling.
        EXPECT_TRUE(out.contains(c.element.left(c.element.size() - 2).trimmed())) << out.toStdString();
        // The element with the broken operate GUID does not contain G2, so the link to G2 has no
        // end there and is not looked for.
        if (c.element.contains(G2)) {
            EXPECT_TRUE(out.contains(link(G1, 3, G2, 1).left(60))) << "its link is kept too";
        }
        // Kept again at the next load.
        ASSERT_EQ(reload(out), ReadResult::Read);
        EXPECT_TRUE(saved().contains(c.element.left(c.element.size() - 2).trimmed()));
        // Ends the round with a fresh, set-up fixture: the next case finds an empty log and table,
        // and after the last one gtest still has something to tear down.
        TearDown();
        SetUp();
    }
}

TEST_F(ProjectFileTest, AnIgnoredComponentIsReportedAndKept) {
    // The class is registered and could be created; its place on this list alone leaves the record
    // without a control. The value 3 must therefore be written back from the element that was
    // read.
    services->ignored << QStringLiteral("Kuv.Logarithm.1");
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Logarithm.1", kLog, false, "First=\"3\"")))), ReadResult::Read);
    EXPECT_TRUE(services->logged(
        QStringLiteral("Компонент Kuv.Logarithm.1 не загружен, как компонент занесенный в список игнорируемых")));
    EXPECT_TRUE(records(QStringLiteral("Kuv.Logarithm.1"), false).size() == 1 &&
                !common->m_components[0].control);
    EXPECT_TRUE(saved().contains("First=\"3\""));
}

TEST_F(ProjectFileTest, AClassRegisteredUnderANewClsidIsStillCreated) {
    // No class is registered under this CLSID, so the ProgID decides and the block is created.
    // This differs from a CLSID that belongs to another class, which is refused. The save then
    // writes the CLSID the class has now.
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", "{0BADC1A5-0000-0000-0000-0000000000FF}", false)))),
              ReadResult::Read);
    EXPECT_TRUE(services->log.empty());
    ASSERT_TRUE(control(0));
    EXPECT_TRUE(saved().contains(QByteArray("CLSID=\"") + kSum + "\""));
}

TEST_F(ProjectFileTest, DuplicateGuidsAreReportedAndBothComponentsKept) {
    // Both elements name the design view, so they cannot be twins under their shared GUID. The
    // first in the file keeps it and the second gets a new one; the single log line must name
    // both, so that the two can be told apart afterwards.
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"А\"") +
                                    component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"Б\"")))),
              ReadResult::Read);
    ASSERT_EQ(services->log.size(), 1u);
    EXPECT_EQ(services->log[0].kind, 2);
    EXPECT_TRUE(services->log[0].text.contains(QStringLiteral("повторяет GUID другого компонента")));
    EXPECT_TRUE(services->log[0].text.contains(QString::fromLatin1(G1)));
    EXPECT_EQ(records(QStringLiteral("Kuv.Sum.1"), false).size(), 2u);
    // The surplus one has a GUID of its own from now on.
    const Guid second = common->m_components[1].guid;
    EXPECT_NE(second.toString(), QString::fromLatin1(G1));
    EXPECT_FALSE(second.isNull());
    EXPECT_TRUE(services->log[0].text.contains(second.toString()));
    const QByteArray out = saved();
    EXPECT_EQ(out.count(G1), 1);
    EXPECT_EQ(out.count(second.toString().toLatin1()), 1);
    EXPECT_TRUE(out.contains("Caption=\"А\"") && out.contains("Caption=\"Б\""));
}

TEST_F(ProjectFileTest, GroupBoxesSharingAGuidAreSavedUnderGuidsOfTheirOwnWhicheverViewTheyName) {
    // A group box is a design-view record even when its element says the operator view.
    const char* none = "{00000000-0000-0000-0000-000000000000}";
    // One element says operator view and the other does not, which for ordinary components would
    // make them twins. Both boxes become design records, so this is a clash, and the second gets
    // its own GUID.
    ASSERT_EQ(readText(project(page(component(G4, "GroupBox", none, true, "Left=\"10\"") +
                                    component(G4, "GroupBox", none, false, "Left=\"200\"")))),
              ReadResult::Read);
    ASSERT_EQ(services->log.size(), 1u);
    const QByteArray out = saved();
    EXPECT_EQ(out.count(G4), 1) << out.toStdString();
    EXPECT_EQ(out.count("ProgID=\"GroupBox\""), 2);
    EXPECT_TRUE(out.contains("Left=\"10\"") && out.contains("Left=\"200\"")) << out.toStdString();
    ASSERT_EQ(reload(out), ReadResult::Read);
    // The saved file holds no clash any more, so reading it gives no log line and a further save
    // changes nothing but the project GUID.
    EXPECT_TRUE(services->log.empty());
    EXPECT_EQ(withoutProjectGuid(saved(QStringLiteral("again-saved.kvx"))).toStdString(),
              withoutProjectGuid(out).toStdString());

    // Its place among the page's records does not depend on the view its element names.
    const QByteArray kept = "<Component GUID=\"{broken\" ProgID=\"Kuv.Sum.1\" IsOperatorView=\"True\"/>";
    ASSERT_EQ(reload(project(page(component(G4, "GroupBox", none, true, "Left=\"10\"") + kept))), ReadResult::Read);
    const QByteArray first = saved(QStringLiteral("order-1.kvx"));
    // In the text the box came first. In the file the kept element leads, because it is an operate
    // record and those are written ahead of the design ones, where the box belongs.
    EXPECT_LT(first.indexOf("{broken"), first.indexOf("GroupBox")) << first.toStdString();
    ASSERT_EQ(reload(first), ReadResult::Read);
    EXPECT_EQ(withoutProjectGuid(saved(QStringLiteral("order-2.kvx"))).toStdString(),
              withoutProjectGuid(first).toStdString());
}

TEST_F(ProjectFileTest, TwinsSharingAGuidWithAnotherPairArePairedByTheirOwnAndKeepTheirValues) {
    // Two pairs of one page under one GUID: the second pair (both views) gets a fresh GUID.
    auto pair = [](const char* caption, const char* help) {
        // Both views of a pair get the same caption and help string, so a twin taken from the
        // other pair shows up at once by its text.
        const QByteArray extra = QByteArray("Caption=\"") + caption + "\" m_sHelpString=\"" + help + "\"";
        return component(G1, "Kuv.Sum.1", kSum, true, extra) + component(G1, "Kuv.Sum.1", kSum, false, extra);
    };
    ASSERT_EQ(readText(project(page(pair("P", "p") + pair("Q", "q")) + page(component(G1, "Kuv.Sum.1", kSum, false)))),
              ReadResult::Read);
    // G1 stands on two pages, and on the second page it is accepted without a line. GUIDs have to
    // be unique within a page and view.
    ASSERT_EQ(services->log.size(), 1u) << "one line for the surplus pair; the other page is its own";
    const auto design = records(QStringLiteral("Kuv.Sum.1"), false);
    ASSERT_EQ(design.size(), 3u);
    for (std::int32_t d : {design[0], design[1]}) {
        const std::int32_t twin = common->FindTwinComponent(d);
        ASSERT_GE(twin, 0);
        EXPECT_EQ(common->m_components[std::size_t(twin)].caption, common->m_components[std::size_t(d)].caption)
            << "paired with the other pair's operator view";
    }
    const Guid fresh = common->m_components[std::size_t(design[1])].guid;
    EXPECT_NE(fresh.toString(), QString::fromLatin1(G1));
    EXPECT_EQ(common->m_components[std::size_t(design[2])].guid.toString(), QString::fromLatin1(G1));

    // A changed help string reaches its own twin, and a re-save keeps every block's own.
    putProperty(control(design[0]), DISPID_KUV_HELPSTRING, QStringLiteral("p2"));
    common->TransferTwinProperties(common->m_pages[0].design);
    const QString out = QString::fromUtf8(saved());
    // One match is one whole element, as no attribute value here contains a closing angle bracket.
    // Two elements for each caption means that both views of both pairs were written.
    const QRegularExpression element(QStringLiteral("<Component [^>]*>"));
    int pElements = 0, qElements = 0;
    for (auto it = element.globalMatch(out); it.hasNext();) {
        const QString e = it.next().captured();
        if (e.contains(QStringLiteral("Caption=\"P\""))) {
            ++pElements;
            EXPECT_TRUE(e.contains(QStringLiteral("m_sHelpString=\"p2\""))) << e.toStdString();
            EXPECT_TRUE(e.contains(QString::fromLatin1(G1)));
        } else if (e.contains(QStringLiteral("Caption=\"Q\""))) {
            ++qElements;
            EXPECT_TRUE(e.contains(QStringLiteral("m_sHelpString=\"q\""))) << e.toStdString();
            EXPECT_TRUE(e.contains(fresh.toString()));
        }
    }
    EXPECT_EQ(pElements, 2);
    EXPECT_EQ(qElements, 2);
}

TEST_F(ProjectFileTest, ALinkToAMissingComponentIsDropped) {
    // G3 is nowhere in the project, so its link is left out without a log line and takes no place
    // in the table. This differs from a link to a component that is kept without a control, which
    // is written back.
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                               "<Connections>" + link(G1, 3, G3, 1) + link(G1, 3, G2, 2) + "</Connections>")),
              ReadResult::Read);
    EXPECT_TRUE(services->log.empty());
    EXPECT_EQ(common->m_links.size(), 1u);
    EXPECT_EQ(liveLinks(), 1);
    const QByteArray out = saved();
    EXPECT_FALSE(out.contains(G3));
    EXPECT_EQ(out.count("<ConnectionLink"), 1);
}

TEST_F(ProjectFileTest, LinkAttributesAreReadInEveryFormTheyAreWrittenIn) {
    // A sum block has the inputs 1 and 2, the output 3 and the manager contact.
    struct Case {
        const char* what;
        QByteArray attributes;    // after the first end, G1:3
        int second;               // the second end's contact of the link made; 0: refused
        bool curve = true, vertical = false;
    };
    const QByteArray g2 = QByteArray(" secondCont_hostGUID=\"") + G2 + "\"";
    // The number is read by its value, so 02, +2 and 2.0 all mean contact 2, but it must be whole
    // and name a contact the block has. 4294967298 is 2 to the power of 32 plus 2: cut to 32 bits
    // it would become 2 and join a valid contact by mistake. A link without isCurve is curved,
    // while any word there but True makes it straight.
    const Case cases[] = {
        {"digits", g2 + " secondContNum=\"2\"", 2},
        {"leading zero", g2 + " secondContNum=\"02\"", 2},
        {"plus sign", g2 + " secondContNum=\"+2\"", 2},
        {"blanks around", g2 + " secondContNum=\" 2 \"", 2},
        {"a whole fraction", g2 + " secondContNum=\"2.0\"", 2},
        {"lower-case GUID", " secondCont_hostGUID=\"" + QByteArray(G2).toLower() + "\" secondContNum=\"1\"", 1},
        {"the other attributes first", " isVertical=\"True\" secondContNum=\"1\" isCurve=\"False\"" + g2, 1, false, true},
        {"a curve word not True", g2 + " secondContNum=\"1\" isCurve=\"true\"", 1, false},
        {"zero", g2 + " secondContNum=\"0\"", 0},
        {"negative", g2 + " secondContNum=\"-1\"", 0},
        {"a fraction", g2 + " secondContNum=\"1.5\"", 0},
        {"beyond the contacts", g2 + " secondContNum=\"9\"", 0},
        {"beyond 32 bits", g2 + " secondContNum=\"4294967298\"", 0},
        {"not a number", g2 + " secondContNum=\"x\"", 0},
        {"empty", g2 + " secondContNum=\"\"", 0},
        {"missing", g2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(reload(project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                                 "<Connections><ConnectionLink firstCont_hostGUID=\"" + G1 + "\" firstContNum=\"3\"" +
                                 c.attributes + "/></Connections>")),
                  ReadResult::Read);
        // A bad contact number costs the one link and a log line. The reading itself goes on to
        // its end, unlike with the bad GUIDs below.
        if (c.second == 0) {
            EXPECT_EQ(liveLinks(), 0);
            ASSERT_EQ(services->log.size(), 1u);
            EXPECT_TRUE(services->log[0].text.startsWith(QStringLiteral("Соединение ") + QString::fromLatin1(G1)));
            EXPECT_TRUE(services->log[0].text.endsWith(
                QStringLiteral("номер контакта вне допустимых значений, соединение не загружено")));
            continue;
        }
        EXPECT_TRUE(services->log.empty());
        ASSERT_EQ(liveLinks(), 1);
        const LinkInfo& l = common->m_links.back();
        EXPECT_EQ(l.firstContNum, 3);
        EXPECT_EQ(l.secondContNum, c.second);
        EXPECT_EQ(l.firstGuid, Guid::parse(QString::fromLatin1(G1)));
        EXPECT_EQ(l.secondGuid, Guid::parse(QString::fromLatin1(G2)));
        EXPECT_EQ(l.isCurve, c.curve);
        EXPECT_EQ(l.isVertical, c.vertical);
    }
    // GUIDs of another form end the reading.
    for (const QByteArray& bad : {QByteArray(G2) + " ", QByteArray(G2).mid(1), QByteArray(G2).replace('-', '_'),
                                  QByteArray(G2).replace('A', 'G'), QByteArray(G2).replace("0A", "\xd0\x96")}) {
        SCOPED_TRACE(bad.constData());
        // The forms are a blank after the brace, a missing opening brace, underscores for dashes,
        // a letter that is no hex digit, and a two-byte letter in place of 0A. The last one still
        // has 38 bytes but one character less, so a check of the byte length alone would let it
        // through.
        EXPECT_EQ(reload(project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                                 "<Connections>" + link(G1, 3, bad.constData(), 1) + "</Connections>")),
                  ReadResult::Aborted);
        EXPECT_EQ(liveLinks(), 0);
        ASSERT_FALSE(services->log.empty());
        EXPECT_TRUE(services->log.back().text.contains(QStringLiteral("неверный GUID")));
    }
}

TEST_F(ProjectFileTest, MissingAndEmptyAttributesTakeTheirDefaults) {
    // Three kinds of gap are mixed here: the GUID is missing, most other attributes are present
    // but empty, and the link has neither a usable first end nor a second one. The one log line is
    // for the GUID; the empty values and the link pass without any.
    ASSERT_EQ(readText(project(page("<Component ProgID=\"Kuv.Sum.1\" CLSID=\"" + QByteArray(kSum) +
                                    "\" IsOperatorView=\"True\" Width=\"\" Left=\"\" IsVisibleAtRunTime=\"\" "
                                    "SortIndex=\"\" First=\"\" Caption=\"\"/>") +
                               "<Connections><ConnectionLink firstCont_hostGUID=\"\"/></Connections>")),
              ReadResult::Read);
    ASSERT_TRUE(control(0));
    const ComponentInfo& r = common->m_components[0];
    // No GUID: a fresh one, logged, and written back.
    EXPECT_FALSE(r.guid.isNull());
    ASSERT_EQ(services->log.size(), 1u);
    EXPECT_EQ(services->log[0].kind, 2);
    EXPECT_TRUE(services->log[0].text.contains(QStringLiteral("Kuv.Sum.1")));
    EXPECT_TRUE(services->log[0].text.contains(r.guid.toString()));
    const QByteArray out = saved();
    EXPECT_TRUE(out.contains(r.guid.toString().toLatin1()));
    EXPECT_FALSE(out.contains("{00000000-0000-0000-0000-000000000000}"));
    // An empty or missing size gives the default 62 x 52, and an empty position gives 0.
    EXPECT_EQ(r.main, (HostRect{0, 0, 62, 52}));
    EXPECT_TRUE(get(0, DISPID_KUV_VISIBLEATRUNTIME).toBool());
    // Property 3 is First and 4 is Second in a sum block. An empty First leaves the control's
    // starting value 1, whereas text that is no number would set 0.
    EXPECT_FLOAT_EQ(get(0, 3).toFloat(), 1.0f) << "an empty number is not applied";
    EXPECT_EQ(r.caption, QString()) << "an empty caption is applied";
    EXPECT_EQ(liveLinks(), 0);
}

TEST_F(ProjectFileTest, NumbersThatAreNotNumbersReadAsZeroAndAreReported) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, true,
                                              "Caption=\"Сумма\" Width=\"abc\" Left=\"12px\" First=\"x1\" Second=\"2.5\"")))),
              ReadResult::Read);
    const ComponentInfo& r = common->m_components[0];
    // abc reads as 0, and a width of 0 stands for the default 62.
    EXPECT_EQ(r.main.width(), 62);
    EXPECT_EQ(r.main.left, 12) << "leading digits count";
    EXPECT_FLOAT_EQ(get(0, 3).toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(get(0, 4).toFloat(), 2.5f);
    // Width, Left and First are reported, and Second with its proper number is not. 12px gets a
    // line although its 12 is used. The record's geometry is read before the control's properties,
    // which is why First comes last.
    ASSERT_EQ(services->log.size(), 3u);
    for (const auto& l : services->log) {
        EXPECT_EQ(l.kind, 2);
        EXPECT_TRUE(l.text.startsWith(QStringLiteral("Компонент Kuv.Sum.1 (Сумма): ")));
        EXPECT_TRUE(l.text.endsWith(QStringLiteral("значение не является числом")));
    }
    EXPECT_TRUE(services->log[0].text.contains(QStringLiteral("Width = \"abc\"")));
    EXPECT_TRUE(services->log[2].text.contains(QStringLiteral("First = \"x1\"")));
}

TEST_F(ProjectFileTest, ABadGuidEndsTheReadingButLeavesTheProjectUsable) {
    struct Case { const char* what; QByteArray body; };
    // Each case puts good elements before and after the bad GUID. What stands before it must stay
    // in the model, what stands after it must not be read: in the two link cases the last good
    // link is followed or replaced by the bad one, so one live link at most remains.
    const Case cases[] = {
        {"design component", page(component(G1, "Kuv.Sum.1", kSum, false) + component("{nonsense}", "Kuv.Sum.1", kSum, false) +
                                  component(G2, "Kuv.Sum.1", kSum, false)) +
                                 page(component(G3, "Kuv.Sum.1", kSum, false))},
        {"link end", page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                         "<Connections>" + link(G1, 3, G2, 1) + link(G1, 3, "{nonsense}", 1) + link(G1, 3, G2, 2) +
                         "</Connections>"},
        {"own GUID", page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                         "<Connections>" + link(G1, 3, G2, 1) + link(G1, 3, G2, 2, "ownGUID=\"bad\"") + "</Connections>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readText(project(c.body)), ReadResult::Aborted);
        EXPECT_FALSE(common->m_bLoading) << "the busy flags are cleared";
        EXPECT_FALSE(common->m_bWorking);
        ASSERT_FALSE(services->log.empty());
        EXPECT_TRUE(services->log.back().text.startsWith(
            QStringLiteral("Ошибка открытия файла проекта. неверный GUID, чтение проекта прервано: ")));
        EXPECT_EQ(services->log.back().code, 0xC0020008u);
        // The end of the reading is announced once even when it was broken off. The flag beside it
        // tells the host that the project is not whole.
        EXPECT_EQ(services->readsFinished, 1);
        EXPECT_FALSE(services->lastReadComplete);
        EXPECT_TRUE(control(0)) << "what was read stays";
        EXPECT_TRUE(IsWindowVisible(common->m_pages[0].frame)) << "and is shown";
        EXPECT_LE(liveLinks(), 1);
        TearDown();
        SetUp();
    }
    // The first case: nothing after the bad element was read.
    readText(project(cases[0].body));
    EXPECT_EQ(common->m_components.size(), 1u);
    EXPECT_EQ(common->m_pages.size(), 1u);
}

TEST_F(ProjectFileTest, ANewerVersionIsRefused) {
    struct Case { const char* version; ReadResult result; };
    // 1.10 is accepted although 10 is more than 2, so the parts are not compared as whole numbers.
    // A missing or empty version is no reason to refuse. A newer one is reported by a message, not
    // in the log, and before any page is made.
    const Case cases[] = {{"1.3", ReadResult::NewerVersion}, {"2", ReadResult::NewerVersion},
                          {"1.10", ReadResult::Read},        {"1.2", ReadResult::Read},
                          {"", ReadResult::Read},           {nullptr, ReadResult::Read}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        services->messages.clear();
        EXPECT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false)), c.version)), c.result);
        if (c.result == ReadResult::NewerVersion) {
            ASSERT_EQ(services->messages.size(), 1u);
            EXPECT_EQ(services->messages[0],
                      QStringLiteral("Загружаемый проект имеет более новую версию (%1)\n чем KUVVIEW (1.2).")
                          .arg(QString::fromLatin1(c.version)));
            EXPECT_FALSE(common->m_bLoading || common->m_bWorking);
            EXPECT_TRUE(common->m_pages.empty());
        } else {
            EXPECT_TRUE(services->messages.empty());
        }
        common->CloseProject();
    }
}

TEST_F(ProjectFileTest, RunTimeVisibility) {
    struct Case { const char* version; const char* visible; bool expected; };
    // The word must be exactly True: true and True with a blank after it both hide the block, and
    // an empty value leaves it visible. Without a version in the root the attribute has no effect,
    // so False still gives a visible block.
    const Case cases[] = {{"1.2", "False", false}, {"1.2", "True", true}, {"1.2", "true", false},
                          {"1.2", "True ", false}, {"1.2", "", true},     {nullptr, "False", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        readText(project(page(component(G1, "Kuv.Sum.1", kSum, true,
                                        QByteArray("IsVisibleAtRunTime=\"") + c.visible + "\"")),
                         c.version));
        EXPECT_EQ(get(0, DISPID_KUV_VISIBLEATRUNTIME).toBool(), c.expected);
        common->CloseProject();
    }
}

TEST_F(ProjectFileTest, Version11StopsAfterItsFirstLinks) {
    // The configuration stands after the links on purpose: with version 1.1 the reading ends
    // before it, with 1.2 it is reached, from the same body.
    const QByteArray body = page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                            "<Connections>" + link(G1, 3, G2, 1) + "</Connections>" +
                            "<Configuration><Tab Name=\"Вкладка\"/></Configuration>";
    readText(project(body, "1.1"));
    EXPECT_EQ(liveLinks(), 1);
    EXPECT_TRUE(common->m_configuration.tabs.empty());
    common->CloseProject();
    readText(project(body, "1.2"));
    EXPECT_EQ(common->m_configuration.tabs.size(), 1u);
    common->CloseProject();
    // Links directly under the root are read too.
    readText(project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                     link(G1, 3, G2, 1) + link(G1, 3, G2, 2)));
    EXPECT_EQ(liveLinks(), 2);
}

TEST_F(ProjectFileTest, GeometryOfBothViews) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false, "Left=\"40\" Top=\"-25\"") +
                                    component(G2, "Kuv.Sum.1", kSum, true, "Left=\"100\" Top=\"25\" Width=\"0\" height=\"0\"") +
                                    component(G3, "Kuv.Sum.1", kSum, true, "Left=\"7\" Top=\"8\" Width=\"90\" height=\"30\"")))),
              ReadResult::Read);
    // The operate blocks of the page come first in the table, so the design block that leads the
    // text has index 2.
    const ComponentInfo& design = common->m_components[2];
    const ComponentInfo& zero = common->m_components[0];
    const ComponentInfo& sized = common->m_components[1];
    EXPECT_EQ(design.main.top, 25) << "a design top is stored negated";
    EXPECT_EQ(design.main.left, 40);
    EXPECT_EQ(zero.main, (HostRect{100, 25, 162, 77})) << "0 means 62 x 52";
    // Left and top plus width and height: 7 + 90 is 97 and 8 + 30 is 38.
    EXPECT_EQ(sized.stored, (HostRect{7, 8, 97, 38}));
    QRect rect;
    GetWindowRect(control(1)->hwnd(), &rect);
    EXPECT_EQ(rect.size(), QSize(90, 30));
    EXPECT_EQ(get(1, DISPID_KUV_LEFT).toInt(), 7);
    EXPECT_EQ(get(1, DISPID_KUV_TOP).toInt(), 8);
    // Saved now because the next reading adds its page to the same model. Growing the table can
    // also move the records, so the three references above are not used after it.
    const QByteArray out = saved();
    // In a view scrolled by 30 pixels an operate control at Left 100 lands at x 70.
    services->scroll = QPoint(30, 0);
    readText(project(page(component(G4, "Kuv.Sum.1", kSum, true, "Left=\"100\" Top=\"10\""))), QStringLiteral("s.kvx"));
    QRect scrolled;
    GetWindowRect(control(3)->hwnd(), &scrolled);
    EXPECT_EQ(ScreenToClient(common->m_pages[1].operate, scrolled.topLeft()), QPoint(70, 10));
    // The scroll moves the window on the screen, not the stored position: the record keeps 100,
    // and a save writes 100 wherever the view is scrolled.
    EXPECT_EQ(common->m_components[3].main.left, 100);
    EXPECT_TRUE(out.contains("Left=\"40\" Top=\"-25\""));
    EXPECT_TRUE(out.contains("Width=\"62\" height=\"52\" Left=\"100\" Top=\"25\""));
    EXPECT_TRUE(out.contains("Width=\"90\" height=\"30\" Left=\"7\" Top=\"8\""));
}

// The host draws design blocks itself: their windows stay hidden when the page is shown,
// and again when the design view is shown after the operate view.
TEST_F(ProjectFileTest, DesignBlocksStayHiddenWhenTheirPageIsShown) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false, "Left=\"40\" Top=\"-25\"") +
                                    component(G2, "Kuv.Sum.1", kSum, false, "Left=\"140\" Top=\"-25\"")))),
              ReadResult::Read);
    const PageInfo& p = common->m_pages.at(0);
    Window* frame = windowFromHandle(p.frame);
    Window* view = windowFromHandle(p.design);
    ASSERT_TRUE(frame && frame->widget() && view && view->widget());
    ASSERT_TRUE(frame->widget()->isVisible()) << "the reader shows its pages";
    ASSERT_TRUE(view->widget()->isVisible());
    // Counts a block once for its widget and once for its window handle, so two blocks could give
    // up to 4. Zero means that both ways of asking agree for both.
    auto shown = [&] {
        int n = 0;
        for (std::int32_t i : {0, 1}) {
            Control* c = control(i);
            EXPECT_TRUE(c && c->widget());
            if (c && c->widget() && c->widget()->isVisible()) ++n;
            if (c && IsWindowVisible(c->hwnd())) ++n;
        }
        return n;
    };
    EXPECT_EQ(shown(), 0);
    // Switches to the operate view and back. Qt shows a parent together with the children that
    // were not hidden explicitly, so blocks hidden merely because their page was not shown yet
    // would appear at the last call.
    ShowWindow(p.design, SW_HIDE);
    ShowWindow(p.operate, SW_SHOW);
    ShowWindow(p.operate, SW_HIDE);
    ShowWindow(p.design, SW_SHOW);
    ASSERT_TRUE(view->widget()->isVisible());
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(common->m_components[0].main.left, 40);
    EXPECT_EQ(common->m_components[1].main.left, 140);
}

TEST_F(ProjectFileTest, OperateComponentsAreCreatedFirstAndTwinsPaired) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false, "Caption=\"Д\"") +
                                    component(G2, "Kuv.Sum.1", kSum, false) +
                                    component(G1, "Kuv.Sum.1", kSum, true, "Caption=\"О\"")))),
              ReadResult::Read);
    ASSERT_EQ(common->m_components.size(), 3u);
    EXPECT_TRUE(common->m_components[0].isOperatorView);
    EXPECT_FALSE(common->m_components[1].isOperatorView);
    EXPECT_EQ(common->m_components[1].guid, Guid::parse(QString::fromLatin1(G1)));
    // Twins are tied in two ways: the design record points to the operate control, and each
    // control holds the window of the other in its second ident. A block with no twin, such as G2,
    // has 0 there.
    EXPECT_EQ(common->m_components[1].twin.get(), control(0));
    EXPECT_EQ(get(0, DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(1)->hwnd()));
    EXPECT_EQ(get(1, DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(0)->hwnd()));
    EXPECT_EQ(get(2, DISPID_KUV_SECONDIDENT).toInt(), 0);
    // Written as a pair, the operate record first.
    const QByteArray out = saved();
    EXPECT_LT(out.indexOf("Caption=\"О\""), out.indexOf("Caption=\"Д\""));
    EXPECT_LT(out.indexOf("Caption=\"Д\""), out.indexOf(G2));
}

TEST_F(ProjectFileTest, PropertiesOfEveryTypeAreReadAndWrittenInFull) {
    // The values lie near or beyond the limits of narrower types: 5000000000 does not fit 32 bits,
    // and 18000000000000000000 is above the largest signed 64-bit number. A property read through
    // the wrong type would come back changed.
    const QByteArray values = "Big=\"5000000000\" UBig=\"18000000000000000000\" UintValue=\"4000000000\" "
                              "DwordValue=\"3000000000\" WordValue=\"65535\" ShortValue=\"-2\" IntValue=\"-7\" "
                              "LongValue=\"-2147483648\" FloatValue=\"0.1\" DoubleValue=\"0.1\" FrameColor=\"255\" "
                              "Flag=\"True\" Text=\"строка &quot;в кавычках&quot;\" GraphColors=\"\"";
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, values)))), ReadResult::Read);
    TypedProbe* p = typedProbe(*common, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_big, 5000000000ll);
    EXPECT_EQ(p->m_ubig, 18000000000000000000ull);
    EXPECT_EQ(p->m_uint, 4000000000u);
    EXPECT_EQ(p->m_dword, 3000000000u);
    EXPECT_EQ(p->m_word, 65535);
    EXPECT_EQ(p->m_short, -2);
    EXPECT_EQ(p->m_int, -7);
    EXPECT_EQ(p->m_long, std::numeric_limits<std::int32_t>::min());
    EXPECT_FLOAT_EQ(p->m_float, 0.1f);
    EXPECT_DOUBLE_EQ(p->m_double, 0.1);
    EXPECT_EQ(p->m_frameColor, 255);
    EXPECT_TRUE(p->m_flag);
    EXPECT_EQ(p->m_text, QStringLiteral("строка \"в кавычках\""));
    const QByteArray out = saved();
    // Splitting at blanks also cuts the Text value into pieces, so that value is checked as a
    // whole after the loop. The blank put before each piece ties it to the start of a name.
    for (const QByteArray& a : values.split(' ')) {
        if (!a.isEmpty() && !a.startsWith("\"") && !a.startsWith("&")) {
            EXPECT_TRUE(out.contains(" " + a)) << a.toStdString();
        }
    }
    EXPECT_TRUE(out.contains("Text=\"строка &quot;в кавычках&quot;\""));
    // Negative texts of unsigned properties keep their magnitude, as before.
    ASSERT_EQ(reload(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, "UintValue=\"-5\" UBig=\"-1\"")))),
              ReadResult::Read);
    EXPECT_EQ(typedProbe(*common, 0)->m_uint, 5u);
    // The 64-bit property treats a minus sign differently from the 32-bit one above: -1 becomes
    // the largest value, 2 to the power of 64 minus 1, while -5 became 5.
    EXPECT_EQ(typedProbe(*common, 0)->m_ubig, 18446744073709551615ull);
}

// Attribute names are matched to the component's property names ignoring case; the name spelled
// as the component spells it wins over another spelling of it.
TEST_F(ProjectFileTest, AttributesSpelledInAnotherCaseSetTheirProperties) {
    struct Case {
        const char* attributes;
        std::int32_t longValue;
        float floatValue;
        const char* text;
    } const cases[] = {
        {"LongValue=\"6\" FloatValue=\"2.5\" Text=\"как есть\"", 6, 2.5f, "как есть"},
        {"longvalue=\"6\" FLOATVALUE=\"2.5\" tExT=\"иначе\"", 6, 2.5f, "иначе"},
        {"longValue=\"7\" LongValue=\"6\" FloatValue=\"1\" floatvalue=\"9\"", 6, 1.0f, ""},
        {"LONGVALUE=\"3\" longvalue=\"4\"", 3, 0.0f, ""},
    };
    // In the third row LongValue is spelled as the property is, so 6 wins although longValue with
    // 7 stands before it. In the last row neither spelling is exact, and the first one, 3, is
    // taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Set up before the reading so that it catches what is written during it. An empty pane
        // shows that the spelling that lost is not reported as an unknown attribute.
        PaneLines pane;
        ASSERT_EQ(reload(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, c.attributes)))), ReadResult::Read);
        TypedProbe* p = typedProbe(*common, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_long, c.longValue);
        EXPECT_FLOAT_EQ(p->m_float, c.floatValue);
        EXPECT_EQ(p->m_text, QString::fromUtf8(c.text));
        EXPECT_TRUE(pane.lines().isEmpty()) << pane.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(services->log.empty());
    }
}

// Names and numbers beyond ASCII are read as those within it: white space QString trims, letters
// whose case folds to ASCII ones (the Kelvin sign to k).
TEST_F(ProjectFileTest, AttributesBeyondAsciiAreMatchedAndReadAsAsciiOnes) {
    // The strings are split after their byte codes because a hex escape in C++ runs on over all
    // the hex digits that follow: without the split, the 12 after A0 and the ed after AA would be
    // taken into the code.
    struct Case {
        const char* attributes;
        std::int32_t longValue;
        float floatValue;
        std::int32_t locked;
    } const cases[] = {
        {"LongValue=\" 12 \" FloatValue=\" 2.5 \"", 12, 2.5f, 0},
        {"LongValue=\"\xC2\xA0" "12\xC2\xA0\" FloatValue=\"\xE2\x80\x83" "2.5\"", 12, 2.5f, 0},
        {"LongValue=\"+1e3\" FloatValue=\"+2.5\"", 1000, 2.5f, 0},
        {"Loc\xE2\x84\xAA" "ed=\"5\" LONGVALUE=\"3\"", 3, 0.0f, 5},
    };
    // Blanks around a number are trimmed and 1e3 counts as the whole number 1000, so none of these
    // rows gives a log line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        PaneLines pane;
        ASSERT_EQ(reload(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, c.attributes)))), ReadResult::Read);
        TypedProbe* p = typedProbe(*common, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_long, c.longValue);
        EXPECT_FLOAT_EQ(p->m_float, c.floatValue);
        EXPECT_EQ(p->m_locked, c.locked);
        EXPECT_TRUE(pane.lines().isEmpty()) << pane.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(services->log.empty()) << services->log.front().text.toStdString();
    }
}

// A number's text means the decimal it spells: taken as written it is the nearest double to it
// (what the C library reads in the C locale) and a float of that; a whole value takes its nearest
// whole number in range; text that is no number reads by its leading part. Each number not taken
// as written is one line.
TEST_F(ProjectFileTest, NumbersMeanTheDecimalTheySpellInEveryForm) {
    // Left is held within this bound on both sides, although its text may fit 32 bits: 1234567890
    // reaches LongValue unchanged and gives 16777216 for Left.
    constexpr std::int32_t M = 1 << 24;    // the largest coordinate of a file
    // Fractions go to the nearest whole number and halves away from zero: 2.5 gives 3, -2.5 gives
    // -3 and .5 gives 1. Values out of range stop at the nearest limit of their property. Text
    // such as 1,5 reads as 1 up to the comma, and text with no leading number as 0.
    struct Case {
        const char* text;
        double value;          // DoubleValue; FloatValue is the float of it
        std::int32_t whole;    // LongValue
        std::int32_t left;     // Left
        std::int64_t big;      // Big (64 bits)
        std::size_t lines;
    } const cases[] = {
        {"20", 20, 20, 20, 20, 0},
        {"-20", -20, -20, -20, -20, 0},
        {" 7\t", 7, 7, 7, 7, 0},
        {"+5", 5, 5, 5, 5, 0},
        {"007", 7, 7, 7, 7, 0},
        {"-0", -0.0, 0, 0, 0, 0},
        {"123.456", 123.456, 123, 123, 123, 3},
        {"-98765.4321", -98765.4321, -98765, -98765, -98765, 3},
        {"3.14159265358979", 3.14159265358979, 3, 3, 3, 3},
        {"0.1", 0.1, 0, 0, 0, 3},
        {"0.3", 0.3, 0, 0, 0, 3},
        {"-0.7", -0.7, -1, -1, -1, 3},
        {"2.5", 2.5, 3, 3, 3, 3},
        {"-2.5", -2.5, -3, -3, -3, 3},
        {"0.30000000000000004", 0.30000000000000004, 0, 0, 0, 3},
        {"0.000000000000000001", 1e-18, 0, 0, 0, 3},
        {"9007199254740993", 9007199254740993.0, INT32_MAX, M, 9007199254740993, 2},
        {"123456789012345678", 123456789012345678.0, INT32_MAX, M, 123456789012345678, 2},
        {"1234567890.123456789", 1234567890.123456789, 1234567890, M, 1234567890, 3},
        {"12345678901234567890", 12345678901234567890.0, INT32_MAX, M, INT64_MAX, 3},
        {"99999999999999999999", 99999999999999999999.0, INT32_MAX, M, INT64_MAX, 3},
        {"-2147483648", -2147483648.0, INT32_MIN, -M, -2147483648, 1},
        {"2147483647.4", 2147483647.4, INT32_MAX, M, 2147483647, 3},
        {"1e3", 1000, 1000, 1000, 1000, 0},
        {"-1.5E+2", -150, -150, -150, -150, 0},
        {".5", 0.5, 1, 1, 1, 3},
        {"5.", 5, 5, 5, 5, 0},
        {"1,5", 1, 1, 1, 1, 5},
        {"1 2", 1, 1, 1, 1, 5},
        {"+-1", 0, 0, 0, 0, 5},
        {"--1", 0, 0, 0, 0, 5},
        {"abc", 0, 0, 0, 0, 5},
    };
    // The line count follows from five attributes with the same text. 2.5 suits DoubleValue and
    // FloatValue but not the three whole ones, so 3 lines. 9007199254740993 is too large for
    // LongValue and Left, so 2. -2147483648 fits all but Left, so 1. abc fails in all five.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray t = c.text;
        ASSERT_EQ(reload(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true,
                                                "DoubleValue=\"" + t + "\" FloatValue=\"" + t + "\" LongValue=\"" + t +
                                                    "\" Left=\"" + t + "\" Big=\"" + t + "\"")))),
                  ReadResult::Read);
        TypedProbe* p = typedProbe(*common, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_double, c.value);
        // -0.0 and 0.0 compare equal, so the sign is checked apart from the value.
        EXPECT_EQ(std::signbit(p->m_double), std::signbit(c.value));
        EXPECT_EQ(p->m_float, float(c.value));
        EXPECT_EQ(p->m_long, c.whole);
        EXPECT_EQ(common->m_components[0].main.left, c.left);
        // 9007199254740993 is 2 to the power of 53 plus 1 and has no double of its own. Big must
        // get it exactly, so it cannot be read by way of a double.
        EXPECT_EQ(p->m_big, c.big);
        EXPECT_EQ(services->log.size(), c.lines);
    }
}

// Components of one type read each its own attributes, whatever their order and spelling.
TEST_F(ProjectFileTest, ComponentsOfOneTypeReadTheirOwnAttributesInAnyOrder) {
    struct Case {
        const char* attributes;
        std::int32_t longValue;
        float floatValue;
        const char* text;
    } const cases[] = {
        {"LongValue=\"1\" FloatValue=\"1.5\" Text=\"a\"", 1, 1.5f, "a"},
        {"FloatValue=\"2.5\" LongValue=\"2\" Text=\"b\"", 2, 2.5f, "b"},
        {"LongValue=\"3\" Text=\"c\"", 3, 0.0f, "c"},
        {"longvalue=\"4\" FloatValue=\"4.5\" Text=\"d\"", 4, 4.5f, "d"},
        {"LongValue=\"5\" LongValue=\"6\" Text=\"e\"", 5, 0.0f, "e"},
        {"Text=\"f\" FloatValue=\"6.5\" LongValue=\"7\"", 7, 6.5f, "f"},
        {"LongValue=\"8\" FloatValue=\"8.5\" Text=\"g\"", 8, 8.5f, "g"},
    };
    QByteArray components;
    QList<QByteArray> guids;
    // All the components are of one type and are read in one go. If anything were carried over
    // from one to the next, the third row would show it: it has no FloatValue and must get 0, not
    // the 2.5 of the row before. In the fifth row the first of two equal names counts.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Counting from 10 keeps the number at two digits, which fill the last group of the GUID
        // to its twelve.
        guids << QByteArray("{0B000000-0000-4000-8000-0000000000") + QByteArray::number(int(10 + i)) + "}";
        components += component(guids.back().constData(), "Kuv.TestTyped.1", kTyped, true, cases[i].attributes);
    }
    PaneLines pane;
    ASSERT_EQ(readText(project(page(components))), ReadResult::Read);
    ASSERT_EQ(common->m_components.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.attributes);
        // Checked before the values: all are operate blocks of one page, so the records should
        // stand in file order, and a shifted table would make the checks below meaningless.
        ASSERT_EQ(common->m_components[i].guid.toString().toLatin1(), guids[qsizetype(i)]);
        TypedProbe* p = typedProbe(*common, std::int32_t(i));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_long, c.longValue);
        EXPECT_EQ(p->m_float, c.floatValue);
        EXPECT_EQ(p->m_text, QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(pane.lines().isEmpty()) << pane.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(services->log.empty());
}

// An attribute that names no property of the component is not applied and is reported once per
// component type and attribute name in a reading, however many components carry it. The record's
// own attributes and the component's other members (base properties the reading leaves to the
// record) are not reported.
TEST_F(ProjectFileTest, AnAttributeThatNamesNoPropertyIsReportedOncePerTypeAndName) {
    const QByteArray record = "Caption=\"К\" ToolTip=\"т\" IsDebug=\"False\" IsVisibleAtRunTime=\"True\" m_sHelpString=\"\" "
                              "Width=\"62\" height=\"52\" Left=\"1\" Top=\"2\" SortIndex=\"0\" VisibleInRun=\"True\" "
                              "Height=\"52\" ";
    // Bogus stands on two components of the typed probe, and bogus once more in another case, but
    // together they give one line. Other is empty and is reported all the same. Bogus on the sum
    // block is a new pair of type and name, so it gets its own line.
    const QByteArray body = page(component(G1, "Kuv.TestTyped.1", kTyped, true, record + "Bogus=\"1\" LongValue=\"6\"") +
                                 component(G2, "Kuv.TestTyped.1", kTyped, true, "Bogus=\"2\" bogus=\"3\" Other=\"\"") +
                                 component(G3, "Kuv.Sum.1", kSum, true, "Bogus=\"4\" First=\"2\""));
    PaneLines pane;
    ASSERT_EQ(readText(project(body), QStringLiteral("typed.kvx")), ReadResult::Read);
    EXPECT_EQ(typedProbe(*common, 0)->m_long, 6) << "the other attributes are applied";
    EXPECT_FLOAT_EQ(get(2, 3).toFloat(), 2.0f);
    const QString why = QStringLiteral(" не соответствует ни одному свойству компонента и не загружен из проекта ") +
                        path(QStringLiteral("typed.kvx"));
    const QStringList expected = {
        QStringLiteral("Компонент Kuv.TestTyped.1: атрибут Bogus") + why,
        QStringLiteral("Компонент Kuv.TestTyped.1: атрибут Other") + why,
        QStringLiteral("Компонент Kuv.Sum.1: атрибут Bogus") + why,
    };
    EXPECT_EQ(pane.lines(), expected);
    // A new reading reports again.
    pane.clear();
    ASSERT_EQ(readText(project(body), QStringLiteral("typed.kvx")), ReadResult::Read);
    EXPECT_EQ(pane.lines(), expected);
}

TEST_F(ProjectFileTest, APropertyTheComponentRefusesIsReported) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, "Locked=\"5\" LongValue=\"6\"")))),
              ReadResult::Read);
    // First with a probe that takes Locked, to show that the value arrives when nothing refuses
    // it.
    EXPECT_EQ(typedProbe(*common, 0)->m_locked, 5);
    common->CloseProject();
    TypedProbe::registerClass();
    // A probe that refuses Locked: the next property is still applied.
    struct Refusing : IClassFactory {
        // Builds the probe itself so that the refusal is set before the reader puts the first
        // property.
        HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
            auto p = makeObject<TypedProbe>();
            p->setClassId(TypedProbe::classId());
            p->m_lockedRefuses = true;
            *out = p;
            return S_OK;
        }
    };
    // Registered under the class id of the probe, so the next reading creates its component
    // through this factory. The ProgID stays the same, and the project text needs no change.
    CoRegisterClassObject(TypedProbe::classId(), makeObject<Refusing>().get(), QStringLiteral("Kuv.TestTyped.1"));
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.TestTyped.1", kTyped, true, "Locked=\"5\" LongValue=\"6\"")))),
              ReadResult::Read);
    // LongValue stands after Locked in the element; it arrives, so the refusal does not end the
    // reading of the component.
    EXPECT_EQ(typedProbe(*common, 0)->m_long, 6);
    ASSERT_EQ(services->messages.size(), 1u);
    EXPECT_TRUE(services->messages[0].startsWith(
        QStringLiteral("Point 1 - Компонент: Kuv.TestTyped.1,\n Свойство не поддерживается: \n\tLocked\n\t")));
    EXPECT_TRUE(services->messages[0].endsWith(QStringLiteral("\n\t5")));

    // A property whose value cannot be read is left out of the file; the others are written.
    typedProbe(*common, 0)->m_broken = true;
    const QByteArray out = saved();
    EXPECT_FALSE(out.contains("Broken="));
    EXPECT_TRUE(out.contains("LongValue=\"6\""));
    // The refused 5 was not stored, so the control's own 0 is written. The file follows the
    // control and not the text that was read.
    EXPECT_TRUE(out.contains("Locked=\"0\""));
    EXPECT_EQ(services->messages.back(), QStringLiteral("Point 3 - Компонент устарел: Kuv.TestTyped.1. Свойство не поддерживается"));
}

TEST_F(ProjectFileTest, AGroupBoxKeepsItsGuidCaptionAndColour) {
    // A group box has no control class behind it, so its class id is all zeros, and its colour and
    // size are kept in the record itself.
    const QByteArray group = component(G4, "GroupBox", "{00000000-0000-0000-0000-000000000000}", false,
                                       "Caption=\"Группа. Насосы\" Left=\"10\" Top=\"-20\" Width=\"300\" height=\"120\" GroupColor=\"4210752\"");
    ASSERT_EQ(readText(project(page(group))), ReadResult::Read);
    const ComponentInfo& r = common->m_components[0];
    EXPECT_TRUE(r.isGroupBox());
    EXPECT_EQ(r.guid, Guid::parse(QString::fromLatin1(G4)));
    EXPECT_EQ(r.caption, QStringLiteral("Группа_ Насосы"));
    EXPECT_EQ(r.backColor, 4210752u);
    // The top is stored negated in the file, so -20 becomes 20, and the bottom is 20 + 120.
    EXPECT_EQ(r.main, (HostRect{10, 20, 310, 140}));
    const QString out = QString::fromUtf8(saved());
    // The whole element is compared, which fixes the order of the attributes too. The top is
    // negated again on writing, and GroupName repeats the caption, with the point already turned
    // into an underscore.
    EXPECT_TRUE(out.contains(QStringLiteral(
        "<Component GUID=\"%1\" ProgID=\"GroupBox\" CLSID=\"{00000000-0000-0000-0000-000000000000}\" IsOperatorView=\"False\" "
        "Caption=\"Группа_ Насосы\" IsDebug=\"False\" IsVisibleAtRunTime=\"True\" Width=\"300\" height=\"120\" Left=\"10\" "
        "Top=\"-20\" SortIndex=\"0\" GroupName=\"Группа_ Насосы\" GroupColor=\"4210752\" />").arg(QString::fromLatin1(G4))))
        << out.toStdString();
}

TEST_F(ProjectFileTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    const int p = addPage();
    drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    ASSERT_TRUE(common->m_bModified);
    const QString target = path(QStringLiteral("plant.kvx"));
    ASSERT_TRUE(writeFile(target, "the previous project"));
    // Taking away the write permission makes the save fail at the target itself, while its folder
    // still accepts files, so the copy further down can be written beside it.
    QFile::setPermissions(target, QFileDevice::ReadOwner);
    EXPECT_FALSE(file->SaveProject(target));
    EXPECT_TRUE(services->logged(QStringLiteral("Невозможно сохранить файл проекта! %1: the file is read-only").arg(target)));
    EXPECT_EQ(services->log.back().code, 0xC0020008u);
    EXPECT_EQ(readFile(target), QByteArray("the previous project"));
    EXPECT_TRUE(common->m_bModified);
    // A failed save must clear the busy flag as a good one does, while the modified flag stays.
    EXPECT_FALSE(common->m_bWorking);
    EXPECT_FALSE(file->SaveProject(path(QStringLiteral("no/folder/plant.kvx"))));
    EXPECT_TRUE(common->m_bModified);

    // A copy (autosave) does not touch the flag; a save of the project clears it.
    EXPECT_TRUE(file->SaveProject(path(QStringLiteral("plant.kvx_autosave")), SaveKind::Copy));
    EXPECT_TRUE(common->m_bModified);
    // The same path that was refused above now works, and this first good save of the project
    // itself clears the flag.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(file->SaveProject(target));
    EXPECT_FALSE(common->m_bModified);
    EXPECT_TRUE(readFile(target).startsWith("<?xml"));
}

TEST_F(ProjectFileTest, FileNamesOfSavedProjects) {
    struct Case { const char* given; const char* written; };
    // Three endings are left alone: .kvx, .kcfg and .kvx_autosave. The ending .kvi is replaced,
    // and any other name here, with or without an ending, gets .kvx added, so c.xml becomes
    // c.xml.kvx.
    const Case cases[] = {{"/p/plan.kvi", "/p/plan.kvx"}, {"/p/plan", "/p/plan.kvx"}, {"/p/plan.kvx", "/p/plan.kvx"},
                          {"/p/a.kcfg", "/p/a.kcfg"},     {"/p/b.kvx_autosave", "/p/b.kvx_autosave"},
                          {"/p/c.xml", "/p/c.xml.kvx"}};
    for (const Case& c : cases)
        EXPECT_EQ(ProjectFile::ProjectFileName(QString::fromLatin1(c.given)), QString::fromLatin1(c.written)) << c.given;
}

TEST_F(ProjectFileTest, DeletedComponentsAreCountedAndTheirEmptiedLinksDropOut) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false) +
                                    component(G3, "Kuv.Sum.1", kSum, false)) +
                               "<Connections>" + link(G1, 3, G2, 1) + link(G2, 3, G3, 1) + "</Connections>")),
              ReadResult::Read);
    // Deleting empties the record but leaves its place in the table. The counts in the root
    // therefore stay 3 and 2 with two elements written, and the link from the deleted block is
    // written with a zero GUID at its first end.
    common->DeleteComponent(0);
    const QByteArray out = saved();
    EXPECT_TRUE(out.contains("ComponentCount=\"3\" ConnLinkCount=\"2\""));
    EXPECT_EQ(out.count("<Component "), 2);
    EXPECT_EQ(out.count("<ConnectionLink"), 2);
    EXPECT_TRUE(out.contains("firstCont_hostGUID=\"{00000000-0000-0000-0000-000000000000}\""));
    ASSERT_EQ(reload(out), ReadResult::Read);
    // On reading, the link with the zero end is dropped without a log line, and the one from G2 to
    // G3 stays. The gaps left by a deletion last for one save.
    EXPECT_EQ(common->m_links.size(), 1u);
    EXPECT_TRUE(services->log.empty());
}

TEST_F(ProjectFileTest, DebuggedComponentsGoToTheWatchPane) {
    ASSERT_EQ(readText(project(page(component(G1, "Kuv.Sum.1", kSum, true) +
                                    component(G1, "Kuv.Sum.1", kSum, false, "IsDebug=\"True\"")))),
              ReadResult::Read);
    EXPECT_EQ(services->watched, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(common->m_components[1].isDebug);
    // The flags are looked at after the pending work has run. Both twins must have value events by
    // then, though IsDebug stands on the design element alone.
    processPending();
    EXPECT_TRUE(dynamic_cast<CKuvBasicOle*>(control(1))->m_bValueEvents);
    EXPECT_TRUE(dynamic_cast<CKuvBasicOle*>(control(0))->m_bValueEvents);
    EXPECT_TRUE(saved().contains("IsDebug=\"True\""));
}

TEST_F(ProjectFileTest, OnlyProjectPathsAreOpened) {
    const QByteArray text = project(page(component(G1, "Kuv.Sum.1", kSum, false)));
    for (const char* name : {"p.txt", "p.kcfg.bak", "p.tmp", "p.kvx"}) {
        ASSERT_TRUE(writeFile(path(QString::fromLatin1(name)), text));
        const ReadResult r = file->OpenProject(path(QString::fromLatin1(name)));
        // p.kcfg.bak and p.tmp are opened as well, and p.txt is ignored. The string_view makes
        // this a comparison of the text; two plain char pointers would compare addresses.
        EXPECT_EQ(r, std::string_view(name) == "p.txt" ? ReadResult::Ignored : ReadResult::Read) << name;
        EXPECT_FALSE(common->m_bModified);
        common->CloseProject();
    }
    // An empty project of one page is closed before another is opened.
    addPage();
    ASSERT_EQ(file->OpenProject(path(QStringLiteral("p.kvx"))), ReadResult::Read);
    EXPECT_EQ(common->m_pages.size(), 1u);
}

TEST_F(ProjectFileTest, ReadingTwiceDoublesTheProjectAndLinksJoinTheSecondCopy) {
    // Both readings use the same GUIDs, so each of them is in the model twice afterwards.
    const QByteArray text = project(page(component(G1, "Kuv.Sum.1", kSum, false) + component(G2, "Kuv.Sum.1", kSum, false)) +
                                    "<Connections>" + link(G1, 3, G2, 1) + "</Connections>");
    readText(text);
    readText(text);
    EXPECT_EQ(common->m_pages.size(), 2u);
    EXPECT_EQ(common->m_components.size(), 4u);
    ASSERT_EQ(liveLinks(), 2);
    // The second link must join records 2 and 3 from its own reading. A lookup that took the first
    // record with the GUID would tie it to 0 and 1 again.
    EXPECT_EQ(common->m_links[1].firstWnd, common->m_components[2].wnd);
    EXPECT_EQ(common->m_links[1].secondWnd, common->m_components[3].wnd);
}

TEST_F(ProjectFileTest, CompileParametersAreKeptAsTyped) {
    // The typed text and its number are kept side by side: 12a works as 12 and is written back as
    // 12a. An empty AsFullWindowMax reads as False and is written so. The missing ProjectGUID is
    // filled in at the save.
    ASSERT_EQ(readText(project("<CompileParams AsDialog=\"True\" AsFullWindowMax=\"\" CX=\"12a\" CY=\"300\" "
                               "SaveConfigOnClose=\"True\" AllowMoreProjects=\"False\"/>")),
              ReadResult::Read);
    const CompileParams& cp = common->m_compile;
    EXPECT_TRUE(cp.asDialog);
    EXPECT_FALSE(cp.asFullWindowMax);
    EXPECT_EQ(cp.cx, 12);
    EXPECT_EQ(cp.cxText, QStringLiteral("12a"));
    EXPECT_EQ(cp.cy, 300);
    EXPECT_TRUE(cp.saveConfigOnClose);
    const QByteArray out = saved();
    EXPECT_TRUE(out.contains("<CompileParams AsDialog=\"True\" AsFullWindowMax=\"False\" CX=\"12a\" CY=\"300\" "
                             "SaveConfigOnClose=\"True\" AllowMoreProjects=\"False\" ProjectGUID=\"{"));
}

TEST_F(ProjectFileTest, AKeptElementWithARepeatedAttributeIsWrittenBackAsItWasRead) {
    // The reader takes the first of a repeated attribute: an operate view, kept
    // without a control, stays an operate view with its first caption.
    const QByteArray missing = "ProgID=\"Kuv.Missing.1\" CLSID=\"{0BADC1A5-0000-0000-0000-000000000001}\" ";
    const QByteArray text = project(page(QByteArray("<Component GUID=\"") + G1 + "\" " + missing +
                                         "IsOperatorView=\"True\" Caption=\"Первый\" Caption=\"Второй\" "
                                         "IsOperatorView=\"False\"/>"));
    ASSERT_EQ(readText(text), ReadResult::Read);
    ASSERT_EQ(records(QStringLiteral("Kuv.Missing.1"), true).size(), 1u);
    const QByteArray out = saved();
    // XML does not allow a repeated attribute in one element, so the first is written and the
    // second dropped. The kept element then reads back with the same view and caption.
    EXPECT_EQ(out.count("IsOperatorView="), 1) << out.constData();
    EXPECT_TRUE(out.contains("IsOperatorView=\"True\" Caption=\"Первый\"")) << out.constData();
    ASSERT_EQ(reload(out), ReadResult::Read);
    EXPECT_EQ(records(QStringLiteral("Kuv.Missing.1"), true).size(), 1u) << "still the operate view";
    EXPECT_TRUE(records(QStringLiteral("Kuv.Missing.1"), false).empty());
}

TEST_F(ProjectFileTest, GeometryBeyondAnyScreenIsBoundedAndSavedAsRead) {
    // Sums and differences of what a file gives stay in range (no overflow).
    const std::int32_t M = 1 << 24;
    const QByteArray group = component(G4, "GroupBox", "{00000000-0000-0000-0000-000000000000}", false,
                                       "Left=\"40\" Top=\"99999999999\" Width=\"2147483647\" height=\"-99999999999\"");
    const QByteArray wide = "<Page name=\"Широкая\" Left=\"-2147483648\" Right=\"2147483647\" Top=\"0\" Bottom=\"600\">";
    ASSERT_EQ(readText(project(wide + group + "</Page>")), ReadResult::Read);
    const ComponentInfo& r = common->m_components[0];
    // Each value is bounded by itself before any sum. Top becomes M and is negated to -M, the
    // width M gives a right edge of 40 + M, and the height -M gives a bottom of -2M. With M at
    // 16777216 these sums stay far inside 32 bits.
    EXPECT_EQ(r.main, (HostRect{40, -M, 40 + M, -M - M}));
    // Left and Right of the page are bounded to -M and M. The difference of the numbers as written
    // would not fit 32 bits.
    EXPECT_EQ(common->m_pages[0].rect.width(), 2 * M);
    const QByteArray out = saved();
    EXPECT_TRUE(out.contains(QByteArray("Width=\"") + QByteArray::number(M) + "\"")) << out.constData();
    ASSERT_EQ(reload(out), ReadResult::Read);
    EXPECT_EQ(common->m_components[0].main, (HostRect{40, -M, 40 + M, -M - M})) << "the bounded values read back";
}
