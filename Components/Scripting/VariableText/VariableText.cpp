/*
 * Keeps named values in one text, a line for each: name, tab, value, line feed. SetLine changes
 * such a text directly, searching it on each call; ListEditor takes it apart once, looks names up
 * in an index and builds the text again at the end, which suits many changes. Both clean the
 * fields first and refuse a change that would take the text past kMaxListChars. The other
 * functions make names and values from input data, and read or filter lines of lists and files.
 */
#include "VariableText.h"

#include <kuv/variant.h>

namespace kuv::varlist {

namespace {

constexpr QChar kTab = QLatin1Char('\t');
constexpr QChar kLf = QLatin1Char('\n');

// The text from its first "&" on; empty without one.
QString fromAmpersand(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at < 0 ? QString() : text.mid(at);
}

// A line of a file written with "\r\n" line ends.
QStringView withoutReturn(QStringView line) {
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

} // namespace

// Tab and line feed separate fields and lines, so one inside a name or value would break the list
// apart. Each becomes a blank, which keeps the length.
QString CleanField(const QString& text) {
    if (!text.contains(kTab) && !text.contains(kLf)) return text;
    QString out = text;
    for (QChar& c : out)
        if (c == kTab || c == kLf) c = QLatin1Char(' ');
    return out;
}

// Gives the start of the first line with this name, compared with regard to case, or -1. An empty
// name is never found, even if a line starts with a tab.
qsizetype FindLine(const QString& list, const QString& name) {
    if (name.isEmpty()) return -1;
    const QStringView all(list);
    qsizetype start = 0;
    for (;;) {
        // The size test keeps the index in range near the end of the list. Asking for the tab
        // right after the name stops "&a" from matching the line of "&ab".
        if (all.size() - start > name.size() && all[start + name.size()] == kTab && all.mid(start, name.size()) == name)
            return start;
        const qsizetype lf = all.indexOf(kLf, start);
        if (lf < 0) return -1;
        start = lf + 1;
    }
}

std::optional<QString> ValueOf(const QString& list, const QString& name) {
    const qsizetype at = FindLine(list, name);
    if (at < 0) return std::nullopt;
    // Skips the name and its tab. In "&a\t5\n&b\t7\n" the line of "&b" starts at 5, its value at 8
    // and its line feed is at 9, which gives "7". A last line without a line feed is read to the
    // end.
    const qsizetype from = at + name.size() + 1;
    const qsizetype lf = list.indexOf(kLf, from);
    return list.mid(from, (lf < 0 ? list.size() : lf) - from);
}

bool SetLine(QString& list, const QString& rawName, const QString& rawValue) {
    const QString name = CleanField(rawName), value = CleanField(rawValue);
    if (name.isEmpty()) return false;
    const qsizetype at = FindLine(list, name);
    if (at >= 0) {
        const qsizetype from = at + name.size() + 1;
        qsizetype end = list.indexOf(kLf, from);
        if (end < 0) end = list.size();
        // The size after the change is checked before anything is touched, so a refused call
        // leaves the list as it was. Only the value is replaced; the line's end, with or without a
        // line feed, stays.
        if (list.size() - (end - from) + value.size() > kMaxListChars) return false;
        list.replace(from, end - from, value);
        return true;
    }
    // A list whose last line is open needs a line feed first, or the new name would run into the
    // old value. Adding "&b" with "7" to "&a\t5" takes 4 + 1 + 2 + 1 + 2 = 10 characters, the
    // final 2 being the tab and the line feed.
    const bool joint = !list.isEmpty() && !list.endsWith(kLf);
    if (list.size() + (joint ? 1 : 0) + name.size() + value.size() + 2 > kMaxListChars) return false;
    if (joint) list += kLf;
    list += name;
    list += kTab;
    list += value;
    list += kLf;
    return true;
}

// ---- many lines at once ----------------------------------------------------------------------------------------

ListEditor::ListEditor(const QString& list) : m_size(list.size()) {
    if (list.isEmpty()) return;
    m_terminated = list.endsWith(kLf);
    const QStringView all(list);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype lf = all.indexOf(kLf, start);
        if (lf < 0) lf = all.size();
        const QStringView line = all.mid(start, lf - start);
        const qsizetype tab = line.indexOf(kTab);
        // Lines without a tab or with an empty name are not indexed but are still stored, so
        // text() gives them back. For a repeated name the first line is indexed, the one FindLine
        // would find.
        if (tab > 0) {
            const QString name = line.left(tab).toString();
            if (!m_first.contains(name)) m_first.insert(name, m_lines.size());
        }
        m_lines.push_back(line.toString());
        start = lf + 1;
    }
}

bool ListEditor::set(const QString& rawName, const QString& rawValue) {
    const QString name = CleanField(rawName), value = CleanField(rawValue);
    if (name.isEmpty()) {
        ++m_refused;
        return false;
    }
    const auto it = m_first.constFind(name);
    if (it != m_first.cend()) {
        QString& line = m_lines[*it];
        // The growth may be negative. Setting "&a\t5" to "120" gives 2 + 1 + 3 - 4 = 2. A refused
        // call changes only the count of refusals.
        const qsizetype grow = name.size() + 1 + value.size() - line.size();
        if (m_size + grow > kMaxListChars) {
            ++m_refused;
            return false;
        }
        // Cuts the line back to the name and its tab before the new value is added.
        line.resize(name.size() + 1);
        line += value;
        m_size += grow;
        return true;
    }
    // The extra 1 is the line feed that text() will now put after a previously open last line;
    // setting m_terminated below brings it about.
    const qsizetype grow = (!m_lines.empty() && !m_terminated ? 1 : 0) + name.size() + value.size() + 2;
    if (m_size + grow > kMaxListChars) {
        ++m_refused;
        return false;
    }
    m_first.insert(name, m_lines.size());
    m_lines.push_back(name + kTab + value);
    m_terminated = true;
    m_size += grow;
    return true;
}

QString ListEditor::text() const {
    QString out;
    out.reserve(m_size);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i];
        // The last line gets a line feed only if the list ended in one or a line was added, so an
        // unedited list comes back character for character.
        if (i + 1 < m_lines.size() || m_terminated) out += kLf;
    }
    return out;
}

// ---- values of the data input ---------------------------------------------------------------------------------

QString FloatText(float v) { return QString::asprintf("%f", double(v)); }

// The name runs from the first "&", which it keeps. Types 0 and 1 take the value from word, as an
// integer or as the bits of a float, and ignore the text before the "&". Type 4 takes that text
// itself: "12.5&speed" gives "&speed" with "12.5". A text without "&" or another type gives
// nullopt.
std::optional<Assignment> FromValue(const QString& text, std::int32_t word, std::int32_t type) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    if (at < 0) return std::nullopt;
    switch (type) {
    case 0:
        return Assignment{text.mid(at), QString::number(word)};
    case 1:
        return Assignment{text.mid(at), FloatText(bitsFloat(word))};
    case 4:
        return Assignment{text.mid(at), text.left(at)};
    default:
        return std::nullopt;
    }
}

QString ArrayElementName(const QString& text, std::int32_t i) {
    // The index is added before the cut: "x&arr" with 3 gives "&arr_3", while a text without "&"
    // gives an empty name instead of "_3". SetLine and ListEditor::set refuse an empty name.
    return fromAmpersand(text + QLatin1Char('_') + QString::number(i));
}

// ---- the lines of a list or a file ----------------------------------------------------------------------------

qsizetype ParseText(const QString& text, std::vector<QString>& names, std::vector<QString>& values,
                    std::size_t maxLines) {
    const QStringView all(text);
    std::size_t added = 0;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype lf = all.indexOf(kLf, start);
        if (lf < 0) lf = all.size();
        const QStringView line = withoutReturn(all.mid(start, lf - start));
        if (!line.isEmpty()) {
            if (added >= maxLines) return start;
            const qsizetype tab = line.indexOf(kTab);
            if (tab < 0) {
                names.push_back(line.toString());
                values.emplace_back();
            } else {
                // Whatever follows a second tab is dropped: "a\t1\tx" gives "a" and "1".
                const qsizetype tab2 = line.indexOf(kTab, tab + 1);
                names.push_back(line.left(tab).toString());
                values.push_back(line.mid(tab + 1, (tab2 < 0 ? line.size() : tab2) - tab - 1).toString());
            }
            ++added;
        }
        start = lf + 1;
    }
    return text.size();
}

// Copies only lines with both a name and a value, without a carriage return or further columns.
// Nothing is put before the first line, so out must be empty or end in a line feed. Repeated names
// are all copied.
void AppendCompleteLines(QString& out, const QString& text) {
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype lf = all.indexOf(kLf, start);
        if (lf < 0) lf = all.size();
        const QStringView line = withoutReturn(all.mid(start, lf - start));
        start = lf + 1;
        const qsizetype tab = line.indexOf(kTab);
        if (tab <= 0) continue;
        const qsizetype tab2 = line.indexOf(kTab, tab + 1);
        const QStringView value = line.mid(tab + 1, (tab2 < 0 ? line.size() : tab2) - tab - 1);
        if (value.isEmpty()) continue;
        out += line.left(tab);
        out += kTab;
        out += value;
        out += kLf;
    }
}

} // namespace kuv::varlist
