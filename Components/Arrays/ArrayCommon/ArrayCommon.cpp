/*
 * Bounds and copies arriving arrays, and maps the texts of a choice property to an index; each
 * receive replaces what was held, so a rejected array leaves the input empty.
 */
#include "ArrayCommon.h"

#include <algorithm>

namespace kuv {

std::int32_t boundedCount(Address data, std::int32_t count) {
    return data ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
}

void ArrayInput::receive(Address data, std::int32_t count) {
    const std::int32_t n = boundedCount(data, count);
    const float* p = data.as<const float>();
    m_values.assign(p, p + n);
}

void StringArrayInput::receive(Address data, std::int32_t count, std::int32_t kind) {
    const std::int32_t n = kind == ARRAY_STRING ? boundedCount(data, count) : 0;
    const QString* p = data.as<const QString>();
    m_values.assign(p, p + n);
}

ChoiceProperty::ChoiceProperty(const char* help, int defaultIndex)
    : m_texts(choicesOfHelp(QString::fromUtf8(help))), m_default(defaultIndex), m_index(defaultIndex) {}

QStringList ChoiceProperty::choicesOfHelp(const QString& help) {
    const qsizetype colon = help.indexOf(QLatin1Char(':'));
    if (colon < 0) return {};
    QStringList parts = help.mid(colon + 1).split(QLatin1Char(';'));
    // "A:B;C;" splits into "B", "C" and an empty text, which is dropped to leave two choices;
    // without a final ";" the last text stays.
    if (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();   // the text after the last ";"
    return parts;
}

void ChoiceProperty::translate(CKuvBasicOle& block) {
    // Replaces the texts in place, so a second call would translate texts already translated.
    for (QString& t : m_texts) t = block.Translate(t);
}

int ChoiceProperty::select(const QString& text) {
    const qsizetype i = m_texts.indexOf(text);
    // Of equal texts the first is selected.
    m_index = i >= 0 ? int(i) : m_default;
    return m_index;
}

} // namespace kuv
