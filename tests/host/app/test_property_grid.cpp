// The property pane: the grid's groups, captions and editors for the rows of a
// component, a group box and a page; the apply pass (same ProgID and view, only
// the changed rows written, the other selected components keeping their own
// values, the page and group paths, an edit that reaches nothing taken back with
// a line in the message pane); the alignment pass of the operator view; the
// serial ports the port lists offer.
#include "app_fixture.h"

#include <CDFlux.h>
#include <PropertiesWnd.h>
#include <Ribbon.h>

#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/serialports.h>
#include <kuv/settings.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>

#include <cstring>

using namespace kuv;
using namespace kuv::test;

namespace {

// A component with one property of each editor the grid makes.
class GridProbe : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // A -1 from the base OnCreate is passed on, so a component whose window was not created is
    // reported as failed and gets no caption.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Сетка")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Сетка"));
        return 0;
    }
    float GetGain() const { return m_gain; }
    // Each setter logs its name as well as storing, so a test can tell a write of the same value
    // from no write at all. Properties bound straight to a member, such as Label and DataFile,
    // leave no entry in puts; for those only the value can be checked.
    void SetGain(float v) { m_gain = v; puts.push_back(QStringLiteral("Gain")); }
    std::uint32_t GetCounter() const { return m_counter; }
    void SetCounter(std::uint32_t v) { m_counter = v; puts.push_back(QStringLiteral("Counter")); }
    double GetRatio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; puts.push_back(QStringLiteral("Ratio")); }
    std::uint16_t GetSteps() const { return m_steps; }
    void SetSteps(std::uint16_t v) { m_steps = v; puts.push_back(QStringLiteral("Steps")); }

    // m_in is COM1 because the fixture's first port file is offered under that name; m_out starts
    // on the extra choice that only the output list has.
    QString m_file = QStringLiteral("/tmp/a.ico"), m_in = QStringLiteral("COM1"), m_out = QStringLiteral("Нет");
    QString m_freq = QStringLiteral("-101.000"), m_page, m_sep = QStringLiteral("Точка"), m_script = QStringLiteral("x = 1");
    QString m_label = QStringLiteral("метка");
    std::int32_t m_lineColor = 0x0000FF;
    // The numeric defaults would show any lossy round trip: 0.1f and 1/3 have no exact binary
    // form, 4000000000 does not fit a signed 32-bit integer, and 5000 lies above the Steps spin's
    // limit of 1000.
    float m_gain = 0.1f;
    std::uint32_t m_counter = 4000000000u;
    double m_ratio = 1.0 / 3.0;
    std::uint16_t m_steps = 5000;
    bool m_enabled = true;
    std::int32_t m_serial = 7;
    // Names of the properties written through a setter, in call order and with repeats kept. Tests
    // clear it just before the action they measure.
    std::vector<QString> puts;
};

// The editor of a row follows from the name, the type and the help text given here, so changing
// any of them changes what EveryRowGetsItsEditor must expect. Serial is bound read-only, which
// gives the tests a row whose value the component refuses.
const DispatchTable& GridProbe::staticDispatchTable() {
    using C = GridProbe;
    // Built once on the first call and shared by all probes. The base class's table is passed in
    // as the parent, which is how rows such as Caption and VisibleInRun appear although they are
    // not listed here.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DGridProbe"), {
        property<&C::m_file>(1, "DataFile").help("Файл данных"),
        property<&C::m_in>(2, "InputPort").help("Вход"),
        property<&C::m_out>(3, "OutputPort").help("Выход"),
        property<&C::m_freq>(4, "FreqRange").help("Частота"),
        property<&C::m_page>(5, "PageNameToGo").help("Страница"),
        property<&C::m_sep>(6, "Separator").help("Разделитель целой и дробной части:Запятая; Точка;Пробел"),
        property<&C::m_script>(7, "ScriptText"),
        property<&C::m_label>(8, "Label").help("Метка: без списка"),
        property<&C::m_lineColor>(9, "LineColor").help("Цвет линии"),
        property<&C::GetGain, &C::SetGain>(10, "Gain"),
        property<&C::GetCounter, &C::SetCounter>(11, "Counter"),
        property<&C::GetRatio, &C::SetRatio>(12, "Ratio"),
        property<&C::GetSteps, &C::SetSteps>(13, "Steps"),
        property<&C::m_enabled>(14, "Enabled"),
        readOnlyProperty<&C::m_serial>(15, "Serial").help("Заводской номер"),
    });
    return t;
}

// Makes a new T for each CreateInstance call, so no two components share state. T needs setClassId
// and OnResetState and must convert to the IDispatch pointer handed out.
template <class T>
class Factory : public IClassFactory {
public:
    explicit Factory(const CLSID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<T>();
        // One probe class is registered under several class ids, so the object has to be told
        // which of them it was created as.
        p->setClassId(m_clsid);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// Registers the same probe under four ProgIDs, so that differences between those components in the
// pane can come only from the ProgID and not from their properties.
void registerGridProbes() {
    static bool done = false;
    // SetUp runs before every test while the flag lasts for the whole process, so the classes are
    // registered once and later calls return here.
    if (done) return;
    done = true;
    const char* ids[] = {"Kuv.TestGrid.1", "Kuv.Corr.1", "Kuv.SpectrMultiUz.1", "Kuv.VSpectr.1"};
    for (int i = 0; i < 4; ++i) {
        // The index is padded to two decimal digits to complete the last GUID group: i = 2 gives
        // 0A6D2B000002. Without the padding the group would be one digit short.
        const CLSID id = Guid::parse(QStringLiteral("{7A0C4E10-2222-4C1B-9E21-0A6D2B0000%1}").arg(i, 2, 10, QLatin1Char('0')));
        CoRegisterClassObject(id, makeObject<Factory<GridProbe>>(id).get(), QString::fromLatin1(ids[i]));
    }
}

using Kind = CMFCPropertyGridProperty::Kind;

// Drives the real frame and its property pane. A typical test opens a project, calls select(),
// then UpdateSelection() to fill the grid, edits rows and calls apply(). Selecting alone does not
// refresh the pane, and some tests rely on that gap.
class Grid : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        registerGridProbes();
        // Two serial ports exist in a folder of the test.
        QFile(ports.filePath(QStringLiteral("tty0"))).open(QIODevice::WriteOnly);
        // The gap at tty1 is deliberate for the lists: tty0 and tty2 are expected as COM1 and
        // COM3, so file n is offered as COM n+1 and an absent file is not offered.
        QFile(ports.filePath(QStringLiteral("tty2"))).open(QIODevice::WriteOnly);
        Settings::instance().writeString(QStringLiteral("Kuv\\SerialPorts"), QStringLiteral("Pattern"),
                                         ports.filePath(QStringLiteral("tty%1")));
        makeFrame();
        // With this server the frequency lists start from -101, which keeps the expected options
        // fixed. A test that wants the frame's own server sets it afterwards.
        pane().setDataServer(&noServer);
    }
    void TearDown() override {
        // The answerer is installed through a free function and not on the frame, so it is cleared
        // here; otherwise one test's callback could answer a dialog opened by the next.
        setColorDialogAnswerer(nullptr);
        AppTest::TearDown();
    }
    CCommon& common() { return frame->common(); }
    CPropertiesWnd& pane() { return *frame->propertiesPane(); }
    // at() throws on a bad index, including a negative one, which becomes a huge size_t. Tests
    // keep the index and call this again rather than hold the reference while records are added.
    ComponentInfo& rec(std::int32_t i) { return common().m_components.at(std::size_t(i)); }
    GridProbe* probe(std::int32_t i) { return probeOf<GridProbe>(common(), i); }
    const PageInfo& page() { return common().m_pages.at(0); }
    // Writes both places that hold a selection, the flag of every record and the index list, which
    // must agree. The order of the indices matters: the first one is the component whose values
    // the pane shows.
    void select(std::vector<std::int32_t> indices) {
        pump();   // what opening the project posted (the page's refresh) comes first
        // Not ClearSelection: it posts the page's refresh.
        for (ComponentInfo& r : common().m_components) r.selected = false;
        common().m_selection.clear();
        for (std::int32_t i : indices) {
            common().m_selection.push_back(std::uint32_t(i));
            rec(i).selected = true;
        }
    }
    CMFCPropertyGridProperty* item(const char* name) { return pane().grid().find(QString::fromUtf8(name)); }
    // Gives an empty string for a missing row and for a top-level one, so a comparison with an
    // expected caption fails cleanly instead of following a null pointer.
    QString parentCaption(const char* name) {
        CMFCPropertyGridProperty* i = item(name);
        return i && i->parent() ? i->parent()->text(0) : QString();
    }
    void apply() {
        // The apply pass is posted, not called, so nothing has been written until pump() has run
        // the queue. Checks belong after this helper returns.
        PostMessage(pane().hwnd(), WM_KUV_APPLY_PROPERTIES, 0, 0);
        pump();
    }
    // A value typed into a row: a click on the row, the old text selected, the new one, Enter.
    void typeInto(const char* name, const QString& text) {
        CMFCPropertyGridProperty* row = item(name);
        // A fatal assertion inside a helper leaves only the helper. The calling test goes on, and
        // its own checks of the value then fail too.
        ASSERT_TRUE(row) << name;
        QRect cell = pane().grid().visualItemRect(row);
        // The item's rectangle spans all columns. Moving its left edge to the start of column 1
        // puts the centre inside the value cell: in a row 400 wide with column 1 at 200, the click
        // moves from x = 200 to x = 300.
        cell.setLeft(pane().grid().header()->sectionViewportPosition(1));
        clickOn(pane().grid().viewport(), cell.center());
        // The editor exists only once the click has opened it, so it is looked up afterwards. The
        // cast makes this helper fit only for rows edited in a line edit; for a spin or a combo
        // box the assertion below fails.
        auto* edit = qobject_cast<QLineEdit*>(pane().grid().indexWidget(pane().grid().indexFromItem(row, 1)));
        ASSERT_TRUE(edit) << name;
        // Selecting everything first makes the typed text replace the old value instead of being
        // inserted into it.
        pressKey(edit, Qt::Key_A, Qt::ControlModifier);
        typeText(edit, text);
        // Enter commits the edit and sets the apply pass going, so tests that use this helper
        // check the result without calling apply().
        pressKey(edit, Qt::Key_Return);
        pump(20);
    }
    static Part part(const char* progId, const char* caption, bool operate, int left = 20, int top = 20) {
        Part p{QString::fromLatin1(progId), QString::fromUtf8(caption), operate, {}, {}};
        p.left = left;
        p.top = top;
        return p;
    }

    QTemporaryDir ports;
    CDFlux noServer;   // a data-server control without a window
};

} // namespace

// The general group's caption takes the library name from the entry whose ProgID matches the shown
// component. Two parts are opened so that the same grid can be checked with one and with two
// components selected.
TEST_F(Grid, TheTwoGroupsCarryTheCaptionsAndTheLibraryName) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false), part("Kuv.TestGrid.1", "B", false)}}));
    LibraryComponentInfo entry;
    entry.progId = QStringLiteral("Kuv.TestGrid.1");
    entry.name = QStringLiteral("Тестовая сетка");
    common().m_library.push_back(entry);
    const std::int32_t a = recordOf(QStringLiteral("A"));
    select({a});
    pane().UpdateSelection();
    QTreeWidget& g = pane().grid();
    ASSERT_EQ(g.topLevelItemCount(), 2);
    EXPECT_EQ(g.topLevelItem(0)->text(0), QStringLiteral("Общие свойства (Тестовая сетка)"));
    EXPECT_EQ(g.topLevelItem(1)->text(0), QStringLiteral("Частные свойства"));
    EXPECT_EQ(pane().list()->progId, QStringLiteral("Kuv.TestGrid.1"));

    // Without a library entry the caption is the plain text; the base members need a single selection.
    common().m_library.clear();
    // With two components selected the general group stays but is empty, since a caption or a
    // position belongs to one component. The private rows remain, because both components have the
    // same ProgID.
    select({a, recordOf(QStringLiteral("B"))});
    pane().UpdateSelection();
    EXPECT_EQ(g.topLevelItem(0)->text(0), QStringLiteral("Общие свойства"));
    EXPECT_EQ(g.topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(item("Caption"), nullptr);
    EXPECT_NE(item("Gain"), nullptr);
}

TEST_F(Grid, EveryRowGetsItsEditor) {
    // The empty second part list makes a second page, so that the PageNameToGo list has two names
    // to offer.
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}, {}}));
    const std::int32_t a = recordOf(QStringLiteral("A"));
    select({a});
    pane().UpdateSelection();
    struct Case {
        const char* name;
        Kind kind;
        const char* group;
        QStringList options;
    };
    // The separator help ends in an entry with no ';' after it, and that entry is missing from the
    // expected options: only text closed by a ';' counts as one. The output port list is the input
    // port list with one extra choice in front.
    const Case cases[] = {
        {"Caption", Kind::Plain, "Общие свойства", {}},
        {"VisibleInRun", Kind::Bool, "Общие свойства", {}},
        {"DataFile", Kind::File, "Частные свойства", {}},
        {"inputport", Kind::Choice, "Частные свойства", {"COM1", "COM3"}},
        {"outputport", Kind::Choice, "Частные свойства", {"Нет", "COM1", "COM3"}},
        {"freqrange", Kind::Choice, "Частные свойства", {"-101.000", "-10.100", "-1.010", "-0.101", "-0.010"}},
        {"pagenametogo", Kind::Choice, "Частные свойства", {"Страница 1", "Страница 2"}},
        {"separator", Kind::Choice, "Частные свойства", {"Запятая", "Точка"}},
        {"Label", Kind::Plain, "Частные свойства", {}},
        {"LineColor", Kind::Colour, "Частные свойства", {}},
        {"Gain", Kind::Plain, "Частные свойства", {}},
        {"Counter", Kind::Spin, "Частные свойства", {}},
        {"Ratio", Kind::Plain, "Частные свойства", {}},
        {"Steps", Kind::Spin, "Частные свойства", {}},
        {"Enabled", Kind::Bool, "Частные свойства", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMFCPropertyGridProperty* i = item(c.name);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->kind(), c.kind);
        EXPECT_EQ(parentCaption(c.name), QString::fromUtf8(c.group));
        EXPECT_EQ(i->options, c.options);
    }
    // The dialog-edited text has no item; a help with ':' but no ';' is plain text.
    EXPECT_EQ(item("ScriptText"), nullptr);
    EXPECT_EQ(item("Label")->description(), QStringLiteral("Метка: без списка"));
    // The help list: the description is the text before ':', which the row keeps too.
    EXPECT_EQ(item("separator")->description(), QStringLiteral("Разделитель целой и дробной части"));
    // The row list is checked apart from the grid item, because the help text is cut in both
    // places and the list is what the apply pass works from.
    EXPECT_EQ(pane().list()->find(QStringLiteral("Separator"))->help, QStringLiteral("Разделитель целой и дробной части"));
    // The extension agrees with the one in the stored path, /tmp/a.ico.
    EXPECT_EQ(item("DataFile")->defaultExtension, QStringLiteral("ico"));
    EXPECT_EQ(item("DataFile")->filter, QStringLiteral("All Files(*.*)|*.*||"));
    // Spins never narrow the stored value: the DWORD holds 4000000000 over a 0-100 spin, the WORD 5000 over 0-1000.
    EXPECT_EQ(item("Counter")->GetValue(), Variant(std::uint32_t(4000000000u)));
    // spinMax is the nominal limit of the type and not a bound on the value; the editor widens its
    // own maximum when the stored value is larger.
    EXPECT_EQ(item("Counter")->spinMax, 100);
    EXPECT_EQ(item("Steps")->GetValue(), Variant(std::uint16_t(5000)));
    EXPECT_EQ(item("Steps")->spinMax, 1000);
    // The design view: no Width and Height, Left and Top under the lower-left corner.
    EXPECT_EQ(item("Width"), nullptr);
    EXPECT_EQ(item("Height"), nullptr);
    EXPECT_EQ(parentCaption("Left"), QStringLiteral("Координата ЛН угла"));
    EXPECT_EQ(parentCaption("Top"), QStringLiteral("Координата ЛН угла"));
    // Coordinates travel as unsigned 32-bit values even though the record holds signed ones, so
    // the expected value needs the same cast.
    EXPECT_EQ(item("Left")->GetValue(), Variant(std::uint32_t(rec(a).main.left)));
}

TEST_F(Grid, HelpListsAndDictionaries) {
    struct Case {
        const char* help;
        const char* description;
        QStringList options;
    };
    // In the second case c has no closing ';' and is dropped. The third has no ';' at all, so the
    // list is empty, yet the description is still cut at the colon. The grid shows the whole help
    // in that situation, as the Label row proves, so the cut text is of use only when options were
    // found. The fourth shows that just one leading space is removed from an entry.
    const Case cases[] = {
        {"Разделитель целой и дробной части:Запятая;Точка;", "Разделитель целой и дробной части", {"Запятая", "Точка"}},
        {"Режим: a; b;c", "Режим", {"a", "b"}},
        {"Без списка:x", "Без списка", {}},
        {"Два пробела:  a;", "Два пробела", {" a"}},
        {"Без двоеточия", "Без двоеточия", {}},
    };
    for (const Case& c : cases) {
        QString d;
        EXPECT_EQ(CPropertiesWnd::ParseHelpList(QString::fromUtf8(c.help), &d), c.options) << c.help;
        EXPECT_EQ(d, QString::fromUtf8(c.description));
    }
    // Both results fit one rule: the dots go, the last character goes, and .ocx is added. KuvCorr1
    // becomes KuvCorr and KuvSum12 becomes KuvSum1, so a two-digit version leaves its first digit
    // in the name.
    EXPECT_EQ(CPropertiesWnd::DictionaryOf(QStringLiteral("Kuv.Corr.1")), QStringLiteral("KuvCorr.ocx"));
    EXPECT_EQ(CPropertiesWnd::DictionaryOf(QStringLiteral("Kuv.Sum.12")), QStringLiteral("KuvSum1.ocx"));
}

TEST_F(Grid, FrequenciesAreHalvedForTheSpectrumComponents) {
    open(ProjectText({{part("Kuv.TestGrid.1", "T", false), part("Kuv.Corr.1", "C", false),
                       part("Kuv.SpectrMultiUz.1", "S", false), part("Kuv.VSpectr.1", "V", false)}}));
    // Each entry is a tenth of the one before, shown with three decimals but worked out from the
    // unrounded value: -101 / 10000 = -0.0101 is shown as -0.010.
    const QStringList unhalved{"-101.000", "-10.100", "-1.010", "-0.101", "-0.010"};
    // Halving comes before rounding. -101 / 2 / 1000 = -0.0505 is shown as -0.051, and the next
    // step, -0.00505, as -0.005; halving the rounded texts would not give the same list.
    const QStringList halved{"-50.500", "-5.050", "-0.505", "-0.051", "-0.005"};
    const std::pair<const char*, QStringList> cases[] = {{"T", unhalved}, {"C", halved}, {"S", halved}, {"V", halved}};
    for (const auto& [caption, options] : cases) {
        select({recordOf(QString::fromLatin1(caption))});
        pane().UpdateSelection();
        ASSERT_NE(item("freqrange"), nullptr) << caption;
        EXPECT_EQ(item("freqrange")->options, options) << caption;
    }
    // The running data server's own frequency (not -101) with its groups of device types 16 and 19.
    pane().setDataServer(&frame->flux());
    const double f = frame->flux().GetChannelFrequency(0);
    // Guards the comparison below: if the frame's server also reported -101, the old list would
    // match and the change of server would prove nothing.
    EXPECT_NE(f, -101.0);
    select({recordOf(QStringLiteral("C"))});
    pane().UpdateSelection();
    // The component is one of the halved ones, so the options are built from f / 2.
    EXPECT_EQ(item("freqrange")->options, CPropertiesWnd::FrequencyOptions(f / 2));
}

TEST_F(Grid, OperatorViewGeometryRowsSitInTheirTwoSubGroups) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", true)}}));
    // The second argument of recordOf picks the record of the operator view; the geometry rows
    // differ between the two views.
    select({recordOf(QStringLiteral("A"), true)});
    pane().UpdateSelection();
    // The counterpart of the design view checks in EveryRowGetsItsEditor: here Width and Height do
    // exist, and Left and Top sit under another caption.
    const std::pair<const char*, const char*> cases[] = {
        {"Width", "Линейные размеры"}, {"Height", "Линейные размеры"},
        {"Left", "Координата ЛВ угла"}, {"Top", "Координата ЛВ угла"}};
    for (const auto& [name, group] : cases) EXPECT_EQ(parentCaption(name), QString::fromUtf8(group)) << name;
    EXPECT_EQ(item("Width")->kind(), Kind::Plain);
}

TEST_F(Grid, AnUntouchedRowIsNotWrittenAndAnEditIsTakenAsTyped) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}}));
    const std::int32_t a = recordOf(QStringLiteral("A"));
    GridProbe* p = probe(a);
    ASSERT_NE(p, nullptr);
    struct Value {
        float gain;
        std::uint32_t counter;
        double ratio;
        std::uint16_t steps;
    };
    // The limits of each type and the first values past the spins: the largest float with the full
    // DWORD and WORD, the smallest normal float and double, 2147483648 just past a signed integer,
    // 101 over the 0-100 spin and 1001 over 0-1000. 16777217 does not fit the 24 bits of a float
    // and is stored as 16777216.
    const Value values[] = {{0.1f, 4000000000u, 1.0 / 3.0, 5000},
                            {3.4028235e38f, 0xFFFFFFFFu, 2.2250738585072014e-308, 65535},
                            {1.17549435e-38f, 2147483648u, -0.1, 1001},
                            {16777217.0f, 101u, 1e300, 0}};
    for (const Value& v : values) {
        SCOPED_TRACE(v.counter);
        p->m_gain = v.gain;
        p->m_counter = v.counter;
        p->m_ratio = v.ratio;
        p->m_steps = v.steps;
        select({a});
        pane().UpdateSelection();
        // Cleared after the grid is filled, so that whatever puts holds later can come only from
        // the apply pass.
        p->puts.clear();
        apply();
        // Nothing was changed, so nothing is written: every value stays as it was, bit for bit.
        EXPECT_TRUE(p->puts.empty());
        // Comparing the bytes is stricter than ==, which would accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&p->m_gain, &v.gain, sizeof v.gain), 0);
        EXPECT_EQ(p->m_counter, v.counter);
        EXPECT_EQ(std::memcmp(&p->m_ratio, &v.ratio, sizeof v.ratio), 0);
        EXPECT_EQ(p->m_steps, v.steps);
    }
    // Empty puts do not mean an unmodified project: the flag is expected to be set although no
    // setter ran.
    EXPECT_TRUE(common().m_bModified);

    // An edit through the editors: the spin takes a value beyond its range, the text is parsed in the C locale.
    select({a});
    pane().UpdateSelection();
    ASSERT_TRUE(item("Gain")->SetValueText(QStringLiteral("2.5")));
    // 70000 is above 65535, the largest WORD. A refused text returns false and leaves the row as
    // it was, so the three refusals here add nothing to the write list checked at the end.
    EXPECT_FALSE(item("Steps")->SetValueText(QStringLiteral("70000")));   // no WORD
    EXPECT_FALSE(item("Counter")->SetValueText(QStringLiteral("-1")));
    EXPECT_FALSE(item("Gain")->SetValueText(QStringLiteral("2,5")));
    apply();
    EXPECT_EQ(p->m_gain, 2.5f);
    EXPECT_EQ(p->m_counter, 101u);   // unchanged
    EXPECT_EQ(p->puts, std::vector<QString>{"Gain"});
}

// A is selected first and is the one shown. B shares its ProgID and view, C differs in the ProgID
// and D in the view, so each condition for passing an edit on is tested by itself.
TEST_F(Grid, OnlyTheChangedRowsReachTheOtherSelectedComponents) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false), part("Kuv.TestGrid.1", "B", false),
                       part("Kuv.Corr.1", "C", false), part("Kuv.TestGrid.1", "D", true)}}));
    const std::int32_t a = recordOf(QStringLiteral("A")), b = recordOf(QStringLiteral("B"));
    const std::int32_t c = recordOf(QStringLiteral("C")), d = recordOf(QStringLiteral("D"), true);
    // B gets values that differ from A's, so copying the whole grid instead of the changed row
    // would overwrite something visible.
    probe(b)->m_gain = 7.0f;
    probe(b)->m_counter = 12;
    probe(b)->m_label = QStringLiteral("B's own");
    select({a, b, c, d});
    pane().UpdateSelection();
    for (std::int32_t i : {a, b, c, d}) probe(i)->puts.clear();

    // Nothing changed: nothing is written, to the shown component or the others.
    apply();
    EXPECT_TRUE(probe(a)->puts.empty());
    EXPECT_TRUE(probe(b)->puts.empty());
    EXPECT_EQ(probe(b)->m_gain, 7.0f);

    // One row changed: the other component of the ProgID in the view takes that row only.
    probe(a)->puts.clear();
    ASSERT_TRUE(item("Counter")->SetValueText(QStringLiteral("42")));
    apply();
    EXPECT_EQ(probe(a)->m_counter, 42u);
    // Comparing with a one-element list also rules out a second write of the same row.
    EXPECT_EQ(probe(a)->puts, std::vector<QString>{"Counter"});
    EXPECT_EQ(probe(b)->m_counter, 42u);
    EXPECT_EQ(probe(b)->puts, std::vector<QString>{"Counter"});
    EXPECT_EQ(probe(b)->m_gain, 7.0f);
    EXPECT_EQ(probe(b)->m_label, QStringLiteral("B's own"));
    // Another ProgID and the other view are not touched.
    EXPECT_TRUE(probe(c)->puts.empty());
    EXPECT_TRUE(probe(d)->puts.empty());
    EXPECT_EQ(probe(c)->m_counter, 4000000000u);
    EXPECT_EQ(probe(d)->m_counter, 4000000000u);

    // The next edit of another row leaves the earlier one alone.
    probe(b)->puts.clear();
    ASSERT_TRUE(item("Label")->SetValueText(QStringLiteral("общая")));
    apply();
    EXPECT_EQ(probe(b)->m_label, QStringLiteral("общая"));
    // Label has no setter to log, so the empty list speaks only about the others: Counter, applied
    // in the previous pass, is now an unchanged row and is not written again.
    EXPECT_TRUE(probe(b)->puts.empty());
    EXPECT_EQ(probe(a)->m_label, QStringLiteral("общая"));
}

TEST_F(Grid, ThePagePathRenamesAndRecoloursThePage) {
    open(ProjectText({{part("Kuv.TestRun.1", "R", false), part("Kuv.TestRun.1", "O", true)}}));
    // Nothing is selected, so the edits below can reach only the page.
    select({});
    pane().ShowPageProperties();
    ASSERT_EQ(pane().list()->rows.size(), 5u);
    QStringList names;
    for (const PropertyRow& r : pane().list()->rows) names << r.name;
    EXPECT_EQ(names, (QStringList{"Name", "Back color", "Grid color", "Visible grid", "Visible on start"}));
    EXPECT_EQ(item("Back color")->kind(), Kind::Colour);
    EXPECT_EQ(item("Visible grid")->kind(), Kind::Bool);
    // The journal is emptied so that the colour entries counted below come from this apply pass
    // and not from opening the project.
    journal().clear();
    common().SetModified(false);
    ASSERT_TRUE(item("Name")->SetValueText(QStringLiteral("Насосная")));
    // The bytes of the two colours all differ, so a swapped channel or a mix-up of background and
    // grid colour would fail the checks.
    ASSERT_TRUE(item("Back color")->SetValue(Variant(std::int32_t(0x102030))));
    ASSERT_TRUE(item("Grid color")->SetValue(Variant(std::int32_t(0x405060))));
    ASSERT_TRUE(item("Visible grid")->SetValueText(QStringLiteral("False")));
    apply();
    pump(20);
    EXPECT_EQ(page().name, QStringLiteral("Насосная"));
    EXPECT_EQ(page().backColor, 0x102030u);
    EXPECT_EQ(page().foreColor, 0x405060u);
    EXPECT_FALSE(page().coordinateGrid);
    EXPECT_TRUE(common().m_bModified);
    // Every component of the page was given the background colour.
    EXPECT_EQ(journalOf(QStringLiteral("colour ")).size(), 2) << journalOf(QStringLiteral("colour ")).join(u';').toStdString();
    // The journal writes the colour in decimal, so 0x102030 is looked for as 1056816.
    EXPECT_TRUE(journalOf(QStringLiteral("colour ")).contains(QStringLiteral("colour O %1").arg(0x102030)));

    // A grid of another page (or a component) is never written into this page.
    pane().list()->rows.front().ownerIndex = 5;
    item("Name")->SetValueText(QStringLiteral("Чужая"));
    apply();
    EXPECT_EQ(page().name, QStringLiteral("Насосная"));
}

TEST_F(Grid, ANewPageIsShownAndItsNameRenamesThePageAndItsTab) {
    open(ProjectText({{part("Kuv.TestRun.1", "R", false)}}));
    ShowWindow(frame->hwnd(), SW_SHOW);
    select({recordOf(QStringLiteral("R"))});
    pane().UpdateSelection();
    QTabBar* tabs = frame->pageTabs();
    ASSERT_TRUE(tabs && frame->ribbon());
    // Tabs are found by the page's window handle stored in the tab data, not by position or text,
    // because the text is what the test changes. An unknown handle gives an empty string, which
    // matches no expected name.
    auto tabText = [&](HWND page) {
        for (int i = 0; i < tabs->count(); ++i)
            if (HWND(tabs->tabData(i).toUInt()) == page) return tabs->tabText(i);
        return QString();
    };

    // "Новая страница" from the ribbon: the pane shows the new page, the selection of the other is gone.
    clickOn(frame->ribbon()->widgetOf(ID_FILE_NEW));
    pump();
    // Fatal on purpose: the lines below index m_pages[1].
    ASSERT_EQ(common().m_pages.size(), 2u);
    EXPECT_EQ(frame->activePage(), common().m_pages[1].frame);
    EXPECT_TRUE(common().m_selection.empty());
    ASSERT_EQ(pane().shown(), CPropertiesWnd::Shown::Page);
    ASSERT_EQ(pane().list()->rows.size(), 5u);
    // The rows must name the new page as their owner; with 0 here the rename below would go to the
    // first page.
    EXPECT_EQ(pane().list()->rows.front().ownerIndex, 1);
    // The generated name has two spaces before the number, while the page that came with the
    // project has one.
    EXPECT_EQ(item("Name")->ValueText(), QStringLiteral("Страница  2"));

    // Its name typed into the grid renames it and its tab, and only it.
    typeInto("Name", QStringLiteral("Насосная"));
    EXPECT_EQ(common().m_pages[1].name, QStringLiteral("Насосная"));
    EXPECT_EQ(tabText(common().m_pages[1].frame), QStringLiteral("Насосная"));
    EXPECT_EQ(common().m_pages[0].name, QStringLiteral("Страница 1"));
    EXPECT_EQ(tabText(common().m_pages[0].frame), QStringLiteral("Страница 1"));

    // The first page's tab clicked: the pane follows, and that page is renamed with its tab.
    clickOn(tabs, tabs->tabRect(0).center());
    // The queue has to run before the pane is read, since typing into rows that still belonged to
    // the second page would rename the wrong one.
    pump();
    EXPECT_EQ(frame->activePage(), common().m_pages[0].frame);
    ASSERT_EQ(pane().list()->rows.size(), 5u);
    EXPECT_EQ(pane().list()->rows.front().ownerIndex, 0);
    typeInto("Name", QStringLiteral("Котельная"));
    EXPECT_EQ(common().m_pages[0].name, QStringLiteral("Котельная"));
    EXPECT_EQ(tabText(common().m_pages[0].frame), QStringLiteral("Котельная"));
    EXPECT_EQ(common().m_pages[1].name, QStringLiteral("Насосная"));

    ASSERT_TRUE(frame->SaveProjectAs(path(QStringLiteral("renamed.kvx"))));
    const QByteArray saved = readFile(path(QStringLiteral("renamed.kvx")));
    // The raw bytes of the file are searched, so this also requires the names to be saved as UTF-8
    // and not as character references.
    EXPECT_TRUE(saved.contains(QByteArray("name=\"Котельная\"")));
    EXPECT_TRUE(saved.contains(QByteArray("name=\"Насосная\"")));
}

// An edit that reaches nothing is not shown as made: the row goes back to the value last
// applied, and one line in the message pane names the component, the property and why.
class NothingLost : public Grid {};

TEST_F(NothingLost, AnEditThatReachesNothingIsTakenBackAndSaidSo) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false), part("Kuv.TestGrid.1", "D", true)}}));
    ShowWindow(frame->hwnd(), SW_SHOW);
    const std::int32_t a = recordOf(QStringLiteral("A")), d = recordOf(QStringLiteral("D"), true);
    struct Case {
        const char* name;
        std::vector<std::int32_t> selection;   // what is selected when the value is typed
        const char* row;
        const char* why;
    };
    // In the first two cases the selection moves while the pane still shows A, so a typed value
    // has no target. In the third the target is right, but Serial is a read-only property and the
    // component turns the value down.
    const Case cases[] = {
        {"the selection is now in the other view", {d}, "Gain", "компонент не выбран в показанном виде страницы"},
        {"nothing is selected now", {}, "Gain", "компонент не выбран"},
        {"the component refuses the value", {a}, "Serial", "компонент не принял значение"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        select({a});
        pane().UpdateSelection();
        const QString before = item(k.row)->ValueText();
        // There is no UpdateSelection() after this, so the grid keeps A's rows while the selection
        // is already different.
        select(k.selection);
        const std::size_t lines = frame->log().messages().size();
        typeInto(k.row, QStringLiteral("42"));
        // The row is looked up again, so that the checks do not depend on the item surviving the
        // edit.
        CMFCPropertyGridProperty* row = item(k.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ValueText(), before);
        // Bold text in the value column marks an applied edit, so a row that was taken back must
        // not have it.
        EXPECT_FALSE(row->font(1).bold()) << "shown as applied";
        ASSERT_EQ(frame->log().messages().size(), lines + 1);
        // The line names A, the component the rows came from, even when D is the one selected.
        EXPECT_EQ(frame->log().messages().back().text,
                  QStringLiteral("A: изменение не применено: %1 (%2)").arg(QString::fromLatin1(k.row), QString::fromUtf8(k.why)));
        // D is checked as well: a value refused for A must not end up in whatever is selected now.
        for (std::int32_t i : {a, d}) {
            EXPECT_EQ(probe(i)->m_gain, 0.1f);
            EXPECT_EQ(probe(i)->m_serial, 7);
        }
    }
    // Selected again, the same edit is applied and shown as such.
    select({a});
    pane().UpdateSelection();
    const std::size_t lines = frame->log().messages().size();
    typeInto("Gain", QStringLiteral("42"));
    EXPECT_EQ(probe(a)->m_gain, 42.0f);
    EXPECT_TRUE(item("Gain")->font(1).bold());
    // A successful edit adds no line; messages are only for edits that were taken back.
    EXPECT_EQ(frame->log().messages().size(), lines);
}

TEST_F(Grid, GroupBoxesTakeTheirNameAndColour) {
    open(ProjectText({{part("Kuv.TestRun.1", "R", false)}}));
    const std::int32_t g1 = common().InsertGroupRecord(page().design);
    const std::int32_t g2 = common().InsertGroupRecord(page().design);
    // The captions are set once both records exist, with each record looked up by its index again.
    rec(g1).caption = QStringLiteral("Первая");
    rec(g2).caption = QStringLiteral("Вторая");
    select({g1, g2});
    pane().UpdateSelection();
    ASSERT_EQ(pane().list()->rows.size(), 2u);
    EXPECT_EQ(item("GroupName")->GetValue(), Variant(QStringLiteral("Первая")));
    EXPECT_EQ(item("GroupColor")->kind(), Kind::Colour);
    // The colour through the "Другие цвета..." button of the colour editor.
    setColorDialogAnswerer([](const ColorDialogRequest& r) -> std::optional<COLORREF> {
        EXPECT_EQ(r.initial, 0x3CDCDCu);
        return COLORREF(0x00AA5500);
    });
    QTreeWidget& g = pane().grid();
    g.setCurrentItem(item("GroupColor"), 1);
    // The button is part of the colour editor, so the cell has to be in editing before the button
    // can be found by its object name.
    g.editItem(item("GroupColor"), 1);
    auto* more = g.findChild<QToolButton*>(QStringLiteral("MoreColors"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Другие цвета..."));
    more->click();
    pump(20);
    // The picked colour is in the row before apply() is called; the records are checked only after
    // it.
    EXPECT_EQ(item("GroupColor")->GetValue(), Variant(std::int32_t(0xAA5500)));
    apply();
    EXPECT_EQ(rec(g1).backColor, 0xAA5500u);
    EXPECT_EQ(rec(g2).backColor, 0xAA5500u);
    // The other group keeps its own name: only the colour was changed.
    EXPECT_EQ(rec(g2).caption, QStringLiteral("Вторая"));
    // The colour from the pass before is no longer a change, so this pass carries the name alone,
    // now to both groups.
    item("GroupName")->SetValueText(QStringLiteral("Насосы"));
    apply();
    EXPECT_EQ(rec(g1).caption, QStringLiteral("Насосы"));
    EXPECT_EQ(rec(g2).caption, QStringLiteral("Насосы"));
}

TEST_F(Grid, TheOperatorViewAlignsThroughThePane) {
    open(ProjectText({{part("Kuv.TestGrid.1", "F", true), part("Kuv.TestGrid.1", "X", true),
                       part("Kuv.TestGrid.1", "Z", false)}}));
    CBasic* design = frame->viewOf(page().design);
    design->SwitchInterface();
    // The commands work on the view being shown, so the test stops here if the page did not
    // switch.
    ASSERT_EQ(page().mode, QStringLiteral("operate"));
    const std::int32_t f = recordOf(QStringLiteral("F"), true), x = recordOf(QStringLiteral("X"), true);
    const std::int32_t z = recordOf(QStringLiteral("Z"), false);
    struct Geometry {
        std::int32_t left, top, width, height;
        bool operator==(const Geometry&) const = default;
    };
    // Sets the geometry through the control's dispatch properties, which take unsigned 32-bit
    // values, so only values from 0 up make sense here.
    auto put = [&](std::int32_t i, Geometry g) {
        Control* w = rec(i).control.get();
        putProperty(w, DISPID_KUV_WIDTH, Variant(std::uint32_t(g.width)));
        putProperty(w, DISPID_KUV_HEIGHT, Variant(std::uint32_t(g.height)));
        putProperty(w, DISPID_KUV_LEFT, Variant(std::uint32_t(g.left)));
        putProperty(w, DISPID_KUV_TOP, Variant(std::uint32_t(g.top)));
    };
    // Reads back from the control and not from the host record, so that the loop can check the
    // control and the record separately.
    auto get = [&](std::int32_t i) {
        Control* w = rec(i).control.get();
        Variant v[4];
        getProperty(w, DISPID_KUV_LEFT, &v[0]);
        getProperty(w, DISPID_KUV_TOP, &v[1]);
        getProperty(w, DISPID_KUV_WIDTH, &v[2]);
        getProperty(w, DISPID_KUV_HEIGHT, &v[3]);
        return Geometry{std::int32_t(v[0].ui4()), std::int32_t(v[1].ui4()), std::int32_t(v[2].ui4()), std::int32_t(v[3].ui4())};
    };
    // F: 10, 20, 101 x 51; X: 200, 300, 40 x 41. The halves truncate: 101 / 2 = 50, 41 / 2 = 20.
    const Geometry F{10, 20, 101, 51}, X{200, 300, 40, 41};
    struct Case {
        UINT id;
        Geometry f, x;
    };
    // Traced for X: centred on F vertically its top is 20 + 25 - 20 = 25, horizontally its left is
    // 10 + 50 - 20 = 40. Right edges meet at 111, so left is 111 - 40 = 71; bottom edges meet at
    // 71, so top is 71 - 41 = 30. In the last two, F stays at the minimum and X goes one step on:
    // 10 + 116 = 126 and 20 + 161 = 181.
    const Case cases[] = {
        {32857, F, {10, 300, 40, 41}},
        {32858, F, {200, 20, 40, 41}},
        {32859, F, {200, 25 + 20 - 20, 40, 41}},
        {32860, F, {50 + 10 - 20, 300, 40, 41}},
        {32861, F, {10 + 101 - 40, 300, 40, 41}},
        {32862, F, {200, 20 + 51 - 41, 40, 41}},
        {32863, F, {200, 300, 101, 41}},
        {32864, F, {200, 300, 40, 51}},
        // Across: min left 10, max right 240, step (240 - 10) / 2 + 1 = 116.
        {32865, F, {126, 300, 40, 41}},
        // Down: min top 20, max bottom 341, step (341 - 20) / 2 + 1 = 161.
        {32866, F, {200, 181, 40, 41}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Every case starts from the same geometry, so the order of the table does not matter.
        put(f, F);
        put(x, X);
        put(z, {0, 0, 62, 52});
        // Z is selected too and lies at 0, 0. If it were counted, the minimum left and top would
        // be 0 and the results for X would change.
        select({f, x, z});
        common().SetModified(false);
        frame->OnCommand(k.id);
        pump();
        EXPECT_EQ(get(f), k.f);
        EXPECT_EQ(get(x), k.x);
        // The design record is of the other view: not aligned.
        EXPECT_EQ(get(z), (Geometry{0, 0, 62, 52}));
        // The selection is the aligned controls again; the host record follows the control.
        EXPECT_EQ(common().m_selection, (std::vector<std::uint32_t>{std::uint32_t(f), std::uint32_t(x)}));
        EXPECT_TRUE(rec(x).selected);
        EXPECT_TRUE(common().m_bModified);
        // HostRect holds edges, not a size: for the first case left 10 with width 40 and top 300
        // with height 41 give 10, 300, 50, 341.
        EXPECT_EQ(rec(x).main, (HostRect{k.x.left, k.x.top, k.x.left + k.x.width, k.x.top + k.x.height}));
    }
}

TEST_F(Grid, RereadKeepsTheGridAndApplyThenWritesNothing) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}}));
    const std::int32_t a = recordOf(QStringLiteral("A"));
    select({a});
    pane().UpdateSelection();
    // Changed behind the pane's back, so the row list is out of date until it is read again.
    probe(a)->m_counter = 77;
    // Sent and not posted, so the handler has finished when the call returns and no pump() is
    // needed.
    SendMessage(frame->hwnd(), WM_KUV_REREAD_PROPERTIES, 0, 0);
    EXPECT_EQ(pane().list()->find(QStringLiteral("Counter"))->dwordValue, 77u);
    EXPECT_NE(item("Counter"), nullptr);
    probe(a)->puts.clear();
    apply();
    // The value read again also becomes the one that edits are compared with. Were the old value
    // kept for that, 77 would look like a user's change and be written back.
    EXPECT_TRUE(probe(a)->puts.empty());
    // A deleted component leaves the pane empty.
    pane().UpdateSelection();
    // The pane must drop its rows together with the record; rows left behind would refer to an
    // index that no longer means this component.
    common().DeleteComponent(a);
    EXPECT_TRUE(pane().list()->rows.empty());
    EXPECT_EQ(pane().grid().topLevelItemCount(), 0);
}

TEST_F(Grid, TheRowMenuHookGetsTheRow) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}}));
    select({recordOf(QStringLiteral("A"))});
    pane().UpdateSelection();
    // -2 cannot be mistaken for a row index or for a -1, so a hook that was never called fails the
    // check below.
    std::int32_t got = -2;
    pane().hooks.rowContextMenu = [&](std::int32_t row, const QPoint&) { got = row; };
    QTreeWidget& g = pane().grid();
    // The row needs a visible rectangle, since a position outside the viewport would not resolve
    // to an item.
    g.resize(400, 800);
    g.scrollToItem(item("Gain"));
    const QRect r = g.visualItemRect(item("Gain"));
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), g.viewport()->mapToGlobal(r.center()));
    // Delivered straight to the viewport and handled before the call returns, so got is set by the
    // next line.
    QCoreApplication::sendEvent(g.viewport(), &e);
    ASSERT_GE(got, 0);
    // The hook's number is an index into the row list, not a position in the tree, where group
    // items also take places.
    EXPECT_EQ(pane().list()->rows.at(std::size_t(got)).name, QStringLiteral("Gain"));
}

TEST_F(Grid, EditorsShowAndKeepTheStoredValue) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}}));
    const std::int32_t a = recordOf(QStringLiteral("A"));
    probe(a)->m_gain = 0.1f;
    select({a});
    pane().UpdateSelection();
    QTreeWidget& g = pane().grid();
    // The delegate is driven directly through create, fill and store, so the editors are tested
    // without clicks or focus.
    QAbstractItemDelegate* d = g.itemDelegate();
    struct Case {
        const char* name;
        const char* editor;   // class of the editor
        QString shown;
    };
    // Whole numbers use a double spin box because an int cannot hold 4000000000, while a double
    // holds every 32-bit integer exactly. The float is shown as 0.1, not with the digits it gains
    // when widened to double.
    const Case cases[] = {{"Counter", "QDoubleSpinBox", "4000000000"}, {"Steps", "QDoubleSpinBox", "5000"},
                          {"Gain", "QLineEdit", "0.1"},                {"Ratio", "QLineEdit", "0.3333333333333333"},
                          {"Enabled", "QComboBox", "True"},            {"separator", "QComboBox", "Точка"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMFCPropertyGridProperty* i = item(c.name);
        ASSERT_NE(i, nullptr);
        const Variant before = i->GetValue();
        const QModelIndex index = g.indexFromItem(i, 1);
        std::unique_ptr<QWidget> editor(d->createEditor(g.viewport(), QStyleOptionViewItem(), index));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->inherits(c.editor));
        d->setEditorData(editor.get(), index);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor.get())) {
            EXPECT_EQ(spin->text(), c.shown);
            // The editor's maximum must reach the stored value; with the nominal 100 the spin
            // would clamp 4000000000 and closing it would store the clamped number.
            EXPECT_GE(spin->maximum(), before.toDouble());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor.get())) {
            EXPECT_EQ(edit->text(), c.shown);
        } else if (auto* box = qobject_cast<QComboBox*>(editor.get())) {
            EXPECT_EQ(box->currentText(), c.shown);
        }
        // Closing the editor unchanged leaves the typed value as read.
        d->setModelData(editor.get(), g.model(), index);
        EXPECT_TRUE(CMFCPropertyGridProperty::SameValue(i->GetValue(), before));
        EXPECT_FALSE(i->IsModified());
    }
    // A spin moved beyond its 0-100 range of a DWORD keeps what was typed.
    const QModelIndex counter = g.indexFromItem(item("Counter"), 1);
    std::unique_ptr<QWidget> editor(d->createEditor(g.viewport(), QStyleOptionViewItem(), counter));
    d->setEditorData(editor.get(), counter);
    // 3000000000 is far over the nominal 100 and over the signed 32-bit limit, yet below the
    // stored 4000000000, so the widened spin accepts it.
    static_cast<QDoubleSpinBox*>(editor.get())->setValue(3000000000.0);
    d->setModelData(editor.get(), g.model(), counter);
    EXPECT_EQ(item("Counter")->GetValue(), Variant(std::uint32_t(3000000000u)));
    EXPECT_TRUE(item("Counter")->IsModified());
}

TEST_F(Grid, DesignViewCoordinatesAreSignedAndMoveTheBlock) {
    open(ProjectText({{part("Kuv.TestGrid.1", "A", false)}}));
    const std::int32_t a = recordOf(QStringLiteral("A"));
    // The edges are left, top, right and bottom, so the block is 62 wide and 50 high with a top
    // below zero.
    rec(a).main = rec(a).block = {40, -60, 102, -10};
    select({a});
    pane().UpdateSelection();
    // The stored top below 0 is shown as it is, not as its DWORD bits.
    EXPECT_EQ(item("Top")->ValueText(), QStringLiteral("-60"));
    // The row's value is still a DWORD: -60 is carried as 4294967236, and only the text shows it
    // as signed.
    EXPECT_EQ(item("Top")->GetValue(), Variant(std::uint32_t(-60)));
    ASSERT_TRUE(item("Top")->SetValueText(QStringLiteral("-100")));
    ASSERT_TRUE(item("Left")->SetValueText(QStringLiteral("15")));
    // 5000000000 does not fit 32 bits and is refused, so the 15 entered before it stays and is
    // what gets applied.
    EXPECT_FALSE(item("Left")->SetValueText(QStringLiteral("5000000000")));
    apply();
    // The block moves and keeps its size: right is 15 + 62 = 77 and bottom is -100 + 50 = -50.
    // Writing only the two edited edges would have stretched it.
    EXPECT_EQ(rec(a).main, (HostRect{15, -100, 77, -50}));
    EXPECT_EQ(rec(a).block, (HostRect{15, -100, 77, -50}));
}
