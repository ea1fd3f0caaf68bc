// The sample projects of examples/: each reads back and saves to the same
// text, and a second load and save gives the same bytes again. With
// KUV_WRITE_EXAMPLES=<folder> the samples are built through the model and
// written there instead.
#include "host_fixture.h"

#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>

#include <QDir>

using namespace kuv;
using namespace kuv::test;

namespace {

// Keeps the sample projects and the code that builds them in step. With the environment variable
// set, Write builds each sample in the model and saves it to the given folder. The other two tests
// open the files in the examples folder, compare them with what the writer produces and check the
// content of the two-page sample. A change to a builder or to the file format therefore means
// writing the samples again and adapting the values expected in the last test.
const char* const kExamples[] = {"two_pages.kvx", "math_chain.kvx"};

// The folder macro is joined with the slash at compile time, so it has to expand to a string
// literal.
QString examplePath(const char* name) { return QStringLiteral(KUV_EXAMPLES_DIR "/") + QString::fromLatin1(name); }

class Examples : public HostCoreTest {
protected:
    // The caption is held twice, as a property of the control and in the component record, and
    // both must be set to keep them equal.
    void caption(int i, const QString& text) {
        putProperty(control(i), DISPID_KUV_CAPTION, text);
        common->m_components[std::size_t(i)].caption = text;
    }
    void link(int a, int ca, int b, int cb) {
        common->BeginLink(a, ca);
        // A failed ASSERT leaves just this helper; the builder that called it goes on and the test
        // is marked as failed.
        ASSERT_TRUE(common->EndLink(a, b, cb));
    }

    void buildTwoPages() {
        const int p1 = addPage(QStringLiteral("Расчёт"));
        const int p2 = addPage(QStringLiteral("Индикация"));
        for (PageInfo& p : common->m_pages) p.rect = {0, 0, 800, 600};
        common->m_pages[std::size_t(p2)].backColor = 0xF0E0D0;
        common->m_pages[std::size_t(p2)].startVisibility = true;

        const int sum = drop(QStringLiteral("Kuv.Sum.1"), p1, true, 60, 40);
        caption(sum, QStringLiteral("Сумма входов"));
        // Properties are put by number. Number 3 is the one the configuration below binds as
        // First; the last test reads 1, 3 and 4 back with the values given here.
        putProperty(control(sum), 1, false);
        putProperty(control(sum), 3, 1.5f);
        putProperty(control(sum), 4, 2.25f);
        putProperty(control(sum), DISPID_KUV_HELPSTRING, QStringLiteral("Сумма двух датчиков"));

        const int log = drop(QStringLiteral("Kuv.Logarithm.1"), p1, true, 220, 40);
        caption(log, QStringLiteral("Логарифм по основанию 2"));
        putProperty(control(log), 3, 2.0f);
        putProperty(control(log), 2, false);

        const int shown = drop(QStringLiteral("Kuv.Sum.1"), p1, true, 60, 160, true);
        caption(shown, QStringLiteral("Сумма с индикацией"));
        // The pair has two records, design at shown and operate just before it, and each needs the
        // caption.
        caption(shown - 1, QStringLiteral("Сумма с индикацией"));
        putProperty(control(shown), 4, 10.0f);
        // Put on the design control, while the last test looks for it on the operate record once
        // the file has been read.
        putProperty(control(shown), DISPID_KUV_VISIBLEATRUNTIME, false);

        const int group = common->InsertGroupRecord(common->m_pages[std::size_t(p1)].design);
        ComponentInfo& g = common->m_components[std::size_t(group)];
        g.caption = QStringLiteral("Блоки расчёта");
        // The top is negative because design tops are stored negated.
        g.main = g.block = {40, -20, 320, 100};

        const int total = drop(QStringLiteral("Kuv.Sum.1"), p2, true, 80, 80);
        caption(total, QStringLiteral("Итог"));
        putProperty(control(total), 2, false);

        // One link stays within the first page and the next two cross to the second, both ending
        // at total, on contacts 1 and 2. The last test counts three live links and two between
        // pages.
        link(sum, 3, log, 2);
        link(log, 3, total, 1);       // between the pages
        link(shown, 3, total, 2);

        ProjectConfiguration& cfg = common->m_configuration;
        cfg.tabs.push_back({QStringLiteral("Настройки"), {}});
        // Deliberately not the 1.5 that the sum itself holds, so applying the configuration makes
        // a visible difference.
        ConfigParameter first{QStringLiteral("Первый операнд"), QStringLiteral("3.5"), {}};
        ConfigBinding b;
        ProjectConfiguration::Choose(b, *common, sum);
        b.property = QStringLiteral("First");
        first.bindings.push_back(b);
        ConfigParameter base{QStringLiteral("Основание"), QStringLiteral("10"), {}};
        ProjectConfiguration::Choose(b, *common, log);
        base.bindings.push_back(b);
        cfg.tabs[0].parameters = {first, base};
        // A parameter without bindings, with quotation marks and letters outside ASCII in its
        // value.
        cfg.tabs.push_back({QStringLiteral("Подписи"), {{QStringLiteral("Имя схемы"), QStringLiteral("Схема «А»"), {}}}});
        common->m_compile.cxText = QStringLiteral("1024");
        common->m_compile.cyText = QStringLiteral("768");
    }

    void buildChain() {
        const int p = addPage(QStringLiteral("Цепочка"));
        common->m_pages[std::size_t(p)].rect = {0, 0, 1000, 400};
        int previous = -1;
        for (int n = 1; n <= 5; ++n) {
            // The blocks stand 150 apart, at 40, 190, 340, 490 and 640, inside the page width of
            // 1000.
            const int s = drop(QStringLiteral("Kuv.Sum.1"), p, true, 40 + 150 * (n - 1), 60);
            caption(s, QStringLiteral("Звено %1").arg(n));
            putProperty(control(s), 4, float(n));
            // The first block has no predecessor, so five blocks give four links, each from
            // contact 3 to contact 1 of the next.
            if (previous >= 0) link(previous, 3, s, 1);
            previous = s;
        }
        common->m_bCheckConfiguration = true;
    }
};

} // namespace

TEST_F(Examples, Write) {
    const QString out = qEnvironmentVariable("KUV_WRITE_EXAMPLES");
    // Without the variable the test is skipped, so a normal run does not touch the samples.
    if (out.isEmpty()) GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the samples";
    // Saved, read back and saved again: the samples are in the form the writer keeps.
    auto write = [&](const char* name) {
        const QString target = QDir(out).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(file->SaveProject(target));
        for (int round = 0; round < 2; ++round) {
            // The model is emptied before the file is read back, so what is saved next comes from
            // the file and not from the builder.
            common->CloseProject();
            ASSERT_EQ(file->OpenProject(target), ReadResult::Read);
            ASSERT_TRUE(file->SaveProject(target));
        }
        // Leaves an empty model for the next builder; otherwise the second sample would also hold
        // the pages of the first.
        common->CloseProject();
    };
    buildTwoPages();
    write("two_pages.kvx");
    buildChain();
    write("math_chain.kvx");
}

TEST_F(Examples, EverySampleReadsBackToTheSameText) {
    for (const char* name : kExamples) {
        SCOPED_TRACE(name);
        const QByteArray original = readFile(examplePath(name));
        ASSERT_FALSE(original.isEmpty());
        ASSERT_EQ(file->OpenProject(examplePath(name)), ReadResult::Read);
        // The message is evaluated only when the check fails, and then the log has a first entry
        // to show.
        EXPECT_TRUE(services->log.empty()) << services->log.front().text.toStdString();
        EXPECT_TRUE(services->messages.empty());
        const QString first = path(QStringLiteral("first.kvx"));
        ASSERT_TRUE(file->SaveProject(first));
        // The project GUID is blanked on both sides, so a difference there does not count. Plain
        // strings make a mismatch readable in the test output.
        EXPECT_EQ(withoutProjectGuid(readFile(first)).toStdString(), withoutProjectGuid(original).toStdString());

        // A second load and save of the saved file gives the same bytes.
        TearDown();
        SetUp();
        ASSERT_EQ(file->OpenProject(first), ReadResult::Read);
        const QString second = path(QStringLiteral("second.kvx"));
        ASSERT_TRUE(file->SaveProject(second));
        EXPECT_EQ(withoutProjectGuid(readFile(second)), withoutProjectGuid(readFile(first)));
        TearDown();
        // Ends with the fixture set up again, both for the next sample and for the TearDown that
        // the framework calls itself.
        SetUp();
    }
}

TEST_F(Examples, TheTwoPageSampleHoldsWhatItShows) {
    ASSERT_EQ(file->OpenProject(examplePath("two_pages.kvx")), ReadResult::Read);
    ASSERT_EQ(common->m_pages.size(), 2u);
    EXPECT_EQ(common->m_pages[0].name, QStringLiteral("Расчёт"));
    EXPECT_EQ(common->m_pages[1].name, QStringLiteral("Индикация"));
    EXPECT_TRUE(common->m_pages[1].startVisibility);
    EXPECT_EQ(common->m_pages[1].backColor, 0xF0E0D0u);

    const std::vector<std::int32_t> sums = records(QStringLiteral("Kuv.Sum.1"), false);
    ASSERT_EQ(sums.size(), 3u);
    // Built first but found second: the index follows the table as read from the file, not the
    // order of the builder. The caption check below confirms the choice.
    const int input = sums[1];
    const ComponentInfo& sum = common->m_components[std::size_t(input)];
    EXPECT_EQ(sum.caption, QStringLiteral("Сумма входов"));
    EXPECT_FLOAT_EQ(get(input, 3).toFloat(), 1.5f);
    EXPECT_FLOAT_EQ(get(input, 4).toFloat(), 2.25f);
    EXPECT_FALSE(get(input, 1).toBool());
    EXPECT_EQ(get(input, DISPID_KUV_HELPSTRING).toString(), QStringLiteral("Сумма двух датчиков"));

    // The pair: its operate record is invisible at run time; both know each other.
    const std::vector<std::int32_t> shown = records(QStringLiteral("Kuv.Sum.1"), true);
    ASSERT_EQ(shown.size(), 1u);
    const int twin = common->FindTwinComponent(shown[0]);
    ASSERT_GE(twin, 0);
    EXPECT_FALSE(get(shown[0], DISPID_KUV_VISIBLEATRUNTIME).toBool());
    // Each twin holds the window handle of the other as a 32-bit number. Handles belong to this
    // run, so these values must have been set while loading.
    EXPECT_EQ(get(shown[0], DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(twin)->hwnd()));
    EXPECT_EQ(get(twin, DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(shown[0])->hwnd()));
    EXPECT_FLOAT_EQ(get(twin, 4).toFloat(), 10.0f);

    int live = 0, between = 0;
    for (const LinkInfo& l : common->m_links) {
        live += l.isLive();
        // A link whose ends are not in the same view joins two pages.
        between += l.isLive() && !l.sameView;
    }
    EXPECT_EQ(live, 3);
    EXPECT_EQ(between, 2);

    ASSERT_EQ(common->m_configuration.tabs.size(), 2u);
    const ConfigParameter& p = common->m_configuration.tabs[0].parameters[0];
    EXPECT_EQ(p.name, QStringLiteral("Первый операнд"));
    ASSERT_EQ(p.bindings.size(), 1u);
    // The binding was resolved to an index in the table as loaded, the same sum whose value is
    // checked again after applying.
    EXPECT_EQ(p.bindings[0].component, input);
    EXPECT_EQ(common->m_configuration.tabs[1].parameters[0].value, QStringLiteral("Схема «А»"));
    EXPECT_EQ(common->m_compile.cxText, QStringLiteral("1024"));

    // Values flow across the pages once the project runs its chain.
    common->m_configuration.Apply(*common);
    // Was 1.5 as loaded; the value of the parameter has replaced it.
    EXPECT_FLOAT_EQ(get(input, 3).toFloat(), 3.5f);
}
