// Определитель источника звука: the position of a sound source in the X-Y plane
// from the arrival times of one event at several sensors. Every sensor pair
// gives the conic on which the difference of the distances matches the time
// difference; the sum of the squared conics is minimised by a normalised
// gradient descent with step halving, started at the earliest sensor.
#include <ArrayCommon.h>
#include <ComponentModule.h>

#include <KuvIpp.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace kuv {

namespace {

// More sensors would make one fit (pairs grow as n²) hold the window thread too long.
constexpr std::int32_t kMaxSensors = 256;

// Curve of one sensor pair, on which the polynomial is zero. The order of the coefficients is
// shared by LocateSource, which fills them, and Objective, which reads them.
struct Conic {
    float c[6];   // x², y², xy, x, y, 1
};

// Squaring keeps values of opposite sign from cancelling, so the sum is zero only at a point that
// lies on all the curves. The terms are widened to double because the squares of large coordinates
// lose too much in float.
double Objective(const std::vector<Conic>& conics, double x, double y) {
    double sum = 0;
    for (const Conic& k : conics) {
        const double v = double(k.c[0]) * x * x + double(k.c[1]) * y * y + double(k.c[2]) * x * y +
                         double(k.c[3]) * x + double(k.c[4]) * y + double(k.c[5]);
        sum += v * v;
    }
    return sum;
}

} // namespace

// The coordinate pins only store their arrays; the times on pin 4 start the calculation.
// Coordinates must therefore arrive before the times they belong to, otherwise the fit uses the
// previous ones.
class CKuvSoundSourceDetectorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSoundSourceDetectorCtrl() { ippInit(); }
    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    float GetMaxDeltaT() const { return m_fMaxDeltaT; }
    void SetMaxDeltaT(float v) {
        // A negative limit becomes 0, which turns the calculation off, as LocateSource wants a
        // limit strictly above the spread of the times.
        m_fMaxDeltaT = v < 0 ? 0.0f : v;
        SetModifiedFlag();
    }
    float GetVelocity() const { return m_fVelocity; }
    void SetVelocity(float v) {
        m_fVelocity = v;
        SetModifiedFlag();
    }

private:
    bool LocateSource();

    ArrayInput m_x, m_y, m_z, m_t;
    float m_fMaxDeltaT = 1.0f;
    float m_fVelocity = 1000.0f;
    float m_fResultX = 0, m_fResultY = 0;
    // Recursive because the results are sent while it is held, and a receiver may call back into
    // this component on the same thread.
    std::recursive_mutex m_lock;
};

const DispatchTable& CKuvSoundSourceDetectorCtrl::staticDispatchTable() {
    using C = CKuvSoundSourceDetectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSoundSourceDetector"), {
        property<&C::GetMaxDeltaT, &C::SetMaxDeltaT>(1, "MaxDeltaT")
            .help("Максимальная разница времен прихода события, при которой возможен расчет"),
        property<&C::GetVelocity, &C::SetVelocity>(2, "Velocity").help("Скорость звука в среде, м/с"),
    });
    return t;
}

int CKuvSoundSourceDetectorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Определитель источника звука");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        const char* caption;
        const char* description;
        float x, y;
    };
    static const Pin inputs[] = {
        {"{ X }", "Массив координат X", 0.0f, 0.2f},
        {"{ Y }", "Массив координат Y", 0.0f, 0.4f},
        {"{ Z }", "Массив координат Z", 0.0f, 0.6f},
        {"{ T }", "Массив времен", 0.0f, 0.8f},
    };
    static const Pin outputs[] = {
        {"X", "Координата X источника звука", 1.0f, 0.25f},
        {"Y", "Координата Y источника звука", 1.0f, 0.5f},
        {"Z", "Координата Z источника звука", 1.0f, 0.75f},
    };
    // Inputs get 1 to 4 and the outputs follow from 5; RefreshData2 relies on these numbers.
    std::int32_t number = 1;
    for (const Pin& p : inputs)
        AddContact(number++, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), p.x, p.y, CONTACT_INPUT,
                   IN_PARRAY, ARRAY_FLOAT, false, false, true);
    for (const Pin& p : outputs)
        AddContact(number++, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), p.x, p.y,
                   CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvSoundSourceDetectorCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&,
                                                       Address data, std::int32_t count, std::int32_t kind) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ArrayInput* input = pinNum == 1 ? &m_x : pinNum == 2 ? &m_y : pinNum == 3 ? &m_z : pinNum == 4 ? &m_t : nullptr;
    // Only float arrays hold coordinates or times; another kind changes nothing.
    if (!input || kind != ARRAY_FLOAT) return 0;
    input->receive(data, count);
    // When the fit is refused nothing is sent, and the outputs keep their last values.
    if (pinNum == 4 && LocateSource()) {
        SendFloat(5, m_fResultX);
        SendFloat(6, m_fResultY);
    }
    return 0;
}

bool CKuvSoundSourceDetectorCtrl::LocateSource() {
    if (m_t.count() <= 1) return false;
    const ArrayInput* coordinates[] = {&m_x, &m_y, &m_z};
    // Starts from the number of times, at most 256 sensors or 32640 pairs, and is cut below to the
    // shortest coordinate array in use.
    std::int32_t n = std::min(m_t.count(), kMaxSensors);
    bool any = false;
    for (const ArrayInput* a : coordinates)
        if (a->count() > 1) {
            any = true;
            n = std::min(n, a->count());
        }
    if (!any) return false;

    const float* T = m_t.data();
    const auto [lo, hi] = std::minmax_element(T, T + n);
    const float tmin = *lo, tmax = *hi;
    // Written as a negation so that NaN refuses the calculation too; a spread equal to the limit
    // is also refused.
    if (!(m_fMaxDeltaT > tmax - tmin)) return false;
    const std::int32_t earliest = std::int32_t(lo - T);

    std::vector<float> X(std::size_t(n), 0.0f), Y(std::size_t(n), 0.0f);
    if (m_x.count() > 1) std::copy_n(m_x.data(), n, X.begin());
    if (m_y.count() > 1) std::copy_n(m_y.data(), n, Y.begin());

    // n(n - 1) / 2 pairs; the 0.01 keeps a rounding error from cutting off one: 4 sensors give
    // 6.01, hence 6.
    const std::int32_t pairs = std::int32_t(double(n) * 0.5 * double(n - 1) + 0.01);
    std::vector<Conic> conics;
    conics.reserve(std::size_t(pairs));
    const float v = m_fVelocity;
    float spacing = 0;
    for (std::int32_t i = 0; i + 1 < n; ++i)
        for (std::int32_t j = i + 1; j < n; ++j) {
            const float xi = X[std::size_t(i)], yi = Y[std::size_t(i)], xj = X[std::size_t(j)], yj = Y[std::size_t(j)];
            const float dt = T[i] - T[j];
            const float A = xi - xj, B = yi - yj, d = dt * v;
            const float d2 = d * d;
            // From r_i - r_j = d follows (E - 2Ax - 2By)² = 4·d²·r_j², and the coefficients below
            // are its expansion with everything on one side. Only d² enters, so the curve does not
            // tell which sensor heard the event first. For sensors at (0, 0) and (4, 0) with equal
            // times it becomes 64(x - 2)², zero on the line halfway between them.
            const float E = yi * yi + xi * xi - xj * xj - yj * yj - d2;
            Conic k;
            k.c[0] = 4 * A * A - 4 * d2;
            k.c[1] = 4 * B * B - 4 * d2;
            k.c[2] = 8 * A * B;
            k.c[3] = 8 * d2 * xj - 4 * E * A;
            k.c[4] = 8 * d2 * yj - 4 * E * B;
            k.c[5] = E * E - 4 * d2 * xj * xj - 4 * d2 * yj * yj;
            conics.push_back(k);
            spacing += float(std::sqrt(double(B * B + A * A)));
        }

    // The first step is a quarter of the mean distance between sensors: 10 m apart gives 2.5.
    double h = double(spacing / float(pairs)) * 0.25;
    double x = X[std::size_t(earliest)], y = Y[std::size_t(earliest)];
    double best = Objective(conics, x, y);
    // With a mean distance of 0.4 or less there is no search, and the position of the earliest
    // sensor is the result.
    if (h > 0.1) {
        for (int iteration = 0;;) {
            // Central difference over 0.1 to each side, hence the division by 0.2.
            double gx = (Objective(conics, x + 0.1, y) - Objective(conics, x - 0.1, y)) / 0.2;
            double gy = (Objective(conics, x, y + 0.1) - Objective(conics, x, y - 0.1)) / 0.2;
            // Only the direction is kept, so h alone sets the step length. A zero gradient gives
            // NaN here; every trial below is then rejected, x and y stay, and the shrinking h ends
            // the search.
            const double norm = std::sqrt(gx * gx + gy * gy);
            gx /= norm;
            gy /= norm;
            for (int rejected = 0;;) {
                const double cx = x - gx * h, cy = y - gy * h;
                const double f = Objective(conics, cx, cy);
                // A point is taken only when it is strictly better, so best never rises and a NaN
                // is never accepted.
                if (best > f) {
                    x = cx;
                    y = cy;
                    best = f;
                    break;
                }
                // The shorter step is kept for later iterations and never grows again.
                h *= 0.5;
                if (++rejected >= 201) break;
            }
            // Ends after 201 steps or once h is down to 0.1: from 2.5 that takes five halvings, to
            // about 0.078.
            if (++iteration >= 201 || h <= 0.1) break;
        }
    }
    m_fResultX = float(x);
    m_fResultY = float(y);
    return true;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSoundSourceDetectorCtrl, "KuvSoundSourceDetector", "{7D093D8F-2B9E-4C87-A65F-0E4E8B2379E4}",
                     "{C35BEFE2-8B4E-4022-AA09-674AFAB8F0D9}", "Kuv.SoundSourceDetector.1",
                     "Определитель источника звука", 1, 0)
