// The picture map's static tooltips through the project file: set, saved, and
// there again when the project is opened.
#include "host_fixture.h"

#include <test_host.h>

#include <kuv/commctrl.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

using namespace kuv;
using namespace kuv::test;

namespace {

enum : DISPID { ID_LTLAT = 2, ID_LTLONG, ID_RBLAT, ID_RBLONG, ID_STATIC };

class NothingLost : public HostCoreTest {
protected:
    // The map's module is registered in every SetUp, because the test runs SetUp a second time
    // before it opens the saved file.
    void SetUp() override {
        HostCoreTest::SetUp();
        registerComponentModule(QStringLiteral("KuvMap"));
    }
    static QByteArray mapProject() {
        // The class id comes from the registry, so the project text always names the class that is
        // registered.
        const auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Map.1"));
        EXPECT_TRUE(rec);
        const QByteArray clsid = rec ? rec->clsid.toString().toLatin1() : QByteArray();
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.2\" ComponentCount=\"0\" "
               "ConnLinkCount=\"0\"><Page name=\"Карта\"><Component GUID=\"{0A000000-0000-4000-8000-000000000001}\" "
               "ProgID=\"Kuv.Map.1\" CLSID=\"" + clsid + "\" IsOperatorView=\"True\" Width=\"180\" height=\"180\"/></Page></Project>";
    }
    // The tools of the map's static tooltip control (the first it owns).
    int staticTools() const {
        const HWND map = control(0)->hwnd();
        // Looks for the window by trying handles as plain numbers from 1 up. No tooltip window
        // gives -1, which differs from a tooltip window with 0 tools.
        for (HWND h = 1; h < 100000; ++h)
            if (IsWindow(h) && GetParent(h) == map && GetClassName(h) == QStringLiteral("tooltips_class32"))
                return int(SendMessage(h, TTM_GETTOOLCOUNT, 0, 0));
        return -1;
    }
};

} // namespace

TEST_F(NothingLost, PictureMapTooltipsSurviveSaveAndOpen) {
    ASSERT_EQ(readText(mapProject()), ReadResult::Read);
    ASSERT_TRUE(control(0));
    // The corners span latitudes 54 to 55 and longitudes 37 to 38, so both objects set next lie
    // inside the map.
    for (auto [id, v] : {std::pair<DISPID, float>{ID_LTLAT, 55}, {ID_LTLONG, 37}, {ID_RBLAT, 54}, {ID_RBLONG, 38}})
        ASSERT_EQ(putProperty(control(0), id, Variant(v)), S_OK);
    ASSERT_EQ(putProperty(control(0), ID_STATIC, Variant(QStringLiteral("54.5,37.5,0,0,255,A;54.2,37.2,0,0,255,B;"))), S_OK);
    // One text for each static object, in the same order and also separated by semicolons, hence
    // two tools.
    const QString tips = QStringLiteral("Насосная;Резервуар;");
    ASSERT_EQ(putProperty(control(0), DISPID_KUV_TOOLTIP, Variant(tips)), S_OK);
    ASSERT_EQ(staticTools(), 2);

    const QString saved = path(QStringLiteral("map.kvx"));
    ASSERT_TRUE(file->SaveProject(saved));
    // Drops the whole host state, so what is found afterwards can only have come from the file.
    TearDown();
    SetUp();
    ASSERT_EQ(file->ReadProject(saved), ReadResult::Read);
    ASSERT_TRUE(control(0));
    EXPECT_EQ(get(0, DISPID_KUV_TOOLTIP).toString(), tips);
    EXPECT_EQ(staticTools(), 2) << "each static object has its tooltip again";
    // Saved again, the tooltips stay in the file.
    ASSERT_TRUE(file->SaveProject(saved));
    EXPECT_TRUE(readFile(saved).contains(QByteArray("ToolTip=\"") + tips.toUtf8() + '"'));
}
