// The picture push button through the test host, driven by synthetic mouse and focus messages.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/eventlog.h>
#include <kuv/module.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives one picture push button in a test host and checks what it sends, what it draws and what
// its properties read back. A test usually takes a running button linked to a probe, acts on it
// through window messages, property puts or a partner's long value, then reads the probe's list or
// a rendered image. Images are compared with earlier images of the same button, so the order of
// puts and snapshots within a test matters. The list of picture names is shared by the
// type-information and drawing tests, which both depend on its order.
const QString kProgId = QStringLiteral("Kuv.IconicPush.1");
// These must agree with the component's own dispatch ids, since the tests address members by
// number. ID_PRESS is called as a method; the others are read or written as properties.
enum : DISPID { ID_IMAGE = 1, ID_PRESS = 2, ID_TIP3 = 3, ID_FILENAME = 4, ID_SOURCE = 5, ID_STATUS = 6 };
using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;   // value, type code

// Order is part of the contract: the documentation string lists the names in this sequence, and
// the last one is what an unknown name falls back to. A new picture therefore has to go before the
// last entry, in the same place as in the component.
const QStringList kImages = {
    "Калькулятор", "Часы",    "Дискета",     "Документ",  "Параметры", "Принтер", "Конфигурация",
    "Вибростенд 1", "Вибростенд 2", "Информация", "Таймер", "Обновление", "Выбор папки", "Сохранить",
    "Открыть",     "Вперед",  "Назад",       "Вверх",     "Старт",     "Стоп",    "Очистить"};
// Fill colour of the box, seen at its centre when no picture covers it.
const QRgb kBody = qRgb(70, 170, 255);

// Google Test builds a new fixture for each test, so every test starts with its own host. Only the
// registration and the current directory reach beyond it, and SetUp and TearDown deal with those.
class IconicPush : public ::testing::Test {
protected:
    // Registration has to come before any create by program id.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvIconicPush")); }
    // Resets the current directory that the file-picture test changes. TearDown also runs when a
    // failed ASSERT leaves that test early.
    void TearDown() override { setWinCurrentDirectory(QString()); }

    // A running button with a probe on contact 1; the leave the tracking posts at creation is handled.
    Rig button() {
        // The rectangle fixes numbers used throughout: 80 x 80 at (10, 10), so client point (40,
        // 40) is the middle and x = 150 lies outside.
        Rig r = withProbe(host, host.create(kProgId, true, 0, QRect(10, 10, 80, 80)), {{1, 2}});
        host.start();
        processPending();
        // Cleared last, after the pending messages have run, so that a test's expected list starts
        // with its own first action.
        r.sink->clear();
        return r;
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    void put(const Rig& r, DISPID id, const Variant& v) { ASSERT_EQ(host.put(*r.block, id, v), S_OK) << id; }
    static void mouse(const Rig& r, UINT msg, int x = 40, int y = 40) {
        SendMessage(r.block->wnd, msg, msg == WM_LBUTTONDOWN ? WPARAM(MK_LBUTTON) : 0, MAKELPARAM(x, y));
    }
    // Keeps value and type in order of arrival; text and source window are left out and checked
    // separately in the click table.
    static Sent sent(const Rig& r) {
        Sent out;
        for (const Received& x : r.sink->received) out.push_back({x.value, x.type});
        return out;
    }
    // The image's address travels as an integer, so the image must stay alive during the call. The
    // component paints at its place in the view, hence the crop at (10, 10). The opaque black fill
    // gives every snapshot the same background, which makes exact comparison of two faces
    // meaningful.
    QImage face(const Rig& r) {
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(*r.block, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, 80, 80);
    }
    // The tooltip window the component made (a top-level pop-up it owns).
    static HWND tipWindow(const TestHost::Component& c) {
        // Tries handle values one by one and relies on the host's handles being small integers.
        // Zero means that no tooltip window was found.
        for (HWND h = 1; h < 100000; ++h)
            if (IsWindow(h) && GetParent(h) == c.wnd && GetClassName(h) == QStringLiteral("tooltips_class32")) return h;
        return 0;
    }

    TestHost host;
};

// Compares each channel on its own, limits included, and ignores alpha.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The number of pixels of the middle row close to colour c.
int rowRun(const QImage& img, QRgb c) {
    // Counts matches over the whole row, so they need not be adjacent; in an 80 pixel high face
    // this is row 40.
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += near(img.pixel(x, img.height() / 2), c, 30);
    return n;
}

} // namespace

TEST_F(IconicPush, RegistersAndReportsItsNames) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    // The display name is checked here in the registry record and below in the loaded module, so
    // both sources have to agree.
    EXPECT_EQ(rec->displayName, QStringLiteral("Кнопка с картинкой"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Кнопка с картинкой"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(IconicPush, CreationContactsAndMembers) {
    Rig r = button();
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_WIDTH).toInt(), 80);
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_HEIGHT).toInt(), 80);
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_QUEONRUN).toInt(), 1);
    EXPECT_TRUE(host.get(*r.block, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Кнопка с картинкой_")));
    // Contacts are read from a second component, created with the operate flag false.
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На выходе управляющий импульс"));
    EXPECT_EQ(pins.at(1).contactType, OUT_BOOL);

    // This reads as the last list entry even though no picture has been set; the drawing test
    // shows that the face is still the bare box at this point.
    EXPECT_EQ(host.get(*r.block, ID_IMAGE).toString(), QStringLiteral("Очистить"));
    EXPECT_EQ(host.get(*r.block, ID_SOURCE).toString(), QStringLiteral("Загрузить из списка"));
    EXPECT_EQ(host.get(*r.block, ID_FILENAME).toString(), QString());
    EXPECT_FALSE(host.get(*r.block, ID_STATUS).toBool()) << "starts released";

    const TypeInfo* info = r.block->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvIconicPush"));
    QString n, doc;
    ASSERT_EQ(info->GetDocumentation(ID_IMAGE, &n, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("Изображение:") + kImages.join(';') + ';');
    // Hidden members give no documentation, yet the name lookup below must still find one of them.
    for (DISPID hidden : {ID_TIP3, ID_STATUS}) EXPECT_NE(info->GetDocumentation(hidden, &n, &doc), S_OK) << hidden;
    DISPID id = 0;
    EXPECT_EQ(r.block->dispatch()->GetIDsOfNames(QStringLiteral("Статус"), &id), S_OK);
    EXPECT_EQ(id, ID_STATUS);

    // ImageSource takes the two option texts; anything else means the list. It is not a change of the project.
    put(r, ID_SOURCE, Variant(QStringLiteral("Загрузить из файла")));
    EXPECT_EQ(host.get(*r.block, ID_SOURCE).toString(), QStringLiteral("Загрузить из файла"));
    put(r, ID_SOURCE, Variant(QStringLiteral("что-то")));
    EXPECT_EQ(host.get(*r.block, ID_SOURCE).toString(), QStringLiteral("Загрузить из списка"));
}

// Every way in: what the partner receives (values and type codes, in order), the
// pressed state left behind and what a partner asking later (GetUncertainData) gets.
TEST_F(IconicPush, ClickLeaveFocusPressAndSetStatusAsOneTable) {
    // SetStatusOtherCase differs from SetStatus1 only in the case of the text, which shows that
    // the command name is matched exactly.
    enum Step { Down, Up, UpOutside, Leave, FocusLost, Press, SetStatus1, SetStatus0, SetStatusOtherCase };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Sent sent;
        bool pressed;
        std::optional<std::int32_t> asked;   // what GetUncertainData re-sends (nothing before a first pulse)
    };
    // The value sent again is not simply the last one sent: a click sends 1, 0 and later answers
    // 1, while Press sends 1, 0, 0 and later answers 0. Leaving drops the press silently, so the
    // following Up finds nothing to release; losing focus while pressed sends a single 0. A press
    // made by setStatus counts like one by the mouse, so a release after it sends the full 1, 0.
    const Case cases[] = {
        {"click", {Down, Up}, {{1, 0}, {0, 0}}, false, 1},
        {"release without a press: not pressed at the start", {Up}, {}, false, {}},
        {"down, leave, up", {Down, Leave, Up}, {}, false, {}},
        {"released outside", {Down, UpOutside}, {}, false, {}},
        {"down, focus lost", {Down, FocusLost}, {{0, 0}}, false, 0},
        {"down, focus lost, up", {Down, FocusLost, Up}, {{0, 0}}, false, 0},
        {"focus lost unpressed", {FocusLost}, {}, false, {}},
        {"Press", {Press}, {{1, 0}, {0, 0}, {0, 0}}, false, 0},
        {"Press while held", {Down, Press}, {{1, 0}, {0, 0}, {0, 0}}, true, 0},
        {"setStatus 1", {SetStatus1}, {}, true, -1},
        {"setStatus 1, then a release", {SetStatus1, Up}, {{1, 0}, {0, 0}}, false, 1},
        {"held, setStatus 0", {Down, SetStatus0, Up}, {}, false, 0},
        {"SetStatus in another case", {SetStatusOtherCase}, {}, false, {}},
    };
    for (const Case& c : cases) {
        // A new button for each case, because both the pressed state and the value to re-send
        // persist between steps.
        Rig r = button();
        for (Step s : c.steps) {
            switch (s) {
            case Down: mouse(r, WM_LBUTTONDOWN); break;
            case Up: mouse(r, WM_LBUTTONUP); break;
            case UpOutside: mouse(r, WM_LBUTTONUP, 150, 40); break;
            case Leave: SendMessage(r.block->wnd, WM_MOUSELEAVE, 0, 0); break;
            case FocusLost: SendMessage(r.block->wnd, WM_KILLFOCUS, 0, 0); break;
            case Press: ASSERT_EQ(host.call(*r.block, ID_PRESS, {}), S_OK); break;
            case SetStatus1: host.sendLong(*r.block, 1, 1, QStringLiteral("setStatus")); break;
            case SetStatus0: host.sendLong(*r.block, 1, 0, QStringLiteral("setStatus")); break;
            case SetStatusOtherCase: host.sendLong(*r.block, 1, 1, QStringLiteral("setstatus")); break;
            }
        }
        EXPECT_EQ(sent(r), c.sent) << c.what;
        for (const Received& x : r.sink->received) {
            EXPECT_EQ(x.text, helpOf(host, *r.block)) << c.what;
            EXPECT_EQ(x.source, r.block->wnd) << c.what;
        }
        EXPECT_EQ(host.get(*r.block, ID_STATUS).toBool(), c.pressed) << c.what;
        // Emptied first so that only the answer to the pull is counted.
        r.sink->clear();
        pull(r);
        // Has to be an ASSERT, since the first element is read below.
        ASSERT_EQ(r.sink->received.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(r.sink->received[0].value, *c.asked) << c.what;
        }
    }
}

TEST_F(IconicPush, EachImageHasItsOwnIconAndAnUnknownNameShowsTheLast) {
    Rig r = button();
    // Must be taken before the first put of an image; it is the reference for a face without a
    // picture.
    const QImage plain = face(r);
    EXPECT_TRUE(near(plain.pixel(40, 40), kBody, 2)) << "no image set: only the rounded box";
    EXPECT_TRUE(near(plain.pixel(1, 40), qRgb(100, 100, 100), 40)) << "its frame";
    std::vector<QImage> faces;
    for (const QString& name : kImages) {
        put(r, ID_IMAGE, Variant(name));
        EXPECT_EQ(host.get(*r.block, ID_IMAGE).toString(), name);
        faces.push_back(face(r));
        EXPECT_NE(faces.back(), plain) << name.toStdString();
    }
    // Compares each pair once: 21 names give 21 * 20 / 2 = 210 comparisons.
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t j = i + 1; j < faces.size(); ++j)
            EXPECT_NE(faces[i], faces[j]) << kImages[int(i)].toStdString() << " / " << kImages[int(j)].toStdString();
    EXPECT_GT(rowRun(faces[std::size_t(kImages.indexOf("Стоп"))], qRgb(220, 30, 30)), 30) << "a red square";
    EXPECT_GT(rowRun(faces[std::size_t(kImages.indexOf("Старт"))], qRgb(40, 190, 60)), 10) << "a green triangle";

    // The trailing space alone makes the name unknown.
    put(r, ID_IMAGE, Variant(QStringLiteral("Калькулятор ")));
    EXPECT_EQ(host.get(*r.block, ID_IMAGE).toString(), QStringLiteral("Очистить")) << "names compare exactly";
    EXPECT_EQ(face(r), faces.back()) << "and the picture is the one the name says";
}

TEST_F(IconicPush, HeldThePictureIsInsetAndReleasedItIsWhole) {
    Rig r = button();
    put(r, ID_IMAGE, Variant(QStringLiteral("Стоп")));
    const QImage whole = face(r);
    mouse(r, WM_LBUTTONDOWN);
    const QImage held = face(r);
    // Inset by (80 + 80) / 40 = 4 pixels on each side: the square shrinks by a tenth.
    const int w = rowRun(whole, qRgb(220, 30, 30)), h = rowRun(held, qRgb(220, 30, 30));
    EXPECT_LT(h, w);
    // The picture's box goes from 80 to 80 - 2 * 4 = 72 pixels, so a run of 40 would become 36;
    // the 3 pixels allow for rounding and blended edges.
    EXPECT_NEAR(h, w * 72 / 80, 3);
    SendMessage(r.block->wnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(face(r), whole);
    host.sendLong(*r.block, 1, 1, QStringLiteral("setStatus"));
    EXPECT_EQ(face(r), held) << "a partner's setStatus presses it";
}

TEST_F(IconicPush, PicturesFromFilesByPathForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("pic.png"))));
    // With "sub" as the current directory, "..\pic.png" leads to the saved file, while plain
    // "pic.png" is looked for inside "sub" and is not there.
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(dir.filePath(QStringLiteral("sub")))));
    const QString drive = toWindows(dir.filePath(QStringLiteral("pic.png")));   // "X:\..." or the POSIX path

    Rig r = button();
    const QImage plain = face(r);
    put(r, ID_SOURCE, Variant(QStringLiteral("Загрузить из файла")));
    EXPECT_EQ(face(r), plain) << "no file name: only the rounded box";
    struct Case { const char* what; QString name; bool shown; };
    const Case cases[] = {
        {"POSIX absolute", dir.filePath(QStringLiteral("pic.png")), true},
        {"as Windows text", drive, true},
        {"forward slashes", QString(drive).replace('\\', '/'), true},
        {"one level up", QStringLiteral("..\\pic.png"), true},
        {"relative, not there", QStringLiteral("pic.png"), false},
        {"missing", dir.filePath(QStringLiteral("none.png")), false},
    };
    for (const Case& c : cases) {
        // Cleared per case so that the count of one below belongs to this file name alone.
        clearEventLog();
        put(r, ID_FILENAME, Variant(c.name));
        const QImage img = face(r);
        EXPECT_EQ(near(img.pixel(40, 40), qRgb(0, 200, 0), 10), c.shown) << c.what;
        if (!c.shown) {
            // The cases before these showed the green picture, so this also proves that a failed
            // load drops the old one.
            EXPECT_EQ(img, plain) << c.what;
            EXPECT_EQ(eventLogRecords(QStringLiteral("KuvIconicPush")).size(), 1u) << c.what << ": reported";
            // Draws again with the same bad name: a repaint must not add a second record.
            face(r);
            EXPECT_EQ(eventLogRecords(QStringLiteral("KuvIconicPush")).size(), 1u) << c.what << ": once";
        }
    }
    // The last case left a missing file, so a good name is needed before testing which source
    // wins.
    put(r, ID_FILENAME, Variant(dir.filePath(QStringLiteral("pic.png"))));
    put(r, ID_IMAGE, Variant(QStringLiteral("Стоп")));
    EXPECT_TRUE(near(face(r).pixel(40, 40), qRgb(0, 200, 0), 10)) << "the file, not the list";
    put(r, ID_SOURCE, Variant(QStringLiteral("Загрузить из списка")));
    EXPECT_TRUE(near(face(r).pixel(40, 40), qRgb(220, 30, 30), 30));
}

TEST_F(IconicPush, TheToolTipUnderBothIdsCoversTheButton) {
    Rig r = button();
    const HWND tip = tipWindow(*r.block);
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 0);
    // The tool is found by window and id together, so 2000 must match the id the component uses.
    // The text is copied out before the second message fills the same structure.
    auto tool = [&] {
        TOOLINFOW ti;
        ti.hwnd = r.block->wnd;
        ti.uId = 2000;
        SendMessage(tip, TTM_GETTEXTW, 0, LPARAM(&ti));
        QString text = ti.lpszText;
        SendMessage(tip, TTM_GETTOOLINFOW, 0, LPARAM(&ti));
        return std::make_pair(text, ti.rect);
    };
    put(r, DISPID_KUV_TOOLTIP, Variant(QStringLiteral("Пуск насоса")));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 1);
    EXPECT_EQ(tool().first, QStringLiteral("Пуск насоса"));
    EXPECT_EQ(tool().second, QRect(0, 0, 80, 80));
    EXPECT_EQ(host.get(*r.block, ID_TIP3).toString(), QStringLiteral("Пуск насоса"));
    put(r, ID_TIP3, Variant(QStringLiteral("Стоп насоса")));
    // Still one: new text updates the existing tool instead of adding another, whichever id it is
    // written through.
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 1);
    EXPECT_EQ(tool().first, QStringLiteral("Стоп насоса"));
    EXPECT_EQ(host.get(*r.block, DISPID_KUV_TOOLTIP).toString(), QStringLiteral("Стоп насоса"));
    MoveWindow(r.block->wnd, 10, 10, 120, 60, true);
    processPending();
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 1);
    EXPECT_EQ(tool().second, QRect(0, 0, 120, 60)) << "the tool follows the size";
    host.destroy(*r.block);
    EXPECT_FALSE(IsWindow(tip));
}

TEST_F(IconicPush, SavesOnlyTheBaseProperties) {
    Rig r = button();
    put(r, ID_IMAGE, Variant(QStringLiteral("Стоп")));
    put(r, ID_FILENAME, Variant(QStringLiteral("/tmp/x.png")));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    // Looks at the values rather than the names, so the picture settings would be noticed under
    // any property name.
    for (const auto& [name, value] : bag.items()) {
        EXPECT_NE(value.toString(), QStringLiteral("Стоп")) << name.toStdString();
        EXPECT_NE(value.toString(), QStringLiteral("/tmp/x.png")) << name.toStdString();
    }
    ASSERT_TRUE(bag.find(QStringLiteral("_Version")));
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30001);
}
