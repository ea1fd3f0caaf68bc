#pragma once
// The signal-function library: vector functions with the calling conventions
// and status codes of the ipps* family. Functions are added as callers need them.
#include <cstdint>

#define KUVIPP_API __attribute__((visibility("default")))

typedef float Ipp32f;
typedef double Ipp64f;

typedef enum {
    ippStsNullPtrErr = -8,   // a pointer argument is null
    ippStsSizeErr = -6,      // a length is zero or negative
    ippStsNoErr = 0,
} IppStatus;

extern "C" {

// Prepares the library for the processor; always succeeds.
KUVIPP_API IppStatus ippInit();
// The text of a status code.
KUVIPP_API const char* ippGetStatusString(IppStatus status);

// Largest and smallest of len floats. A NaN element is passed over unless it is
// the first one.
KUVIPP_API IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax);
KUVIPP_API IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin);

}
