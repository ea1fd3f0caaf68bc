/*
 * Offers CKuvTime as plain functions that read the clock or convert OLE dates between local time
 * and UTC.
 */
#include <KuvTools.h>

int ktGetCurrentTimeLocal(double* date) {
    if (!date) return -1;
    *date = CKuvTime::CurrentTime().GetDateLocal();
    return 0;
}

int ktGetCurrentTimeUTC(double* date) {
    if (!date) return -1;
    *date = CKuvTime::CurrentTime().GetDateUTC();
    return 0;
}

double ktTimeLocalToTimeUTC(double localDate) {
    const CKuvTime t(localDate);
    // A default time that the input does not itself name means the conversion failed; the date is
    // then returned unchanged.
    if (t == CKuvTime() && localDate != CKuvTime().GetDateLocal()) return localDate;
    return t.GetDateUTC();
}

double ktTimeUTCToTimeLocal(double utcDate) {
    const CKuvTime t = CKuvTime::FromDateUTC(utcDate);
    if (t == CKuvTime() && utcDate != CKuvTime().GetDateUTC()) return utcDate;
    return t.GetDateLocal();
}

int ktInitCreateDumpWhenException() { return 0; }
