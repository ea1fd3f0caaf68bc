// The static label and the text label through the test host and their modules.
#include <component_rig.h>
#include <test_paths.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests two label components side by side through one TestHost: a text label with three contacts
// and a static label with none. Where they agree, one loop runs the same checks on both program
// ids; tables hold what differs, such as property numbers, stored names and versions. Painting is
// checked on pixels, either from a page image that DrawInBuffer paints into or from the window
// itself. The last part works the modal settings sheet, with a timer armed before the message that
// opens it.
const QString kLabel = QStringLiteral("Kuv.LabelText.1");
const QString kStatic = QStringLiteral("Kuv.StdLabelText.1");
// Both labels share the numbers 1 to 7. They part at 8, which is a method in one and the text
// colour in the other, so shared loops go through textColorId().
enum : DISPID { ID_SIZE = 1, ID_STYLE, ID_TRANSPARENT, ID_BACK, ID_TEXT, ID_ALIGN, ID_FRAME };
constexpr DISPID ID_SENDTEXT = 8;   // text label
// The text colour: 9 in the text label, 8 in the static label.
DISPID textColorId(const QString& progId) { return progId == kLabel ? 9 : 8; }

// These texts are the property values themselves, and the component compares them exactly, so a
// change of case or spelling makes an unknown alignment.
const QString kLeft = QStringLiteral("По левому краю");
const QString kMiddle = QStringLiteral("По середине");
const QString kRight = QStringLiteral("По правому краю");

// The gray value of this colour is (16 * 11 + 32 * 16 + 48 * 5) / 32 = 29, which darkColumns()
// counts as dark. A face that left the page unpainted would therefore look like text from edge to
// edge.
constexpr QRgb kPage = 0xFF102030;

class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLabelText"));
        registerComponentModule(QStringLiteral("KuvStdLabelText"));
    }

    TestHost::Component& make(const QString& progId, bool operate = true) {
        return host.create(progId, operate, 0, QRect(10, 10, 120, 30));
    }
    // The face as DrawInBuffer paints it into a page image, cut out at its place, at w x h.
    QImage face(const TestHost::Component& c, int w, int h) {
        // The size is set before painting and stays set afterwards, so a call to face() also
        // resizes the component for the checks that follow it.
        host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(w)));
        host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(h)));
        // Large enough for the biggest face asked for: 300 x 60 at (10, 10) ends at 310 x 70.
        // QImage::copy() fills what lies outside the image with blank pixels, which would spoil
        // the comparison.
        QImage page(400, 200, QImage::Format_ARGB32);
        page.fill(kPage);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
        // The place is read back from the component, so the cut follows wherever it now stands.
        const int x = host.get(c, DISPID_KUV_LEFT).toInt(), y = host.get(c, DISPID_KUV_TOP).toInt();
        return page.copy(x, y, w, h);
    }
    // What the window shows (its paint handler).
    static QImage shown(const TestHost::Component& c) {
        ShowWindow(c.wnd, SW_SHOW);
        QWidget* w = windowFromHandle(c.wnd)->widget();
        return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    TestHost host;
};

// The first and last columns with a dark pixel (the text), -1 when none.
std::pair<int, int> darkColumns(const QImage& img) {
    int first = -1, last = -1;
    // Goes column by column and leaves a column at its first dark pixel. `first` is set once while
    // `last` moves on, so gaps between letters don't matter; a single dark column 7 gives {7, 7}.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 80) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

ValueRecord textRecord(const QString* s) { return ValueRecord::text(s); }

// The marker keeps a record without a text apart from one that carries an empty text.
QString sentText(const Received& got) {
    const QString* s = got.record.textPointer();
    return s ? *s : QStringLiteral("<none>");
}

Variant blobOf(std::uint32_t length, std::size_t dataBytes) {
    SafeArray a(VT_UI1, std::uint32_t(4 + dataBytes));
    std::uint8_t* b = a.data<std::uint8_t>();
    // Writes the length lowest byte first: 4096 is 0x1000 and becomes 00 10 00 00. The size of the
    // data is chosen apart from it, so a blob can claim more or less than it holds.
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(length >> (8 * i));
    for (std::size_t i = 0; i < dataBytes; ++i) b[4 + i] = 0x5A;
    return Variant(std::move(a));
}

// The warnings printed while f runs.
QStringList warningsDuring(const std::function<void()>& f) {
    // Qt takes a plain function pointer as its handler, so the lambda can't capture the list and
    // reaches it through this static pointer instead.
    static QStringList* sink = nullptr;
    QStringList got;
    sink = &got;
    // The handler replaces the previous one and passes nothing on: while f runs, warnings are
    // collected and other messages are dropped.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (t == QtWarningMsg && sink) sink->push_back(m);
    });
    f();
    // The old handler goes back in before the pointer is cleared, and both happen before the list
    // leaves this function, so a later message can't write to a list that is gone.
    qInstallMessageHandler(previous);
    sink = nullptr;
    return got;
}

} // namespace

TEST_F(Labels, BothRegisterAndStartWithTheirDefaults) {
    // The designSize and contacts are checked on a component in the design view, and the sizes and
    // property defaults on a second one in the operator view.
    struct Case {
        QString progId, displayName, captionStem, text;
        std::int32_t info1, back, operateW, operateH;
        std::vector<std::int32_t> designSize;
        std::set<std::int32_t> contacts;
        QString textLibName;
    };
    const Case cases[] = {
        {kLabel, QStringLiteral("Метка"), QStringLiteral("Метка_"), QStringLiteral("Текст метки"), 1, 0xFFFFFF, 120, 30,
         {180, 45}, {1, 2, 3}, QStringLiteral("Text")},
        {kStatic, QStringLiteral("Текст"), QStringLiteral("Текст_"), QStringLiteral("Комментарий"), 0, 0x808080, 140, 30,
         {0, 0}, {}, QStringLiteral("String")},
    };
    // insert() reports false for a value already present, so these sets, which outlive the loop,
    // catch two labels that share a class id or a library id.
    std::set<CLSID> clsids;
    std::set<Guid> libids;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.progId.toStdString());
        auto rec = ClassRegistry::instance().findProgId(k.progId);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, k.displayName);
        EXPECT_EQ(rec->compInfo1, k.info1);
        EXPECT_EQ(rec->compInfo2, 1);
        EXPECT_TRUE(clsids.insert(rec->clsid).second);
        EXPECT_TRUE(libids.insert(rec->libid).second);

        TestHost::Component& design = make(k.progId, false);
        const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
        // The list may be longer than two, so its length is checked first and then just the first
        // two numbers, width and height, are compared.
        ASSERT_GE(standard.size(), 2u);
        EXPECT_EQ(std::vector<std::int32_t>(standard.begin(), standard.begin() + 2), k.designSize);
        std::set<std::int32_t> pins;
        for (const auto& [n, pin] : announced(host, design)) pins.insert(n);
        EXPECT_EQ(pins, k.contacts);

        TestHost::Component& c = make(k.progId);
        // make() asks for 120 x 30 in both cases. The text label keeps that, while the static
        // label comes out 140 wide.
        EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), k.operateW);
        EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), k.operateH);
        EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(k.captionStem));
        EXPECT_EQ(host.get(c, ID_TEXT).toString(), k.text);
        EXPECT_EQ(host.get(c, ID_BACK).toInt(), k.back);
        EXPECT_EQ(host.get(c, ID_SIZE).toInt(), 12);
        EXPECT_EQ(host.get(c, ID_STYLE).toString(), QStringLiteral("FontStyleItalic"));
        // True reads as -1 when taken as an integer; the frame below is false and reads as 0.
        EXPECT_EQ(host.get(c, ID_TRANSPARENT).toInt(), -1);
        EXPECT_EQ(host.get(c, ID_FRAME).toInt(), 0);
        EXPECT_EQ(host.get(c, ID_ALIGN).toString(), kLeft);
        EXPECT_EQ(host.get(c, textColorId(k.progId)).toInt(), 0);

        DISPID id = 0;
        // Both labels answer to "String" on the dispatch interface, although the text label's type
        // information calls the same property "Text". Scripts and type information thus need
        // separate checks.
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("String"), &id), S_OK);
        EXPECT_EQ(id, ID_TEXT);
        const TypeInfo* info = c.dispatch()->GetTypeInfo();
        ASSERT_TRUE(info);
        QString libName;
        // Looks the property up by number, since its name is what is in question. Without a match
        // libName stays empty and the comparison fails.
        for (const VarDesc& v : info->vars)
            if (v.memid == ID_TEXT) libName = v.name;
        EXPECT_EQ(libName, k.textLibName);
    }
    // The registration tool lists both.
    QProcess p;
    // The tool runs as a process of its own, so it has to find the modules without what this
    // process has registered.
    p.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Kuv.LabelText.1\t"))) << out.toStdString();
    // The fields are separated by tabs: module, display name and then the two numbers, the same
    // values as compInfo1 and compInfo2 in the table above.
    EXPECT_TRUE(out.contains(QStringLiteral("KuvLabelText.so\tМетка\t1\t1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Kuv.StdLabelText.1\t"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("KuvStdLabelText.so\tТекст\t0\t1"))) << out.toStdString();

    const auto& pins = announced(host, make(kLabel, false));
    // The count is asserted first because at() throws for a missing contact.
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вход"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На вход подается строка - надпись метки"));
    EXPECT_EQ(pins.at(1).contactType, IN_STRING);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_TEXT);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Выход"));
    EXPECT_EQ(pins.at(2).description, QStringLiteral("На выход подается строка - надпись метки"));
    EXPECT_EQ(pins.at(2).contactType, OUT_STRING);
    EXPECT_EQ(pins.at(2).valueKind, VALUE_TEXT);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
}

TEST_F(Labels, TextFromTheInputIsShownAndPassedOnInTheOperatorViewOnly) {
    // first -> second -> probe, all in the operator view.
    TestHost::Component& first = make(kLabel);
    TestHost::Component& second = make(kLabel);
    // Contact 2 of the first label feeds contact 1 of the second. The record below goes to the
    // first alone, so the text can reach the second and the probe only over the links.
    host.link(first, 2, second, 1);
    Rig r = withProbe(host, second, {{2, 6}});
    const QString incoming = QStringLiteral("Насос 2 включён");
    const ValueRecord rec = textRecord(&incoming);
    host.sendRecord(first, 1, &rec);
    EXPECT_EQ(host.get(first, ID_TEXT).toString(), incoming);
    EXPECT_EQ(host.get(second, ID_TEXT).toString(), incoming);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].record.type, RECORD_TEXT);
    EXPECT_EQ(sentText(r.sink->received[0]), incoming);
    EXPECT_NE(r.sink->received[0].record.payload.pointer, &incoming) << "the label's own text goes out";

    // Another type, a null text, another contact: ignored.
    ValueRecord number;
    number.type = RECORD_FLOAT;
    number.payload.f32 = 1.5f;
    const QString other = QStringLiteral("другое");
    const ValueRecord otherRec = textRecord(&other);
    struct Bad { const char* what; std::int32_t pin; const ValueRecord* rec; };
    const ValueRecord nullText = textRecord(nullptr);
    // The last two entries carry a good text with the right type, so their contact number is the
    // sole ground for refusal. The first two come in on the right contact with a wrong content.
    const Bad bad[] = {{"a float", 1, &number}, {"a null text", 1, &nullText}, {"contact 2", 2, &otherRec},
                       {"contact 3", 3, &otherRec}};
    for (const Bad& b : bad) {
        host.sendRecord(second, b.pin, b.rec);
        EXPECT_EQ(host.get(second, ID_TEXT).toString(), incoming) << b.what;
    }
    EXPECT_EQ(r.sink->received.size(), 1u);

    // The design view keeps its text and sends nothing.
    TestHost::Component& design = make(kLabel, false);
    Rig d = withProbe(host, design, {{2, 6}});
    // The same record that the operator view took above, so the view is the only difference.
    host.sendRecord(design, 1, &rec);
    EXPECT_EQ(host.get(design, ID_TEXT).toString(), QStringLiteral("Текст метки"));
    EXPECT_TRUE(d.sink->received.empty());
}

TEST_F(Labels, ATextRoundALoopOfLabelsIsShownByAllAndSentOnceEach) {
    TestHost::Component& first = make(kLabel);
    TestHost::Component& second = make(kLabel);
    host.link(first, 2, second, 1);
    // This second link closes the ring: what the first label sends comes back to it through the
    // second.
    host.link(second, 2, first, 1);
    Rig r = withProbe(host, second, {{2, 6}});
    const QString incoming = QStringLiteral("по кругу");
    const ValueRecord rec = textRecord(&incoming);
    host.sendRecord(first, 1, &rec);
    EXPECT_EQ(host.get(first, ID_TEXT).toString(), incoming);
    EXPECT_EQ(host.get(second, ID_TEXT).toString(), incoming);
    // One record shows that the round ends. If the first label sent the returning text on again,
    // the second would receive it once more and the probe would count further records, or the
    // sends would not end at all.
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(sentText(r.sink->received[0]), incoming);
    // Starts the round at the other label. The first gets the text over the closing link, and the
    // probe goes from one record to two, the single send by the second label.
    host.put(second, ID_TEXT, Variant(QStringLiteral("обратно")));
    EXPECT_EQ(host.get(first, ID_TEXT).toString(), QStringLiteral("обратно"));
    EXPECT_EQ(r.sink->received.size(), 2u);
}

TEST_F(Labels, TheTextPropertyAndSendTextSendTheText) {
    for (bool operate : {true, false}) {
        // Unlike a text from the input, which the design view ignores, a text set as a property is
        // sent in both views.
        Rig r = withProbe(host, make(kLabel, operate), {{2, 6}});
        host.put(*r.block, ID_TEXT, Variant(QStringLiteral("из сценария")));
        host.call(*r.block, ID_SENDTEXT, {});
        // One record comes from setting the property and the other from SendText, both with the
        // same text.
        ASSERT_EQ(r.sink->received.size(), 2u) << operate;
        for (const Received& got : r.sink->received) EXPECT_EQ(sentText(got), QStringLiteral("из сценария")) << operate;
    }
    // The static label has no contacts and no SendText.
    TestHost::Component& s = make(kStatic);
    host.put(s, ID_TEXT, Variant(QStringLiteral("комментарий")));
    EXPECT_EQ(host.get(s, ID_TEXT).toString(), QStringLiteral("комментарий"));
    DISPID id = 0;
    EXPECT_EQ(s.dispatch()->GetIDsOfNames(QStringLiteral("SendText"), &id), DISP_E_UNKNOWNNAME);
}

TEST_F(Labels, AlignmentPlacesTheTextAndAnUnknownOneFallsBackToTheLeftStored) {
    for (const QString& progId : {kLabel, kStatic}) {
        SCOPED_TRACE(progId.toStdString());
        TestHost::Component& c = make(progId);
        host.put(c, ID_TEXT, Variant(QStringLiteral("WWW")));
        // An opaque white face leaves the text as the only dark part, which darkColumns() relies
        // on. The regular style avoids a slant that would move the edges of the letters.
        host.put(c, ID_TRANSPARENT, Variant(false));
        host.put(c, ID_BACK, Variant(std::int32_t(0xFFFFFF)));
        host.put(c, ID_STYLE, Variant(QStringLiteral("FontStyleRegular")));
        struct Case { QString alignment, readBack; int where; };   // where: -1 left, 0 middle, 1 right
        const Case cases[] = {
            {kLeft, kLeft, -1},
            {kMiddle, kMiddle, 0},
            {kRight, kRight, 1},
            {QStringLiteral("По центру"), kLeft, -1},
            {QString(), kLeft, -1},
            {QStringLiteral("по середине"), kLeft, -1},   // compared exactly
        };
        for (const Case& k : cases) {
            host.put(c, ID_ALIGN, Variant(k.alignment));
            // Read before face() on purpose: setting stores the text as given, and it is the
            // painting that replaces an unknown one with the left alignment. Swapping the two
            // steps would hide this.
            EXPECT_EQ(host.get(c, ID_ALIGN).toString(), k.alignment) << "no check when set";
            const QImage f = face(c, 200, 30);
            EXPECT_EQ(host.get(c, ID_ALIGN).toString(), k.readBack) << k.alignment.toStdString();
            const auto [first, last] = darkColumns(f);
            ASSERT_GE(first, 0) << k.alignment.toStdString();
            // On a face 200 wide the middle of the text must fall within 97 to 103. Left-aligned
            // text must start by column 4, and right-aligned text must reach column 193 or beyond.
            const int mid = (first + last) / 2;
            if (k.where < 0) EXPECT_LE(first, 4) << k.alignment.toStdString();
            if (k.where == 0) EXPECT_NEAR(mid, 100, 3) << k.alignment.toStdString();
            if (k.where > 0) EXPECT_GE(last, 193) << k.alignment.toStdString();
        }
    }
}

TEST_F(Labels, TheFaceFillsWithThePageOrTheBackColourAndDrawsTheFrame) {
    for (const QString& progId : {kLabel, kStatic}) {
        SCOPED_TRACE(progId.toStdString());
        TestHost::Component& c = make(progId);
        host.put(c, ID_BACK, Variant(std::int32_t(0x0000FF)));   // red
        // With no text, the pixel in the centre belongs to the background and can be compared
        // exactly.
        host.put(c, ID_TEXT, Variant(QString()));
        // The colour is packed as 0x00BBGGRR, so its bytes come out in reverse order in the QImage
        // value below.
        SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00336699);
        QImage f = face(c, 100, 30);
        EXPECT_EQ(f.pixel(50, 15), 0xFF996633u) << "transparent: the page colour the host set";
        EXPECT_EQ(f.pixel(0, 0), 0xFF996633u);
        EXPECT_EQ(f.pixel(99, 29), 0xFF996633u);
        host.put(c, ID_TRANSPARENT, Variant(false));
        f = face(c, 100, 30);
        EXPECT_EQ(f.pixel(50, 15), 0xFFFF0000u) << "the back colour";

        // The frame on 100 x 30: the dark outline (2, 2, 96 x 26), light edges along x 98, 99 and y 28, 29.
        host.put(c, ID_FRAME, Variant(true));
        // A medium gray leaves room on both sides: its gray value is 128, so the outline must be
        // below 98 and the light edges above 158.
        host.put(c, ID_BACK, Variant(std::int32_t(0x808080)));
        f = face(c, 100, 30);
        // Takes f by reference, so it reads the face painted just above and would follow a later
        // repaint.
        auto gray = [&](int x, int y) { return qGray(f.pixel(x, y)); };
        const int plain = gray(50, 15);
        // The outline's right and bottom sides lie under the light edges.
        for (QPoint p : {QPoint(2, 2), QPoint(50, 2), QPoint(97, 2), QPoint(2, 15), QPoint(2, 27)})
            EXPECT_LT(gray(p.x(), p.y()), plain - 30) << "outline at " << p.x() << "," << p.y();
        // An outline that starts at 2 and is 96 x 26 has its far sides at column 98 and row 28,
        // where the light edges are drawn over it. That is why no dark pixel is expected there.
        for (QPoint p : {QPoint(50, 28), QPoint(50, 29), QPoint(98, 15), QPoint(99, 15), QPoint(99, 1)})
            EXPECT_GT(gray(p.x(), p.y()), plain + 30) << "light edge at " << p.x() << "," << p.y();
        // These points lie right beside the lines: columns 1 and 3 on either side of the left
        // outline, 97 and 27 just inside the light edges. Equal gray there shows that the lines
        // are no thicker than they should be.
        for (QPoint p : {QPoint(1, 15), QPoint(3, 15), QPoint(50, 3), QPoint(97, 15), QPoint(50, 27)})
            EXPECT_EQ(gray(p.x(), p.y()), plain) << "fill at " << p.x() << "," << p.y();
    }
}

TEST_F(Labels, TheTextIsDrawnInItsColourSizeAndStyle) {
    TestHost::Component& c = make(kLabel);
    host.put(c, ID_TRANSPARENT, Variant(false));
    host.put(c, ID_BACK, Variant(std::int32_t(0xFFFFFF)));
    host.put(c, ID_TEXT, Variant(QStringLiteral("Метка")));
    host.put(c, 9, Variant(std::int32_t(0x0000FF)));
    int red = 0;
    QImage f = face(c, 160, 40);
    // Counts pixels with strong red and little green. White has green 255 and stays out, as do the
    // paler pixels at the smoothed edges of the letters.
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) red += qRed(f.pixel(x, y)) > 200 && qGreen(f.pixel(x, y)) < 60;
    EXPECT_GT(red, 20) << "the text in TextColor";

    // Back to black before measuring: pure red has a gray value of 255 * 11 / 32 = 87, above the
    // limit of 80 in darkColumns(), which would then find no text.
    host.put(c, 9, Variant(std::int32_t(0)));
    const auto [a0, a1] = darkColumns(face(c, 300, 60));
    host.put(c, ID_SIZE, Variant(std::int16_t(24)));
    const auto [b0, b1] = darkColumns(face(c, 300, 60));
    // The limit is one and a half times, not two, since letter widths don't grow exactly with the
    // size. A text 40 columns wide at size 12 must span more than 60 at size 24.
    EXPECT_GT(b1 - b0, (a1 - a0) * 3 / 2) << "twice the size, about twice the width";
    // An unknown style draws bold italic, as "FontStyleBoldItalic" does; the text is kept.
    host.put(c, ID_STYLE, Variant(QStringLiteral("FontStyleBoldItalic")));
    const QImage boldItalic = face(c, 300, 60);
    host.put(c, ID_STYLE, Variant(QStringLiteral("жирный")));
    EXPECT_EQ(face(c, 300, 60), boldItalic);
    EXPECT_EQ(host.get(c, ID_STYLE).toString(), QStringLiteral("жирный"));
    host.put(c, ID_STYLE, Variant(QStringLiteral("FontStyleRegular")));
    // Shows that the style changes the picture at all; without this the equality above would also
    // hold if the style were ignored.
    EXPECT_NE(face(c, 300, 60), boldItalic);
}

TEST_F(Labels, TheStaticLabelPaintsInBothViewsTheTextLabelInTheOperatorView) {
    struct Case { QString progId; bool operate, face; };
    // The text label in the design view is the one case where the back colour must not appear.
    const Case cases[] = {{kStatic, true, true}, {kStatic, false, true}, {kLabel, true, true}, {kLabel, false, false}};
    for (const Case& k : cases) {
        TestHost::Component& c = make(k.progId, k.operate);
        host.put(c, ID_TRANSPARENT, Variant(false));
        host.put(c, ID_BACK, Variant(std::int32_t(0x0000FF)));
        MoveWindow(c.wnd, 10, 10, 120, 30, true);   // the static label's design size is 0 x 0
        const QImage img = shown(c);
        ASSERT_EQ(img.size(), QSize(120, 30)) << k.progId.toStdString() << " " << k.operate;
        // The pixel sits near the top right corner, away from the start of the left-aligned text.
        // Comparing the match with k.face tests both presence and absence in one line.
        EXPECT_EQ(img.pixel(img.width() - 2, 1) == 0xFFFF0000u, k.face) << k.progId.toStdString() << " " << k.operate;
    }
}

TEST_F(Labels, PersistedNamesDefaultsAndRoundTrip) {
    // Ties a stored name to the default expected under it, the property it belongs to and another
    // value for the round trip. The set value differs from the default in each entry, so a
    // property that Load skipped can't pass by chance.
    struct Entry { QString name; Variant stored; DISPID id; Variant set; };
    struct Case { QString progId; std::uint32_t version; std::vector<Entry> entries; std::vector<QString> absent; };
    const DISPID staticColour = 8, labelColour = 9;
    // The same name can mean different things: "Цвет фона" holds the transparency flag in the
    // static label but the back colour in the text label. Names must therefore be looked up per
    // component, and the absent lists make sure that neither writes the other's name.
    const Case cases[] = {
        {kStatic, 0x30001,
         {{QStringLiteral("Цвет"), Variant(std::int32_t(0x808080)), ID_BACK, Variant(std::int32_t(0x123456))},
          {QStringLiteral("Размер цифр"), Variant(std::int32_t(12)), ID_SIZE, Variant(std::int16_t(20))},
          {QStringLiteral("Стиль текста"), Variant(QStringLiteral("FontStyleItalic")), ID_STYLE,
           Variant(QStringLiteral("FontStyleBold"))},
          {QStringLiteral("Цвет фона"), Variant(true), ID_TRANSPARENT, Variant(false)},
          {QStringLiteral("Надпись в рамке"), Variant(false), ID_FRAME, Variant(true)},
          {QStringLiteral("Цвет текста"), Variant(std::int32_t(0)), staticColour, Variant(std::int32_t(0x00FF00))}},
         {QStringLiteral("Прозрачность"), QStringLiteral("Data Base")}},
        {kLabel, 0x30000,
         {{QStringLiteral("Цвет фона"), Variant(std::int32_t(0xFFFFFF)), ID_BACK, Variant(std::int32_t(0x123456))},
          {QStringLiteral("Цвет текста"), Variant(std::int32_t(0)), labelColour, Variant(std::int32_t(0x00FF00))},
          {QStringLiteral("Прозрачность"), Variant(true), ID_TRANSPARENT, Variant(false)},
          {QStringLiteral("Размер цифр"), Variant(std::int32_t(12)), ID_SIZE, Variant(std::int16_t(20))},
          {QStringLiteral("Стиль текста"), Variant(QStringLiteral("FontStyleItalic")), ID_STYLE,
           Variant(QStringLiteral("FontStyleBold"))},
          {QStringLiteral("Надпись в рамке"), Variant(false), ID_FRAME, Variant(true)}},
         {QStringLiteral("Цвет"), QStringLiteral("Data Base")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.progId.toStdString());
        TestHost::Component& a = make(k.progId);
        PropertyBag fresh;
        ASSERT_EQ(persist(a)->Save(fresh), S_OK);
        EXPECT_EQ(fresh.find(QStringLiteral("_Version"))->toInt(), std::int32_t(k.version));
        for (const Entry& e : k.entries) {
            const Variant* v = fresh.find(e.name);
            ASSERT_TRUE(v) << e.name.toStdString();
            // The comparison goes by the type of the expected value, because the stored integer
            // may have another width than the one set: the size is put as a 16-bit number and
            // checked here as a plain integer.
            if (e.stored.vt() == VT_BSTR) EXPECT_EQ(v->toString(), e.stored.toString()) << e.name.toStdString();
            else if (e.stored.vt() == VT_BOOL) EXPECT_EQ(v->toBool(false), e.stored.toBool(false)) << e.name.toStdString();
            else EXPECT_EQ(v->toInt(), e.stored.toInt()) << e.name.toStdString();
        }
        for (const QString& n : k.absent) EXPECT_FALSE(fresh.contains(n)) << n.toStdString();
        EXPECT_FALSE(fresh.contains(QStringLiteral("Надпись"))) << "the text goes through the dispatch interface";

        // All properties are changed before the one save, so two entries that overwrote each other
        // under one name would be noticed.
        for (const Entry& e : k.entries) host.put(a, e.id, e.set);
        PropertyBag saved;
        ASSERT_EQ(persist(a)->Save(saved), S_OK);
        // A new component still holds its defaults, so the values found in it after Load must come
        // from the bag.
        TestHost::Component& b = make(k.progId);
        ASSERT_EQ(persist(b)->Load(saved), S_OK);
        for (const Entry& e : k.entries) {
            const Variant got = host.get(b, e.id);
            if (e.set.vt() == VT_BSTR) EXPECT_EQ(got.toString(), e.set.toString()) << e.name.toStdString();
            else if (e.set.vt() == VT_BOOL) EXPECT_EQ(got.toBool(false), e.set.toBool(false)) << e.name.toStdString();
            else EXPECT_EQ(got.toInt(), e.set.toInt()) << e.name.toStdString();
        }
    }
}

TEST_F(Labels, OlderVersionsReadOnlyTheirGroups) {
    // A bag with every name at non-default values, stored under an older version.
    struct Case { QString progId; std::uint32_t version; std::vector<DISPID> read, kept; };
    // The groups grow with the version. The static label adds size, style and transparency at
    // 0x10001, the frame at 0x10002 and the text colour by 0x30001; the text label adds size,
    // style and frame at 0x10001. The properties in read and kept together make up all six that
    // are stored.
    const Case cases[] = {
        {kStatic, 0x10000, {ID_BACK}, {ID_SIZE, ID_STYLE, ID_TRANSPARENT, ID_FRAME, 8}},
        {kStatic, 0x10001, {ID_BACK, ID_SIZE, ID_STYLE, ID_TRANSPARENT}, {ID_FRAME, 8}},
        {kStatic, 0x10002, {ID_BACK, ID_SIZE, ID_STYLE, ID_TRANSPARENT, ID_FRAME}, {8}},
        {kStatic, 0x30001, {ID_BACK, ID_SIZE, ID_STYLE, ID_TRANSPARENT, ID_FRAME, 8}, {}},
        {kLabel, 0x10000, {ID_BACK, 9, ID_TRANSPARENT}, {ID_SIZE, ID_STYLE, ID_FRAME}},
        {kLabel, 0x10001, {ID_BACK, 9, ID_TRANSPARENT, ID_SIZE, ID_STYLE, ID_FRAME}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.progId.toStdString() + " " + std::to_string(k.version));
        TestHost::Component& a = make(k.progId);
        const TestHost::Component& fresh = make(k.progId);
        // This value counts for the back colour alone; the next two lines give the two flags their
        // own.
        for (DISPID id : {ID_BACK, ID_TRANSPARENT, ID_FRAME}) host.put(a, id, Variant(std::int32_t(0x10203)));
        host.put(a, ID_TRANSPARENT, Variant(false));
        host.put(a, ID_FRAME, Variant(true));
        host.put(a, ID_SIZE, Variant(std::int16_t(30)));
        host.put(a, ID_STYLE, Variant(QStringLiteral("FontStyleBold")));
        host.put(a, textColorId(k.progId), Variant(std::int32_t(0x0A0B0C)));
        PropertyBag bag;
        ASSERT_EQ(persist(a)->Save(bag), S_OK);
        // Just the version changes and the names all stay in the bag. A property that keeps its
        // default was thus passed over because of the version and not because its entry was
        // missing.
        bag.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& b = make(k.progId);
        ASSERT_EQ(persist(b)->Load(bag), S_OK);
        // What was read must match a, the source of the bag; what was kept must match fresh, which
        // never loaded anything.
        for (DISPID id : k.read) EXPECT_EQ(host.get(b, id), host.get(a, id)) << "read: " << id;
        for (DISPID id : k.kept) EXPECT_EQ(host.get(b, id), host.get(fresh, id)) << "kept: " << id;
    }
}

TEST_F(Labels, TheOldFontIsReadOnlyWithTheLength92AndTheRestLoadsEitherWay) {
    TestHost::Component& a = make(kLabel);
    host.put(a, ID_BACK, Variant(std::int32_t(0x112233)));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_FALSE(bag.contains(QStringLiteral("Data Base"))) << "never written";
    bag.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));

    struct Case { const char* what; Variant blob; std::uint32_t version; bool refused; };
    // Here refused means that a warning naming the entry was printed. The last blob has a bad
    // length too, yet no warning is due, because version 0x10001 doesn't read the font at all.
    const Case cases[] = {
        {"92 and its bytes", blobOf(92, 92), 0x10000, false},
        {"92 and more bytes", blobOf(92, 100), 0x10000, false},
        {"92 but short", blobOf(92, 91), 0x10000, true},
        {"length 91", blobOf(91, 92), 0x10000, true},
        {"length 0", blobOf(0, 92), 0x10000, true},
        {"length 4096", blobOf(4096, 92), 0x10000, true},
        {"length 0xFFFFFFFF", blobOf(0xFFFFFFFFu, 92), 0x10000, true},
        {"a text", Variant(QStringLiteral("Arial")), 0x10000, true},
        {"a number", Variant(std::int32_t(92)), 0x10000, true},
        {"a later version: not read", blobOf(4096, 1), 0x10001, false},
    };
    for (const Case& k : cases) {
        PropertyBag in = bag;
        in.set(QStringLiteral("Data Base"), k.blob);
        in.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& c = make(kLabel);
        // An ASSERT inside the lambda leaves the lambda alone and not the test, so the checks
        // below still run after a failed Load.
        const QStringList warnings = warningsDuring([&] { ASSERT_EQ(persist(c)->Load(in), S_OK) << k.what; });
        const bool refused = !warnings.filter(QStringLiteral("Data Base")).isEmpty();
        EXPECT_EQ(refused, k.refused) << k.what << ": " << warnings.join(QLatin1Char('|')).toStdString();
        // The back colour differs from the default, so it proves that a refused font doesn't stop
        // the other properties from loading.
        EXPECT_EQ(host.get(c, ID_BACK).toInt(), 0x112233) << k.what << ": the rest loads";
        PropertyBag out;
        ASSERT_EQ(persist(c)->Save(out), S_OK);
        EXPECT_FALSE(out.contains(QStringLiteral("Data Base"))) << k.what;
    }
}

namespace {

// Runs `act` on the settings sheet once it is open (from the sheet's own loop).
void whenSheetOpens(std::function<void(QDialog&)> act, int tries = 50) {
    // The sheet is modal and runs its own event loop inside the call that opens it. The timer must
    // therefore be armed before that call, and it fires from within that loop. If the sheet isn't
    // up yet, the function arms another timer with one try less.
    QTimer::singleShot(0, [act = std::move(act), tries] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The object name is checked as well as the type, so that another dialog that happens to
        // be modal isn't operated by mistake.
        if (sheet && sheet->objectName() == QStringLiteral("LabelSettingsSheet")) act(*sheet);
        else if (tries > 0) whenSheetOpens(act, tries - 1);
    });
}

// Expects the sheet to have a button box, as the result of findChild() is used without a check.
QAbstractButton* sheetButton(QDialog& sheet, QDialogButtonBox::StandardButton which) {
    return sheet.findChild<QDialogButtonBox*>()->button(which);
}

// Clears KUV_AUTO_ANSWER for the length of a test, so that the settings sheet is really shown, and
// puts the saved value back afterwards. The value has to be read before it is cleared.
class Sheet : public Labels {
protected:
    void SetUp() override {
        // The override replaces the one in Labels, so without this call the two modules would not
        // be registered.
        Labels::SetUp();
        m_autoAnswer = qgetenv("KUV_AUTO_ANSWER");
        qunsetenv("KUV_AUTO_ANSWER");
    }
    void TearDown() override { qputenv("KUV_AUTO_ANSWER", m_autoAnswer); }
    QByteArray m_autoAnswer;
};

} // namespace

TEST_F(Sheet, TheSettingsSheetEditsTheStaticLabelsText) {
    struct Case {
        const char* what;
        // The steps run on one open sheet. OK and Cancel close it, so they can only come last;
        // Apply leaves it open for the next step.
        std::vector<std::pair<QString, QDialogButtonBox::StandardButton>> steps;   // type the text, press
        QString result;
    };
    const QString start = QStringLiteral("Комментарий");
    const Case cases[] = {
        {"OK", {{QStringLiteral("Линия 1\nЛиния 2"), QDialogButtonBox::Ok}}, QStringLiteral("Линия 1\nЛиния 2")},
        {"Cancel", {{QStringLiteral("не то"), QDialogButtonBox::Cancel}}, start},
        {"Apply, then Cancel",
         {{QStringLiteral("принято"), QDialogButtonBox::Apply}, {QStringLiteral("брошено"), QDialogButtonBox::Cancel}},
         QStringLiteral("принято")},
    };
    for (const Case& k : cases) {
        TestHost::Component& c = make(kStatic, false);
        // These start opposite to the result or, for disabled, as the neutral value of the chain
        // of ANDs below. The title stays empty if the callback doesn't run, so that case fails
        // too.
        bool checked = false, disabled = true;
        QString title, offered;
        // The callback takes locals by reference. They are still alive when it runs, because
        // SendMessage doesn't return until the sheet is closed.
        whenSheetOpens([&](QDialog& sheet) {
            title = sheet.windowTitle();
            offered = sheet.findChild<QTextEdit*>()->toPlainText();
            checked = sheet.findChild<QCheckBox*>()->isChecked();
            // One enabled button among the font and colour buttons turns the flag to false for
            // good; the check box is added after the loop in the same way.
            for (QPushButton* b : sheet.findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Шрифт...") || b->text() == QStringLiteral("Цвет..."))
                    disabled = disabled && !b->isEnabled();
            disabled = disabled && !sheet.findChild<QCheckBox*>()->isEnabled();
            for (const auto& [text, button] : k.steps) {
                sheet.findChild<QTextEdit*>()->setPlainText(text);
                sheetButton(sheet, button)->click();
            }
        });
        EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 0) << k.what;
        EXPECT_EQ(title, QStringLiteral("Текст - настройка параметров")) << k.what;
        EXPECT_EQ(offered, start) << k.what;
        EXPECT_TRUE(checked) << k.what << ": the back colour is 0x808080";
        EXPECT_TRUE(disabled) << k.what;
        EXPECT_EQ(host.get(c, ID_TEXT).toString(), k.result) << k.what;
    }
    // The check box follows the back colour.
    TestHost::Component& c = make(kStatic, false);
    host.put(c, ID_BACK, Variant(std::int32_t(0xFFFFFF)));
    // Starts as true, the opposite of what is expected, so a callback that didn't run makes the
    // test fail.
    bool checked = true;
    whenSheetOpens([&](QDialog& sheet) {
        checked = sheet.findChild<QCheckBox*>()->isChecked();
        // Closes the sheet without a change; otherwise the SendMessage below would not return.
        sheet.reject();
    });
    SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    EXPECT_FALSE(checked);
}

// Uses the plain fixture, which leaves KUV_AUTO_ANSWER as the test run has it, whereas Sheet
// clears it. No callback is armed here, so a sheet that did open would have nothing to close it
// and would hold up the call.
TEST_F(Labels, TheSettingsSheetIsNotShownWhenAnsweredAutomatically) {
    TestHost::Component& c = make(kStatic);
    EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 0);
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("Комментарий"));
}
