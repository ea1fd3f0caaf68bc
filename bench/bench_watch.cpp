// The watch pane under 1 kHz value events from 20 watched components (one
// simulated second: 20,000 events, each storing a contact value and telling
// the pane, as the frame's OnWatchValue does). Coalesced refresh (the nodes of
// the components that reported are rewritten once per 100 ms period) against
// per-event refresh (every event rewrites its node). Prints the GUI time per
// second of each and the ratio (coalesced / per event).
#include "bench_host.h"

#include <WatchView.h>

#include <hostcore/Common.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kuv;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kComponents = 20;
constexpr int kRateHz = 1000;
constexpr int kPeriodMs = 100;

// Members are destroyed in reverse order, so arrays would go before pane; main resets the pane
// first for that reason. pane is null until make() has built it, so second() may run only after
// make() returned true.
struct Rig {
    CCommon common;
    bench::Host host;
    Window page;
    std::unique_ptr<CWatchView> pane;
    std::vector<float> arrays[kComponents];

    // Makes a block and its record for each component, then the pane that watches them. Gives
    // false when the page or a block cannot be made, or when the pane ends up watching a number
    // other than 20.
    bool make() {
        if (!page.create(0, QRect(0, 0, 400, 300), 0)) return false;
        for (int i = 0; i < kComponents; ++i) {
            if (!host.add(QStringLiteral("Kuv.Sum.1"), page.hwnd())) return false;
            ComponentInfo r;
            r.control = host.blocks.back();
            r.progId = QStringLiteral("Kuv.Sum.1");
            r.caption = QStringLiteral("Сумма %1").arg(i + 1);
            r.guid = Guid::create();
            r.SetContact(1, QStringLiteral("Вход 1"), {}, 0, 0.3f, 1, IN_ALL, VALUE_FLOAT, true, false, true);
            r.SetContact(2, QStringLiteral("Вход 2"), {}, 0, 0.6f, 1, IN_ALL, VALUE_FLOAT, true, false, true);
            r.SetContact(3, QStringLiteral("Выход"), {}, 1, 0.5f, 2, OUT_ALL, VALUE_FLOAT, true, false, true);
            r.SetContact(4, QStringLiteral("Массив"), {}, 1, 0.8f, 2, OUT_PARRAY, VALUE_FLOAT, true, false, true);
            for (ContactInfo& c : r.contacts) c.present = true;
            common.AppendComponent(std::move(r));
            // Eight elements, never resized afterwards: second() writes slot tick % 8, and the
            // pane is handed the address of this vector.
            arrays[i].assign(8, 0.0f);
        }
        pane = std::make_unique<CWatchView>(nullptr);
        pane->resize(500, 700);
        pane->show();
        pane->Attach(&common);
        // Only contact 4 has an array; another contact, or an index outside 0 to 19, gets null.
        // The lambda holds this, so the rig must stay in place while the pane lives.
        pane->setArraySource([this](std::int32_t index, std::int32_t contact) -> const std::vector<float>* {
            return contact == 4 && index >= 0 && index < kComponents ? &arrays[index] : nullptr;
        });
        for (int i = 0; i < kComponents; ++i) pane->AddComponent(i);
        // Works off the events left by showing and filling the pane, so that they are not charged
        // to the first timed round.
        QCoreApplication::processEvents();
        return pane->watchedCount() == std::size_t(kComponents);
    }

    // One simulated second; the GUI thread's time in milliseconds.
    double second(bool coalesced) {
        pane->setRefreshInterval(coalesced ? kWatchRefreshMs : 0);
        // 1000 * 100 / 1000 = 100 events per component and period; ten periods of 20 components
        // make the 20,000 events. Nothing sleeps between them, so the elapsed time is work and not
        // waiting.
        const int perPeriod = kRateHz * kPeriodMs / 1000;
        const auto t0 = Clock::now();
        std::int64_t tick = 0;
        for (int period = 0; period < 1000 / kPeriodMs; ++period) {
            for (int n = 0; n < perPeriod; ++n, ++tick) {
                for (int i = 0; i < kComponents; ++i) {
                    ContactInfo& out = common.m_components[std::size_t(i)].contacts[2];
                    // tick runs from 0 to 999 over the whole second, so successive events store
                    // different values: tick 250 on component 3 gives 3.25.
                    out.floatValue = float(tick % 1000) * 0.001f + float(i);
                    // Every tenth event also changes the array: tick 30 writes 30 into slot 30 % 8
                    // = 6.
                    if (n % 10 == 0) arrays[i][std::size_t(tick % 8)] = float(tick);
                    pane->ScheduleUpdate(i);
                }
            }
            // What the refresh timer does once per period, then the paint.
            if (coalesced) pane->FlushUpdates();
            // Runs in both modes, so each pays for its painting once per period.
            QCoreApplication::processEvents();
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    bench::prepareEnvironment(dir.path());
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
    Rig rig;
    if (!rig.make()) {
        std::fprintf(stderr, "the watch pane could not be set up\n");
        return 1;
    }
    // atoi gives 0 for text that is not a number, and max raises that to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double coalesced = 1e300, perEvent = 1e300;
    std::int64_t refreshCoalesced = 0, refreshPerEvent = 0;
    for (int r = 0; r < rounds; ++r) {
        // The counter runs on across rounds, so each mode takes a difference. The counts printed
        // are those of the last round, while the times are the best of all rounds.
        std::int64_t before = rig.pane->refreshCount();
        coalesced = std::min(coalesced, rig.second(true));
        refreshCoalesced = rig.pane->refreshCount() - before;
        before = rig.pane->refreshCount();
        perEvent = std::min(perEvent, rig.second(false));
        refreshPerEvent = rig.pane->refreshCount() - before;
    }
    std::printf("%d components at %d Hz, one second of events (%d), best of %d\n", kComponents, kRateHz,
                kComponents * kRateHz, rounds);
    std::printf("coalesced refresh (%d ms)  GUI time %9.2f ms per s   node refreshes %lld\n", int(kWatchRefreshMs),
                coalesced, static_cast<long long>(refreshCoalesced));
    std::printf("per-event refresh          GUI time %9.2f ms per s   node refreshes %lld\n", perEvent,
                static_cast<long long>(refreshPerEvent));
    std::printf("ratio (coalesced / per event) %.4f\n", perEvent > 0 ? coalesced / perEvent : 0.0);
    // The pane reads common and arrays through pointers, so it goes while both still exist.
    rig.pane.reset();
    return 0;
}
