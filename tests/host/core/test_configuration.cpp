// The "Configuration" element: tabs, parameters and bindings as read, written and applied.
#include "host_fixture.h"

#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Feeds small project documents, put together as text, to the reader and checks the configuration
// tabs in the model, in the saved file and in the properties they are applied to. The project
// built here has two components: G1 at index 0, which has a working control, and G2 at index 1,
// whose class cannot be created. G9 belongs to no component, so a binding to it cannot be
// resolved. Tests nest the text from binding() in a configuration, pass that to projectWith() and
// read the result.
const char* const kTyped = "{5B0E7A51-3C2D-4E8F-9A61-7D2C4B1E0A01}";
const char* const G1 = "{0A000000-0000-4000-8000-000000000001}";
const char* const G2 = "{0A000000-0000-4000-8000-000000000002}";
const char* const G9 = "{0A000000-0000-4000-8000-000000000009}";

// The arguments go into the XML without escaping, so they must not contain quotes, ampersands or
// angle brackets. Different captions let a test find each binding again in the saved text.
QByteArray binding(const char* guid, const char* property, const char* caption = "Компонент") {
    return QByteArray("<Component GUID=\"") + guid + "\" ProgID=\"Kuv.TestTyped.1\" Caption=\"" + caption +
           "\" Property=\"" + property + "\"/>";
}

// The configuration is placed after the page, so the components that its bindings name come first
// in the document.
QByteArray projectWith(const QByteArray& configuration) {
    return QByteArray("<Project ProjectXMLVersion=\"1.2\"><Page name=\"1\">") +
           "<Component GUID=\"" + G1 + "\" ProgID=\"Kuv.TestTyped.1\" CLSID=\"" + kTyped +
           "\" IsOperatorView=\"True\" Caption=\"Типы\"/>"
           "<Component GUID=\"" + G2 + "\" ProgID=\"Kuv.Missing.1\" CLSID=\"{0BADC1A5-0000-0000-0000-000000000001}\" "
           "IsOperatorView=\"True\"/></Page>" + configuration + "</Project>";
}

class Configuration : public HostCoreTest {};

} // namespace

TEST_F(Configuration, BindingsAreResolvedAndWhatCannotBeResolvedIsWrittenBack) {
    const QByteArray config =
        "<Configuration><Tab Name=\"Режимы\"><Property Name=\"Скорость\" Value=\"1.5\">" + binding(G1, "LongValue") +
        binding("bad", "Text", "Сломан") + binding(G9, "Text", "Нет такого") + binding(G2, "Text", "Без модуля") +
        "</Property><Property Name=\"Пустой\" Value=\"\"/></Tab>"
        "<Other Name=\"Вторая\"><Anything Name=\"Имя\" Value=\"Текст\"><Whatever GUID=\"" + G1 +
        "\" Property=\"Text\"/></Anything></Other></Configuration>";
    ASSERT_EQ(readText(projectWith(config)), ReadResult::Read);
    const ProjectConfiguration& c = common->m_configuration;
    ASSERT_EQ(c.tabs.size(), 2u) << "a child of another name is a tab too";
    // Element names do not matter at any of the three levels; Name, Value, GUID and Property carry
    // the content. The writer later turns this element into an ordinary Tab.
    EXPECT_EQ(c.tabs[1].name, QStringLiteral("Вторая"));
    ASSERT_EQ(c.tabs[0].parameters.size(), 2u);
    const ConfigParameter& p = c.tabs[0].parameters[0];
    EXPECT_EQ(p.name, QStringLiteral("Скорость"));
    EXPECT_EQ(p.value, QStringLiteral("1.5"));
    ASSERT_EQ(p.bindings.size(), 4u);
    EXPECT_EQ(p.bindings[0].component, 0);
    // Text that is no GUID and a GUID without a component both give -1; the binding itself is
    // kept.
    EXPECT_EQ(p.bindings[1].component, -1);
    EXPECT_EQ(p.bindings[2].component, -1);
    EXPECT_EQ(p.bindings[3].component, 1) << "the kept component without a control";

    // The resolved binding is written from its component as it is now.
    common->m_components[0].caption = QStringLiteral("Новое имя");
    const QString out = QString::fromUtf8(readFile([&] {
        const QString s = path(QStringLiteral("saved.kvx"));
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a lambda that returns a string.
        EXPECT_TRUE(file->SaveProject(s));
        return s;
    }()));
    EXPECT_TRUE(out.contains(QStringLiteral(
        "<Component GUID=\"%1\" ProgID=\"Kuv.TestTyped.1\" Caption=\"Новое имя\" Property=\"LongValue\" />").arg(QLatin1String(G1))));
    // These keep the caption they were read with. That includes the binding to G2, although its
    // component element has no caption at all.
    for (const char* kept : {"Сломан", "Нет такого", "Без модуля"})
        EXPECT_TRUE(out.contains(QStringLiteral("Caption=\"%1\"").arg(QString::fromUtf8(kept)))) << kept;
    EXPECT_TRUE(out.contains(QStringLiteral("<Property Name=\"Пустой\" Value=\"\" />")));
    EXPECT_TRUE(out.contains(QStringLiteral("<Tab Name=\"Вторая\">")));

    // A binding whose component was deleted goes.
    common->DeleteComponent(0);
    // A deleted component differs from one that was not found: its binding is dropped instead of
    // being written back.
    const QString s = path(QStringLiteral("after.kvx"));
    ASSERT_TRUE(file->SaveProject(s));
    EXPECT_FALSE(QString::fromUtf8(readFile(s)).contains(QStringLiteral("Property=\"LongValue\"")));
}

TEST_F(Configuration, ValuesAreAppliedByThePropertysType) {
    struct Case { const char* property; const char* value; };
    // Each row is a way of reading text: 1.5 gives a long of 1, abc gives 0, 2.5x gives a float of
    // 2.5, TRUE is true in capitals, and yes is not true.
    const Case cases[] = {{"LongValue", "1.5"}, {"DwordValue", "abc"}, {"FloatValue", "2.5x"}, {"Text", "строка"},
                          {"Flag", "TRUE"},     {"ColorAdjustment", "yes"}, {"DoubleValue", "3"}, {"ShortValue", "4"}};
    QByteArray params;
    for (const Case& c : cases)
        params += QByteArray("<Property Name=\"p\" Value=\"") + c.value + "\">" + binding(G1, c.property) + "</Property>";
    ASSERT_EQ(readText(projectWith("<Configuration><Tab Name=\"t\">" + params + "</Tab></Configuration>")), ReadResult::Read);
    TypedProbe* p = typedProbe(*common, 0);
    // Start values that differ from the expected results, so that the 0 and the false below are
    // seen to be written and not just left over.
    p->m_dword = 9;
    p->m_colorAdjustment = true;
    common->m_configuration.Apply(*common);
    EXPECT_EQ(p->m_long, 1);
    EXPECT_EQ(p->m_dword, 0u);
    EXPECT_FLOAT_EQ(p->m_float, 2.5f);
    EXPECT_EQ(p->m_text, QStringLiteral("строка"));
    EXPECT_TRUE(p->m_flag);
    EXPECT_FALSE(p->m_colorAdjustment);
    // The file offers 3 here and 4 for the short property, yet both keep their initial zero.
    EXPECT_DOUBLE_EQ(p->m_double, 0.0) << "double properties receive nothing";
    EXPECT_EQ(p->m_short, 0) << "short properties receive nothing";
}

TEST_F(Configuration, LoadingAddsTabsAndClosingClearsThem) {
    const QByteArray text = projectWith("<Configuration><Tab Name=\"A\"/></Configuration>");
    readText(text);
    // Read a second time without closing: the tab is added again although one of the same name
    // exists.
    readText(text);
    EXPECT_EQ(common->m_configuration.tabs.size(), 2u);
    common->CloseProject();
    EXPECT_TRUE(common->m_configuration.tabs.empty()) << "a closed project's tabs do not reach the next one";
    const QString longName(300, QChar(u'Я'));
    common->m_configuration.tabs.push_back({longName, {}});
    addPage();
    const QString s = path(QStringLiteral("t.kvx"));
    ASSERT_TRUE(file->SaveProject(s));
    // Names are cut to 255 characters when written, not to 255 bytes; each letter here takes two
    // bytes in UTF-8.
    EXPECT_TRUE(QString::fromUtf8(readFile(s)).contains(QStringLiteral("<Tab Name=\"%1\" />").arg(longName.left(255))));
}
