#pragma once
// The value sink and the window of a link partner, found from its dispatch
// interface. Both are cross casts (a full walk of the class hierarchy each);
// their results depend only on the object's class and on where in the object
// the dispatch interface sits, so each thread keeps them per class.
#include <kuv/dispatch.h>
#include <kuv/window.h>

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace kuv {

struct PartnerInterfaces {
    IValueSink* sink = nullptr;
    const Window* window = nullptr;
};

namespace detail {

// The casts themselves (also what a class seen the first time gets).
inline PartnerInterfaces castPartner(IDispatch* d) {
    PartnerInterfaces p;
    if (!d) return p;
    p.sink = dynamic_cast<IValueSink*>(d);
    p.window = dynamic_cast<const Window*>(d);
    return p;
}

// One class's answers: the offsets from the dispatch interface to the sink and the window.
struct PartnerCastEntry {
    const std::type_info* type = nullptr;   // null: an empty slot
    std::ptrdiff_t top = 0;                 // the dispatch interface's place in the object
    std::ptrdiff_t sink = 0, window = 0;
    bool hasSink = false, hasWindow = false;
};

constexpr std::size_t kPartnerCastSlots = 64;

// This thread's entries. Module code is never unloaded while the process runs,
// so a class's type_info stays where it is.
inline PartnerCastEntry* partnerCastSlots() {
    thread_local PartnerCastEntry table[kPartnerCastSlots];
    return table;
}

} // namespace detail

// The same answers as dynamic_cast<IValueSink*>(d) and dynamic_cast<const Window*>(d).
inline PartnerInterfaces partnerInterfaces(IDispatch* d) {
    if (!d) return {};
    const std::type_info* type = &typeid(*d);
    const char* at = reinterpret_cast<const char*>(d);
    const std::ptrdiff_t top = at - static_cast<const char*>(dynamic_cast<const void*>(d));
    const std::size_t slot = ((reinterpret_cast<std::uintptr_t>(type) >> 4) ^ std::uintptr_t(top)) %
                             detail::kPartnerCastSlots;
    detail::PartnerCastEntry& e = detail::partnerCastSlots()[slot];
    if (e.type != type || e.top != top) {
        const PartnerInterfaces found = detail::castPartner(d);
        e.type = type;
        e.top = top;
        e.hasSink = found.sink != nullptr;
        e.hasWindow = found.window != nullptr;
        e.sink = e.hasSink ? reinterpret_cast<const char*>(found.sink) - at : 0;
        e.window = e.hasWindow ? reinterpret_cast<const char*>(found.window) - at : 0;
        return found;
    }
    PartnerInterfaces p;
    if (e.hasSink) p.sink = reinterpret_cast<IValueSink*>(const_cast<char*>(at) + e.sink);
    if (e.hasWindow) p.window = reinterpret_cast<const Window*>(at + e.window);
    return p;
}

} // namespace kuv
