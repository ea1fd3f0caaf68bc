// The host's handlers of component events, one case per event (or group of
// events): a component fires it in the design or the operator view and the
// host's answer or effect is checked.
#include "app_fixture.h"

#include <Flux.h>
#include <UnitPrograms.h>

#include <kuv/protocol.h>

#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// Page 1: A, M (meter), the pair T (both views), L (login point), F (filter),
// R (formula channel); page 2: B.
class EventsProject : public AppTest {
public:
    // The project is opened after the frame exists, and both logs are emptied last. A case
    // therefore sees just the entries its own events cause.
    void SetUp() override {
        AppTest::SetUp();
        makeFrame();
        // Both halves of T get this one GUID, which together with the shared caption makes them
        // twins: one record in the design view, one in the operator view.
        const QString pair = Guid::create().toString();
        // The defaults describe a lone design part: operate is false and the GUID string is empty.
        // T is the one caption that passes both explicitly.
        auto part = [](const char* progId, const char* caption, bool operate = false, const QString& guid = {}) {
            return Part{QString::fromLatin1(progId), QString::fromUtf8(caption), operate, guid, {}};
        };
        // The outer list holds pages and the inner ones their parts. B closes the list, and the
        // GUID case compares its answer with the last record, so adding a part after B changes
        // what that case looks at.
        open(ProjectText({{part("Kuv.TestRun.1", "A"), part("Kuv.TestMeter.1", "M"), part("Kuv.TestRun.1", "T", true, pair),
                           part("Kuv.TestRun.1", "T", false, pair), part("Kuv.KuvDataBaseLogin.1", "L"),
                           part("Kuv.Filter.1", "F"), part("Kuv.FormulaChannel.1", "R")},
                          {part("Kuv.TestRun.1", "B")}}));
        // Opening a project can write to the journal itself. The 151 case counts the whole journal
        // and expects a single entry, so leftovers would break it.
        journal().clear();
        clearMessageBoxLog();
    }

    CCommon& c() { return frame->common(); }
    // The caption alone is ambiguous for T, whose two records share it; the flag picks the design
    // or the operator half.
    AppProbe* p(const char* caption, bool operate = false) {
        return probeOf(c(), recordOf(QString::fromUtf8(caption), operate));
    }
    MeterProbe* meter() { return probeOf<MeterProbe>(c(), recordOf(QStringLiteral("M"))); }
    // Gives the window handle in the 32-bit form the events carry. An unknown caption gives 0
    // instead of indexing the records with a negative number.
    std::int32_t wnd(const char* caption, bool operate = false) {
        const std::int32_t index = recordOf(QString::fromUtf8(caption), operate);
        return index < 0 ? 0 : std::int32_t(c().m_components[std::size_t(index)].control->hwnd());
    }
    // A page keeps one window for each view, and the frame turns that into the view object. Page
    // numbers start at 0, and at() throws for a page that does not exist.
    CBasic* view(int page, bool operate) {
        const PageInfo& pi = c().m_pages.at(std::size_t(page));
        return frame->viewOf(operate ? pi.operate : pi.design);
    }
    // The cast is unchecked: it relies on the design half of a page being a CKuvView2View. The
    // cases need that type for currentIdentifier() and buffers().
    CKuvView2View* design(int page = 0) { return static_cast<CKuvView2View*>(view(page, false)); }
    // ID_RUN_STOP is a toggle, so this starts the project only when it is stopped; the cases call
    // it once. Clearing the journal afterwards drops what starting wrote.
    void run() {
        frame->OnCommand(ID_RUN_STOP);
        pump();
        journal().clear();
    }
    // The device cases fetch the program after run() and assert that it is not null before using
    // it.
    std::shared_ptr<unit::Program> program(const char* name) { return unit::UnitService::instance().program(QString::fromLatin1(name)); }
};

// The name becomes part of the GoogleTest name, so it may hold letters, digits and underscores and
// must not occur twice in the table.
struct Case {
    const char* name;
    std::function<void(EventsProject&)> body;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The bodies in Case take the base class EventsProject, because this class is itself built on Case
// and cannot be named there first.
class Events : public EventsProject, public ::testing::WithParamInterface<Case> {};

// GoogleTest makes a new fixture for each row, so a row cannot lean on another's project.
// Process-wide objects such as the flux server do survive, and a row that changes them has to put
// them back.
const Case kCases[] = {
    {"103_DefineViewIsAnsweredInTheOperatorViewOnly", [](EventsProject& t) {
        // What each half of T believes about its own view is checked before the event is fired by
        // hand.
        EXPECT_FALSE(t.p("T")->operateView());
        EXPECT_TRUE(t.p("T", true)->operateView());
        std::int32_t v = 0;
        // From the design view the value stays at its initial 0; the same variable then becomes 1
        // when the operator half asks.
        t.p("A")->fire(EVENT_KUV_DEFINE_VIEW, &v);
        EXPECT_EQ(v, 0);
        t.p("T", true)->fire(EVENT_KUV_DEFINE_VIEW, &v);
        EXPECT_EQ(v, 1);
    }},
    {"104_ActivationReportsTheFirstSelected", [](EventsProject& t) {
        const std::int32_t a = t.recordOf(QStringLiteral("A"));
        // A is selected while T sends the event, so the expected index can come from the selection
        // and not from the sender.
        t.c().m_selection = {std::uint32_t(a)};
        t.p("T", true)->fire(104, std::int32_t(0));
        pump();
        EXPECT_EQ(t.frame->lastSelectionChange.first, WPARAM(a));
        // No record has the index -1, so finding it unchanged after the second event proves that
        // no selection notice was sent.
        t.frame->lastSelectionChange = {WPARAM(-1), 0};
        t.p("T")->fire(104, std::int32_t(0));   // the design view has no entry
        pump();
        EXPECT_EQ(t.frame->lastSelectionChange.first, WPARAM(-1));
    }},
    {"108_GeometryMovesAnOperatorControlAndSelectsIt", [](EventsProject& t) {
        AppProbe* op = t.p("T", true);
        const std::int32_t index = t.recordOf(QStringLiteral("T"), true);
        // The values are handle, left, top, width and height, while the record keeps edges: 100 +
        // 80 gives the right edge 180, and 50 + 30 gives the bottom edge 80.
        op->fire(EVENT_KUV_GEOMETRY_CHANGED, std::int32_t(op->hwnd()), std::int32_t(100), std::int32_t(50),
                 std::int32_t(80), std::int32_t(30));
        EXPECT_EQ(t.c().m_components[std::size_t(index)].main, (HostRect{100, 50, 180, 80}));
        QRect r;
        // The record alone is not enough; the live window must have been resized as well.
        GetClientRect(op->hwnd(), &r);
        EXPECT_EQ(r.size(), QSize(80, 30));
        // The selection was empty of T before, and now consists of the sender's record alone.
        EXPECT_EQ(t.c().m_selection, std::vector<std::uint32_t>{std::uint32_t(index)});
        // In the design view the identifier is remembered.
        t.p("A")->fire(EVENT_KUV_GEOMETRY_CHANGED, std::int32_t(77), std::int32_t(0), std::int32_t(0), std::int32_t(1),
                       std::int32_t(1));
        // 77 is no control's handle here. The design view keeps the first argument as it came,
        // without looking a component up.
        EXPECT_EQ(t.design()->currentIdentifier(), 77);
    }},
    {"110_ToolTipGoesToTheTwinAndTheOperatorToolTip", [](EventsProject& t) {
        // No event is fired by hand: writing the property on one half is what has to carry the
        // text to the other. The second half of the case goes the opposite way.
        putProperty(t.p("T"), DISPID_KUV_TOOLTIP, QStringLiteral("Подсказка"));
        Variant v;
        getProperty(t.p("T", true), DISPID_KUV_TOOLTIP, &v);
        EXPECT_EQ(v.toString(), QStringLiteral("Подсказка"));
        // For the operator half the text must also reach the Qt widget, since that is what shows
        // on hovering.
        EXPECT_EQ(t.p("T", true)->widget()->toolTip(), QStringLiteral("Подсказка"));
        putProperty(t.p("T", true), DISPID_KUV_TOOLTIP, QStringLiteral("Другая"));
        getProperty(t.p("T"), DISPID_KUV_TOOLTIP, &v);
        EXPECT_EQ(v.toString(), QStringLiteral("Другая"));
    }},
    {"111_LinkTypeIsZeroWithoutALinkBeingDrawn", [](EventsProject& t) {
        // Starting from 9 tells a real answer of 0 from a variable that was not written.
        std::int32_t type = 9;
        t.p("A")->fire(EVENT_KUV_REQUEST_TYPE, &type);
        EXPECT_EQ(type, 0);
        // This begins a link of type OUT_ALL, the fifth value. The view has to remember it between
        // events, because the type request that follows passes nothing but its out-pointer.
        t.p("A")->fire(EVENT_KUV_CONNECTOR_LINK, std::int32_t(t.wnd("A")), std::int32_t(5), std::int32_t(6), std::int32_t(2),
                       std::int32_t(OUT_ALL), std::int32_t(2), std::int32_t(0));
        t.p("A")->fire(EVENT_KUV_REQUEST_TYPE, &type);
        EXPECT_EQ(type, OUT_ALL);
    }},
    {"114_115_ViewFlagAndHighlightReachBothViews", [](EventsProject& t) {
        // The flag is cleared first so that the later check shows the event itself marking the
        // project as modified.
        t.c().SetModified(false);
        t.p("A")->fire(114, true);
        EXPECT_TRUE(t.view(0, false)->viewFlag());
        EXPECT_TRUE(t.view(0, true)->viewFlag());
        EXPECT_TRUE(t.c().m_bModified);
        // The colour has red in its lowest byte, so 0x0000FF is pure red and not blue. Pen and
        // fill share it and differ in opacity: 0x96 (150) against 0x64 (100).
        t.p("T", true)->fire(115, std::int32_t(0), std::int32_t(0x0000FF));
        for (bool op : {false, true}) {
            EXPECT_EQ(t.view(0, op)->highlightPen(), QColor(255, 0, 0, 0x96));
            EXPECT_EQ(t.view(0, op)->highlightFill(), QColor(255, 0, 0, 0x64));
        }
    }},
    {"116_BackColourGoesToBothViewsAndThePagesComponents", [](EventsProject& t) {
        // The colour number is kept as it is in both views of the sender's page, with no
        // conversion to a QColor.
        t.p("A")->fire(116, std::int32_t(0), std::int32_t(0x123456));
        pump();
        EXPECT_EQ(t.view(0, false)->backColor(), 0x123456u);
        EXPECT_EQ(t.view(0, true)->backColor(), 0x123456u);
        // Page 2 keeps its own colour, and below B, which lives there, must not be told of the new
        // one.
        EXPECT_EQ(t.view(1, false)->backColor(), 0xEFEFEFu);
        const QStringList colours = journalOf(QStringLiteral("colour"));
        // The journal writes the number in decimal, and arg() does the same: 0x123456 appears as
        // 1193046.
        EXPECT_TRUE(colours.contains(QStringLiteral("colour A %1").arg(0x123456)));
        EXPECT_TRUE(colours.contains(QStringLiteral("colour T %1").arg(0x123456)));
        EXPECT_FALSE(colours.contains(QStringLiteral("colour B %1").arg(0x123456)));
    }},
    {"117_RenamesThePage", [](EventsProject& t) {
        // The event carries no page number. The page is found from the sender, so B renames the
        // second one.
        t.p("B")->fire(117, QStringLiteral("Насосная"));
        EXPECT_EQ(t.c().m_pages[1].name, QStringLiteral("Насосная"));
        EXPECT_TRUE(t.c().m_bModified);
    }},
    {"118_PushesTheChannelListAtOnce", [](EventsProject& t) {
        // A asks on behalf of B, named by its window. There is no pump() before the checks, so the
        // push has to finish inside the event, starting with "remove" and ending with "apply".
        t.p("A")->fire(EVENT_KUV_REQUEST_CHANNELS, t.wnd("B"));
        ASSERT_FALSE(t.p("B")->pushes.empty());
        EXPECT_EQ(t.p("B")->pushes.front(), QStringLiteral("remove"));
        EXPECT_EQ(t.p("B")->pushes.back(), QStringLiteral("apply"));
        EXPECT_TRUE(t.p("A")->pushes.empty());
    }},
    {"120_121_122_DataServerAnswers", [](EventsProject& t) {
        flux::FluxServer& server = flux::FluxServer::instance();
        // With a stepped clock time moves by advance() alone. The time the component is given and
        // the time read here can then be compared without a race.
        server.setClock(flux::FluxClock::Stepped);
        server.advance(2.0);
        std::int32_t dac = 0;
        t.p("A")->fire(EVENT_KUV_GET_MAX_QUAN_DAC, &dac);
        EXPECT_EQ(dac, server.dacOutputCount());
        float time = 0;
        t.p("A")->fire(EVENT_KUV_SERVER_CURRENT_TIME, std::int32_t(0), &time);
        EXPECT_FLOAT_EQ(time, float(server.channelTime(0)));
        const double now = server.channelTime(0);
        // -7 marks the places nobody has written; it makes the untouched buffer recognisable in
        // the second read.
        std::vector<float> buffer(10, -7.0f);
        // The address is a bare pointer, so the buffer must hold at least the ten floats asked
        // for. The result is compared exactly, because the direct read below uses the same channel
        // and time.
        t.p("A")->fire(EVENT_KUV_SERVER_GET_DATA, std::int32_t(0), std::int32_t(0), now, std::int32_t(10),
                       Address(buffer.data()));
        std::vector<float> expected(10);
        server.readData(0, 0, now, 10, expected.data());
        EXPECT_EQ(buffer, expected);
        // A time not reached yet reads nothing.
        std::fill(buffer.begin(), buffer.end(), -7.0f);
        t.p("A")->fire(EVENT_KUV_SERVER_GET_DATA, std::int32_t(0), std::int32_t(0), now + 100.0,
                       std::int32_t(10), Address(buffer.data()));
        EXPECT_EQ(buffer, std::vector<float>(10, -7.0f));
        // The server is shared by the whole process, so the real-time clock is put back for the
        // tests that follow.
        server.setClock(flux::FluxClock::RealTime);
    }},
    {"125_128_141_144_PropertiesOfAnotherComponent", [](EventsProject& t) {
        AppProbe* a = t.p("A");
        const std::int32_t m = t.wnd("M");
        // A writes into M through M's window handle: 20 is its number, 21 its text and 22 its
        // level. One event exists for each value type.
        a->fire(EVENT_KUV_SET_PROPERTY_LONG, m, std::int32_t(20), std::int32_t(42));
        a->fire(EVENT_KUV_SET_PROPERTY_BSTR, m, std::int32_t(21), QStringLiteral("текст"));
        a->fire(EVENT_KUV_SET_PROPERTY_FLOAT, m, std::int32_t(22), 2.5f);
        a->fire(EVENT_KUV_SET_PROPERTY_BOOL, m, std::int32_t(DISPID_KUV_VISIBLEATRUNTIME), false);
        EXPECT_EQ(t.meter()->m_number, 42);
        EXPECT_EQ(t.meter()->m_text, QStringLiteral("текст"));
        EXPECT_FLOAT_EQ(t.meter()->m_level, 2.5f);
        // The out-values start different from what is expected, b as true for instance, so a
        // getter that does nothing cannot pass.
        std::int32_t n = 0;
        QString s;
        float f = 0;
        bool b = true;
        a->fire(EVENT_KUV_GET_PROPERTY_LONG, m, std::int32_t(20), &n);
        a->fire(EVENT_KUV_GET_PROPERTY_BSTR, m, std::int32_t(21), &s);
        a->fire(EVENT_KUV_GET_PROPERTY_FLOAT, m, std::int32_t(22), &f);
        a->fire(EVENT_KUV_GET_PROPERTY_BOOL, m, std::int32_t(DISPID_KUV_VISIBLEATRUNTIME), &b);
        EXPECT_EQ(n, 42);
        EXPECT_EQ(s, QStringLiteral("текст"));
        EXPECT_FLOAT_EQ(f, 2.5f);
        EXPECT_FALSE(b);
        // An unknown member, no target or a dead window leave the out-value alone.
        n = 5;
        // 5 differs from the 42 that property 20 holds, so a call that reached M after all would
        // show.
        a->fire(EVENT_KUV_GET_PROPERTY_LONG, m, std::int32_t(999), &n);
        a->fire(EVENT_KUV_GET_PROPERTY_LONG, std::int32_t(0), std::int32_t(20), &n);
        a->fire(EVENT_KUV_GET_PROPERTY_LONG, std::int32_t(0x7FFFFF00), std::int32_t(20), &n);
        EXPECT_EQ(n, 5);
    }},
    {"130_OpcDaWriteExpandsTheLists", [](EventsProject& t) {
        // The tree of host, group and items is built by hand with the names the event will use;
        // the frame takes ownership of it.
        auto host = std::make_unique<OpcServerInfo>(QStringLiteral("pc1"));
        auto group = std::make_unique<OpcGroupInfo>(QStringLiteral("Srv"));
        for (const char* tag : {"t1", "t2", "t3"}) group->items.push_back(std::make_unique<OpcItemInfo>(QString::fromLatin1(tag), 0));
        host->groups.push_back(std::move(group));
        t.frame->opcHosts().push_back(std::move(host));
        // The item list is split at the semicolons, while the single server and host names apply
        // to all three tags. Each item ends with the value 3.5, quality 192 and one write pending.
        t.p("A")->fire(EVENT_KUV_OPC_DA_WRITE, Variant(3.5), std::uint8_t(192), QStringLiteral("Srv"),
                       QStringLiteral("t1;t2;t3"), QStringLiteral("pc1"));
        for (const auto& item : t.frame->opcHosts()[0]->groups[0]->items) {
            EXPECT_EQ(item->writePending, 1);
            EXPECT_EQ(item->value.toDouble(), 3.5);
            EXPECT_EQ(item->quality, 192);
            // Reset, so that the second event starts from a clean count.
            item->writePending = 0;
        }
        // An empty item list expands to no writes at all; it does not mean the whole group.
        t.p("A")->fire(EVENT_KUV_OPC_DA_WRITE, Variant(1.0), std::uint8_t(192), QStringLiteral("Srv"), QString(),
                       QStringLiteral("pc1"));
        for (const auto& item : t.frame->opcHosts()[0]->groups[0]->items) EXPECT_EQ(item->writePending, 0);
    }},
    {"139_OnlyTheLoginPointBroadcastsTheUser", [](EventsProject& t) {
        // Written now and read in the last line: the record must still show a load order of 7
        // after the login has gone round.
        putProperty(t.p("A"), 1, std::int32_t(7));
        const std::size_t logged = t.frame->log().messages().size();
        // The result pointer is null, so the handler must work for a sender that wants no answer.
        t.p("A")->fire(EVENT_KUV_REGISTRATION, QStringLiteral("Иванов"), std::int32_t(3), static_cast<std::int32_t*>(nullptr));
        EXPECT_TRUE(journalOf(QStringLiteral("login")).isEmpty());
        // The refusal is logged, naming the sender.
        ASSERT_EQ(t.frame->log().messages().size(), logged + 1) << "refused silently";
        // Copied, not referenced: the login fired below may add to the same log and move its
        // messages.
        const LogMessage refused = t.frame->log().messages().back();
        EXPECT_EQ(refused.kind, 2);
        EXPECT_EQ(refused.code, CMainFrame::kLogCode);
        EXPECT_TRUE(refused.text.contains(QStringLiteral("139")));
        EXPECT_TRUE(refused.text.contains(QStringLiteral("Kuv.TestRun.1")));
        // The message has to name the event, the ProgID and the caption, so that the refused
        // component can be found.
        EXPECT_TRUE(refused.text.contains(t.c().m_components[std::size_t(t.recordOf(QStringLiteral("A")))].caption));
        t.p("L")->fire(EVENT_KUV_REGISTRATION, QStringLiteral("Иванов"), std::int32_t(3), static_cast<std::int32_t*>(nullptr));
        EXPECT_EQ(t.frame->log().messages().size(), logged + 1) << "the login point is not refused";
        const QStringList logins = journalOf(QStringLiteral("login"));
        // The expected number is counted from the records instead of being written down. Both
        // halves of T count, because each has a live window of its own.
        EXPECT_EQ(logins.size(), std::count_if(t.c().m_components.begin(), t.c().m_components.end(),
                                                [](const ComponentInfo& r) {   // every probe: the modules keep no journal
                                                    return IsLiveWindow(r.control.get()) &&
                                                           dynamic_cast<AppProbe*>(r.control.get()) != nullptr;
                                                }));
        // B is on the other page, so the broadcast is not limited to the sender's.
        EXPECT_TRUE(logins.contains(QStringLiteral("login B 3")));
        EXPECT_EQ(t.c().m_components[std::size_t(t.recordOf(QStringLiteral("A")))].loadOrder, 7);
    }},
    {"140_148_158_BuffersAreLentInTheDesignViewOnly", [](EventsProject& t) {
        std::int32_t index = -1;
        Address address;
        // The first loan gets slot 0 and memory that reads as zero; the first and the last byte
        // are checked for that.
        t.p("A")->fire(EVENT_KUV_ALLOC_SHARED_BUFFER, t.wnd("A"), true, std::int32_t(KUV_MAX_ARRAY), &index, &address);
        ASSERT_TRUE(address);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(address.as<std::uint8_t>()[0], 0);
        EXPECT_EQ(address.as<std::uint8_t>()[CKuvView2View::kSharedBufferBytes - 1], 0);
        std::int32_t opIndex = -1;
        Address opAddress;
        // The operator view lends nothing and leaves both out-values as they were, a null address
        // and -1.
        t.p("T", true)->fire(EVENT_KUV_ALLOC_SHARED_BUFFER, t.wnd("T", true), true, std::int32_t(KUV_MAX_ARRAY), &opIndex,
                             &opAddress);
        EXPECT_FALSE(opAddress);
        EXPECT_EQ(opIndex, -1);
        // A string count beyond the array limit gets the limit.
        t.p("A")->fire(EVENT_KUV_ALLOC_STRING_BUFFER, t.wnd("A"), std::int32_t(-1), std::int32_t(KUV_MAX_ARRAY + 100), &index,
                       &address);
        ASSERT_TRUE(address);
        EXPECT_EQ(index, 1);
        // The request was 100 over the limit, and the stored size shows it cut to KUV_MAX_ARRAY.
        EXPECT_EQ(t.design()->buffers()[1].size, std::size_t(KUV_MAX_ARRAY));
        std::int64_t qword = 0;
        // Sixteen 8-byte values make 128 bytes. This request names no window (0) and returns the
        // address as a 64-bit integer.
        t.p("A")->fire(EVENT_KUV_ALLOC_QWORD_BUFFER, std::int32_t(0), std::int32_t(0), true, std::int32_t(16), &index, &qword);
        EXPECT_EQ(index, 2);
        EXPECT_NE(qword, 0);
        EXPECT_EQ(t.design()->buffers()[2].size, 128u);
        // The buffers go when their component goes.
        const std::int32_t a = t.recordOf(QStringLiteral("A"));
        t.c().m_selection = {std::uint32_t(a)};
        t.c().DeleteSelection();
        pump();
        // The slots stay in the list with size 0, so the numbers handed out for other buffers keep
        // their meaning.
        EXPECT_EQ(t.design()->buffers()[0].size, 0u);
        EXPECT_EQ(t.design()->buffers()[1].size, 0u);
    }},
    {"145_146_147_IdentityAnswersAreCopies", [](EventsProject& t) {
        t.c().m_projectPath = QStringLiteral("/tmp/проект.kvx");
        QString path;
        t.p("A")->fire(EVENT_KUV_GET_PROJECT_NAME, &path);
        EXPECT_EQ(path, QStringLiteral("/tmp/проект.kvx"));
        QString guid;
        // With 0 for the window the answer is the GUID of the last record. Its 38 characters are
        // 32 digits, four hyphens and two braces.
        t.p("A")->fire(EVENT_KUV_GET_GUID, std::int32_t(0), &guid);
        EXPECT_EQ(guid, t.c().m_components.back().guid.toString());
        EXPECT_EQ(guid.size(), 38);
        QString caption, progId;
        t.p("A")->fire(EVENT_KUV_GET_COMPONENT_IDENTITY, t.wnd("M"), &caption, &progId);
        EXPECT_EQ(caption, QStringLiteral("M"));
        EXPECT_EQ(progId, QStringLiteral("Kuv.TestMeter.1"));
    }},
    {"151_CallsOnChangeGenParamOfTheTarget", [](EventsProject& t) {
        // The number, the float and the text arrive in M in the order given, which the journal
        // line "gen M 3 1.5 x" shows.
        t.p("A")->fire(EVENT_KUV_INVOKE_COMPONENT, t.wnd("M"), std::int32_t(3), 1.5f, QStringLiteral("x"));
        EXPECT_EQ(journalOf(QStringLiteral("gen")), QStringList{QStringLiteral("gen M 3 1.5 x")});
        // The two console events and 156 must pass without a call into any probe: the journal
        // still holds the one line from above.
        t.p("A")->fire(EVENT_KUV_SHOW_CONSOLE);
        t.p("A")->fire(EVENT_KUV_PRINT_CONSOLE, QStringLiteral("консоль"));
        t.p("A")->fire(156, std::int32_t(1), std::int32_t(2), std::int32_t(3), std::int32_t(4));
        EXPECT_EQ(journal().size(), 1u);
    }},
    {"155_160_FilterAndFormulaFields", [](EventsProject& t) {
        // Fatal on failure, because the checks below index the first filter.
        ASSERT_EQ(t.frame->units().filters().size(), 1u);
        const std::int32_t f = t.wnd("F");
        // Fields are chosen by number. Field 1 is an integer, so 2.9 is cut to 2; field 3 is a
        // flag, and any non-zero value such as 0.5 sets it to 1. Field 12 must leave both as they
        // are.
        t.p("A")->fire(155, f, std::int32_t(1), 2.9f, QString());
        t.p("A")->fire(155, f, std::int32_t(3), 0.5f, QString());
        t.p("A")->fire(155, f, std::int32_t(12), 5.0f, QString());
        EXPECT_EQ(t.frame->units().filters()[0].longs[0], 2);
        EXPECT_EQ(t.frame->units().filters()[0].flags[0], 1);
        const std::int32_t r = t.wnd("R");
        // Field 0 of a formula takes the text argument and not the number beside it.
        t.p("A")->fire(160, r, std::int32_t(0), 0.0f, QStringLiteral("x*2"));
        EXPECT_EQ(t.frame->units().formulas().at(0).text0, QStringLiteral("x*2"));
    }},
    {"157_BringsThePageOfThatNameToTheTop", [](EventsProject& t) {
        t.c().m_pages[1].name = QStringLiteral("Вторая");
        t.p("A")->fire(EVENT_KUV_GO_TO_PAGE, QStringLiteral("Вторая"));
        EXPECT_EQ(t.frame->topPage(), t.c().m_pages[1].frame);
        // The second page is already on top, so this checks that a name in other letter case does
        // not bring up a different one.
        t.p("A")->fire(EVENT_KUV_GO_TO_PAGE, QStringLiteral("вторая"));
        EXPECT_EQ(t.frame->topPage(), t.c().m_pages[1].frame);
        // Sent from the second page, so the search covers the pages of the project and not just
        // the sender's.
        t.p("B")->fire(EVENT_KUV_GO_TO_PAGE, QStringLiteral("Страница 1"));
        EXPECT_EQ(t.frame->topPage(), t.c().m_pages[0].frame);
    }},
    {"159_178_ScrollPositionAndOrigin", [](EventsProject& t) {
        // The view takes the horizontal position first, but the event answers the vertical one
        // first: (30, 40) comes back as v = 40, h = 30.
        t.view(0, true)->SetScrollPosition(30, 40);
        std::int32_t v = 0, h = 0;
        t.p("T", true)->fire(EVENT_KUV_GET_SCROLL_POSITION, &v, &h);
        EXPECT_EQ(v, 40);
        EXPECT_EQ(h, 30);
        // The origin is returned in the order it was set, unlike the scroll position above.
        t.view(0, false)->SetPageOrigin(7, 8);
        t.p("A")->fire(178, &v, &h);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(h, 8);
    }},
    {"161_164_WatchValuesGoToTheContactsAndTheDesignTwin", [](EventsProject& t) {
        const std::int32_t design = t.recordOf(QStringLiteral("T")), op = t.recordOf(QStringLiteral("T"), true);
        AppProbe* o = t.p("T", true);
        // The sender is the operator half, but the value belongs in the design record, since the
        // operator record has no contacts. Contacts are numbered from 1.
        o->fire(EVENT_KUV_CONTACT_VALUE_FLOAT, std::int32_t(0), std::int32_t(2), 1.25f);
        o->fire(EVENT_KUV_CONTACT_VALUE_STRING, std::int32_t(0), std::int32_t(1), QStringLiteral("текст"));
        EXPECT_FLOAT_EQ(t.c().m_components[std::size_t(design)].contact(2)->floatValue, 1.25f);
        EXPECT_EQ(t.c().m_components[std::size_t(design)].contact(1)->textValue, QStringLiteral("текст"));
        // A string notice marks the contact with kind 4, which tells a reader which of its value
        // fields is current.
        EXPECT_EQ(t.c().m_components[std::size_t(design)].contact(1)->valueKind, 4);
        EXPECT_TRUE(t.c().m_components[std::size_t(op)].contacts.empty());
        // A design component without a twin stores the value in its own record.
        t.p("A")->fire(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(0), std::int32_t(2), std::int32_t(9));
        EXPECT_EQ(t.c().m_components[std::size_t(t.recordOf(QStringLiteral("A")))].contact(2)->longValue, 9);
        // A contact beyond the record's is ignored.
        t.p("A")->fire(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(0), std::int32_t(50), std::int32_t(9));
        EXPECT_EQ(t.c().m_components[std::size_t(t.recordOf(QStringLiteral("A")))].contacts.size(), 2u);
        // The array notice is copied at once with its count; the address is not kept.
        std::vector<float> values{1, 2, 3};
        const std::int32_t a = t.recordOf(QStringLiteral("A"));
        t.p("A")->fire(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(0), std::int32_t(2), std::int32_t(3), Address(values.data()));
        // Overwriting the sender's memory right after the event shows whether the host holds a
        // copy or just the address.
        values = {9, 9, 9};
        EXPECT_EQ(t.c().m_components[std::size_t(a)].contact(2)->longValue, 3);
        // The copy is kept under the record index and contact number, while the contact itself
        // holds the count, 3.
        EXPECT_EQ(t.frame->m_watchArrays[std::make_pair(a, 2)], (std::vector<float>{1, 2, 3}));
    }},
    {"165_177_DcAndAcVoltmeterSettingsAreStoredAndForwardedWhileRunning", [](EventsProject& t) {
        AppProbe* m = t.meter();
        // The first event passes the window handle and creates the record; the events after it
        // address that record by its number, 0.
        m->fire(165, std::int32_t(m->hwnd()), std::int32_t(4));
        ASSERT_EQ(t.frame->units().records(CDeviceUnits::VoltmeterDC).size(), 1u);
        // Field 0 reads -1 until something sets it.
        EXPECT_EQ(t.frame->units().records(CDeviceUnits::VoltmeterDC)[0].number(0), -1);
        m->fire(166, std::int32_t(0), std::int32_t(250));
        m->fire(167, std::int32_t(3), std::int32_t(8));    // no such record
        EXPECT_EQ(t.frame->units().records(CDeviceUnits::VoltmeterDC)[0].number(1), 250);
        t.run();
        auto prog = t.program(unit::kVoltmeterDC);
        ASSERT_TRUE(prog);
        // Starting the project may send the stored settings, so those calls are dropped and only
        // the live change is compared.
        prog->clearCalls();
        m->fire(167, std::int32_t(0), std::int32_t(5));
        // A live change goes out as two calls: first the pair {-2, 0}, then the field with its new
        // value, {0, 5}.
        EXPECT_EQ(prog->params(QStringLiteral("SetParamLong")),
                  (std::vector<std::pair<std::int32_t, double>>{{-2, 0}, {0, 5}}));
    }},
    {"183_216_SpectrumActivateSendsTheLowByte", [](EventsProject& t) {
        AppProbe* m = t.meter();
        m->fire(183, std::int32_t(m->hwnd()), std::int32_t(1));
        t.run();
        auto prog = t.program(unit::kNarrowBandSpectrum);
        ASSERT_TRUE(prog);
        prog->clearCalls();
        // 0x100 has a low byte of 0 and is sent as {127, 0}; 3 is sent as {255, 3}.
        m->fire(194, std::int32_t(0), std::int32_t(0x100));
        m->fire(194, std::int32_t(0), std::int32_t(3));
        m->fire(184, std::int32_t(0), 0.25f);
        // The fifth pair belongs to event 184. Its leading {-2, 0} is a long parameter, while the
        // value itself goes through SetParamFloat as {3, 0.25}.
        EXPECT_EQ(prog->params(QStringLiteral("SetParamLong")),
                  (std::vector<std::pair<std::int32_t, double>>{{-2, 0}, {127, 0}, {-2, 0}, {255, 3}, {-2, 0}}));
        EXPECT_EQ(prog->params(QStringLiteral("SetParamFloat")), (std::vector<std::pair<std::int32_t, double>>{{3, 0.25}}));
    }},
    {"217_235_TensometerParameter14IsSentButNotStored", [](EventsProject& t) {
        AppProbe* m = t.meter();
        m->fire(217, std::int32_t(m->hwnd()), std::int32_t(2));
        // This field is a switch: any non-zero value, 5 here, is stored as 1.
        m->fire(226, std::int32_t(0), std::int32_t(5));
        EXPECT_EQ(t.frame->units().records(CDeviceUnits::Tensometer)[0].number(8), 1);
        t.run();
        auto prog = t.program(unit::kTensometer);
        ASSERT_TRUE(prog);
        prog->clearCalls();
        m->fire(232, std::int32_t(0), std::int32_t(6));
        EXPECT_EQ(prog->params(QStringLiteral("SetParamLong")),
                  (std::vector<std::pair<std::int32_t, double>>{{-2, 0}, {14, 6}}));
        // The map has no entry for 14, so the value reached the running program but will not be
        // among the settings kept for the next start.
        EXPECT_FALSE(t.frame->units().records(CDeviceUnits::Tensometer)[0].numbers.count(14));
    }},
    {"179_RegistersTheGpsSynchronisationOrWritesAnOpcUaNode", [](EventsProject& t) {
        AppProbe* m = t.meter();
        // Event 179 has two forms, told apart by their arguments. With a window and a number it
        // registers a synchronisation record; with six values, further down, it writes a node.
        m->fire(179, std::int32_t(m->hwnd()), std::int32_t(1));
        ASSERT_EQ(t.frame->units().records(CDeviceUnits::Synchronization).size(), 1u);
        m->fire(180, std::int32_t(0), QStringLiteral("COM1"));
        EXPECT_EQ(t.frame->units().records(CDeviceUnits::Synchronization)[0].text(0), QStringLiteral("COM1"));
        // This worker claims to be connected and to monitor whatever it is asked about, so neither
        // check can stop the write. It keeps each write as one line of text.
        struct Worker : IOpcUaWorker {
            std::vector<QString> writes;
            bool isConnected(const QString&) const override { return true; }
            bool monitors(const QString&, const OpcUaNodeRecord&) const override { return true; }
            void write(const QString& e, const OpcUaNodeRecord& n, const Variant& v, std::uint8_t q) override {
                writes.push_back(e + QLatin1Char(' ') + n.nodeId + QStringLiteral(" %1 %2 ").arg(n.identifierKind).arg(n.namespaceIndex) +
                                 v.toString() + QStringLiteral(" %1").arg(q));
            }
        } worker;
        // The frame gets a plain pointer to a local object, so it must be taken away again before
        // the case ends.
        t.frame->setOpcUaWorker(&worker);
        // (value, quality, endpoint, namespace index 2, node type 1, node)
        m->fire(179, Variant(12), std::uint8_t(192), QStringLiteral("opc.tcp://h:4840"), std::int32_t(2), std::int32_t(1),
                QStringLiteral("Насос"));
        // The event gives the namespace (2) before the node type (1), while the line prints the
        // type first, hence "1 2".
        EXPECT_EQ(worker.writes, std::vector<QString>{QStringLiteral("opc.tcp://h:4840 Насос 1 2 12 192")});
        // Still one record: the six-value form did not register a second synchronisation.
        EXPECT_EQ(t.frame->units().records(CDeviceUnits::Synchronization).size(), 1u);
        t.frame->setOpcUaWorker(nullptr);
    }},
};

// The single test body hands the fixture to the function of the current row.
TEST_P(Events, Handled) { GetParam().body(*this); }

// Without the name function the cases would be listed by number; this way one event can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Table, Events, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
