#pragma once
// What the configuration check makes of one result of its checking program: a
// verdict (a number, its first 32-bit word) for contact 3 or 5, or a message (a
// text) for contact 4 or 6. Anything else, and a number shorter than one word,
// is no answer.
#include <UnitCln.h>

#include <cstring>

namespace kuv::configcheck {

struct Answer {
    enum Kind { None, Verdict, Message } kind = None;
    std::int32_t contact = 0;
    std::int32_t number = 0;
    QString text;
};

inline Answer ReadAnswer(const CUnitResult& r) {
    Answer a;
    const std::int32_t code = r.code();
    if (r.type == 3) {
        if (code != 1 && code != 3) return a;
        if (!r.data || r.size < 4 || r.capacity < 4) return a;
        std::memcpy(&a.number, r.data, 4);
        a.kind = Answer::Verdict;
        a.contact = code == 1 ? 3 : 5;
    } else if (r.type == 2) {
        if (code != 0 && code != 2) return a;
        if (r.GetString(a.text) != 0) return a;
        a.kind = Answer::Message;
        a.contact = code == 0 ? 4 : 6;
    }
    return a;
}

} // namespace kuv::configcheck
