// The picture component: choosing one of ten image files, the image formats Qt
// reads, pure white let through, unreadable files, and its persistence.
#include <component_rig.h>

#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the component through its host the way a project would: values sent to its contact,
// properties put and got by dispatch id, and a draw call into an image owned by the test. The
// fixture writes small two-coloured images into a temporary folder, hands their names to a
// component and reads single pixels of the drawn result. Those pixels tell three outcomes apart:
// the file's colour, the component colour showing through, and page left untouched. Other tests
// check limits on the picture number, the event log, the type information and the order of stored
// properties.
const QString kProgId = QStringLiteral("Kuv.Picture.1");
// File name properties have consecutive ids, so picture index i is id 2 + i: index 0 is id 2 and
// index 9 is id 11.
constexpr DISPID ID_CURRENT = 1, ID_FIRST_FILE = 2;
// Differs from the component colour and from the image colours, so a pixel still holding it was
// not painted.
constexpr QRgb kPage = 0xFF204060;
constexpr QRgb kComponentColour = 0xFFEFEFEF;    // what the test host sets as the component colour
constexpr QRgb kBlue = 0xFF0000FF;

// The tolerance applies to red, green and blue separately, while alpha must match exactly. With
// tolerance 24, 0xFF0A0AF5 counts as near blue, since each channel is off by 10.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && qAlpha(a) == qAlpha(b);
}

// Components are created in one host per test. The tests keep a returned reference in use while
// creating further components, so it has to stay valid.
class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any create call, because the tests ask the host and the registry for the
        // component by its ProgId.
        registerComponentModule(QStringLiteral("KuvPicture"));
        ASSERT_TRUE(dir.isValid());
    }

    TestHost::Component& picture() { return host.create(kProgId); }
    // An image 40 x 40: the left half pure white, the right half the colour; written in the format.
    QString writeImage(const QString& name, const QByteArray& format, QRgb colour = kBlue) {
        // RGB32 carries no transparency, so the white half is opaque white and anything seen
        // through it comes from the component's drawing. Stretched from 40 to 128 pixels, the
        // colour border at column 20 lands at 64, which is why the tests sample columns 10 and
        // 110.
        QImage img(40, 40, QImage::Format_RGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? 0xFFFFFFFF : colour);
        const QString path = dir.filePath(name);
        QImageWriter w(path, format);
        // JPEG loses detail; the highest quality keeps the colours within the tolerance used for
        // that format.
        if (format == "jpeg") w.setQuality(100);
        // ASSERT needs a function returning void, so a failed write is only recorded here and the
        // path is still returned.
        EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
        return path;
    }
    void setFile(const TestHost::Component& c, int index, const QString& name) {
        // The index counts from 0 while the property names count from 1: index 3 is id 5,
        // Pic4_FileName. A failure leaves this helper only, and the calling test goes on.
        ASSERT_EQ(host.put(c, ID_FIRST_FILE + index, Variant(name)), S_OK);
    }
    // The face cut out of the page after DrawInBuffer.
    QImage face(const TestHost::Component& c) {
        QImage img(200, 200, QImage::Format_ARGB32);
        // Must be filled before drawing, since a new QImage holds undefined pixels.
        img.fill(kPage);
        // The image's address travels as an integer, so the image has to outlive the call.
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        const int x = host.get(c, DISPID_KUV_LEFTX).toInt(), y = host.get(c, DISPID_KUV_LEFTY).toInt();
        const int w = host.get(c, DISPID_KUV_COMPWIDTH).toInt(), h = host.get(c, DISPID_KUV_COMPHEIGHT).toInt();
        // Cuts out the component's rectangle, so pixel (0, 0) of the result is the component's own
        // corner wherever it sits on the page.
        return img.copy(x, y, w, h);
    }
    std::int32_t current(const TestHost::Component& c) { return host.get(c, ID_CURRENT).toInt(); }
    // A picture of the format shows its colour half; a lossless one lets its white half through.
    void checkFormat(const char* format, const char* file, int tolerance, bool lossless) {
        TestHost::Component& c = picture();
        setFile(c, 0, writeImage(QString::fromLatin1(file), QByteArray(format)));
        const QImage f = face(c);
        // Column 110 of 128 corresponds to column 34 of 40, well inside the coloured half and away
        // from the border.
        EXPECT_TRUE(near(f.pixel(110, 64), kBlue, tolerance)) << format << " " << std::hex << f.pixel(110, 64);
        // Exact white survives a lossless format and must give way to the component colour. After
        // JPEG a pixel may be slightly off white and be drawn as it is, so either result is
        // accepted.
        if (lossless) EXPECT_EQ(f.pixel(10, 64), kComponentColour) << format;
        else EXPECT_TRUE(near(f.pixel(10, 64), 0xFFFFFFFF, tolerance) || f.pixel(10, 64) == kComponentColour) << format;
    }

    // Declared before the host and so destroyed after it: the image files exist as long as the
    // components do.
    QTemporaryDir dir;
    TestHost host;
};

} // namespace

TEST_F(Picture, RegistersWithItsProgIdAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Рисунок"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
    TestHost::Component& c = picture();
    const auto& pins = announced(host, host.create(kProgId, false));
    // Stops the test here, as at(1) would throw if the contact were not announced.
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Номер"));
    EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
    // The default size of 128 by 128 is what the fixed pixel positions in the drawing tests rely
    // on.
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPWIDTH).toInt(), 128);
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPHEIGHT).toInt(), 128);
}

TEST_F(Picture, TheNumberOnContactOneChoosesThePicture) {
    // The word is the raw 32-bit value on the wire; for a float it holds the bit pattern, and the
    // type says how to read it.
    struct Case { std::int32_t pin, word, type, shown; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats lose their fraction and the result is held to 0..9: 2.9 gives 2, 9.99 gives 9. The
    // values of 1e10 and -1e10 do not fit a 32-bit integer, so they have to be limited before
    // conversion, and NaN must end as 0.
    const Case cases[] = {
        {1, 3, VT_KUV_LONG, 3},                     {1, floatBits(2.9f), VT_KUV_FLOAT, 2},
        {1, -5, VT_KUV_LONG, 0},                    {1, 12, VT_KUV_LONG, 9},
        {1, floatBits(-0.7f), VT_KUV_FLOAT, 0},     {1, floatBits(9.99f), VT_KUV_FLOAT, 9},
        {1, floatBits(1e10f), VT_KUV_FLOAT, 9},     {1, floatBits(-1e10f), VT_KUV_FLOAT, 0},
        {1, floatBits(nan), VT_KUV_FLOAT, 0},       {1, 7, VT_KUV_FLOAT_BAD, 5},   // other types change nothing
        {1, 7, VT_KUV_TEXT, 5},                     {2, 7, VT_KUV_LONG, 5},        // nor other contacts
    };
    for (const Case& k : cases) {
        TestHost::Component& c = picture();
        // Starting from 5 makes an ignored value visible: 5 remains, where 7 would mean the value
        // was taken and 0 that it was reset.
        host.put(c, ID_CURRENT, Variant(std::int32_t(5)));
        // Cleared after the put above, so the check below sees only what the sent value does.
        host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
        host.sendValue(c, k.pin, k.word, k.type);
        EXPECT_EQ(current(c), k.shown) << "pin " << k.pin << " word " << k.word << " type " << k.type;
        EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 0) << "a value is no change of the project";
    }

    TestHost::Component& c = picture();
    // Setting the property obeys the same limits as the contact: -1 becomes 0 and 12 becomes 9.
    for (auto [set, got] : {std::pair{-1, 0}, {12, 9}, {4, 4}}) {
        host.put(c, ID_CURRENT, Variant(std::int32_t(set)));
        EXPECT_EQ(current(c), got) << set;
    }
}

TEST_F(Picture, ShowsTheChosenFileWithWhiteLetThrough) {
    TestHost::Component& c = picture();
    const QString red = writeImage(QStringLiteral("red.png"), "png", 0xFFFF0000);
    const QString blue = writeImage(QStringLiteral("blue.png"), "png", kBlue);
    setFile(c, 3, red);
    setFile(c, 2, blue);

    QImage f = face(c);
    // Files are set for indexes 2 and 3 only, while a new component shows index 0.
    EXPECT_EQ(f.pixel(64, 64), kComponentColour) << "picture 1 has no file: the colour only";
    EXPECT_EQ(f.pixel(2, 2), kComponentColour);

    host.sendLong(c, 1, 3);    // Pic4_FileName
    f = face(c);
    EXPECT_EQ(f.pixel(110, 64), 0xFFFF0000u);
    EXPECT_EQ(f.pixel(10, 64), kComponentColour) << "white shows the component colour";
    host.sendFloat(c, 1, 2.9f);    // Pic3_FileName
    f = face(c);
    EXPECT_EQ(f.pixel(110, 64), kBlue);

    // A file name set for another picture marks the control modified.
    host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    // Index 9 is not the picture on show, which is index 2 at this point, yet the change must
    // still count.
    setFile(c, 9, red);
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 1);
    EXPECT_EQ(host.get(c, ID_FIRST_FILE + 9).toString(), red);
}

TEST_F(Picture, ReadsTheImageFormats) {
    struct Case { const char* format; const char* file; int tolerance; bool lossless; };
    // The lossless formats have to reproduce blue exactly, hence tolerance 0; JPEG is allowed 24
    // per channel.
    const Case cases[] = {{"png", "a.png", 0, true}, {"bmp", "a.bmp", 0, true}, {"jpeg", "a.jpg", 24, false}};
    for (const Case& k : cases) checkFormat(k.format, k.file, k.tolerance, k.lossless);
}

TEST_F(Picture, ReadsTiffWithTheImagePlugins) {
    // TIFF support comes from a separate Qt plugin, so the writer is asked for it before a file is
    // written.
    if (!QImageWriter::supportedImageFormats().contains("tiff")) KUV_PEER_MISSING("no TIFF plugin (apt-get install qt6-image-formats-plugins)");
    checkFormat("tiff", "a.tif", 0, true);
}

TEST_F(Picture, WindowsFileNamesAreMapped) {
    TestHost::Component& c = picture();
    // A path such as /tmp/x/win.png is handed over as Z:\tmp\x\win.png, so both the drive and the
    // separators need mapping.
    const QString path = writeImage(QStringLiteral("win.png"), "png");
    // Drive Z is the file system's root.
    setFile(c, 0, QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace(QLatin1Char('/'), QLatin1Char('\\')));
    // Blue proves the file was found, since a failed load would leave the component colour here.
    EXPECT_EQ(face(c).pixel(110, 64), kBlue);
}

TEST_F(Picture, UnreadableFilesShowTheColourAndAreReportedOnce) {
    struct Case { const char* what; QString name; };
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A genuine PNG signature followed by text: the file is recognised as PNG by its start, but
    // decoding fails.
    broken.write("\x89PNG\r\n\x1a\n this is no image");
    // Closing flushes the bytes to disk before the component opens the file.
    broken.close();
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("none.png"))},
        {"broken", broken.fileName()},
        {"a folder", dir.path()},
        {"UNC path", QStringLiteral("\\\\server\\share\\a.png")},
    };
    for (const Case& k : cases) {
        // Emptied for each case, so the count below belongs to this name alone.
        clearEventLog();
        TestHost::Component& c = picture();
        setFile(c, 0, k.name);
        // Painting three times shows that the failure is remembered; a report on each paint would
        // give three records.
        for (int i = 0; i < 3; ++i) {
            const QImage f = face(c);
            EXPECT_EQ(f.pixel(64, 64), kComponentColour) << k.what;
            EXPECT_EQ(f.pixel(0, 0), kComponentColour) << k.what;
        }
        const auto records = eventLogRecords(QStringLiteral("KuvPicture"));
        // An ASSERT, because records[0] is read next.
        ASSERT_EQ(records.size(), 1u) << k.what << ": one report for the name, not one per paint";
        EXPECT_EQ(records[0].type, EVENTLOG_WARNING_TYPE);
        EXPECT_TRUE(records[0].strings.contains(k.name)) << k.what;
        EXPECT_EQ(host.get(c, ID_FIRST_FILE).toString(), k.name) << k.what << ": the name is kept";
    }
}

TEST_F(Picture, PersistenceKeepsTheTenTriplesInOrder) {
    // A stored state in the order of the exchange: ten triples under the same
    // three names, then the current picture (outside 0..9 here).
    PropertyBag legacy;
    legacy.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x30001)));
    for (int i = 0; i < 10; ++i) {
        // The same three names recur for each picture, so the index keeps the ten entries apart.
        // The names, spelling included, are keys of the stored format and must match exactly.
        legacy.set(QStringLiteral("Картинка"), Variant(QStringLiteral("picture %1").arg(i)), i);
        // Widths run from 100 to 109 and heights from 200 to 209, so a swapped field or a shifted
        // index shows up as a wrong number.
        legacy.set(QStringLiteral("Ширина картики"), Variant(std::int32_t(100 + i)), i);
        legacy.set(QStringLiteral("Высота картинки"), Variant(std::int32_t(200 + i)), i);
    }
    legacy.set(QStringLiteral("Текущая картинка"), Variant(std::int32_t(12)));

    TestHost::Component& a = picture();
    ASSERT_EQ(persist(a)->Load(legacy), S_OK);
    EXPECT_EQ(current(a), 9) << "a stored number outside 0..9 is limited";
    // 7 differs from the limited 9 and from the stored 12, so the saved number can only come from
    // this put.
    host.put(a, ID_CURRENT, Variant(std::int32_t(7)));

    PropertyBag saved;
    ASSERT_EQ(persist(a)->Save(saved), S_OK);
    std::vector<QString> names;
    std::vector<std::int32_t> widths, heights;
    std::vector<QString> pictures;
    // Walks the items in their saved order; the names list records how the three keys interleave,
    // the other lists their values.
    for (const auto& [name, v] : saved.items()) {
        if (name == QStringLiteral("Картинка") || name == QStringLiteral("Ширина картики") ||
            name == QStringLiteral("Высота картинки"))
            names.push_back(name);
        if (name == QStringLiteral("Картинка")) pictures.push_back(v.toString());
        if (name == QStringLiteral("Ширина картики")) widths.push_back(v.toInt());
        if (name == QStringLiteral("Высота картинки")) heights.push_back(v.toInt());
    }
    // Ten triples make 30 names. The ASSERT guards the indexing below: for i = 4 it reads entries
    // 12, 13 and 14.
    ASSERT_EQ(names.size(), 30u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(names[std::size_t(3 * i)], QStringLiteral("Картинка"));
        EXPECT_EQ(names[std::size_t(3 * i + 1)], QStringLiteral("Ширина картики"));
        EXPECT_EQ(names[std::size_t(3 * i + 2)], QStringLiteral("Высота картинки"));
        EXPECT_EQ(pictures[std::size_t(i)], QStringLiteral("picture %1").arg(i));
        EXPECT_EQ(widths[std::size_t(i)], 100 + i);
        EXPECT_EQ(heights[std::size_t(i)], 200 + i);
    }
    ASSERT_TRUE(saved.find(QStringLiteral("Текущая картинка")));
    EXPECT_EQ(saved.find(QStringLiteral("Текущая картинка"))->toInt(), 7);

    // A second component loads what the first one saved and saves it again; both bags must agree
    // item by item, order included.
    TestHost::Component& b = picture();
    ASSERT_EQ(persist(b)->Load(saved), S_OK);
    EXPECT_EQ(current(b), 7);
    PropertyBag again;
    ASSERT_EQ(persist(b)->Save(again), S_OK);
    // Equal sizes are required first, because the loop indexes both lists with one counter.
    ASSERT_EQ(again.items().size(), saved.items().size());
    for (std::size_t i = 0; i < saved.items().size(); ++i) {
        EXPECT_EQ(again.items()[i].first, saved.items()[i].first);
        EXPECT_EQ(again.items()[i].second.toString(), saved.items()[i].second.toString()) << i;
    }
}

TEST_F(Picture, FileNamePropertiesHaveTheirMapAndTypeLibraryNames) {
    TestHost::Component& c = picture();
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvPicture"));
    for (int i = 0; i < 10; ++i) {
        DISPID id = 0;
        // Looked up with a small p although the type library spells it Pic1_FileName, so the
        // lookup must ignore case.
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("pic%1_FileName").arg(i + 1), &id), S_OK);
        EXPECT_EQ(id, ID_FIRST_FILE + i);
        QString name, doc;
        ASSERT_EQ(info->GetDocumentation(ID_FIRST_FILE + i, &name, &doc), S_OK);
        EXPECT_EQ(name, QStringLiteral("Pic%1_FileName").arg(i + 1));
        // The ten properties share this one description; the number appears only in the name.
        EXPECT_EQ(doc, QStringLiteral("Первая картинка"));
    }
    QString name, doc;
    ASSERT_EQ(info->GetDocumentation(DISPID_KUV_REFRESHDATA, &name, &doc), S_OK);
    // The double space is part of the expected text.
    EXPECT_EQ(doc, QStringLiteral("Обновляет данные (описание  находится в Примере компонента Рисунок)"));
    ASSERT_EQ(info->GetDocumentation(ID_CURRENT, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("CurrentPicture"));
}

TEST_F(Picture, DrawInBufferComposesAtItsPlace) {
    TestHost::Component& c = picture();
    setFile(c, 0, writeImage(QStringLiteral("p.png"), "png"));
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(kPage);
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
    const int x = host.get(c, DISPID_KUV_LEFTX).toInt(), y = host.get(c, DISPID_KUV_LEFTY).toInt();
    // Just outside the top left corner, the page must be untouched.
    EXPECT_EQ(img.pixel(x - 1, y - 1), kPage) << "the stretched picture stays inside the component";
    // The component covers x to x + 127, so x + 128 is the first column beyond it; the next check
    // does the same for the row below.
    EXPECT_EQ(img.pixel(x + 128, y + 64), kPage);
    EXPECT_EQ(img.pixel(x + 64, y + 128), kPage);
    EXPECT_EQ(img.pixel(x, y), kComponentColour);
    // The last column inside is still blue, so the picture is stretched over the full width.
    EXPECT_EQ(img.pixel(x + 127, y + 64), kBlue);
}
