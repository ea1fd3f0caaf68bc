// The group box through the test host and its module.
#include <component_rig.h>

#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives a plain panel control through the test host: dispatch properties, one window message, a
// grab of its widget and a property bag. SetUp registers the module first, because the tests then
// create the control by its program id. The frame is read from the live widget, while drawing into
// a page image must leave that image as it was.
const QString kProgId = QStringLiteral("Kuv.GroupBoxCtrl.1");

class GroupBox : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvGroupBox")); }
    TestHost host;
};

} // namespace

TEST_F(GroupBox, CreationGivesCaptionAndSize) {
    TestHost::Component& c = host.create(kProgId, true);
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 200);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Набор компонентов")));
    TestHost::Component& design = host.create(kProgId, false);
    const std::vector<std::int32_t>& sizes = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_TRUE(announced(host, design).empty());
}

TEST_F(GroupBox, ThePanelHasAnEtchedFrame) {
    TestHost::Component& c = host.create(kProgId, true);
    // The message carries a COLORREF, whose low byte is red, so 0x00336699 has to show up as
    // qRgb(0x99, 0x66, 0x33) in the last probe.
    SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00336699, 0);
    for (int i = 0; i < 5; ++i) processPending(20);
    const QImage img = c.control->widget()->grab().toImage();
    ASSERT_EQ(img.size(), QSize(100, 200));
    const QRgb shadow = qRgb(0x80, 0x80, 0x80), light = qRgb(255, 255, 255);
    struct Probe { int x, y; QRgb colour; };
    // Two rings, each one pixel wide, at the borders of the 100 x 200 widget, so the outer ring
    // ends at column 99 and row 199. The corner (99, 0) is light: there the right edge wins over
    // the top edge.
    const Probe probes[] = {
        {0, 0, shadow},   {50, 0, shadow},  {0, 100, shadow},   // outer top and left
        {50, 199, light}, {99, 100, light}, {99, 0, light},     // outer bottom and right
        {1, 1, light},    {50, 1, light},   {1, 100, light},    // inner top and left
        {50, 198, shadow}, {98, 100, shadow},                  // inner bottom and right
        {50, 100, qRgb(0x99, 0x66, 0x33)},                      // the face in the page colour
    };
    for (const Probe& p : probes) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(GroupBox, NothingGoesIntoThePageImage) {
    TestHost::Component& c = host.create(kProgId, false);
    QImage page(300, 300, QImage::Format_ARGB32);
    page.fill(0xFF204060);
    // QImage shares its data until one side is written, so this copy keeps the old pixels if the
    // control draws into the page.
    const QImage before = page;
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before);
}

TEST_F(GroupBox, ExchangeIsTheBaseOnlyAndMarksNothing) {
    TestHost::Component& a = host.create(kProgId, true);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_FALSE(bag.items().empty());
    host.put(a, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    host.put(a, DISPID_KUV_ISSOURCE, Variant(std::int32_t(1)));
    // Cleared a second time so that a mark left by setting the source flag cannot be mistaken for
    // one made by Load.
    host.put(a, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    ASSERT_EQ(persist(a)->Load(bag), S_OK);
    EXPECT_EQ(host.get(a, DISPID_KUV_IDENTMODIFY).toInt(), 0);
    // The exchange-base flag stayed set: a second save still writes the base's properties.
    PropertyBag again;
    ASSERT_EQ(persist(a)->Save(again), S_OK);
    EXPECT_EQ(again.items().size(), bag.items().size());
}

TEST_F(GroupBox, RegistersItsNameAndFlags) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Панель Windows"));
    EXPECT_EQ(rec->compInfo1, 0);
    EXPECT_EQ(rec->compInfo2, 1);
}
