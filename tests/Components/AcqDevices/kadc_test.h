#pragma once
// What the tests of the KADC device components share: the simulated library
// loaded by the modules, a device of the simulator, one probe per watched
// output, and the open balance checked after every test.
#include <KadcDeviceSims.h>
#include <component_rig.h>

#include <gtest/gtest.h>

#include <kuv/commdlg.h>
#include <kuv/variant.h>

#include <map>

namespace kuv::test {

inline kadcsim::DeviceSpec kadcDevice(std::int32_t type, std::int32_t number, const std::string& name,
                                      std::int32_t serial, const std::string& responder = {}) {
    kadcsim::DeviceSpec d = kadcsim::makeDevice(type, number, name, serial);
    d.responder = responder;
    return d;
}

class KadcComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        kadcsim::reset();
        qputenv("KUV_KADC_LIBRARY", QByteArray::fromStdString(kadcsim::libraryPath()));
        setPopupMenuAnswerer({});
        clearPopupMenuLog();
    }
    void TearDown() override {
        // Every exchange ends with what it opened, failures included.
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
        EXPECT_EQ(kadcsim::unmatchedCloses(), 0);
        EXPECT_EQ(kadcsim::exclusiveBalance(), 0);
        setPopupMenuAnswerer({});
    }

    // One probe on each of the block's outputs (its "any" input, 8).
    std::map<std::int32_t, Probe*> watch(TestHost::Component& block, const std::vector<std::int32_t>& outputs) {
        std::map<std::int32_t, Probe*> probes;
        for (std::int32_t out : outputs) {
            TestHost::Component* c = nullptr;
            probes[out] = &host.createProbe(true, 0, &c);
            host.link(block, out, *c, 8);
        }
        return probes;
    }
    static QStringList texts(const Probe& p) {
        QStringList out;
        for (const Received& r : p.received) out << r.text;
        return out;
    }
    static std::int32_t pulse(const TestHost::Component& c, std::int32_t pin, std::int32_t value = 1) {
        return sendWord(c, pin, value, VT_KUV_LONG);
    }
    static void sendText(const TestHost::Component& c, std::int32_t pin, const QString& text) {
        const ValueRecord r = ValueRecord::text(&text);
        sendRecord(c, pin, &r);
    }
    static void sendFloatValue(const TestHost::Component& c, std::int32_t pin, float v) {
        sendWord(c, pin, floatBits(v), VT_KUV_FLOAT);
    }
    // The menu the block shows on WM_KUV_SHOW_SETTINGS, answered with a command id (0: none).
    PopupMenuRequest showMenu(const TestHost::Component& c, UINT answer, LRESULT* result = nullptr) {
        clearPopupMenuLog();
        setPopupMenuAnswerer([answer](const PopupMenuRequest&) { return answer; });
        const LRESULT r = SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
        if (result) *result = r;
        processPending();
        setPopupMenuAnswerer({});
        const auto log = popupMenuLog();
        return log.empty() ? PopupMenuRequest{} : log.back();
    }

    TestHost host;
};

} // namespace kuv::test
