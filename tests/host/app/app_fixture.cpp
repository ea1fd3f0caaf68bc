/*
 * Runs the host's main frame inside a test and records what it does to its components. Probe
 * components append a line to one shared journal for the calls and messages they watch, and the
 * tests read those lines back by prefix. AppTest registers the probe classes and clears the
 * journal, makeFrame builds the frame, and open writes a project file and has the frame load it,
 * which needs the classes registered by then. ExampleTest builds projects through the frame's own
 * insert and link calls instead, and checks the pages as pictures. The helpers that use the frame
 * need makeFrame to have run first.
 */
#include "app_fixture.h"

#include <test_host.h>
#include <test_paths.h>

#include <KuvPathCtrl.h>
#include <UnitRecord.h>

#include <kuv/module.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWidget>

#include <cstring>

namespace kuv::test {

// The one list shared by the probes and by the frame's program starter, in the order things
// happened across all components. SetUp empties it, so lines do not carry over between tests.
std::vector<QString>& journal() {
    static std::vector<QString> j;
    return j;
}

// The match is by plain prefix, so "pass" finds both "pass1 A" and "pass2 A", while "pass1 " with
// its space finds just the first.
QStringList journalOf(const QString& prefix) {
    QStringList out;
    for (const QString& e : journal())
        if (e.startsWith(prefix)) out << e;
    return out;
}

// ---- AppProbe --------------------------------------------------------------------------------------

const DispatchTable& AppProbe::staticDispatchTable() {
    using C = AppProbe;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DAppProbe"), {
        property<&C::GetOrder, &C::SetOrder>(1, "Order"),
        property<&C::GetPass, &C::SetPass>(2, "Pass"),
        property<&C::m_label>(3, "Label"),
    });
    return t;
}

// The caption serves when the Label property is empty, so a project that sets no label still gives
// lines that can be told apart.
QString AppProbe::label() const { return m_label.isEmpty() ? GetCaption() : m_label; }

int AppProbe::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Проба")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Проба"));
    // The numbers 1 and 2 are what a Connection in the project text refers to: 1 is the input, 2
    // the output.
    AddContact(1, QStringLiteral("Вход"), QString(), 0.0f, 0.5f, CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, false);
    AddContact(2, QStringLiteral("Выход"), QString(), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, false,
               false);
    return 0;
}

// A line reads "run A 0 1": the mode, the label, l, and whether the window was enabled. It is
// written before the base class handles the message, so it shows the state in which the message
// arrived.
LRESULT AppProbe::OnRunMode(WPARAM w, LPARAM l) {
    journal().push_back((w ? QStringLiteral("run ") : QStringLiteral("design ")) + label() +
                        QStringLiteral(" %1 %2").arg(l).arg(IsWindowEnabled(hwnd()) ? 1 : 0));
    return CKuvBasicOle::OnRunMode(w, l);
}

// The number in the line is the component's own GetQueOnRun(), not the pass argument, so "pass2 A"
// tells which queue A belongs to.
std::int32_t AppProbe::PostRunFromScada(std::int32_t pass) {
    journal().push_back(QStringLiteral("pass%1 ").arg(GetQueOnRun()) + label());
    return CKuvBasicOle::PostRunFromScada(pass);
}

// Watched messages are noted first and then go on to the base class like any other, so the probe
// behaves as an ordinary component.
LRESULT AppProbe::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_USER_LOGGED_IN) journal().push_back(QStringLiteral("login ") + label() + QStringLiteral(" %1").arg(w));
    if (msg == WM_KUV_INITIALIZE) journal().push_back(QStringLiteral("initialize ") + label());
    if (msg == WM_KUV_SET_COLOR) journal().push_back(QStringLiteral("colour ") + label() + QStringLiteral(" %1").arg(w));
    if (msg == WM_KUV_GET_CONTACTS) journal().push_back(QStringLiteral("contacts ") + label() + QStringLiteral(" %1 %2").arg(w).arg(l));
    if (msg == WM_KUV_REMOVE_LINK) journal().push_back(QStringLiteral("unlink ") + label() + QStringLiteral(" %1 %2").arg(w).arg(l));
    if (msg == WM_KUV_SERVICE_MODE) journal().push_back(QStringLiteral("service ") + label() + QStringLiteral(" %1 %2").arg(w).arg(l));
    if (msg == WM_KUV_SHOW_SETTINGS) {
        journal().push_back(QStringLiteral("settings ") + label());
        // The generators' and the page link's menu formula.
        settingsPlace = QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight);
        // Zeros stand for an unscrolled page if no one answers the event.
        std::int32_t vertical = 0, horizontal = 0;
        fireEvent(EVENT_KUV_GET_SCROLL_POSITION, &vertical, &horizontal);
        QRect page;
        GetWindowRect(m_hParentWnd, &page);
        // The lower left corner of the component in screen coordinates. With left 100, horizontal
        // scroll 30 and the page at 200, x is 270; with top 50, height 52, vertical scroll 10 and
        // the page at 100, y is 192.
        settingsMenuPoint = QPoint(m_nLeft - horizontal + page.left(), m_nTop + m_nHeight - vertical + page.top());
    }
    if (msg == WM_KUV_VALUE_EVENTS) journal().push_back(QStringLiteral("values ") + label() + QStringLiteral(" %1").arg(w));
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t AppProbe::RemoveAllChannels() {
    // Assigning, not appending, starts the list anew, so pushes holds one refill from its removal
    // on: "remove", the "fill" lines, "apply".
    pushes = {QStringLiteral("remove")};
    return CKuvBasicOle::RemoveAllChannels();
}

std::int32_t AppProbe::FillChannels(std::int32_t id, const QString& name, const QString& unit, float frequency,
                                    float level, std::int32_t kind) {
    pushes.push_back(QStringLiteral("fill ") + name);
    return CKuvBasicOle::FillChannels(id, name, unit, frequency, level, kind);
}

void AppProbe::ApplyChannels() {
    pushes.push_back(QStringLiteral("apply"));
    CKuvBasicOle::ApplyChannels();
}

std::int32_t AppProbe::FillDevices(std::int32_t type, std::int32_t number, std::int32_t module) {
    // The refusal comes before the entry is added, so a refused call leaves no trace in pushes.
    if (refuseFillDevices) throw DispatchException(QStringLiteral("no fillDevices"));
    pushes.push_back(QStringLiteral("devices %1 %2 %3").arg(type).arg(number).arg(module));
    return CKuvBasicOle::FillDevices(type, number, module);
}

// ---- NeighbourProbe ----------------------------------------------------------------------------------

const DispatchTable& NeighbourProbe::staticDispatchTable() {
    using C = NeighbourProbe;
    static const DispatchTable t(&AppProbe::staticDispatchTable(), QStringLiteral("_DNeighbourProbe"), {
        method<&C::FillList>(1, "FillNaibList"),
    });
    return t;
}

// A zero window means a reset: "<reset>" is written and the caption is ignored. A trailing " +"
// shows that a dispatch pointer came along, as in "fill A Name +".
std::int32_t NeighbourProbe::FillList(std::int32_t window, const QString& caption, IDispatch* dispatch) {
    journal().push_back(QStringLiteral("fill ") + label() + QStringLiteral(" ") +
                        (window ? caption : QStringLiteral("<reset>")) + (dispatch ? QStringLiteral(" +") : QString()));
    return 0;
}

// ---- MeterProbe ----------------------------------------------------------------------------------------

const DispatchTable& MeterProbe::staticDispatchTable() {
    using C = MeterProbe;
    // The numbers start at 4 because the parent table, AppProbe's, has 1 to 3 for its own
    // properties.
    static const DispatchTable t(&AppProbe::staticDispatchTable(), QStringLiteral("_DMeterProbe"), {
        method<&C::Result4>(4, "Result4"),
        method<&C::UaValue>(5, "UaValue"),
        method<&C::Result6>(6, "Result6"),
        method<&C::Result10>(10, "Result10"),
        method<&C::Result13>(13, "Result13"),
        method<&C::Result15>(15, "Result15"),
        property<&C::m_number>(20, "Number"),
        property<&C::m_text>(21, "Text"),
        property<&C::m_level>(22, "Level"),
    });
    return t;
}

namespace {
// Reads 16 bytes: a 64-bit stamp at 0, a 32-bit word at 8 and a float at 12. They are copied out
// with memcpy, so the address need not be aligned. The length cannot be checked here; a caller
// that passes a non-null address must have all 16 bytes behind it.
QString measurement(Address a) {
    if (!a) return QStringLiteral("null");
    std::int64_t stamp;
    std::uint32_t word;
    float value;
    std::memcpy(&stamp, a.as<char>(), 8);
    std::memcpy(&word, a.as<char>() + 8, 4);
    std::memcpy(&value, a.as<char>() + 12, 4);
    return QStringLiteral("%1 %2 %3").arg(stamp).arg(word).arg(double(value));
}
} // namespace

// The result methods share the form "call A 4 ...", with the method's number after the label. A
// search should include the space after the number, since "call A 1" would find 10, 13 and 15
// alike.
std::int32_t MeterProbe::Result4(Address r) {
    journal().push_back(QStringLiteral("call ") + label() + QStringLiteral(" 4 ") + measurement(r));
    return 0;
}

std::int32_t MeterProbe::Result6(float a, float b, float c) {
    journal().push_back(QStringLiteral("call ") + label() + QStringLiteral(" 6 %1 %2 %3").arg(a).arg(b).arg(c));
    return 0;
}

std::int32_t MeterProbe::Result10(Address r) {
    journal().push_back(QStringLiteral("call ") + label() + QStringLiteral(" 10 ") + measurement(r));
    return 0;
}

std::int32_t MeterProbe::Result13(Address r) {
    journal().push_back(QStringLiteral("call ") + label() + QStringLiteral(" 13 ") + measurement(r));
    return 0;
}

// The count comes from the caller and is not checked against the descriptor, so data must hold
// that many values. With count 2, words 7 and 1 and data 0.5 and 1.5 the line ends in "15 2 [7 1]
// 0.5 1.5". A null descriptor leaves just the count; null data leaves the count and the two words.
std::int32_t MeterProbe::Result15(std::int32_t count, Address d) {
    QString values;
    if (d) {
        const auto* desc = d.as<unit::ArrayDescriptor>();
        for (std::int32_t i = 0; i < count && desc->data; ++i) values += QStringLiteral(" %1").arg(double(desc->data[i]));
        values = QStringLiteral(" [%1 %2]").arg(desc->word0).arg(desc->word2) + values;
    }
    journal().push_back(QStringLiteral("call ") + label() + QStringLiteral(" 15 %1").arg(count) + values);
    return 0;
}

std::int32_t MeterProbe::UaValue(Variant* value, std::uint8_t quality) {
    // A null value is written as empty text, which leaves two spaces in a row before the quality.
    journal().push_back(QStringLiteral("ua ") + label() + QStringLiteral(" ") + (value ? value->toString() : QString()) +
                        QStringLiteral(" %1").arg(quality));
    return 0;
}

// The call is noted and goes no further: no base class method is run.
std::int32_t MeterProbe::OnChangeGenParam(std::int32_t code, float value, const QString& text) {
    journal().push_back(QStringLiteral("gen ") + label() + QStringLiteral(" %1 %2 %3").arg(code).arg(value).arg(text));
    return 0;
}

// ---- pin and generator probes ---------------------------------------------------------------------

int PinProbe::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Контакты")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Контакты"));
    // One contact for each type from 1 to 28, with the type as its number too, so a test can pick
    // a type by contact number. Odd types are outputs and even ones inputs: 3 is an output at 1.0
    // and 0.1, 6 an input at 0.0 and 0.2. Dividing by 30 keeps the last, 28, below 1.
    for (std::int32_t t = 1; t <= 28; ++t) {
        const bool output = t % 2 == 1;
        AddContact(t, QStringLiteral("K%1").arg(t), QString(), output ? 1.0f : 0.0f, float(t) / 30.0f,
                   output ? CONTACT_OUTPUT : CONTACT_INPUT, t, VALUE_LONG, true, false, false);
    }
    return 0;
}

int GeneratorAllProbe::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Генератор")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Генератор"));
    // Fourteen inputs spaced by a fifteenth, so the first and the last both stay clear of the ends
    // 0 and 1.
    for (std::int32_t n = 1; n <= 14; ++n)
        AddContact(n, QStringLiteral("G%1").arg(n), QString(), 0.0f, float(n) / 15.0f, CONTACT_INPUT, IN_ALL, VALUE_LONG,
                   true, false, false);
    return 0;
}

// ---- registration -----------------------------------------------------------------------------------------

namespace {

// Makes probes of one C++ type for one class id. The id is held here because the same type,
// AppProbe for one, is registered under many ids and could not know which was asked for.
template <class T>
class Factory : public IClassFactory {
public:
    explicit Factory(const CLSID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<T>();
        // The object gets its id and is reset before it is handed out, so the caller does not see
        // it half prepared.
        p->setClassId(m_clsid);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// The factory made here is a temporary, let go at the end of the statement; it lives on through
// the reference the registration holds.
template <class T>
void registerOne(const char* clsid, const char* progId) {
    const CLSID id = Guid::parse(QString::fromLatin1(clsid));
    CoRegisterClassObject(id, makeObject<Factory<T>>(id).get(), QString::fromLatin1(progId));
}

// A probe standing in for a component the library lists (a real module of the same ProgID
// exists): registered with this program as its module, as the library expects of its entries.
template <class T>
void registerInPlaceOfModule(const char* clsid, const char* progId) {
    registerOne<T>(clsid, progId);
    ClassRecord rec;
    rec.clsid = Guid::parse(QString::fromLatin1(clsid));
    rec.progId = QString::fromLatin1(progId);
    // The path is taken from the running application, so a QCoreApplication must exist before
    // these classes are registered.
    rec.modulePath = QCoreApplication::applicationFilePath();
    rec.displayName = rec.progId;
    ClassRegistry::instance().registerClass(rec);
}

} // namespace

// SetUp does not call this; a test whose project uses one of these modules has to do so itself.
void registerDemoModules() {
    for (const char* m : {"KuvTimer", "KuvIncrement", "KuvMultiplication", "KuvConst", "KuvSum", "KuvFloatToStr",
                          "KuvStrSum", "KuvLogicalNot", "KuvExit", "KuvTermometr", "KuvGauge", "KuvTable",
                          "KuvLampInd", "KuvProcessInd", "KuvDivisionRem"})
        registerComponentModule(QString::fromLatin1(m));
}

void registerAppComponents() {
    registerOne<AppProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000001}", "Kuv.TestRun.1");
    registerOne<AppProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000002}", "Kuv.Initialization.1");
    registerInPlaceOfModule<NeighbourProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000003}", "Kuv.Script.1");
    registerInPlaceOfModule<NeighbourProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000004}", "Kuv.Assistant.1");
    registerInPlaceOfModule<AppProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000005}", "Kuv.KuvDataBaseLogin.1");
    registerOne<MeterProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000006}", "Kuv.TestMeter.1");
    // The block frame is a module of its own; the host treats it as a container.
    registerComponentModule(QStringLiteral("KuvBlock"));
    // The filter and formula channels are real modules the host configures programs for.
    registerComponentModule(QStringLiteral("KuvFilter"));
    registerComponentModule(QStringLiteral("KuvFormulaChannel"));
    registerOne<PinProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000013}", "Kuv.TestPins.1");
    registerInPlaceOfModule<GeneratorAllProbe>("{7A0C4E10-1111-4C1B-9E21-0A6D2B000014}", "Kuv.GeneratorAll.1");
    // Each name gets a class id from its place in the list, as two decimal digits: the first ends
    // in 000100, the fourth in 000103, the last in 000111. They stay apart from the ids above,
    // which end in 000001 to 000014. Inserting a name in the middle shifts the ids after it.
    static const char* generators[] = {"Kuv.GeneratorSinus.1", "Kuv.GeneratorRadioImp.1", "Kuv.GeneratorNoise.1",
                                       "Kuv.GeneratorLinCHM.1", "Kuv.GeneratorLogCHM.1", "Kuv.GeneratorImp.1",
                                       "Kuv.GeneratorFile.1", "Kuv.GeneratorAM.1", "Kuv.GeneratorCHM.1",
                                       "Kuv.GeneratorSaw.1", "Kuv.GeneratorInput.1", "Kuv.GeneratorBarker.1"};
    for (std::size_t i = 0; i < std::size(generators); ++i)
        registerInPlaceOfModule<AppProbe>(QStringLiteral("{7A0C4E10-1111-4C1B-9E21-0A6D2B0001%1}").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(),
                              generators[i]);
}

// ---- project text ------------------------------------------------------------------------------------

QByteArray ProjectText(const std::vector<std::vector<Part>>& pages, const std::vector<Connection>& links,
                       const QString& compileParams) {
    // The ampersand must go first. After the quotes it would hit the entities just made and turn
    // &quot; into &amp;quot;.
    auto esc = [](QString s) { return s.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;")); };
    // GUIDs of the design parts in order over all pages; from and to of a Connection are indexes
    // into this list. With parts design A, operator A, design B, index 0 is A and 1 is B: operator
    // parts take no number.
    std::vector<QString> guids;
    QString body;
    int count = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        body += QStringLiteral("  <Page name=\"%1\" StartVisibility=\"%2\" Left=\"0\" Top=\"0\" Right=\"800\" Bottom=\"600\">\n")
                    .arg(QStringLiteral("Страница %1").arg(p + 1), p == 0 ? QStringLiteral("True") : QStringLiteral("False"));
        for (const Part& part : pages[p]) {
            CLSID clsid;
            // The class id is looked up by ProgID, so the classes must be registered before the
            // text is built.
            CLSIDFromProgID(part.progId, &clsid);
            // A part without a GUID gets a new one on each call; a test that has to refer to it,
            // or compare two texts, must give its own.
            const QString guid = part.guid.isEmpty() ? Guid::create().toString() : part.guid;
            if (!part.operate) guids.push_back(guid);
            QString attrs;
            for (const auto& [name, value] : part.attributes) attrs += QStringLiteral(" %1=\"%2\"").arg(name, esc(value));
            body += QStringLiteral("    <Component GUID=\"%1\" ProgID=\"%2\" CLSID=\"%3\" IsOperatorView=\"%4\" Caption=\"%5\" "
                                   "IsVisibleAtRunTime=\"True\" Width=\"62\" height=\"52\" Left=\"%6\" Top=\"%7\" SortIndex=\"0\"%8 />\n")
                        .arg(guid, part.progId, clsid.toString(), part.operate ? QStringLiteral("True") : QStringLiteral("False"),
                             esc(part.caption))
                        .arg(part.left)
                        .arg(part.top)
                        .arg(attrs);
            // Design and operator records both count, so a component present in both views adds 2
            // to ComponentCount.
            ++count;
        }
        body += QStringLiteral("  </Page>\n");
    }
    QString connections = QStringLiteral("  <Connections>\n");
    // A connection to a part that is not in the list makes at() throw, a negative index included,
    // as it turns into a huge unsigned one.
    for (const Connection& c : links)
        connections += QStringLiteral("    <ConnectionLink firstCont_hostGUID=\"%1\" firstContNum=\"%2\" secondCont_hostGUID=\"%3\" "
                                      "secondContNum=\"%4\" isVertical=\"False\" isCurve=\"True\" />\n")
                           .arg(guids.at(std::size_t(c.from)))
                           .arg(c.fromContact)
                           .arg(guids.at(std::size_t(c.to)))
                           .arg(c.toContact);
    connections += QStringLiteral("  </Connections>\n");
    // The default window of 800 by 600 matches the page rectangles written above. A given text is
    // put in as it stands, so it must be a whole, valid element.
    const QString params = compileParams.isEmpty()
                               ? QStringLiteral("<CompileParams AsDialog=\"False\" AsFullWindowMax=\"False\" CX=\"800\" CY=\"600\" "
                                                "SaveConfigOnClose=\"False\" AllowMoreProjects=\"False\" />")
                               : compileParams;
    // The pages and links are joined on with plus after the arguments are filled in, so a percent
    // sign with a digit in a caption or attribute is not taken for a place marker here.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.2\" "
                                        "ComponentCount=\"%1\" ConnLinkCount=\"%2\">\n  %3\n")
                             .arg(count)
                             .arg(links.size())
                             .arg(params) +
                         body + connections + QStringLiteral("</Project>\n");
    return text.toUtf8();
}

// True means that the file opened and took all the bytes. Empty bytes succeed too and leave an
// empty file, which SetUp relies on for the ignore list.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void registerModuleFile(const QString& path) {
    std::shared_ptr<Module> m;
    QString error;
    // A failed load leaves this function at once, before m is used. The calling test goes on
    // unless it checks for a fatal failure itself.
    ASSERT_EQ(Module::load(path, &m, &error), S_OK) << error.toStdString();
    ASSERT_EQ(m->registerServer(), S_OK) << lastModuleError().toStdString();
}

void pump(int ms) { processPending(ms); }

// Gives the folder without trailing slashes, though a lone "/" is kept, and creates it on the way,
// so callers can write into it straight away.
QString programFolder() {
    QString p = toPosix(path::folder(QStringLiteral("DirScada")));
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    QDir().mkpath(p);
    return p;
}

// The point (-1, -1) stands for the middle of the widget. The events are sent directly to this
// widget and handled before the call returns; a child lying under the point does not get them.
void clickOn(QWidget* widget, QPoint at) {
    ASSERT_TRUE(widget);
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The held buttons differ between the two events, as Qt reports them: the left one during
        // the press, none once it is released.
        QMouseEvent e(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    }
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    ASSERT_TRUE(widget);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, modifiers, text);
        QApplication::sendEvent(widget, &e);
    }
}

// Letters and digits get the key code of their upper case, so "a" is sent as Key_A with the text
// "a". Other characters have key 0 and are carried by the text alone; no Shift is reported for
// capitals.
void typeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) pressKey(widget, ch.isLetterOrNumber() ? int(ch.toUpper().unicode()) : 0, Qt::NoModifier, QString(ch));
}

// The condition is tested before the clock, so one that already holds returns without handling any
// events, and one met during the last turn still counts even if the limit has passed by then.
bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        processPending(5);
    }
    return true;
}

// ---- fixture ------------------------------------------------------------------------------------------------

void AppTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    journal().clear();
    clearMessageBoxLog();
    registerAppComponents();
    RegisterServiceControls();
    // The program folder has an (empty) ignore list, as an installed one has.
    writeFile(QDir(programFolder()).filePath(QStringLiteral("_IgnoreInfo.inf")), {});
    // m_answer is read when a box comes up, so a test may change it midway; zero means the default
    // answer for that type of box. The function holds this, so TearDown has to take it away again.
    setMessageBoxAnswerer([this](const MessageBoxRequest& r) { return m_answer ? m_answer : messageBoxDefaultAnswer(r.type); });
}

void AppTest::TearDown() {
    // The frame goes first, while boxes it may raise on closing are still answered. Then the
    // answerer is removed, as it points to this fixture, and the last pump lets what is still
    // pending run.
    frame.reset();
    setMessageBoxAnswerer(nullptr);
    pump();
}

// The fixture owns the frame and the reference lasts until TearDown or the next call. On a second
// call the new frame is built while the old one still exists.
CMainFrame& AppTest::makeFrame(StartInfo start) {
    if (start.exePath.isEmpty()) start.exePath = binDir() + QStringLiteral("/kuvview");
    frame = std::make_unique<CMainFrame>(start);
    // No file dialog opens: an empty name comes back, which a test replaces with its own function
    // when it needs a choice.
    frame->chooseFile = [](bool, const QString&, const QString&) { return QString(); };
    // Programs are not started but noted as "start", the program and its arguments, and reported
    // as started.
    frame->startProgram = [](const QString& program, const QStringList& args, const QString&) {
        journal().push_back(QStringLiteral("start ") + program + QLatin1Char(' ') + args.join(u' '));
        return true;
    };
    EXPECT_TRUE(frame->LoadFrame());
    return *frame;
}

void AppTest::open(const QByteArray& text, const QString& name) {
    const QString p = path(name);
    ASSERT_TRUE(writeFile(p, text));
    // The message carries no path, so the project path must be set before it is sent. SendMessage
    // returns after the frame has handled it, and the test can look at the result at once.
    frame->common().m_projectPath = p;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
}

// Returns indexes into m_components, in their order there. Records without a control, such as
// those whose component could not be created, are left out.
std::vector<std::int32_t> AppTest::records(const QString& progId, bool operate) const {
    std::vector<std::int32_t> out;
    const CCommon& c = frame->common();
    for (std::size_t i = 0; i < c.m_components.size(); ++i)
        if (c.m_components[i].progId == progId && c.m_components[i].isOperatorView == operate && c.m_components[i].control)
            out.push_back(std::int32_t(i));
    return out;
}

// The first match wins, so captions should be unique within a view if a test looks them up; -1
// means there is none with a control.
std::int32_t AppTest::recordOf(const QString& caption, bool operate) const {
    const CCommon& c = frame->common();
    for (std::size_t i = 0; i < c.m_components.size(); ++i)
        if (c.m_components[i].caption == caption && c.m_components[i].isOperatorView == operate && c.m_components[i].control)
            return std::int32_t(i);
    return -1;
}

// ---- ExampleTest -----------------------------------------------------------------------------------

std::int32_t ExampleTest::drop(const char* progId, const QString& caption, int x, int y, Views views) {
    CCommon& c = frame->common();
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK) << progId;
    // The insert reads its class and views from m_pendingInsert, so this is filled in before the
    // component is created.
    c.m_pendingInsert.clsid = clsid;
    c.m_pendingInsert.inOperate = views != Views::Design;
    c.m_pendingInsert.inDesign = views != Views::Operate;
    const PageInfo& p = c.m_pages.front();
    std::int32_t index = -1;
    // For both views the operator component is made first and the design one second, and the
    // second index replaces the first. The caller thus gets the design record, or the operator one
    // if that is the only view.
    if (views != Views::Design) {
        index = c.CreateDroppedComponent(false, p.operate, x, y, 0, 0, 0);
        name(index, caption);
    }
    if (views != Views::Operate) {
        index = c.CreateDroppedComponent(false, p.design, x, y, 1, 0, 0);
        name(index, caption);
    }
    return index;
}

void ExampleTest::place(std::int32_t index, int x, int y, int w, int h) {
    CCommon& c = frame->common();
    // Either twin's index will do: a design index is followed to its operator record. A component
    // dropped for design alone has none and fails here.
    const std::int32_t operate =
        c.m_components[std::size_t(index)].isOperatorView ? index : c.FindTwinComponent(index);
    ASSERT_GE(operate, 0);
    // The record's place is what a save writes and an open applies.
    c.m_components[std::size_t(operate)].main = {x, y, x + w, y + h};
}

void ExampleTest::name(std::int32_t index, const QString& caption) {
    // The caption is kept in two places. The control shows one and recordOf searches the other, so
    // both must change together.
    putProperty(control(index), DISPID_KUV_CAPTION, caption);
    frame->common().m_components[std::size_t(index)].caption = caption;
}

void ExampleTest::set(std::int32_t index, const QString& property, const Variant& value) {
    // Both twins get the value, so the design and operator views agree. A missing twin or a record
    // without a live control is passed over, but a property the control does not know fails the
    // test.
    const std::int32_t twin = frame->common().FindTwinComponent(index);
    for (std::int32_t i : {index, twin}) {
        Control* c = i >= 0 ? control(i) : nullptr;
        if (!c) continue;
        DISPID id = 0;
        ASSERT_EQ(c->GetIDsOfNames(property, &id), S_OK) << property.toStdString();
        ASSERT_EQ(putProperty(c, id, value), S_OK) << property.toStdString();
    }
}

Control* ExampleTest::control(std::int32_t index) { return frame->common().GetLiveComponentWnd(index); }

void ExampleTest::link(std::int32_t a, std::int32_t ca, std::int32_t b, std::int32_t cb) {
    // Links are made in two steps: the first end is given here, the second to EndLink, whose
    // refusal fails the test.
    frame->common().BeginLink(a, ca);
    ASSERT_TRUE(frame->common().EndLink(a, b, cb));
}

// The block point is for the design view and the rectangle for the operator view. Both are dropped
// at the block point, then place moves the operator record. The index returned is the design one.
std::int32_t ExampleTest::shown(const char* progId, const char* caption, QPoint block, const QRect& r) {
    const std::int32_t d = drop(progId, QString::fromUtf8(caption), block.x(), block.y(), Views::Both);
    place(d, r.x(), r.y(), r.width(), r.height());
    return d;
}

std::int32_t ExampleTest::label(const char* caption, const QRect& r, const char* text, std::int16_t size) {
    // A label is dropped for the operator view alone, so the index returned is an operator record,
    // unlike that of shown.
    const std::int32_t l = drop("Kuv.StdLabelText.1", QString::fromUtf8(caption), r.x(), r.y(), Views::Operate);
    place(l, r.x(), r.y(), r.width(), r.height());
    set(l, QStringLiteral("String"), Variant(QString::fromUtf8(text)));
    set(l, QStringLiteral("TextSize"), Variant(size));
    set(l, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleRegular")));
    return l;
}

std::int32_t ExampleTest::block(const char* progId, const char* caption, QPoint at) {
    return drop(progId, QString::fromUtf8(caption), at.x(), at.y());
}

std::int32_t ExampleTest::withConstant(const char* caption, QPoint at, const char* operation, float constant) {
    const std::int32_t b = block("Kuv.ArrayAnalyzerConst.1", caption, at);
    set(b, QStringLiteral("OperationType"), Variant(QString::fromUtf8(operation)));
    set(b, QStringLiteral("Constant"), Variant(constant));
    return b;
}

std::int32_t ExampleTest::times(const char* caption, QPoint at, float factor) {
    const std::int32_t b = block("Kuv.Multiplication.1", caption, at);
    set(b, QStringLiteral("Second"), Variant(factor));
    return b;
}

std::int32_t ExampleTest::slider(const char* caption, QPoint at, const QRect& r, float from, float to, float step,
                                 float value) {
    // The range and step are set ahead of the current value, so the value arrives when its own
    // range is already in force.
    const std::int32_t s = shown("Kuv.HorSliderCtrl.1", caption, at, r);
    set(s, QStringLiteral("Начальное значение"), Variant(from));
    set(s, QStringLiteral("Конечное значение"), Variant(to));
    set(s, QStringLiteral("Шаг курсора"), Variant(step));
    set(s, QStringLiteral("Текущее значение"), Variant(value));
    return s;
}

// Without KUV_WRITE_EXAMPLES the build function is not run and false is returned, so the caller
// can go on to test the stored example instead.
bool ExampleTest::writeExample(const char* file, const std::function<void()>& build) {
    const QString out = qEnvironmentVariable("KUV_WRITE_EXAMPLES");
    if (out.isEmpty()) return false;
    build();
    const QString target = QDir(out).filePath(QString::fromLatin1(file));
    EXPECT_TRUE(frame->SaveProjectAs(target));
    // Two rounds of closing, opening and saving follow the first save, so the file left behind is
    // one written from a loaded project, not from freshly dropped components.
    for (int round = 0; round < 2; ++round) {
        frame->CloseProject(false);
        frame->common().m_projectPath = target;
        SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
        EXPECT_TRUE(frame->SaveProject());
    }
    return true;
}

// Any log message fails the test, whatever its kind, and so does any message box. Both may date
// from before the opening, so this belongs on a fresh frame.
void ExampleTest::openCleanly(const QString& path) {
    frame->common().m_projectPath = path;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    for (const ComponentInfo& r : frame->common().m_components)
        EXPECT_TRUE(IsLiveWindow(r.control.get())) << r.progId.toStdString();
    for (const LogMessage& m : frame->log().messages()) ADD_FAILURE() << m.text.toStdString();
    EXPECT_TRUE(boxes().empty());
}

// Gives the first page's operator view, or null when its handle has no window. The project must
// have at least one page.
QWidget* ExampleTest::operatorPage() {
    Window* w = windowFromHandle(frame->common().m_pages.front().operate);
    return w ? w->widget() : nullptr;
}

// One fixed pixel format makes two shots comparable. Without a page the image is null, for which
// colours and changedPixels both give 0.
QImage ExampleTest::shot() {
    QWidget* page = operatorPage();
    return page ? page->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

HWND ExampleTest::windowOf(const char* caption) {
    const std::int32_t i = recordOf(QString::fromUtf8(caption), true);
    const CCommon& c = frame->common();
    // Zero stands for no such component, so a caller can test the handle itself.
    if (i < 0 || !c.m_components[std::size_t(i)].control) return 0;
    return c.m_components[std::size_t(i)].control->hwnd();
}

Variant ExampleTest::shownProperty(const char* caption, DISPID id) {
    const std::int32_t r = recordOf(QString::fromUtf8(caption), true);
    // A missing caption is reported as a failure, but the test goes on with an empty Variant.
    EXPECT_GE(r, 0) << caption;
    Variant v;
    if (r >= 0) getProperty(frame->common().GetLiveComponentWnd(r), id, &v);
    return v;
}

// Takes every second pixel both ways, so a 10 by 10 area gives 25 samples. That is enough to tell
// a drawn area from a blank one, but a line one pixel wide may be missed.
int colours(const QImage& image, const QRect& r) {
    QSet<QRgb> seen;
    const QRect in = r.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); y += 2)
        for (int x = in.left(); x <= in.right(); x += 2) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Counts the pixels that differ at all, alpha included. Just the area common to r and both images
// is compared, so a difference in size does not show in the result.
int changedPixels(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    const QRect in = r.intersected(a.rect()).intersected(b.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace kuv::test
