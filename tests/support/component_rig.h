#pragma once
// Helpers of the component tests: a block wired to a probe, values sent as a
// partner off the page sends them (source window 0), pulls, and what a block
// announced to the host.
#include <test_host.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace kuv::test {

// Pairs of (block output, probe contact).
using RigLinks = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A block with a probe on its outputs; output and sinkPin are the first pair linked.
struct Rig {
    TestHost::Component* block = nullptr;
    Probe* sink = nullptr;
    TestHost::Component* sinkComponent = nullptr;
    std::int32_t output = 0;
    std::int32_t sinkPin = 0;
};

// A probe on outputs of a block already placed; the probe sits in the operate
// view unless probeOperate is false.
inline Rig withProbe(TestHost& host, TestHost::Component& block, const RigLinks& links, bool probeOperate = true) {
    Rig r;
    r.block = &block;
    r.sink = &host.createProbe(probeOperate, 0, &r.sinkComponent);
    for (const auto& [own, probePin] : links) host.link(block, own, *r.sinkComponent, probePin);
    if (!links.empty()) {
        r.output = links.front().first;
        r.sinkPin = links.front().second;
    }
    return r;
}

inline Rig makeRig(TestHost& host, const QString& progId, const RigLinks& links, bool operate = true,
                   bool probeOperate = true) {
    return withProbe(host, host.create(progId, operate), links, probeOperate);
}

// One output of a new block into one contact of its probe.
inline Rig makeRig(TestHost& host, const QString& progId, std::int32_t output, std::int32_t sinkPin,
                   bool operate = true) {
    return makeRig(host, progId, {{output, sinkPin}}, operate);
}

// A probe whose output feeds an input of a block.
inline Probe& sourceProbe(TestHost& host, const TestHost::Component& block, std::int32_t input,
                          std::int32_t probeOutput) {
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    host.link(*c, probeOutput, block, input);
    return p;
}

// The rig's probe asks the block for the value of one of its contacts
// (GetUncertainData), by default of the linked output.
inline void pull(const Rig& r, std::int32_t ownContact) {
    Variant res;
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd), r.sinkPin,
               ownContact);
}
inline void pull(const Rig& r) { pull(r, r.output); }

// ---- values from source window 0; each returns the block's answer ----

// RefreshData: any 32-bit word with any type code.
inline std::int32_t sendWord(const TestHost::Component& c, std::int32_t pin, std::int32_t word, std::int32_t type,
                             const QString& text = {}) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), pin, text, word, type);
    return r.toInt();
}

inline std::int32_t sendDouble(const TestHost::Component& c, std::int32_t pin, double v, std::int32_t type) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA5, &r, std::int32_t(0), pin, QString(), v, type);
    return r.toInt();
}

inline std::int32_t sendArray(const TestHost::Component& c, std::int32_t pin, const void* data, std::int32_t count,
                              std::int32_t kind) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), pin, QString(), Address(data), count, kind);
    return r.toInt();
}

inline std::int32_t sendRecord(const TestHost::Component& c, std::int32_t pin, const ValueRecord* record,
                               const QString& name = {}) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATAU, &r, std::int32_t(0), pin, name, Address(record));
    return r.toInt();
}

// ---- what came out ----

// The floats a probe received, in order.
inline std::vector<float> floatsOf(const Probe& p) {
    std::vector<float> out;
    for (const Received& got : p.received) out.push_back(got.asFloat());
    return out;
}

// Equal, or both not a number.
inline bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

inline IPersistPropertyBag* persist(const TestHost::Component& c) {
    return dynamic_cast<IPersistPropertyBag*>(c.dispatch());
}

inline QString helpOf(TestHost& host, const TestHost::Component& c) {
    return host.get(c, DISPID_KUV_HELPSTRING).toString();
}

// The contacts the host learnt from the block, by number.
inline const std::map<std::int32_t, AnnouncedContact>& announced(TestHost& host, const TestHost::Component& c) {
    return host.contacts[std::int32_t(c.wnd)];
}

// The numbers the block fired ContactPinInformation for since the last
// clearEvents, in order, each with whether it was a blank one (a withdrawal).
inline std::vector<std::pair<std::int32_t, bool>> pinEvents(TestHost& host, const TestHost::Component& c) {
    std::vector<std::pair<std::int32_t, bool>> out;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &c))
        out.emplace_back(e->args[1].toInt(), e->args[2].toString().isEmpty() && e->args[7].toInt() == 0);
    return out;
}

} // namespace kuv::test
