// Copy, paste and merge: the clipboard file, fresh GUIDs, links among the
// pasted components only.
#include "host_fixture.h"

#include <hostcore/PropertyStore.h>

#include <kuv/protocol.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Builds a small linked page, then copies, pastes and merges it through ProjectFile and checks the
// records, links, GUIDs and flags left in the shared model. SetUp leaves four records: 0 and 1 are
// the operate and design twins of A, 2 is B and 3 is C. Tests select records by index, call
// CopyObjects to write the clipboard file, and then PasteObjects or MergeProject to append to the
// same tables. The table size taken before a paste or merge therefore separates old records from
// new ones. Changing the order of the drops in SetUp shifts the indices and counts the tests rely
// on.
class Clipboard : public HostCoreTest {
protected:
    // Page 0: a pair A (operate + design), design blocks B and C; links A->B, B->C.
    void SetUp() override {
        // The base SetUp has to run first, because the lines below already use the model it
        // prepares.
        HostCoreTest::SetUp();
        page = addPage();
        // With a pair, drop() adds the operate record and then the design record and returns the
        // latter. So a is 1 here and the operate twin is reached as a - 1.
        a = drop(QStringLiteral("Kuv.Sum.1"), page, true, 40, 40, true);
        CPropertyStore(*common).CollectPairs(common->m_pages[0].design);
        b = drop(QStringLiteral("Kuv.Sum.1"), page, true, 200, 40);
        c = drop(QStringLiteral("Kuv.Logarithm.1"), page, true, 360, 40);
        // A link is made in two steps: BeginLink names the source and its contact, EndLink repeats
        // the source and adds the target and its contact. Here contact 3 of A goes to contact 1 of
        // B, and below contact 3 of B goes to contact 2 of C.
        common->BeginLink(a, 3);
        ASSERT_TRUE(common->EndLink(a, b, 1));
        common->BeginLink(b, 3);
        ASSERT_TRUE(common->EndLink(b, c, 2));
        // PasteObjects takes no page argument, so the model itself has to say which page was
        // active last.
        common->m_lastActivePage = common->m_pages[0].frame;
        common->m_mainFrame = frame();
    }
    HWND frame() {
        // The window is created at the first call and reused after that. SetUp stores this handle
        // in the model, and a test that looks for a message posted to the main frame has to ask
        // for the same one.
        if (!m_frame.hwnd()) m_frame.create(0, QRect(), 0, 0, {}, true);
        return m_frame.hwnd();
    }
    Guid guid(int i) const { return common->m_components[std::size_t(i)].guid; }
    std::set<Guid> guidsFrom(std::size_t first) const {
        // Being a set, the result counts twins once: the four records of SetUp give three GUIDs.
        std::set<Guid> out;
        for (std::size_t i = first; i < common->m_components.size(); ++i) out.insert(common->m_components[i].guid);
        return out;
    }
    // Indices into the tables of the model, not handles or GUIDs; a, b and c are design records.
    int page = 0, a = 0, b = 0, c = 0;
    Window m_frame;
};

} // namespace

TEST_F(Clipboard, CopyWritesTwinsOperateFirstAndOnlyTheLinksInside) {
    // Only design records are selected. The operate twin of A must come along by itself, which is
    // why three components are expected below.
    common->m_selection = {std::uint32_t(a), std::uint32_t(b)};
    // A value other than zero, so that the reset made by copying can be seen.
    common->m_pasteCounter = 3;
    ASSERT_TRUE(file->CopyObjects());
    EXPECT_EQ(common->m_pasteCounter, 0);
    const QString path = file->clipboardPath();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("copy.xml"));
    // The expected folder is taken from XDG_CACHE_HOME, so the variable has to be set in the test
    // process; without it this would compare with plain /kuvview.
    EXPECT_EQ(QFileInfo(path).absolutePath(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kuvview"));
    const auto folder = QFileInfo(QFileInfo(path).absolutePath()).permissions();
    // In Qt's permission flags 0x7000 covers the owner's read, write and execute bits, and 0x0077
    // in the check below covers those of group and others.
    EXPECT_EQ(folder & 0x7000, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(folder & 0x0077, 0) << "no access for group and others";
    CXmlNode doc;
    ASSERT_TRUE(doc.Load(path));
    const XmlNode root = doc.GetDocumentElement();
    EXPECT_STREQ(root.name(), "CopyObjects");
    EXPECT_TRUE(root.attributes().empty());
    std::vector<XmlNode> comps, links;
    // Every element that is not a Component lands in links, so a stray element of another name
    // would fail the count of one below.
    for (XmlNode n = root.first_child(); n; n = n.next_sibling())
        (CXmlNode::NameIs(n, "Component") ? comps : links).push_back(n);
    ASSERT_EQ(comps.size(), 3u);
    EXPECT_EQ(CXmlNode::AttributeText(comps[0], "IsOperatorView"), QStringLiteral("True"));
    EXPECT_EQ(CXmlNode::AttributeText(comps[1], "IsOperatorView"), QStringLiteral("False"));
    // Twins share one GUID in the file, and that is how they can be told to be a pair after
    // pasting.
    EXPECT_EQ(CXmlNode::AttributeText(comps[0], "GUID"), CXmlNode::AttributeText(comps[1], "GUID"));
    // GUIDs are already renewed while copying: the entries for A do not carry the GUID that A has
    // in the model.
    for (XmlNode n : comps) EXPECT_NE(Guid::parse(CXmlNode::AttributeText(n, "GUID")), guid(a));
    ASSERT_EQ(links.size(), 1u) << "the link to C stays behind";
    QStringList names;
    for (pugi::xml_attribute at : links[0].attributes()) names << QString::fromLatin1(at.name());
    // The lists are compared in order, so moving an attribute in the writer fails this check as
    // well as renaming one.
    EXPECT_EQ(names, (QStringList{"firstContNum", "firstCont_hostGUID", "secondContNum", "secondCont_hostGUID",
                                  "linkColor", "isVertical"}));
    EXPECT_EQ(CXmlNode::AttributeText(links[0], "firstCont_hostGUID"), CXmlNode::AttributeText(comps[0], "GUID"));
    EXPECT_EQ(CXmlNode::AttributeText(links[0], "secondCont_hostGUID"), CXmlNode::AttributeText(comps[2], "GUID"));
}

TEST_F(Clipboard, EachPasteGetsFreshGuidsTheNextStepAndItsOwnLinks) {
    common->m_selection = {std::uint32_t(a), std::uint32_t(b)};
    ASSERT_TRUE(file->CopyObjects());
    const std::size_t before = common->m_components.size();
    const std::set<Guid> originals = guidsFrom(0);
    // The last argument says whether the point counts; with false the components move by the step
    // instead. The result is the number of records added: both twins of A, and B.
    ASSERT_EQ(file->PasteObjects(0, 0, false), 3);
    const std::set<Guid> first = guidsFrom(before);
    ASSERT_EQ(file->PasteObjects(0, 0, false), 3);
    // The first paste took three records, so those of the second begin at index 7 when before is
    // 4.
    const std::set<Guid> second = guidsFrom(before + 3);
    // Three records but two GUIDs, since the pasted twins share theirs.
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 2u);
    for (const Guid& g : first) {
        EXPECT_FALSE(originals.count(g));
        EXPECT_FALSE(second.count(g));
    }
    // 25 pixels further right and down at each paste (design tops are stored negated).
    const ComponentInfo& bPaste1 = common->m_components[before + 2];
    // Each paste appends operate A, design A and B in that order, which puts B at offset 2 and,
    // one paste later, at offset 5.
    const ComponentInfo& bPaste2 = common->m_components[before + 5];
    const ComponentInfo& original = common->m_components[std::size_t(b)];
    // The step is counted from the original each time: a left of 200 would become 225 and then
    // 250, while a stored top of -40 would become -65 and then -90.
    EXPECT_EQ(bPaste1.main.left, original.main.left + 25);
    EXPECT_EQ(bPaste1.main.top, original.main.top - 25);
    EXPECT_EQ(bPaste2.main.left, original.main.left + 50);
    EXPECT_EQ(bPaste2.main.top, original.main.top - 50);
    // Links join the pasted components among themselves.
    int live = 0;
    for (const LinkInfo& l : common->m_links) {
        // Entries of the link table that are not live are passed over, so the size of the table is
        // not the number of links.
        if (!l.isLive()) continue;
        ++live;
        const int fi = common->FindComponentByHwnd(l.firstWnd), si = common->FindComponentByHwnd(l.secondWnd);
        // Both comparisons give the same answer when the two ends lie on the same side of the old
        // table size; a link from a paste back to an original gives one true and one false.
        EXPECT_EQ(fi >= std::int32_t(before), si >= std::int32_t(before)) << "no link from a paste to the originals";
    }
    // Two links from SetUp and one from A to B for each of the two pastes.
    EXPECT_EQ(live, 4);
    // The last paste is selected in the active (design) view and the frame refreshes its tree.
    EXPECT_EQ(common->m_selection.size(), 2u);
    // Three records were pasted but two are selected: the operate twin of A is left out because
    // the page shows its design view.
    for (std::uint32_t i : common->m_selection) EXPECT_FALSE(common->m_components[i].isOperatorView);
    Msg m;
    // The same message number as lower and upper bound keeps other queued messages of the frame
    // out of this check.
    EXPECT_TRUE(PeekMessage(&m, frame(), WM_KUV_REFRESH_PROJECT_TREE, WM_KUV_REFRESH_PROJECT_TREE, PM_REMOVE));
    EXPECT_TRUE(common->m_bModified);
    EXPECT_FALSE(common->m_bWorking);
}

TEST_F(Clipboard, PastingAtAPointMovesTheComponentsOfThePagesOwnView) {
    common->m_selection = {std::uint32_t(a - 1)};    // the operate record of A: both twins are copied
    ASSERT_TRUE(file->CopyObjects());
    // The mode of the page decides which of the two twins is placed at the given point.
    common->m_pages[0].mode = QStringLiteral("operate");
    const std::size_t before = common->m_components.size();
    const HostRect op = common->m_components[std::size_t(a - 1)].main;
    const HostRect de = common->m_components[std::size_t(a)].main;
    ASSERT_EQ(file->PasteObjects(300, 200, true), 2);
    const ComponentInfo& pastedOp = common->m_components[before];
    const ComponentInfo& pastedDe = common->m_components[before + 1];
    ASSERT_TRUE(pastedOp.isOperatorView);
    EXPECT_EQ(pastedOp.main.left, 300);
    // Tops of the operate view are stored as given, unlike the negated tops of the design view
    // checked below.
    EXPECT_EQ(pastedOp.main.top, 200);
    EXPECT_EQ(pastedDe.main.left, de.left + 25) << "the other view moves by the step";
    EXPECT_EQ(pastedDe.main.top, de.top - 25);
    (void)op;
    // The selection follows the view shown, so it holds the operate record and not its twin.
    EXPECT_EQ(common->m_selection, std::vector<std::uint32_t>{std::uint32_t(before)});
}

TEST_F(Clipboard, PasteArithmeticStaysInRangeWhateverTheClipboardFileSays) {
    common->m_selection = {std::uint32_t(a - 1)};
    ASSERT_TRUE(file->CopyObjects());
    // The clipboard file is outside bytes: an edited one with extreme places.
    QFile f(file->clipboardPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    // The pattern is not anchored, so it also changes attributes whose names merely end in Left,
    // and likewise for Top in the next line.
    text.replace(QRegularExpression(QStringLiteral("Left=\"[^\"]*\"")), QStringLiteral("Left=\"2147483647\""));
    text.replace(QRegularExpression(QStringLiteral("Top=\"[^\"]*\"")), QStringLiteral("Top=\"-2147483648\""));
    // The file is truncated, so no tail of the old text is left if the new text is shorter.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    common->m_pages[0].mode = QStringLiteral("operate");
    const std::size_t before = common->m_components.size();
    // Adding the step to a left of 2147483647, or taking it from a top of -2147483648, would leave
    // the 32-bit range, and so can the distance to this point. Both records must still be pasted.
    ASSERT_EQ(file->PasteObjects(-2147483647, 2147483647, true), 2);
    for (std::size_t i = before; i < common->m_components.size(); ++i) {
        const HostRect& r = common->m_components[i].main;
        // Widened to 64 bits before std::abs, because the absolute value of the smallest 32-bit
        // number does not fit in 32 bits.
        EXPECT_LE(std::abs(std::int64_t(r.left)), std::int64_t(kMaxFileCoordinate)) << i;
        EXPECT_LE(std::abs(std::int64_t(r.top)), std::int64_t(kMaxFileCoordinate)) << i;
    }
}

TEST_F(Clipboard, NothingIsPastedWhileRunning) {
    common->m_selection = {std::uint32_t(b)};
    ASSERT_TRUE(file->CopyObjects());
    // Set after copying, so there is something to paste and the refusal comes from the running
    // state.
    common->m_bRunning = true;
    const std::size_t before = common->m_components.size();
    EXPECT_EQ(file->PasteObjects(0, 0, false), -1);
    EXPECT_EQ(common->m_components.size(), before);
}

TEST_F(Clipboard, AProjectMergedIntoItselfGetsASecondSetOfGuids) {
    ConfigTab tab{QStringLiteral("Вкладка"), {{QStringLiteral("Параметр"), QStringLiteral("4"), {}}}};
    ConfigBinding binding;
    // Choose ties the binding to the component; the property is named separately.
    ProjectConfiguration::Choose(binding, *common, b);
    binding.property = QStringLiteral("Second");
    tab.parameters[0].bindings.push_back(binding);
    common->m_configuration.tabs.push_back(tab);
    const QString projectPath = path(QStringLiteral("self.kvx"));
    ASSERT_TRUE(file->SaveProject(projectPath));
    const std::size_t before = common->m_components.size();
    const std::set<Guid> originals = guidsFrom(0);

    // Each GUID in this file also belongs to a component that is still open, so without
    // renumbering the links and bindings of the file could not be told from the existing ones.
    ASSERT_EQ(file->MergeProject(projectPath), ReadResult::Read);
    EXPECT_FALSE(QFile::exists(file->comparePath())) << "the merge file is removed";
    EXPECT_TRUE(common->m_bModified) << "the merged project is not saved yet";
    ASSERT_EQ(common->m_components.size(), 2 * before);
    ASSERT_EQ(common->m_pages.size(), 2u);
    const std::set<Guid> merged = guidsFrom(before);
    // Four records and three GUIDs on both sides: renumbering must give the twins one common new
    // GUID.
    EXPECT_EQ(merged.size(), originals.size());
    for (const Guid& g : merged) EXPECT_FALSE(originals.count(g));
    // The merged pair is still a pair.
    const int mergedA = common->FindTwinComponent(std::int32_t(before));
    EXPECT_GE(mergedA, std::int32_t(before));
    int live = 0;
    for (const LinkInfo& l : common->m_links) {
        if (!l.isLive()) continue;
        ++live;
        const int fi = common->FindComponentByHwnd(l.firstWnd), si = common->FindComponentByHwnd(l.secondWnd);
        EXPECT_EQ(fi >= std::int32_t(before), si >= std::int32_t(before));
    }
    // Two original links and their two merged copies.
    EXPECT_EQ(live, 4);
    // The merged configuration follows the merged components.
    ASSERT_EQ(common->m_configuration.tabs.size(), 2u);
    // Tabs of a merged project are appended, so the copy is at index 1.
    const ConfigBinding& mergedBinding = common->m_configuration.tabs[1].parameters[0].bindings[0];
    // The caption alone would fit the original B too; the index shows that the binding was moved
    // to the merged copy.
    EXPECT_GE(mergedBinding.component, std::int32_t(before));
    EXPECT_EQ(common->m_components[std::size_t(mergedBinding.component)].caption, common->m_components[std::size_t(b)].caption);
}

TEST_F(Clipboard, ALinkToAMissingComponentGetsAFreshGuidAndStaysUnconnected) {
    const QByteArray text =
        "<Project ProjectXMLVersion=\"1.2\"><Page name=\"1\">"
        "<Component GUID=\"{0A000000-0000-4000-8000-000000000001}\" ProgID=\"Kuv.Sum.1\" "
        "CLSID=\"{1C30490E-196E-488E-AC59-53E09CFB7672}\" IsOperatorView=\"False\"/></Page><Connections>"
        "<ConnectionLink firstCont_hostGUID=\"{0A000000-0000-4000-8000-000000000001}\" firstContNum=\"3\" "
        "secondCont_hostGUID=\"{0A000000-0000-4000-8000-000000000009}\" secondContNum=\"1\"/>"
        "<ConnectionLink firstCont_hostGUID=\"{0A000000-0000-4000-8000-000000000009}\" firstContNum=\"3\" "
        "secondCont_hostGUID=\"bad\" secondContNum=\"1\"/></Connections></Project>";
    ASSERT_TRUE(writeFile(path(QStringLiteral("other.kvx")), text));
    // RenumberProjectGuids works from file to file, so its output can be looked at without
    // touching the model.
    ASSERT_TRUE(file->RenumberProjectGuids(path(QStringLiteral("other.kvx")), path(QStringLiteral("out.tmp"))));
    CXmlNode doc;
    ASSERT_TRUE(doc.Load(path(QStringLiteral("out.tmp"))));
    const XmlNode component = doc.GetDocumentElement().child("Page").child("Component");
    const XmlNode first = doc.GetDocumentElement().child("Connections").first_child();
    const XmlNode second = first.next_sibling();
    const QString newComponent = CXmlNode::AttributeText(component, "GUID");
    EXPECT_NE(newComponent, QStringLiteral("{0A000000-0000-4000-8000-000000000001}"));
    EXPECT_EQ(CXmlNode::AttributeText(first, "firstCont_hostGUID"), newComponent);
    const QString missing = CXmlNode::AttributeText(first, "secondCont_hostGUID");
    // A GUID without a component is renewed too. Left as it was, it could match an unrelated
    // component of the project that the file is merged into.
    EXPECT_NE(missing, QStringLiteral("{0A000000-0000-4000-8000-000000000009}"));
    EXPECT_EQ(CXmlNode::AttributeText(second, "firstCont_hostGUID"), missing) << "one unknown GUID, one new GUID";
    EXPECT_EQ(CXmlNode::AttributeText(second, "secondCont_hostGUID"), QStringLiteral("bad")) << "text that is no GUID stays";

    // The merged copy: the link to nowhere is not connected; the text that is no GUID ends the reading.
    const std::size_t links = common->m_links.size();
    // Reading stops at the second link, after the page has been read, so its component stays: four
    // from SetUp and one merged make the five below.
    EXPECT_EQ(file->MergeProject(path(QStringLiteral("other.kvx"))), ReadResult::Aborted);
    EXPECT_EQ(common->m_links.size(), links);
    EXPECT_EQ(common->m_components.size(), 5u);
}

TEST_F(Clipboard, AnUnreadableFileIsReportedOnce) {
    EXPECT_FALSE(file->RenumberProjectGuids(path(QStringLiteral("none.kvx")), path(QStringLiteral("out.tmp"))));
    // Counted before MergeProject is tried on a missing file, so the count belongs to this one
    // failure.
    ASSERT_EQ(services->messages.size(), 1u);
    EXPECT_EQ(services->messages[0], QStringLiteral("Ошибка открытия файла проекта"));
    // A failed open must not leave the working and bulk-update flags set.
    EXPECT_FALSE(common->m_bWorking);
    EXPECT_FALSE(common->m_bBulkUpdate);
    EXPECT_EQ(file->MergeProject(path(QStringLiteral("none.kvx"))), ReadResult::OpenFailed);
    QFile::remove(file->clipboardPath());
    // A missing clipboard file gives the same -1 as pasting while the project runs.
    EXPECT_EQ(file->PasteObjects(0, 0, false), -1);
}
