#pragma once
// The journal of the calls a stand-in control received by dispatch: every
// property put, get and method call in order, with its arguments exactly as
// the caller passed them (their type codes included). Tests read it; the
// control records in its Invoke before the call runs.
#include <kuv/dispatch.h>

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

} // namespace kuv
