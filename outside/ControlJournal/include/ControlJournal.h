#pragma once
// The journals of the calls stand-in controls receive by dispatch: every
// property put, get and method call in order, with its arguments exactly as
// the caller passed them (their type codes included). Tests read them; the
// control records in its Invoke before the call runs. A ControlJournal belongs
// to one control; a ProcessJournal is shared by every instance of a class.
#include <kuv/dispatch.h>

#include <mutex>
#include <vector>

namespace kuv {

struct JournalEntry {
    WORD kind = 0;               // DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYGET or DISPATCH_METHOD
    DISPID id = 0;
    std::vector<Variant> args;   // a put's value last
    // The value of a put (empty for other calls).
    Variant value() const { return kind == DISPATCH_PROPERTYPUT && !args.empty() ? args.back() : Variant(); }
};

class ControlJournal {
public:
    void record(DISPID id, WORD flags, const DispParams& params) {
        JournalEntry e;
        e.kind = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? WORD(DISPATCH_PROPERTYPUT)
                 : (flags & DISPATCH_METHOD)                                  ? WORD(DISPATCH_METHOD)
                                                                              : WORD(DISPATCH_PROPERTYGET);
        e.id = id;
        e.args.assign(params.args, params.args + params.count);
        m_entries.push_back(std::move(e));
    }
    const std::vector<JournalEntry>& entries() const { return m_entries; }
    // The property puts in order.
    std::vector<JournalEntry> puts() const {
        std::vector<JournalEntry> out;
        for (const JournalEntry& e : m_entries)
            if (e.kind == DISPATCH_PROPERTYPUT) out.push_back(e);
        return out;
    }
    void clear() { m_entries.clear(); }

private:
    std::vector<JournalEntry> m_entries;
};

// One call in a ProcessJournal: also the window it went to.
struct ControlCall {
    HWND wnd = 0;
    DISPID id = 0;
    WORD flags = 0;
    std::vector<Variant> args;
    bool isPut() const { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }
};

// The calls every instance of a stand-in class received, from any thread.
class ProcessJournal {
public:
    void record(HWND wnd, DISPID id, WORD flags, DispParams& params) {
        ControlCall call{wnd, id, flags, {}};
        for (unsigned i = 0; i < params.count; ++i) call.args.push_back(params[i]);
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    std::vector<ControlCall> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ControlCall> m_calls;
};

} // namespace kuv
