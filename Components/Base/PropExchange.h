#pragma once
// The property exchange of controls: one routine per control serves saving,
// loading and resetting to the initial state, value by value under fixed names.
#include <kuv/persist.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kuv {

class PropExchange {
public:
    enum Mode { Save, Load, Reset };

    PropExchange(Mode mode, PropertyBag* bag) : m_mode(mode), m_bag(bag) {}
    Mode mode() const { return m_mode; }
    bool isLoading() const { return m_mode == Load; }
    bool isSaving() const { return m_mode == Save; }
    bool isResetting() const { return m_mode == Reset; }

    // The version entry "_Version": loading reads the stored one (a state
    // without it counts as the default), saving writes the default.
    std::uint32_t exchangeVersion(std::uint32_t versionDefault);
    std::uint32_t version() const { return m_version; }

    // One value. Save writes the member; Load reads it when stored (converted to
    // the member's type) and otherwise applies the default; Reset applies the
    // default. Without a default, Load of a missing value and Reset leave the member.
    // A name exchanged again is an entry of its own: the n-th exchange of a name
    // writes and reads the n-th entry of that name, in the order saved.
    template <class T>
    void exchange(const QString& name, T& member, std::optional<T> def = std::nullopt);

    // A value that is written as a constant and whose loaded value is dropped.
    void exchangeDropped(const QString& name, const Variant& written);

    // Raw access: the stored value converted to vt (false when missing or not
    // convertible), and a write when saving.
    bool lookup(const QString& name, VARTYPE vt, Variant* out) const { return read(name, vt, out); }
    void write(const QString& name, const Variant& v) { if (m_mode == Save && m_bag) m_bag->set(name, v); }

private:
    bool read(const QString& name, VARTYPE vt, Variant* out, int occurrence = 0) const;
    // A reset reads and writes nothing: it counts no names.
    int nextOccurrence(const QString& name) { return m_mode == Reset ? 0 : m_occurrences[name]++; }
    Mode m_mode;
    PropertyBag* m_bag;
    std::uint32_t m_version = 0;
    std::map<QString, int> m_occurrences;
};

namespace detail {
template <class T> constexpr VARTYPE pxType();
template <> constexpr VARTYPE pxType<std::int32_t>() { return VT_I4; }
template <> constexpr VARTYPE pxType<std::uint32_t>() { return VT_UI4; }
template <> constexpr VARTYPE pxType<std::int16_t>() { return VT_I2; }
template <> constexpr VARTYPE pxType<std::uint8_t>() { return VT_UI1; }
template <> constexpr VARTYPE pxType<float>() { return VT_R4; }
template <> constexpr VARTYPE pxType<double>() { return VT_R8; }
template <> constexpr VARTYPE pxType<bool>() { return VT_BOOL; }
template <> constexpr VARTYPE pxType<QString>() { return VT_BSTR; }
template <> constexpr VARTYPE pxType<std::int64_t>() { return VT_I8; }

template <class T> T fromVariant(const Variant& v) {
    if constexpr (std::is_same_v<T, QString>) return v.bstr();
    else if constexpr (std::is_same_v<T, bool>) return v.boolVal() != 0;
    else if constexpr (std::is_same_v<T, float>) return v.r4();
    else if constexpr (std::is_same_v<T, double>) return v.r8();
    else if constexpr (std::is_same_v<T, std::int64_t>) return v.i8();
    else if constexpr (std::is_same_v<T, std::uint32_t>) return v.ui4();
    else if constexpr (std::is_same_v<T, std::int16_t>) return v.i2();
    else if constexpr (std::is_same_v<T, std::uint8_t>) return v.ui1();
    else return v.i4();
}
template <class T> Variant toVariant(const T& x) {
    if constexpr (std::is_same_v<T, std::int64_t>) return Variant(static_cast<long long>(x));
    else return Variant(x);
}
} // namespace detail

template <class T>
void PropExchange::exchange(const QString& name, T& member, std::optional<T> def) {
    const int occurrence = nextOccurrence(name);
    switch (m_mode) {
    case Save:
        if (m_bag) m_bag->set(name, detail::toVariant(member), occurrence);
        break;
    case Load: {
        Variant v;
        if (read(name, detail::pxType<T>(), &v, occurrence)) member = detail::fromVariant<T>(v);
        else if (def) member = *def;
        break;
    }
    case Reset:
        if (def) member = *def;
        break;
    }
}

} // namespace kuv
