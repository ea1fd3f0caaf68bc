#pragma once
// The tools library: time functions and the structure functions (KuvStructure.h).
// Dates are OLE dates (days since 1899-12-30); "Local" ones follow the zone rules
// in effect (TZ). Every function returns 0 on success unless it says otherwise.
#include <KuvStructure.h>
#include <KuvTime.h>

// The current local time as an OLE date.
KUV_API int ktGetCurrentTimeLocal(double* date);
KUV_API int ktGetCurrentTimeUTC(double* date);
// A local date as the UTC date of the same instant, and back. A date that
// cannot be converted is returned unchanged.
KUV_API double ktTimeLocalToTimeUTC(double localDate);
KUV_API double ktTimeUTCToTimeLocal(double utcDate);
// Crash dumps are the system's business here; kept so callers need not change.
KUV_API int ktInitCreateDumpWhenException();
