#include "KuvIpp.h"

extern "C" {

IppStatus ippInit() { return ippStsNoErr; }

const char* ippGetStatusString(IppStatus status) {
    switch (status) {
    case ippStsNoErr: return "ippStsNoErr: No errors";
    case ippStsSizeErr: return "ippStsSizeErr: Incorrect value for data size";
    case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer error";
    }
    return "Unknown status";
}

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax) {
    if (!pSrc || !pMax) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    Ipp32f m = pSrc[0];
    for (int i = 1; i < len; ++i)
        if (pSrc[i] > m) m = pSrc[i];
    *pMax = m;
    return ippStsNoErr;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin) {
    if (!pSrc || !pMin) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    Ipp32f m = pSrc[0];
    for (int i = 1; i < len; ++i)
        if (pSrc[i] < m) m = pSrc[i];
    *pMin = m;
    return ippStsNoErr;
}

}
