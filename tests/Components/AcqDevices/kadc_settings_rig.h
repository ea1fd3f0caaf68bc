#pragma once
// What the tests of the ADC/DAC settings components and the generic device
// share: the simulated library loaded by the modules, data-server channels of
// devices, one probe per watched output, the settings sheet driven through the
// modal-dialog answerer, and the open balance checked after every test.
#include <Flux.h>
#include <KadcSim.h>
#include <KadcSettingsSheet.h>
#include <component_rig.h>

#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <QComboBox>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kuv::test {

class KadcSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kadcsim::reset();
        qputenv("KUV_KADC_LIBRARY", QByteArray::fromStdString(kadcsim::libraryPath()));
        setModalDialogAnswerer(nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
        EXPECT_EQ(kadcsim::unmatchedCloses(), 0);
        setModalDialogAnswerer(nullptr);
    }

    // Data-server channels: for each (type, number, name) one channel.
    struct ServerChannel {
        std::int32_t type, number;
        const char* name;
    };
    static void serverChannels(const std::vector<ServerChannel>& list) {
        flux::FluxConfig cfg;
        for (const ServerChannel& s : list) {
            flux::FluxChannelConfig c;
            c.name = QString::fromUtf8(s.name);
            c.deviceType = s.type;
            c.deviceNumber = s.number;
            cfg.channels.push_back(c);
        }
        flux::FluxServer::instance().configure(cfg);
        flux::FluxServer::instance().restart(1.7e9);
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
    static std::vector<float> floats(const Probe& p) { return floatsOf(p); }
    static QStringList texts(const Probe& p) {
        QStringList out;
        for (const Received& r : p.received) out << r.text;
        return out;
    }
    static void value(const TestHost::Component& c, std::int32_t pin, float v) {
        sendWord(c, pin, floatBits(v), VT_KUV_FLOAT);
    }
    static void timer(const TestHost::Component& c, WPARAM id) { SendMessage(c.wnd, WM_TIMER, id, 0); }

    // Shows the settings sheet; act runs on it as the user; the sheet is accepted.
    void withSheet(const TestHost::Component& c, const std::function<void(kadc::KadcSettingsSheet&)>& act) {
        bool shown = false;
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
            shown = true;
            auto* sheet = dynamic_cast<kadc::KadcSettingsSheet*>(&d);
            EXPECT_NE(sheet, nullptr);
            if (sheet) act(*sheet);
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
        EXPECT_TRUE(shown);
        setModalDialogAnswerer(nullptr);
    }
    static QStringList items(kadc::KadcSettingsSheet& s, int id) {
        QStringList out;
        QComboBox* c = s.list(id);
        for (int i = 0; c && i < c->count(); ++i) out << c->itemText(i);
        return out;
    }

    TestHost host;
};

} // namespace kuv::test
