/*
 * Turns numbers, texts, arrays and tab-separated lines into named strings kept in arrival order.
 * Array elements and parsed lines go through RecordValue, which formats them and hands them to
 * Store. Texts travel that way packed as "value&name". The hash maps each name to its position in
 * the vector, so the two must change together. Because formatting happens on recording, a later
 * change of format leaves stored entries as they are.
 */
#include "ReportValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

namespace kuv::report {

QString ApplyDelimiter(QString text, const QString& delimiter) {
    // The replacement covers the whole text, whichever of the two separators the number was
    // printed with.
    if (delimiter == QLatin1String(".")) text.replace(QLatin1Char(','), QLatin1Char('.'));
    else text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString FormatFloat(std::int32_t word, const NumberFormat& fmt) {
    QString text;
    // Only the all-zero bit pattern counts as zero here. Negative zero, or a small value that
    // rounds to "0.00", is printed as a number.
    if (word == 0 && !fmt.zeroText.isEmpty()) {
        text = fmt.zeroText;
    } else {
        // A precision loaded from a project is not clamped; the format stays sane anyway.
        const int digits = std::clamp(fmt.precision, 0, 20);
        // The C library's rounding (half to even on ties, "-0" kept).
        char buf[512];
        // The largest float has 39 digits before the separator, so with 20 after it the text fits
        // the buffer easily.
        std::snprintf(buf, sizeof buf, "%.*f", digits, double(std::bit_cast<float>(word)));
        text = QString::fromLatin1(buf);
    }
    return ApplyDelimiter(text, fmt.delimiter);
}

void ValueTable::clear() {
    m_entries.clear();
    m_index.clear();
}

// The pointer leads into the vector, so use it before the table is changed again: an append may
// move the entries.
const QString* ValueTable::find(const QString& name) const {
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[*it].value;
}

void ValueTable::Store(const QString& name, const QString& value) {
    const auto it = m_index.constFind(name);
    if (it != m_index.cend()) {
        // A repeated name keeps its first position, so the order of entries doesn't change.
        m_entries[*it].value = value;
        return;
    }
    // The size before the append is the new entry's position, so the index is written first.
    m_index.insert(name, m_entries.size());
    m_entries.push_back({name, value});
}

void ValueTable::reindex() {
    m_index.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_index.insert(m_entries[i].name, i);
}

void ValueTable::RecordValue(const QString& name, std::int32_t word, std::int32_t type, const NumberFormat& fmt) {
    if (name.isEmpty()) return;
    switch (type) {
    case 0:
        // Integers ignore precision and delimiter.
        Store(name, word == 0 && !fmt.zeroText.isEmpty() ? fmt.zeroText : QString::number(word));
        break;
    case 1:
        Store(name, FormatFloat(word, fmt));
        break;
    case 4: {
        // The first "&" divides the text: "abc&x" stores "abc" under "x". Without one, the whole
        // text is a name with an empty value.
        const qsizetype amp = name.indexOf(QLatin1Char('&'));
        if (amp < 0) Store(name, QString());
        else Store(name.mid(amp + 1), name.left(amp));
        break;
    }
    default:
        break;
    }
}

void ValueTable::RecordText(const QString& name, const QString& text) {
    QString n = name;
    n.remove(QLatin1Char('&'));
    Store(n, text);
}

// For "x" this drops "1_x" and "12_x" but keeps "x", "_x" and "a1_x", since only digits may stand
// before the tail.
void ValueTable::RemoveArrayEntries(const QString& name) {
    const QString tail = QLatin1Char('_') + name;
    auto numbered = [&](const QString& n) {
        if (!n.endsWith(tail) || n.size() == tail.size()) return false;
        const qsizetype digits = n.size() - tail.size();
        for (qsizetype i = 0; i < digits; ++i)
            if (n[i] < QLatin1Char('0') || n[i] > QLatin1Char('9')) return false;
        return true;
    };
    const auto end = std::remove_if(m_entries.begin(), m_entries.end(),
                                    [&](const ReportVariable& v) { return numbered(v.name); });
    if (end == m_entries.end()) return;
    m_entries.erase(end, m_entries.end());
    // Erasing shifts the entries behind the gap, so the stored positions are rebuilt.
    reindex();
}

// Elements are numbered from 1 and the plain name takes the last one: {1.5, 2.5} as "x" fills
// "1_x", "2_x" and "x" with 2.5. Recording a shorter array leaves the higher numbers of a longer
// one in place; RemoveArrayEntries clears them.
void ValueTable::RecordFloatArray(const float* data, std::int32_t count, const QString& name, const NumberFormat& fmt) {
    if (!data || count <= 0) return;
    for (std::int32_t i = 1; i <= count; ++i)
        RecordValue(QStringLiteral("%1_%2").arg(i).arg(name), std::bit_cast<std::int32_t>(data[i - 1]), 1, fmt);
    RecordValue(name, std::bit_cast<std::int32_t>(data[count - 1]), 1, fmt);
}

void ValueTable::RecordTextArray(const QString* data, std::int32_t count, const QString& name, const NumberFormat& fmt) {
    if (!data || count <= 0) return;
    for (std::int32_t i = 1; i <= count; ++i)
        RecordValue(data[i - 1] + QStringLiteral("&%1_%2").arg(i).arg(name), 0, 4, fmt);
    RecordValue(data[count - 1] + QLatin1Char('&') + name, 0, 4, fmt);
}

void ValueTable::AddValuesFromText(const QString& text, const NumberFormat& fmt) {
    // The added line break makes the last piece empty, and the loop stops before it, so a final
    // line without a break is still read.
    const QStringList lines = (text + QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) AddValueFromLine(lines[i], fmt);
}

void ValueTable::AddValueFromLine(const QString& line, const NumberFormat& fmt) {
    if (line.isEmpty()) return;
    QStringList fields = (line + QLatin1Char('\t')).split(QLatin1Char('\t'));
    fields.removeLast();
    if (fields.isEmpty() || !fields[0].startsWith(QLatin1Char('&'))) return;
    // A line without a value gives the name an empty value.
    const QString value = fields.size() > 1 ? fields[1] : QString();
    if (fields.size() < 2 || (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))) {
        const QString t = value.isEmpty() ? QString() : value.mid(1, value.size() - 2);
        // The first field still has its leading "&", which serves as the divider: &x with "abc"
        // becomes abc&x.
        RecordValue(t + fields[0], 0, 4, fmt);
        return;
    }
    const QByteArray bytes = value.toUtf8();
    // Text that doesn't start with a number gives 0, which is then recorded like any other zero.
    const float f = float(std::strtod(bytes.constData(), nullptr));
    RecordValue(fields[0].mid(1), std::bit_cast<std::int32_t>(f), 1, fmt);
}

} // namespace kuv::report
