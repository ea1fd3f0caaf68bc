#pragma once
// Events fired by number with typed arguments into the sink of the container,
// and the container's sink map: entries keyed by event number and a range of
// control ids, the first matching entry wins.
#include <kuv/dispatch.h>
#include <initializer_list>
#include <vector>

namespace kuv {

class KUV_API IEventSink {
public:
    virtual ~IEventSink();
    // An event of the object the sink knows as sourceId (a control id).
    virtual void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) = 0;
};

template <class H>
class EventSinkMap {
public:
    using Handler = void (*)(H*, std::int32_t sourceId, DispParams&);
    struct Entry {
        DISPID id;
        std::int32_t first;
        std::int32_t last;
        Handler fn;
    };

    EventSinkMap(std::initializer_list<Entry> entries) : m_entries(entries) {}
    explicit EventSinkMap(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    // Runs the first entry that matches; false when none does.
    bool dispatch(H* host, std::int32_t sourceId, DISPID id, DispParams& p) const {
        for (const Entry& e : m_entries) {
            if (e.id == id && sourceId >= e.first && sourceId <= e.last) {
                e.fn(host, sourceId, p);
                return true;
            }
        }
        return false;
    }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

namespace detail {

template <auto Fn>
void sinkThunk(typename MemFnTraits<decltype(Fn)>::Class* host, std::int32_t, DispParams& p) {
    callWithArgs(host, Fn, p.args, p.count, nullptr);
}

template <auto Fn>
void sinkRangeThunk(typename MemFnTraits<decltype(Fn)>::Class* host, std::int32_t sourceId, DispParams& p) {
    // The source id, then the event's arguments, on the stack: the handler's count is known.
    // Another count is refused, as callWithArgs would refuse it.
    constexpr std::size_t n = MemFnTraits<decltype(Fn)>::arity;
    if constexpr (n > 0) {
        if (p.count != n - 1) return;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            Variant args[] = {Variant(sourceId), Variant(p.args[I])...};
            callWithArgs(host, Fn, args, unsigned(n), nullptr);
        }(std::make_index_sequence<n - 1>{});
    }
}

} // namespace detail

// Handler for one control id: void H::f(args of the event...).
template <auto Fn>
typename EventSinkMap<typename MemFnTraits<decltype(Fn)>::Class>::Entry onEvent(DISPID id, std::int32_t sourceId) {
    return {id, sourceId, sourceId, &detail::sinkThunk<Fn>};
}

// Handler for a range of control ids: void H::f(std::int32_t sourceId, args of the event...).
template <auto Fn>
typename EventSinkMap<typename MemFnTraits<decltype(Fn)>::Class>::Entry onEventRange(
    DISPID id, std::int32_t first, std::int32_t last) {
    return {id, first, last, &detail::sinkRangeThunk<Fn>};
}

} // namespace kuv
