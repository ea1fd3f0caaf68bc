#pragma once
// What the tests of the text blocks share: values a partner sends in the forms
// the text blocks take (text records, doubles, string and float arrays), a block
// wired to a probe, and a user locale for one scope.
#include <test_host.h>

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kuv::test {

inline std::int32_t sendRecord(const TestHost::Component& c, std::int32_t pin, const ValueRecord* record,
                               const QString& name = {}) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATAU, &r, std::int32_t(0), pin, name, Address(record));
    return r.toInt();
}

// A text as a partner sends it: a type-4 record pointing at the text.
inline std::int32_t sendTextRecord(const TestHost::Component& c, std::int32_t pin, const QString& text) {
    const ValueRecord record = ValueRecord::text(&text);
    return sendRecord(c, pin, &record);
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

// A block with a probe: the block's output contacts to the probe's inputs.
struct Rig {
    TestHost::Component* block = nullptr;
    Probe* probe = nullptr;
    TestHost::Component* probeComponent = nullptr;
};

inline Rig makeRig(TestHost& host, const QString& progId, std::vector<std::pair<std::int32_t, std::int32_t>> links,
                   bool operate = true) {
    Rig r;
    r.block = &host.create(progId, operate);
    r.probe = &host.createProbe(operate, 0, &r.probeComponent);
    for (auto [own, probePin] : links) host.link(*r.block, own, *r.probeComponent, probePin);
    return r;
}

// A component class of the test program (a probe with a behaviour of its own),
// placed in a view of page 0 as the host places the probe.
template <class T>
T& createLocalComponent(TestHost& host, bool operate, TestHost::Component** out) {
    static std::int32_t nextId = 90000;
    auto c = std::make_unique<TestHost::Component>();
    c->id = nextId++;
    c->operate = operate;
    c->progId = QStringLiteral("Kuv.TestLocal.1");
    ComPtr<T> object = makeObject<T>();
    object->OnResetState();
    object->Advise(&host, c->id);
    EXPECT_TRUE(object->createControl(host.view(0, operate), QRect(0, 0, 62, 52), WS_CHILD | WS_VISIBLE, c->id));
    c->control = object;
    c->wnd = object->hwnd();
    putProperty(c->dispatch(), DISPID_KUV_UNIQUEIDENT, std::int32_t(c->wnd));
    host.components.push_back(std::move(c));
    if (out) *out = host.components.back().get();
    return *object;
}

} // namespace kuv::test
