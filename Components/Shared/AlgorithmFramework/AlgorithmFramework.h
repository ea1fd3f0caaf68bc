#pragma once
// The framework of the seismic and pipeline algorithms: typed parameters that
// carry their own limits, default and allowed values; configuration blocks
// that map one parameter to each field of a configuration structure (a
// KuvHeader record) and convert between the two; the root of the algorithms.
//
// A parameter never fails for a number: SetValue clamps it to [min, max] or,
// with an allowed set, snaps it to the nearest member (a tie goes to the
// larger); NaN gives the default. A configuration taken from a structure keeps
// the block's own limits: the read values pass through SetValue of the own
// parameters, and a structure of another type is refused with a code.
#include <KuvStructure.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

// SetConfig results beside the tools library's validation codes (KT_E_*).
enum : int {
    ALG_E_STRUCTURE_TYPE = -20,   // a valid structure of another type than the block's
    ALG_E_STRUCTURE_SIZE = -21,   // a valid structure shorter than the block's fields need
};

// The exception texts.
inline constexpr const char* kInvalidLimitsText = "Invalid parameters! Maximum value less than mimimum";
inline constexpr const char* kNotAllowedText = "New value is not member of allowed value set";
inline constexpr const char* kInvalidSizeText = "New value has invalid size";

// Tag of a text field of N bytes (32 or 64), terminator included.
template <std::size_t N>
struct AlgorithmText {
    static_assert(N == 32 || N == 64, "text fields are 32 or 64 bytes");
};

template <class T>
class CAlgorithmParameter {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::uint32_t>,
                  "numeric parameters are float, double or unsigned 32-bit");

public:
    using Policy = std::function<T(const CAlgorithmParameter&, T)>;
    // "Not set" default: the largest finite value (0xFFFFFFFF for unsigned).
    static constexpr T NotSet = std::numeric_limits<T>::max();
    static constexpr T Lowest = std::numeric_limits<T>::lowest();
    static constexpr T Highest = std::numeric_limits<T>::max();

    // Unconstrained: the whole range of T, no default, no name, no set.
    CAlgorithmParameter() : CAlgorithmParameter(Lowest, Highest) {}
    CAlgorithmParameter(T min, T max, T def = NotSet, std::set<T> allowed = {})
        : CAlgorithmParameter(min, max, std::string(), def, std::move(allowed)) {}
    CAlgorithmParameter(T min, T max, std::string name, T def = NotSet, std::set<T> allowed = {})
        : CAlgorithmParameter(min, max, std::move(name), def, std::move(allowed), &Clamp, &Snap) {}
    // With other rules (Clamp/Snap are the usual ones, StrictRange/StrictSet keep
    // the old value for a number outside the range or the set).
    CAlgorithmParameter(T min, T max, std::string name, T def, std::set<T> allowed, Policy range, Policy set)
        : m_min(min), m_max(max), m_default(def), m_name(std::move(name)), m_range(std::move(range)),
          m_set(std::move(set)) {
        for (T a : allowed)
            if (!isNaN(a)) m_allowed.insert(a);
        Initialize();
    }

    CAlgorithmParameter(const CAlgorithmParameter&) = default;
    // Takes limits, default, name and set of o (the rules stay this one's), then o's value.
    CAlgorithmParameter& operator=(const CAlgorithmParameter& o) {
        if (this == &o) return *this;
        m_min = o.m_min;
        m_max = o.m_max;
        m_default = o.m_default;
        m_name = o.m_name;
        m_allowed = o.m_allowed;
        SetValue(o.m_value);
        return *this;
    }

    // The set rule when there is a set, else the range rule.
    void SetValue(T v) { m_value = m_allowed.empty() ? m_range(*this, v) : m_set(*this, v); }
    T GetValue() const { return m_value; }

    static T Clamp(const CAlgorithmParameter& p, T v) {
        if (isNaN(v)) return p.m_default;
        if (v < p.m_min) return p.m_min;
        if (v > p.m_max) return p.m_max;
        return v;
    }
    static T Snap(const CAlgorithmParameter& p, T v) {
        if (isNaN(v)) return p.m_default;
        return snapTo(p.m_allowed, v);
    }
    static T StrictRange(const CAlgorithmParameter& p, T v) {
        return isNaN(v) || v < p.m_min || v > p.m_max ? p.m_value : v;
    }
    static T StrictSet(const CAlgorithmParameter& p, T v) {
        return isNaN(v) || !p.m_allowed.count(v) ? p.m_value : v;
    }

    T m_value = 0;
    T m_min;
    T m_max;
    T m_default;
    std::string m_name;
    std::set<T> m_allowed;

private:
    static bool isNaN(T v) {
        if constexpr (std::is_floating_point_v<T>) return std::isnan(v);
        else return false;
    }
    static T snapTo(const std::set<T>& s, T v) {
        auto hi = s.lower_bound(v);   // first member >= v
        if (hi == s.end()) return *s.rbegin();
        if (*hi == v || hi == s.begin()) return *hi;
        const T lo = *std::prev(hi);
        // The nearer neighbour; at equal distance the larger one.
        return (v - lo) < (*hi - v) ? lo : *hi;
    }
    void Initialize() {
        // NaN limits cannot order anything: refused like crossed ones.
        if (isNaN(m_min) || isNaN(m_max) || m_min > m_max) throw std::invalid_argument(kInvalidLimitsText);
        if (m_default == NotSet || isNaN(m_default)) {
            if (!m_allowed.empty()) m_default = *m_allowed.begin();
            else if constexpr (std::is_unsigned_v<T>) m_default = m_min;
            else m_default = (m_min <= T(0) && T(0) <= m_max) ? T(0) : m_min;
        } else if (!m_allowed.empty()) {
            m_default = snapTo(m_allowed, m_default);
        } else if (m_default < m_min) {
            m_default = m_min;
        } else if (m_default > m_max) {
            m_default = m_max;
        }
        m_value = m_default;
    }

    Policy m_range;
    Policy m_set;
};

// A text parameter of a fixed N-byte structure field.
template <std::size_t N>
class CAlgorithmParameter<AlgorithmText<N>> {
public:
    static constexpr std::size_t Size = N;

    CAlgorithmParameter() = default;
    CAlgorithmParameter(std::string name, std::string def = {}, std::set<std::string> allowed = {})
        : m_default(std::move(def)), m_name(std::move(name)), m_allowed(std::move(allowed)) {
        if (!m_default.empty()) SetValue(m_default);
    }

    // Throws std::invalid_argument for a text outside a non-empty set or of N bytes
    // or more; the old value stays then.
    void SetValue(const std::string& v) {
        if (!m_allowed.empty() && !m_allowed.count(v)) throw std::invalid_argument(kNotAllowedText);
        if (v.size() >= N) throw std::invalid_argument(kInvalidSizeText);
        m_value = v;
    }
    const std::string& GetValue() const { return m_value; }

    std::string m_value;
    std::string m_default;
    std::string m_name;
    std::set<std::string> m_allowed;
};

using CTextParameter32 = CAlgorithmParameter<AlgorithmText<32>>;
using CTextParameter64 = CAlgorithmParameter<AlgorithmText<64>>;

// One configuration block: the sender's identity, then one parameter per
// field of a configuration structure. A derived block holds its parameters as
// members and lists them with their offsets in Fields(); the default copy and
// assignment of a derived block copy the identity and assign parameter by
// parameter.
class CAlgorithmParameterSet {
public:
    using ParameterRef =
        std::variant<CAlgorithmParameter<float>*, CAlgorithmParameter<double>*, CAlgorithmParameter<std::uint32_t>*,
                     CTextParameter32*, CTextParameter64*>;
    struct Field {
        const char* name;          // the structure field's name (exception texts)
        std::uint32_t offset;      // byte offset in the structure
        ParameterRef parameter;
    };

    // type: the data structure's type (bit 31 clear); size: its whole size, footer included.
    CAlgorithmParameterSet(std::uint32_t structureType, std::uint32_t structureSize)
        : m_type(structureType), m_size(structureSize) {}
    virtual ~CAlgorithmParameterSet() = default;
    CAlgorithmParameterSet(const CAlgorithmParameterSet&) = default;
    CAlgorithmParameterSet& operator=(const CAlgorithmParameterSet&) = default;

    std::uint32_t StructureType() const { return m_type; }
    std::uint32_t StructureSize() const { return m_size; }

    // The fields in the structure's order, bound to this block's parameters.
    virtual std::vector<Field> Fields() = 0;

    // Reads a block as a structure constructor does: the identity from the header,
    // every parameter made unconstrained (texts empty), then, only for a valid
    // structure of this type and size, each value from its field. Returns 0, the
    // validation code, ALG_E_STRUCTURE_TYPE or ALG_E_STRUCTURE_SIZE.
    int ReadStructure(const KuvHeader* structure);
    // Takes the values of a valid structure of this type through the own
    // parameters' SetValue (their limits, defaults and sets stay), and its identity.
    // Nothing changes when it returns nonzero (codes as ReadStructure).
    int LoadValues(const KuvHeader* structure);
    // Writes the block as a closed structure of StructureSize() bytes into buffer
    // (capacity bytes, 8-aligned). Throws std::runtime_error("strcpy_s for <field>
    // failed") for a text that does not fit its field. Returns the tools library's code.
    int WriteStructure(KuvHeader* buffer, std::size_t capacity);
    // The same into a new buffer (64-bit words, so the header is aligned).
    std::vector<std::uint64_t> WriteStructure();

    // The identity: program id words (low, high), module id, program number and
    // instance; all bits set = no identity.
    std::uint32_t m_programIdLow = 0xFFFFFFFFu;
    std::uint32_t m_programIdHigh = 0xFFFFFFFFu;
    std::uint32_t m_moduleId = 0xFFFFFFFFu;
    std::uint16_t m_programNumber = 0xFFFF;
    std::uint16_t m_moduleInstance = 0xFFFF;

private:
    int check(const KuvHeader* structure) const;
    void copyIdentity(const KuvHeader* structure);
    // Field values of a checked structure through SetValue of the bound parameters.
    void takeValues(const KuvHeader* structure);

    std::uint32_t m_type;
    std::uint32_t m_size;
};

// The own configuration structure of an algorithm (64-bit words: an aligned header).
struct CAlgorithmStructure {
    std::vector<std::uint64_t> words;
    const KuvHeader* Header() const { return words.empty() ? nullptr : reinterpret_cast<const KuvHeader*>(words.data()); }
    KuvHeader* Header() { return words.empty() ? nullptr : reinterpret_cast<KuvHeader*>(words.data()); }
};

class CCustomAlgorithm {
public:
    virtual ~CCustomAlgorithm();
    // The root only checks the structure: ktIsStructureValid (0 = valid).
    virtual int SetConfig(const KuvHeader* config, double time);

protected:
    // SetConfig of a derived algorithm: a structure that is invalid, of another type
    // or too short leaves everything as it was and returns its code; otherwise the
    // own block takes its identity and values under its own limits, and the own
    // structure is rebuilt, stamped with time (a local date) and closed. Returns
    // the time stamp's result.
    static int ApplyConfig(CAlgorithmParameterSet& own, const KuvHeader* config, double time,
                           CAlgorithmStructure& ownStructure);
};

} // namespace kuv::algorithm::dsp::seismo
