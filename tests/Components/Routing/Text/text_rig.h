#pragma once
// What the tests of the text blocks share: values a partner sends in the forms
// the text blocks take (text records, string and float arrays), and a user
// locale for one scope.
#include <component_rig.h>

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kuv::test {

// A text as a partner sends it: a type-4 record pointing at the text.
inline std::int32_t sendTextRecord(const TestHost::Component& c, std::int32_t pin, const QString& text) {
    const ValueRecord record = ValueRecord::text(&text);
    return sendRecord(c, pin, &record);
}

inline std::int32_t sendStrings(const TestHost::Component& c, std::int32_t pin, const std::vector<QString>& strings) {
    return sendArray(c, pin, strings.data(), std::int32_t(strings.size()), ARRAY_STRING);
}

inline std::int32_t sendFloats(const TestHost::Component& c, std::int32_t pin, const std::vector<float>& values) {
    return sendArray(c, pin, values.data(), std::int32_t(values.size()), ARRAY_FLOAT);
}

// The texts a probe received on one of its contacts, in order.
inline std::vector<QString> textsOn(const Probe& p, std::int32_t pin) {
    std::vector<QString> out;
    for (const Received& r : p.received)
        if (r.pin == pin) out.push_back(r.text);
    return out;
}

// The user's locale for one scope (the C library's process locale, as a user's
// session sets it); the previous one comes back at the end.
class UserLocale {
public:
    explicit UserLocale(const char* name) {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~UserLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

} // namespace kuv::test
