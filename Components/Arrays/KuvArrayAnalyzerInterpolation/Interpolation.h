#pragma once
// Interpolators of a tabulated function (X1, Y1) at the points X2: linear,
// linear on logarithmic scales (piecewise power law) and the natural cubic
// spline. X1 is expected ascending and is not validated.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kuv {

enum InterpolationMethod : std::int32_t { MethodSpline = 1, MethodLinear = 2, MethodLogarithm = 3 };

template <class T>
class CCustomInterpolation {
public:
    explicit CCustomInterpolation(std::int32_t method) : m_nMethod(method) {}
    virtual ~CCustomInterpolation() = default;
    // Ready when the code is the class's own.
    virtual bool SetMethod(std::int32_t code) {
        m_bReady = code == m_nMethod;
        return m_bReady;
    }
    // Fills y2[0 .. n2-1]; false, without writing, when not ready or not possible.
    virtual bool Interpolate(const T* x1, const T* y1, std::int32_t n1, const T* x2, T* y2, std::int32_t n2) = 0;

    bool ready() const { return m_bReady; }
    std::int32_t method() const { return m_nMethod; }

protected:
    bool m_bReady = false;
    std::int32_t m_nMethod = 0;
};

// The index search of the linear methods: for each x the first j with
// x1[j] >= x (elements unordered with x passed over), n1 when none. The prefix
// maximum of x1 (NaN until its first number) is monotone, and its first element
// not below x is that same j, so the search bisects it.
template <class T>
class PrefixSearch {
public:
    void prepare(const T* x1, std::int32_t n1) {
        m_prefix.resize(std::size_t(n1));
        T top = T(NAN);
        for (std::int32_t i = 0; i < n1; ++i) {
            if (!std::isnan(x1[i]) && (std::isnan(top) || x1[i] > top)) top = x1[i];
            m_prefix[std::size_t(i)] = top;
        }
    }
    std::int32_t find(T x) const {
        const auto it = std::partition_point(m_prefix.begin(), m_prefix.end(), [x](T p) { return !(p >= x); });
        return std::int32_t(it - m_prefix.begin());
    }

private:
    std::vector<T> m_prefix;
};

template <class T>
class CLinearInterpolation : public CCustomInterpolation<T> {
public:
    CLinearInterpolation() : CCustomInterpolation<T>(MethodLinear) { this->m_bReady = true; }
    bool Interpolate(const T* x1, const T* y1, std::int32_t n1, const T* x2, T* y2, std::int32_t n2) override {
        if (!this->m_bReady || n1 <= 0 || n2 < 0) return false;
        m_search.prepare(x1, n1);
        for (std::int32_t k = 0; k < n2; ++k) {
            const T x = x2[k];
            const std::int32_t j = m_search.find(x);
            if (j == n1) {
                y2[k] = y1[n1 - 1];
            } else if (j == 0) {
                y2[k] = y1[0];
            } else {
                const T g = (y1[j] - y1[j - 1]) / (x1[j] - x1[j - 1]);
                y2[k] = y1[j - 1] - x1[j - 1] * g + x * g;
            }
        }
        return true;
    }

private:
    PrefixSearch<T> m_search;
};

template <class T>
class CLogarithmInterpolation : public CCustomInterpolation<T> {
public:
    CLogarithmInterpolation() : CCustomInterpolation<T>(MethodLogarithm) { this->m_bReady = true; }
    bool Interpolate(const T* x1, const T* y1, std::int32_t n1, const T* x2, T* y2, std::int32_t n2) override {
        if (!this->m_bReady || n1 <= 0 || n2 < 0) return false;
        m_search.prepare(x1, n1);
        const auto lg = [](T v) { return T(std::log10(double(v))); };
        for (std::int32_t k = 0; k < n2; ++k) {
            const T x = x2[k];
            const std::int32_t j = m_search.find(x);
            if (j < n1 && std::fabs(x - x1[j]) <= T(0.001) * T(0.5) * std::fabs(x + x1[j])) {
                y2[k] = y1[j];
            } else if (j == n1) {
                y2[k] = y1[n1 - 1];
            } else if (j == 0) {
                y2[k] = y1[0];
            } else {
                const T s = lg(y1[j] / y1[j - 1]) / lg(x1[j] / x1[j - 1]);
                const T b = lg(y1[j - 1]) - lg(x1[j - 1]) * s;
                y2[k] = T(std::pow(10.0, double(b + lg(x) * s)));
            }
        }
        return true;
    }

private:
    PrefixSearch<T> m_search;
};

// Natural cubic spline: second derivative 0 at both ends; outside the nodes
// the first and the last cubic go on.
template <class T>
class CSplineInterpolation : public CCustomInterpolation<T> {
public:
    struct Node {
        T a, b, c, d, x;   // value, first-derivative, second and third derivative coefficients, abscissa
    };

    CSplineInterpolation() : CCustomInterpolation<T>(MethodSpline) { this->m_bReady = true; }

    bool Interpolate(const T* x1, const T* y1, std::int32_t n1, const T* x2, T* y2, std::int32_t n2) override {
        if (!this->m_bReady || n1 <= 1 || n2 < 0) return false;
        build(x1, y1, n1);
        for (std::int32_t k = 0; k < n2; ++k) y2[k] = evaluate(x2[k]);
        return true;
    }

private:
    void build(const T* x1, const T* y1, std::int32_t n1) {
        const std::size_t n = std::size_t(n1);
        if (m_nodes.size() < n) m_nodes.resize(n);   // grows only
        if (m_alpha.size() < n - 1) {
            m_alpha.resize(n - 1);
            m_beta.resize(n - 1);
        }
        for (std::size_t i = 0; i < n; ++i) m_nodes[i] = Node{y1[i], T(0), T(0), T(0), x1[i]};
        m_count = n;
        Node* s = m_nodes.data();
        m_alpha[0] = m_beta[0] = T(0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const T hi = s[i].x - s[i - 1].x;
            const T hi1 = s[i + 1].x - s[i].x;
            const T z = T(2) * (hi + hi1) + m_alpha[i - 1] * hi;
            m_alpha[i] = -hi1 / z;
            m_beta[i] = (T(6) * ((s[i + 1].a - s[i].a) / hi1 - (s[i].a - s[i - 1].a) / hi) - m_beta[i - 1] * hi) / z;
        }
        s[0].c = s[n - 1].c = T(0);
        for (std::size_t i = n - 2; i >= 1; --i) s[i].c = m_alpha[i] * s[i + 1].c + m_beta[i];
        for (std::size_t i = n - 1; i >= 1; --i) {
            const T h = s[i].x - s[i - 1].x;
            s[i].d = (s[i].c - s[i - 1].c) / h;
            s[i].b = (T(2) * s[i].c + s[i - 1].c) * h / T(6) + (s[i].a - s[i - 1].a) / h;
        }
    }

    T evaluate(T x) const {
        const Node* s = m_nodes.data();
        const std::size_t n = m_count;
        std::size_t j;
        if (x <= s[0].x) {
            j = 1;
        } else if (x >= s[n - 1].x) {
            j = n - 1;
        } else {
            std::size_t low = 0, high = n - 1;
            while (low + 1 < high) {
                const std::size_t mid = low + (high - low) / 2;
                if (x <= s[mid].x) high = mid;
                else low = mid;
            }
            j = high;
        }
        const T dx = x - s[j].x;
        return ((s[j].d * dx / T(6) + s[j].c / T(2)) * dx + s[j].b) * dx + s[j].a;
    }

    std::vector<Node> m_nodes;
    std::vector<T> m_alpha, m_beta;
    std::size_t m_count = 0;
};

} // namespace kuv
