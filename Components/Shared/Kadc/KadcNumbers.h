#pragma once
// Numbers in the device's date and time texts.
#include <QString>

namespace kuv::kadc {

// A decimal integer from the start of the text (blanks, tabs and a sign
// allowed), 0 when none; digits past the first value above 10^9 are not read.
inline int leadingInt(const QString& s) {
    int i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    long long v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        v = v * 10 + (s[i++].unicode() - u'0');
        if (v > 1000000000) break;
    }
    return int(negative ? -v : v);
}

} // namespace kuv::kadc
