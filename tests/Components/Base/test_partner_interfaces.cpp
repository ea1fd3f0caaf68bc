// A link partner's value sink and window, kept per class and per place of the
// dispatch interface in the object: always the answers of the casts themselves.
#include <PartnerInterfaces.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace kuv;

namespace {

struct Dispatch : IDispatch {
    HRESULT Invoke(DISPID, WORD, DispParams&, Variant*, ExcepInfo*) override { return E_NOTIMPL; }
};

struct Sink : IValueSink {
    std::int32_t ReceiveValue(std::int32_t, std::int32_t, const QString&, std::int32_t, std::int32_t) override {
        return 0;
    }
};

struct Padding {
    virtual ~Padding() = default;
    long long pad[3] = {};
};

// Classes of every kind, many of each so that they share places in the table.
template <int N> struct Plain : Dispatch {};
template <int N> struct SinkOnly : Dispatch, Sink {};
template <int N> struct LateSink : Padding, Dispatch, Sink {};     // the dispatch interface not first
template <int N> struct SinkWindow : Padding, Dispatch, Window, Sink {};
// Two dispatch interfaces in one object: the sink lies at another distance from each.
// They lie 64 bytes apart, so that a table of 64 places puts them in one.
struct Left : Dispatch {};
struct Right : Dispatch {};
struct Gap {
    virtual ~Gap() = default;
    long long pad[5] = {};
};
template <int N> struct Twice : Left, Gap, Right, Sink {};

struct Objects {
    std::vector<std::shared_ptr<void>> held;
    std::vector<IDispatch*> all;

    template <class T> T* make() {
        auto p = std::make_shared<T>();
        held.push_back(p);
        return p.get();
    }
    template <int N> void addKinds() {
        all.push_back(make<Plain<N>>());
        all.push_back(make<SinkOnly<N>>());
        all.push_back(make<LateSink<N>>());
        all.push_back(make<SinkWindow<N>>());
        auto* t = make<Twice<N>>();
        all.push_back(static_cast<Left*>(t));
        all.push_back(static_cast<Right*>(t));
    }
    template <int... N> void add(std::integer_sequence<int, N...>) { (addKinds<N>(), ...); }
};

void expectCastAnswers(const std::vector<IDispatch*>& all) {
    for (int round = 0; round < 3; ++round) {
        for (IDispatch* d : all) {
            const PartnerInterfaces p = partnerInterfaces(d);
            ASSERT_EQ(p.sink, dynamic_cast<IValueSink*>(d)) << "round " << round;
            ASSERT_EQ(p.window, dynamic_cast<const Window*>(d)) << "round " << round;
        }
    }
}

} // namespace

TEST(PartnerInterfaces, GiveTheCastsAnswersForEveryClassAndPlace) {
    Objects o;
    o.add(std::make_integer_sequence<int, 24>());   // 144 entries for a table of 64
    ASSERT_GT(o.all.size(), 2 * detail::kPartnerCastSlots);
    Twice<0> twice;
    ASSERT_EQ(reinterpret_cast<char*>(static_cast<Right*>(&twice)) - reinterpret_cast<char*>(static_cast<Left*>(&twice)),
              64);
    expectCastAnswers(o.all);
    // Objects of a class seen already, at other addresses.
    Objects again;
    again.add(std::make_integer_sequence<int, 24>());
    expectCastAnswers(again.all);
    // Each thread its own table.
    std::thread other([&] { expectCastAnswers(o.all); });
    other.join();
    EXPECT_EQ(partnerInterfaces(nullptr).sink, nullptr);
    EXPECT_EQ(partnerInterfaces(nullptr).window, nullptr);
}
