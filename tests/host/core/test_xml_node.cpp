// The XML document wrapper over pugixml.
#include "host_fixture.h"

#include <hostcore/XmlNode.h>

#include <kuv/codepage.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

// Each test gets its own temporary folder, which is deleted together with the fixture object, so
// files of one test cannot reach another.
class XmlNodeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(XmlNodeTest, ANewDocumentSavesTheDeclarationAndAnEmptyRoot) {
    CXmlNode doc;
    EXPECT_TRUE(doc.isEmpty());
    // Until Create or a load succeeds there is no document. Saving fails, adding a child gives an
    // empty node, and Document returns null with E_POINTER; hr starts as S_OK so that the code
    // must really have been written.
    EXPECT_FALSE(doc.SaveIndented(path("none.xml")));
    HRESULT hr = S_OK;
    EXPECT_EQ(doc.Document(&hr), nullptr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_FALSE(doc.AddChild(doc.GetDocumentElement(), "x"));

    ASSERT_TRUE(doc.Create(QStringLiteral("Project")));
    ASSERT_TRUE(doc.SaveIndented(path("p.xml")));
    // The comparison is exact, so the blank before "/>" and the final line break are part of the
    // format.
    EXPECT_EQ(readFile(path("p.xml")).toStdString(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project />\n"));
}

TEST_F(XmlNodeTest, IndentsOneElementPerLineAndDropsTheTextOfLeafElements) {
    CXmlNode doc;
    ASSERT_TRUE(doc.Create(QStringLiteral("Project")));
    XmlNode page = doc.AddChild(doc.GetDocumentElement(), "Page");
    doc.SetAttributeText(page, "name", QStringLiteral("Страница 1"));
    XmlNode c = doc.AddChild(page, "Component");
    doc.SetAttribute(c, "Width", Variant(std::int32_t(62)));
    // The text node is put in through pugixml directly, past the wrapper. Saving must leave it
    // out, and Component is then written as a self-closing element.
    c.append_child(pugi::node_pcdata).set_value("text is not part of the format");
    ASSERT_TRUE(doc.SaveIndented(path("p.xml")));
    EXPECT_EQ(readFile(path("p.xml")).toStdString(),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n\t<Page name=\"Страница 1\">\n"
                             "\t\t<Component Width=\"62\" />\n\t</Page>\n</Project>\n"));
}

TEST_F(XmlNodeTest, AttributesArePresentEvenWhenEmptyAndKeepTheirPlaceWhenReplaced) {
    CXmlNode doc;
    ASSERT_TRUE(doc.LoadFromText("<Project a=\"\" b=\"2\" c=\"3\"/>"));
    const XmlNode root = doc.GetDocumentElement();
    Variant v;
    // The return value tells an empty attribute from a missing one: "a" gives true with an empty
    // string, "missing" gives false.
    EXPECT_TRUE(doc.GetAttribute(root, QStringLiteral("a"), &v));
    EXPECT_EQ(v.vt(), VT_BSTR);
    EXPECT_EQ(v.bstr(), QString());
    EXPECT_FALSE(doc.GetAttribute(root, QStringLiteral("missing"), &v));
    EXPECT_FALSE(doc.GetAttribute(XmlNode(), QStringLiteral("a"), &v));
    EXPECT_TRUE(doc.SetAttribute(root, QStringLiteral("b"), Variant(QStringLiteral("два"))));
    EXPECT_TRUE(doc.SetAttribute(root, QStringLiteral("d"), Variant(true)));
    // Names that would break the markup are refused before they reach the document: an empty one,
    // a blank inside, a leading digit, and the characters < and ". Cyrillic letters, digits, dots
    // and hyphens after the first letter are accepted below.
    for (const char* bad : {"", "with space", "1st", "a<b", "x\"y"})
        EXPECT_FALSE(doc.SetAttribute(root, QString::fromLatin1(bad), Variant(1))) << bad;
    EXPECT_FALSE(doc.AddChild(root, "no good"));
    EXPECT_TRUE(doc.AddChild(root, QStringLiteral("Свойство_1.2-b")));
    // A node is a handle, so the non-const copy removes the child from the same document. With the
    // child gone the root is written as one self-closing element, where b keeps its place between
    // a and c and the new d comes last.
    XmlNode(root).remove_child(root.last_child());
    EXPECT_EQ(doc.IndentedText().toStdString(),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project a=\"\" b=\"два\" c=\"3\" d=\"True\" />\n"));
}

TEST_F(XmlNodeTest, TheRootIsFoundAlsoWhenACommentFollowsIt) {
    CXmlNode doc;
    ASSERT_TRUE(doc.LoadFromText("<?xml version=\"1.0\"?><Project x=\"1\"/><!-- written by hand -->"));
    // The lookup has to pick the element, not whichever node stands last in the document.
    EXPECT_STREQ(doc.GetDocumentElement().name(), "Project");
    EXPECT_EQ(CXmlNode::AttributeText(doc.GetDocumentElement(), "x"), QStringLiteral("1"));
}

TEST_F(XmlNodeTest, TextsSurviveASaveAndALoad) {
    // These are the texts an attribute loses most easily: markup characters, line breaks and tabs,
    // which an XML parser turns into blanks unless they are written as character references,
    // blanks at the edges, and an empty string.
    const QString texts[] = {
        QStringLiteral("Сумма \"входов\" & <выход>"), QStringLiteral("две\nстроки\r\nи\tтабуляция"),
        QStringLiteral("  пробелы по краям  "), QStringLiteral("'апостроф'"), QString(),
    };
    CXmlNode doc;
    ASSERT_TRUE(doc.Create(QStringLiteral("Project")));
    XmlNode root = doc.GetDocumentElement();
    int n = 0;
    // The attributes are named a0 to a4. The counter goes back to 0 before reading, so both loops
    // must run over the texts in the same order; the single digit allows ten texts at most.
    for (const QString& t : texts) doc.SetAttributeText(root, QByteArray("a").append(char('0' + n++)).constData(), t);
    ASSERT_TRUE(doc.SaveIndented(path("t.xml")));
    CXmlNode back;
    ASSERT_TRUE(back.Load(path("t.xml")));
    n = 0;
    for (const QString& t : texts) {
        QString read;
        EXPECT_TRUE(back.GetAttribute(back.GetDocumentElement(), QByteArray("a").append(char('0' + n++)).constData(), &read));
        EXPECT_EQ(read, t);
    }
}

TEST_F(XmlNodeTest, ValuesAreWrittenAsTheReaderExpectsThem) {
    struct Case { Variant value; const char* text; };
    const Case cases[] = {
        {Variant(std::int32_t(-25)), "-25"},
        {Variant(std::uint32_t(4294967295u)), "4294967295"},
        {Variant(static_cast<long long>(5000000000ll)), "5000000000"},
        {Variant(static_cast<long long>(std::numeric_limits<long long>::min())), "-9223372036854775808"},
        {Variant(static_cast<unsigned long long>(18446744073709551615ull)), "18446744073709551615"},
        {Variant(std::int16_t(-7)), "-7"},
        {Variant(0.1f), "0.1"},
        {Variant(1.5f), "1.5"},
        {Variant(1e20f), "1e+20"},
        {Variant(0.1), "0.1"},
        {Variant(3.141592653589793), "3.141592653589793"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(QStringLiteral("текст")), "текст"},
        {Variant(), ""},
    };
    // A float is written with the digits a float needs: 0.1f gives "0.1", not the longer digits it
    // has once widened to double. The integer rows hold the limits of their types, where a detour
    // through a signed or narrower type would change the text.
    for (const Case& c : cases) EXPECT_EQ(xmlValueText(c.value), QString::fromUtf8(c.text)) << c.text;
    // Floating-point texts read back to the same value.
    for (float f : {0.1f, 1.0f / 3.0f, -2.5e-8f, 16777217.0f, 3.4e38f}) {
        // The text is compared with f after narrowing, not with the literal. 16777217 has no float
        // form, so f already holds 16777216 and that is what must come back.
        EXPECT_EQ(float(std::strtod(xmlValueText(Variant(f)).toLatin1().constData(), nullptr)), f);
    }
}

TEST_F(XmlNodeTest, ABrokenOrMissingFileIsNotLoaded) {
    const char* broken[] = {"<Project><Page name=\"1\">", "<Project a=\"1></Project>", "", "not xml at all",
                            "<Project></Page></Project>"};
    for (const char* text : broken) {
        // A fresh document for each text makes sure that the empty state and the error come from
        // this load and not from the one before.
        CXmlNode doc;
        EXPECT_FALSE(doc.LoadFromText(text)) << text;
        EXPECT_TRUE(doc.isEmpty());
        EXPECT_FALSE(doc.lastError().isEmpty());
    }
    CXmlNode doc;
    EXPECT_FALSE(doc.Load(path("missing.xml")));
    EXPECT_TRUE(doc.lastError().contains(QStringLiteral("missing.xml")));

    // The parser's reason names the line and the offset of the fault.
    struct Case { const char* text; const char* where; };
    // The offset counts from the start of the text, not of the line. In the last case "<Project>"
    // takes 9 characters, the line break 2 and "</" 2 more, so the fault is at 13, the P of Page.
    const Case placed[] = {
        {"<Project>\n<Page name=\"1\">\n<Component a=\"1\"</Page>", "line 3, offset "},
        {"<Project a=\"1></Project>", "line 1, offset "},
        {"<Project>\r\n</Page>", "line 2, offset 13"},
    };
    for (const Case& c : placed) {
        ASSERT_TRUE(writeFile(path("broken.xml"), c.text));
        EXPECT_FALSE(doc.Load(path("broken.xml")));
        EXPECT_TRUE(doc.lastError().startsWith(path("broken.xml") + QStringLiteral(": "))) << doc.lastError().toStdString();
        EXPECT_TRUE(doc.lastError().contains(QString::fromLatin1(c.where))) << doc.lastError().toStdString();
    }
}

TEST_F(XmlNodeTest, AFileInTheWindowsCyrillicCodePageIsRead) {
    QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Library><Page root=\"";
    // In this code page each Cyrillic letter is one byte, and those bytes do not form the same
    // word in UTF-8. The reader has to follow the encoding named in the declaration.
    text += encode("CP1251", QStringLiteral("Математика"));
    text += "\"/></Library>";
    ASSERT_TRUE(writeFile(path("lib.xml"), text));
    CXmlNode doc;
    ASSERT_TRUE(doc.Load(path("lib.xml"))) << doc.lastError().toStdString();
    EXPECT_EQ(CXmlNode::AttributeText(doc.GetDocumentElement().first_child(), "root"), QStringLiteral("Математика"));
}

TEST_F(XmlNodeTest, AFailedSaveLeavesTheOldFile) {
    ASSERT_TRUE(writeFile(path("p.kvx"), "old content"));
    CXmlNode doc;
    ASSERT_TRUE(doc.Create(QStringLiteral("Project")));
    // A folder that does not exist, and a read-only target.
    EXPECT_FALSE(doc.SaveIndented(path("no/such/folder/p.kvx")));
    // Without the write permission the save must fail with an error text and leave the old bytes
    // in place.
    QFile::setPermissions(path("p.kvx"), QFileDevice::ReadOwner);
    EXPECT_FALSE(doc.SaveIndented(path("p.kvx")));
    EXPECT_FALSE(doc.lastError().isEmpty());
    EXPECT_EQ(readFile(path("p.kvx")), QByteArray("old content"));
    QFile::setPermissions(path("p.kvx"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The same document saves once the permission is back, so the failed attempts did not spoil
    // it.
    EXPECT_TRUE(doc.SaveIndented(path("p.kvx")));
    EXPECT_NE(readFile(path("p.kvx")), QByteArray("old content"));
}
