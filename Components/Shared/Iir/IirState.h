#pragma once
// One IIR state of the signal library, owned: created from taps with a zero
// delay line, freed when replaced or destroyed. Float and double states.
#include <KuvIpp.h>

namespace kuv {

template <class T> struct IirStateOps;

template <> struct IirStateOps<float> {
    using State = IppsIIRState_32f;
    static IppStatus create(State** s, const float* taps, int order) { return ippsIIRInitAlloc_32f(s, taps, order, nullptr); }
    static void free(State* s) { ippsIIRFree_32f(s); }
    static IppStatus run(const float* src, float* dst, int n, State* s) { return ippsIIR_32f(src, dst, n, s); }
    static IppStatus runInPlace(float* data, int n, State* s) { return ippsIIR_32f_I(data, n, s); }
};

template <> struct IirStateOps<double> {
    using State = IppsIIRState_64f;
    static IppStatus create(State** s, const double* taps, int order) { return ippsIIRInitAlloc_64f(s, taps, order, nullptr); }
    static void free(State* s) { ippsIIRFree_64f(s); }
    static IppStatus run(const double* src, double* dst, int n, State* s) { return ippsIIR_64f(src, dst, n, s); }
    static IppStatus runInPlace(double* data, int n, State* s) { return ippsIIR_64f_I(data, n, s); }
};

template <class T> class IirState {
    using Ops = IirStateOps<T>;

public:
    IirState() = default;
    ~IirState() { reset(); }
    IirState(const IirState&) = delete;
    IirState& operator=(const IirState&) = delete;

    // Frees the old state and makes one from B0..BN, A0..AN; false leaves none.
    bool create(const T* taps, int order) {
        reset();
        if (Ops::create(&m_state, taps, order) == ippStsNoErr) return true;
        m_state = nullptr;
        return false;
    }
    void reset() {
        if (m_state) Ops::free(m_state);
        m_state = nullptr;
    }
    explicit operator bool() const { return m_state != nullptr; }

    bool run(const T* source, T* destination, int count) const {
        return m_state && Ops::run(source, destination, count, m_state) == ippStsNoErr;
    }
    bool runInPlace(T* samples, int count) const {
        return m_state && Ops::runInPlace(samples, count, m_state) == ippStsNoErr;
    }

private:
    typename Ops::State* m_state = nullptr;
};

} // namespace kuv
