// The component library description and the host's translated texts.
#include "host_fixture.h"

#include <hostcore/HostStrings.h>
#include <hostcore/LibraryInfo.h>

#include <KuvDictionary.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Writes small library descriptions to disk, has ReadLibraryXml read them and checks the flat list
// in m_library, the tree entries handed to the services and the error message. In the list a page
// becomes a ROOT entry followed by its components. write() has to come before the read, as the
// reader takes the text from the file. The last test sends names through a dictionary shared by
// the whole program and therefore resets it at the end.
class Library : public HostCoreTest {
protected:
    // A failing ASSERT_TRUE leaves only this helper; the calling test goes on to its own checks.
    void write(const QByteArray& text) { ASSERT_TRUE(writeFile(path(QStringLiteral("_LibInfo.xml")), text)); }
};

} // namespace

TEST_F(Library, PagesAndComponentsInDocumentOrder) {
    write("<?xml version=\"1.0\"?><Library>"
          "<Page root=\"Математика\" icon=\"3\">"
          "<Component name=\"Сумма\" ProgID=\"Kuv.Sum.1\"><Property inOperate=\"False\" InDesign=\"True\" help=\"Складывает\"/>"
          "<Property inOperate=\"True\" InDesign=\"False\" help=\"второе\"/></Component>"
          "<Component name=\"Логарифм\" ProgID=\"Kuv.Logarithm.1\"><Other/><Property inOperate=\"True\"/></Component>"
          "<Component name=\"\" ProgID=\"Kuv.Nameless.1\"/>"
          "<Component name=\"Без ProgID\"/>"
          "<Component name=\"Индикатор\" ProgID=\"Kuv.Lamp.1\"><Property inOperate=\"True\" InDesign=\"True\"/></Component>"
          "</Page>"
          "<Component name=\"Вне страницы\" ProgID=\"Kuv.Outside.1\"/>"
          "<Page><Component name=\"Текст\" ProgID=\"Kuv.Text.1\"/></Page>"
          "</Library>");
    EXPECT_EQ(ReadLibraryXml(*common, true, 5, 6), 0);
    const auto& l = common->m_library;
    // Six entries remain: two pages and four components. The component with an empty name, the one
    // without a ProgID and the one outside a page are left out.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0].progId, QStringLiteral("ROOT"));
    EXPECT_EQ(l[0].name, QStringLiteral("Математика"));
    // Pages are numbered from 1, and a page without attributes still takes a number.
    EXPECT_EQ(l[0].page, 1);
    EXPECT_EQ(l[0].icon, 3);
    EXPECT_FALSE(l[0].inOperate || l[0].inDesign);
    EXPECT_EQ(l[1].progId, QStringLiteral("Kuv.Sum.1"));
    EXPECT_TRUE(l[1].inDesign);
    EXPECT_FALSE(l[1].inOperate) << "only the first Property counts";
    EXPECT_EQ(l[1].help, QStringLiteral("Складывает"));
    // The component has no icon in the file; it takes the 3 of its page.
    EXPECT_EQ(l[1].icon, 3);
    EXPECT_EQ(l[2].progId, QStringLiteral("Kuv.Logarithm.1"));
    EXPECT_FALSE(l[2].inOperate) << "a Property that is not the first child is not seen";
    EXPECT_EQ(l[3].progId, QStringLiteral("Kuv.Lamp.1"));
    EXPECT_TRUE(l[3].help.isEmpty()) << "no help: empty, whatever the one before had";
    EXPECT_EQ(l[4].name, QString()) << "a page without root";
    EXPECT_EQ(l[4].page, 2);
    EXPECT_EQ(l[5].progId, QStringLiteral("Kuv.Text.1"));

    // The tree gets the pages first, then the components with icon 0.
    ASSERT_EQ(services->tree.size(), 6u);
    EXPECT_EQ(services->tree[0].progId, QStringLiteral("ROOT"));
    EXPECT_EQ(services->tree[1].progId, QStringLiteral("ROOT"));
    EXPECT_EQ(services->tree[2].progId, QStringLiteral("Kuv.Sum.1"));
    // The same component has icon 3 in m_library, so the two lists must not be taken as copies of
    // each other.
    EXPECT_EQ(services->tree[2].icon, 0);
    services->tree.clear();
    // With false the tree is left alone, while the library is rebuilt: a reader that appended
    // would end with 12 entries.
    ReadLibraryXml(*common, false);
    EXPECT_TRUE(services->tree.empty());
    EXPECT_EQ(common->m_library.size(), 6u);
}

TEST_F(Library, AMissingFileGivesAnEmptyLibraryABrokenOneAMessage) {
    // Leftover entries, so that an empty list proves the reader clears it even when there is no
    // file. A missing file gives no message.
    common->m_library.resize(3);
    ReadLibraryXml(*common, true);
    EXPECT_TRUE(common->m_library.empty());
    EXPECT_TRUE(services->messages.empty());
    write("<Library><Page root=\"x\">");
    // Set by hand, so that finding it false afterwards shows that the failure path resets it.
    common->m_bWorking = true;
    ReadLibraryXml(*common, true);
    EXPECT_TRUE(common->m_library.empty());
    ASSERT_EQ(services->messages.size(), 1u);
    EXPECT_EQ(services->messages[0], QStringLiteral("Ошибка открытия библиотеки компонентов. Ошибка открытия XML."));
    EXPECT_FALSE(common->m_bWorking);
}

TEST_F(Library, NamesPassThroughTheDictionaryKeepingTheirBlanks) {
    SetupTranslation();
    kdSetLanguageDst(QStringLiteral("en-US"));
    kdAddTranslation(QStringLiteral("KUVVIEW.exe"), QStringLiteral("Математика"), QStringLiteral("Mathematics"));
    kdAddTranslation(QStringLiteral("KUVVIEW.exe"), QStringLiteral("Ошибка открытия файла проекта"),
                     QStringLiteral("Cannot open the project file"));
    // The name has two blanks in front and one behind, while the dictionary key has none. The
    // lookup ignores them and the result gets them back.
    write("<Library><Page root=\"  Математика \"/></Library>");
    ReadLibraryXml(*common, false);
    ASSERT_EQ(common->m_library.size(), 1u);
    EXPECT_EQ(common->m_library[0].name, QStringLiteral("  Mathematics "));
    // A text without a translation comes back unchanged, line break included.
    EXPECT_EQ(TranslateText(QStringLiteral("Неизвестно\n")), QStringLiteral("Неизвестно\n"));
    // The identifier yields the host's own text, which then serves as the dictionary key added
    // above.
    EXPECT_EQ(LoadTranslatedString(IDS_PROJECT_OPEN_ERROR), QStringLiteral("Cannot open the project file"));
    EXPECT_EQ(LoadTranslatedString(424242), QString());
    // Translations and language outlive the fixture, so they are put back for the tests that
    // follow.
    kdClearTranslations();
    kdSetLanguageDst(QStringLiteral("ru-RU"));
}
