#pragma once
// What the generator tests share: a host with the unit service (the "DAC_OCX"
// program registered), the unit calls of a run as compact texts, the events
// 151 a generator fired, and the channel lookup of contact 1.
#include "../Analyzers/analyzer_rig.h"

#include <Dac.h>
#include <Flux.h>

#include <kuv/commdlg.h>

#include <gtest/gtest.h>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kuv::test {

// One parameter call as "(index, value)"; a text as "(index, \"text\")".
inline QString callText(const unit::Call& c) {
    if (c.op == QLatin1String("SetParamAnsi") || c.op == QLatin1String("SetParamString"))
        return QStringLiteral("(%1, \"%2\")").arg(c.index).arg(c.text);
    return QStringLiteral("(%1, %2)").arg(c.index).arg(c.value, 0, 'g', 10);
}

// A list of parameter calls written "(0, 1) (128, 0) ...".
inline std::vector<QString> seq(const char* text) {
    std::vector<QString> out;
    const QString t = QString::fromUtf8(text);
    qsizetype i = 0;
    while ((i = t.indexOf(QLatin1Char('('), i)) >= 0) {
        const qsizetype j = t.indexOf(QLatin1Char(')'), i);
        out.push_back(t.mid(i, j - i + 1));
        i = j + 1;
    }
    return out;
}

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        flux::FluxServer::instance().configure(flux::FluxConfig{});
        clearPopupMenuLog();
    }
    void TearDown() override {
        setPopupMenuAnswerer(nullptr);
        host.reset();
        units().reset();
        setSteppedSteadyTime(false);
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    TestHost& h() {
        if (!host) host = std::make_unique<TestHost>();
        return *host;
    }
    // The parameter calls (SetParam, SetParamAnsi) since the last look; others when asked.
    std::vector<QString> params() {
        processPending(5);
        std::vector<QString> out;
        for (const auto& e : units().journal())
            if (e.call.op.startsWith(QLatin1String("SetParam"))) out.push_back(callText(e.call));
        units().clearJournal();
        return out;
    }
    // Every unit call's op since the last look ("Attach", "SetParam", "Run", ...).
    std::vector<QString> ops() {
        processPending(5);
        std::vector<QString> out;
        for (const auto& e : units().journal()) out.push_back(e.call.op);
        units().clearJournal();
        return out;
    }
    // Events 151 fired by c: (target, code, value, text).
    struct Hosted {
        std::int32_t target;
        std::int32_t code;
        float value;
        QString text;
    };
    std::vector<Hosted> hostedEvents(const TestHost::Component& c) {
        std::vector<Hosted> out;
        for (const FiredEvent* e : h().eventsOf(151, &c))
            out.push_back({e->args.at(0).toInt(), e->args.at(1).toInt(), e->args.at(2).toFloat(), e->args.at(3).toString()});
        return out;
    }
    // Opens the number menu of a component (WM_KUV_SHOW_SETTINGS answers 1) and gives the one menu shown.
    static PopupMenuRequest openNumberMenu(HWND wnd) {
        clearPopupMenuLog();
        EXPECT_EQ(SendMessage(wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
        const auto log = popupMenuLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? PopupMenuRequest{} : log[0];
    }
    // The number menu: items ids 1001 + i, texts prefix + (i + 1), only item checkedIndex checked.
    static void expectNumberMenu(const Menu& m, std::size_t items, const QString& prefix, std::int64_t checkedIndex) {
        ASSERT_EQ(m.items.size(), items);
        for (std::size_t i = 0; i < items; ++i) {
            EXPECT_EQ(m.items[i].id, 1001 + i);
            EXPECT_EQ(m.items[i].text, prefix + QString::number(i + 1));
            EXPECT_EQ(m.items[i].checked, std::int64_t(i) == checkedIndex) << i;
        }
    }
    std::unique_ptr<TestHost> host;
};

} // namespace kuv::test
