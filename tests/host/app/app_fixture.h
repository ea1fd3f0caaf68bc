#pragma once
// Shared pieces of the main program's tests: test components that answer the
// dispatch ids the host calls on components of other families, a journal of
// what they received, a writer of small project files, and a fixture that
// holds a main frame.
#include <KuvBasicOle.h>
#include <KuvView2App.h>
#include <MainFrame.h>
#include <PageViews.h>

#include <kuv/msgbox.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace kuv::test {

// What the test components received, in order: "run A", "design A",
// "pass3 A", "fill S 0 ''", "login B 7", "call M 4", ...
std::vector<QString>& journal();
QStringList journalOf(const QString& prefix);

// A component of the test program. Own properties: 1 "Order" (the load order,
// dispatch id 232), 2 "Pass" (QueOnRun, 252), 3 "Label". Records run-mode
// messages, PostRunFromScada, message 1324 and channel pushes.
class AppProbe : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t PostRunFromScada(std::int32_t pass) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RemoveAllChannels() override;
    std::int32_t FillChannels(std::int32_t id, const QString& name, const QString& unit, float frequency, float level,
                              std::int32_t kind) override;
    void ApplyChannels() override;
    std::int32_t FillDevices(std::int32_t type, std::int32_t number, std::int32_t module) override;

    std::int32_t GetOrder() const { return GetQueue(); }
    void SetOrder(std::int32_t v) { SetQueue(v); }
    std::int32_t GetPass() const { return GetQueOnRun(); }
    void SetPass(std::int32_t v) { SetQueOnRun(v); }
    QString label() const;
    bool operateView() const { return m_bOperateView != 0; }
    // Where the last settings message (1250) found the probe: (left, top, width, height)
    // as the base keeps them, and the screen point a menu under it opens at.
    QRect settingsPlace;
    QPoint settingsMenuPoint;
    // Fires any event with the given arguments to the host.
    template <class... A>
    void fire(DISPID id, A&&... a) {
        fireEvent(id, std::forward<A>(a)...);
    }
    // Subscribes to the channel list (event 119, as a channel component does at creation).
    void subscribe() { fireEvent(EVENT_KUV_CONNECT_TO_SERVER, std::int32_t(1), std::int32_t(hwnd())); }
    // The push calls of the last channel list: "remove", "fill <name>", "devices t n m", "apply".
    std::vector<QString> pushes;
    bool refuseFillDevices = false;
    QString m_label;
};

// "Kuv.Script.1", "Kuv.Assistant.1": FillNaibList / FillNeighbourList (dispatch id 1).
class NeighbourProbe : public AppProbe {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t FillList(std::int32_t window, const QString& caption, IDispatch* dispatch);
};

// Front-ends of the measuring programs: dispatch ids 4, 6, 10, 13 and 15 record what they get.
class MeterProbe : public AppProbe {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t Result4(Address record);
    std::int32_t Result6(float a, float b, float c);
    std::int32_t Result10(Address record);
    std::int32_t Result13(Address record);
    std::int32_t Result15(std::int32_t count, Address descriptor);
    // OPC values: dispatch id 5 (OPC UA node), 15 is the DA input's.
    std::int32_t UaValue(Variant* value, std::uint8_t quality);
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const QString& text) override;
    std::int32_t m_number = 0;
    float m_level = 0;
    QString m_text;
};

// One contact of every pin type: contact n has type n (1-28); the odd (output)
// types are right-side outputs, the even (input) types left-side inputs.
class PinProbe : public AppProbe {
public:
    int OnCreateComponent() override;
};

// "Kuv.GeneratorAll.1": inputs 1-14 that accept any type.
class GeneratorAllProbe : public AppProbe {
public:
    int OnCreateComponent() override;
};

// Registers the test components under their ProgIDs (once per process):
// "Kuv.TestRun.1", "Kuv.Initialization.1", "Kuv.Script.1", "Kuv.Assistant.1",
// "Kuv.KuvDataBaseLogin.1", "Kuv.TestMeter.1", "Kuv.TestLogin.1" (a login
// look-alike of another class), (the containers, the block frame
// "KUV.BlockCtrl.1" and the group box "Kuv.GroupBoxCtrl.1", are modules: KuvBlock is registered), "Kuv.TestPins.1" (PinProbe),
// "Kuv.GeneratorAll.1" and the generators "Kuv.GeneratorSinus.1" ... (AppProbe).
void registerAppComponents();

// The component modules of examples/demo.kvx.
void registerDemoModules();

// The probe behind a record (null when it is another class).
template <class T = AppProbe>
T* probeOf(const CCommon& common, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= common.m_components.size()) return nullptr;
    return dynamic_cast<T*>(common.m_components[std::size_t(index)].control.get());
}

// One component of a project written by ProjectText.
struct Part {
    QString progId;
    QString caption;
    bool operate = false;
    QString guid;                                         // empty: a new one
    std::vector<std::pair<QString, QString>> attributes;  // own properties
    int left = 20, top = 20;
};
struct Connection {
    int from, fromContact, to, toContact;                 // indices into the parts (design records)
};
// A project: pages of parts, links between parts (by index over all pages).
QByteArray ProjectText(const std::vector<std::vector<Part>>& pages, const std::vector<Connection>& links = {},
                       const QString& compileParams = {});

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Registers "<name>.so" of the test modules or the components folder.
void registerModuleFile(const QString& path);

// The frame's DirScada folder (POSIX; the library description and ignore list are read there).
QString programFolder();

// Handles posted messages and due timers for up to ms (at least once).
void pump(int ms = 0);
// Pumps until done() or the limit; true when done.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000);

// The user's mouse and keys as Qt events sent to a widget: a left click (press and
// release) at a point of it (its centre when none is given), a key, and text typed key by key.
void clickOn(QWidget* widget, QPoint at = QPoint(-1, -1));
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
void typeText(QWidget* widget, const QString& text);

class AppTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A frame for a start (editor mode unless start says otherwise).
    CMainFrame& makeFrame(StartInfo start = {});
    // Writes a project text and opens it in the frame (message 1242).
    void open(const QByteArray& text, const QString& name = QStringLiteral("project.kvx"));
    QString path(const QString& name) const { return dir.filePath(name); }
    // Records of a ProgID, in table order.
    std::vector<std::int32_t> records(const QString& progId, bool operate = false) const;
    std::int32_t recordOf(const QString& caption, bool operate = false) const;
    // The message boxes shown since the start of the test.
    std::vector<MessageBoxRequest> boxes() const { return messageBoxLog(); }
    void answer(int id) { m_answer = id; }

    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    int m_answer = 0;    // 0: the default button
};

// Builds example projects through the frame: components dropped on the first page
// (design view, or both views as a pair), named and linked as a user would.
class ExampleTest : public AppTest {
public:
    enum class Views { Design, Both, Operate };
    // The record of a dropped component: the design record (its operate twin made first for Both),
    // or the operate record for a component of the operator view only.
    std::int32_t drop(const char* progId, const QString& caption, int x, int y, Views views = Views::Design);
    std::int32_t drop(const char* progId, const QString& caption, int x, int y, bool pair) {
        return drop(progId, caption, x, y, pair ? Views::Both : Views::Design);
    }
    // Places the operate record (a design record's twin) at x, y with the size w x h.
    void place(std::int32_t index, int x, int y, int w, int h);
    void name(std::int32_t index, const QString& caption);
    // Puts a property by its dispatch-map name on a record and, when it has one, on its twin.
    void set(std::int32_t index, const QString& property, const Variant& value);
    Control* control(std::int32_t index);
    void link(std::int32_t a, std::int32_t ca, std::int32_t b, std::int32_t cb);
    // A component of both views: its block at `block` in the design view, its face at r on the operator page.
    std::int32_t shown(const char* progId, const char* caption, QPoint block, const QRect& r);
    // A text of the operator page only.
    std::int32_t label(const char* caption, const QRect& r, const char* text, std::int16_t size = 10);
    // A block of the design view only.
    std::int32_t block(const char* progId, const char* caption, QPoint at);
    // An element-wise operation of an array with a constant, and a multiplication by a factor.
    std::int32_t withConstant(const char* caption, QPoint at, const char* operation, float constant);
    std::int32_t times(const char* caption, QPoint at, float factor);
    // A horizontal slider from `from` to `to` in steps of `step`, standing at value.
    std::int32_t slider(const char* caption, QPoint at, const QRect& r, float from, float to, float step, float value);
    // Builds the example with build() and writes it as file into the folder KUV_WRITE_EXAMPLES names:
    // saved, then opened and saved twice, so the file is as the host writes it. False (nothing done)
    // when the variable is not set.
    bool writeExample(const char* file, const std::function<void()>& build);
    // Opens a project; every component must load, with no log line and no message box.
    void openCleanly(const QString& path);
    // The first page's operator view, and a picture of it (ARGB32; null without the view).
    QWidget* operatorPage();
    QImage shot();
    // The operate-view window of the component with this caption (0 when none).
    HWND windowOf(const char* caption);
    // A property of the operate-view component with this caption (a failed expectation when there is none),
    // and an indicator's shown value (its property 2).
    Variant shownProperty(const char* caption, DISPID id);
    float shownValue(const char* caption) { return shownProperty(caption, 2).toFloat(); }
};

// The number of distinct colours inside r (every second pixel), and the pixels inside r that differ.
int colours(const QImage& image, const QRect& r);
int changedPixels(const QImage& a, const QImage& b, const QRect& r);

} // namespace kuv::test
