// What the acquisition-device components tell the user about their device, read from the
// message pane: a device that does not open, one unplugged, a setting the device does not
// take, no device at all. One line when it becomes unusable, with the caption and the
// reason; nothing while it stays so; one line when a call works again, naming the repeats.
// The generic device and a member of the settings family (which the D10 shares).
#include "../kadc_settings_rig.h"

#include <pane_lines.h>

#include <cstdio>
#include <cstdlib>

using namespace kuv;
using namespace kuv::test;

namespace {

constexpr DISPID kFreqADC = 2;
constexpr DISPID kCaption = 210;
const QString kWho = QStringLiteral("Регистратор стенда");

struct Member {
    const char* module;
    const char* progId;
};
const Member kMembers[] = {{"KuvDevice", "Kuv.Device.1"}, {"KuvD21", "Kuv.KuvD21.1"}};
// Lists the devices present at run start.
const Member kWatch{"KuvChanWatch", "Kuv.ChanWatch.1"};

class DeviceReports : public KadcSettingsTest {
protected:
    void SetUp() override {
        KadcSettingsTest::SetUp();
        for (const Member& m : kMembers) registerComponentModule(QString::fromLatin1(m.module));
        registerComponentModule(QString::fromLatin1(kWatch.module));
    }
    TestHost::Component& make(const Member& m) {
        TestHost::Component& c = host.create(QString::fromLatin1(m.progId));
        host.put(c, kCaption, kWho);
        return c;
    }
    QStringList ours() const { return pane.matching(kWho + QStringLiteral(": ")); }
    std::string shown() const { return pane.lines().join(QLatin1Char('\n')).toStdString(); }
    PaneLines pane;
};

} // namespace

TEST_F(DeviceReports, OneLineWhileTheDeviceIsUnusableAndOneWhenItWorksAgain) {
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
        QString reason;
    };
    const Case cases[] = {
        {"open refused", [] { kadcsim::injectFault({"KOpen", KADC_TYPE_D21, 0, KADC_ERR_FAULT, 0, 3}); },
         [] {}, QStringLiteral("устройство не открывается (код %1)").arg(KADC_ERR_FAULT)},
        {"unplugged", [] { kadcsim::unplug(KADC_TYPE_D21, 0); }, [] { kadcsim::replug(KADC_TYPE_D21, 0); },
         QStringLiteral("устройство не открывается (код %1)").arg(KADC_ERR_UNPLUGGED)},
        {"rate not taken", [] { kadcsim::injectFault({"KSetFreqADC", KADC_TYPE_D21, 0, KADC_ERR_FAULT, 0, 3}); },
         [] {}, QStringLiteral("устройство не приняло частоту АЦП (код %1)").arg(KADC_ERR_FAULT)},
    };
    for (const Member& m : kMembers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.module) + ": " + c.name);
            kadcsim::reset();
            kadcsim::addDevice(kadcsim::makeDevice(KADC_TYPE_D21, 0, "D21", 7));
            TestHost::Component& block = make(m);
            pane.clear();
            host.put(block, kFreqADC, 1000.0);
            EXPECT_TRUE(ours().isEmpty()) << shown();
            c.fail();
            for (int i = 0; i < 3; ++i) host.put(block, kFreqADC, 1000.0);
            ASSERT_EQ(ours().size(), 1) << shown();
            EXPECT_EQ(ours()[0], kWho + QStringLiteral(": устройство недоступно: ") + c.reason);
            c.mend();
            host.put(block, kFreqADC, 1000.0);
            ASSERT_EQ(ours().size(), 2) << shown();
            EXPECT_EQ(ours()[1], kWho + QStringLiteral(": устройство доступно (повторов: 2)"));
            host.put(block, kFreqADC, 1000.0);
            EXPECT_EQ(ours().size(), 2) << shown();
        }
    }
}

TEST_F(DeviceReports, NoDeviceIsToldOnce) {
    TestHost::Component& block = make(kMembers[0]);
    for (int i = 0; i < 3; ++i) host.put(block, kFreqADC, 1000.0);
    ASSERT_EQ(ours().size(), 1) << shown();
    EXPECT_EQ(ours()[0], kWho + QStringLiteral(": устройство недоступно: устройства не найдены"));
}

// The library is looked for once per module, at first use: the case runs in a fresh
// process of this program, where no module has looked yet. The device components tell it
// at their first use, the channel watch at run start (and lists no devices it cannot see).
TEST_F(DeviceReports, NoLibraryIsToldOnceNamingWhereItWasLookedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString nowhere = QStringLiteral("/nonexistent/kuv-kadc/libkadc.so");
    EXPECT_EXIT(
        {
            qputenv("KUV_KADC_LIBRARY", nowhere.toLocal8Bit());
            const QString expected =
                kWho + QStringLiteral(": устройство недоступно: библиотека устройств не загружена: нет файла ") + nowhere;
            bool ok = true;
            for (const Member& m : kMembers) {
                pane.clear();
                TestHost::Component& block = make(m);
                for (int i = 0; i < 3; ++i) host.put(block, kFreqADC, 1000.0);
                const QStringList seen = ours();
                if (seen != QStringList{expected}) {
                    ok = false;
                    std::fprintf(stderr, "%s: %s\n", m.module, qPrintable(seen.join(QStringLiteral(" | "))));
                }
            }
            pane.clear();
            TestHost::Component& changes = make(kWatch);
            const auto outs = watch(changes, {2});   // the devices present
            host.start();
            host.stop();
            host.start();
            host.stop();
            const QStringList seen = ours();
            if (seen != QStringList{expected} || !outs.at(2)->received.empty()) {
                ok = false;
                std::fprintf(stderr, "%s: %s; lists sent: %zu\n", kWatch.module, qPrintable(seen.join(QStringLiteral(" | "))),
                             outs.at(2)->received.size());
            }
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
