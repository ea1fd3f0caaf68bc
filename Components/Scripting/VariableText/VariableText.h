#pragma once
// The variable list as text: lines of a name, a tab and a value, each ended by a
// line feed. A variable's line is the first line whose first field is its name
// (the name stands at the line's start and a tab follows it); setting a
// variable replaces that line's value in place or appends a line.
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kuv::varlist {

// The longest list the component keeps (characters); a line that would make it
// longer is not set.
constexpr qsizetype kMaxListChars = qsizetype(1) << 24;

// A tab or a line feed inside a name or a value would split its line: each becomes a blank.
QString CleanField(const QString& text);

// The position of name's line in the list, -1 when it has none (an empty name has none).
qsizetype FindLine(const QString& list, const QString& name);
// The value of name's line; nullopt when it has none.
std::optional<QString> ValueOf(const QString& list, const QString& name);

// Sets name's line to value (both cleaned first) or appends "name\tvalue\n" (after a
// line feed when the list's last line has none). False, and the list unchanged, for an
// empty name or when the list would grow beyond kMaxListChars.
bool SetLine(QString& list, const QString& name, const QString& value);

// Many lines set in one pass over the list (the lines of an array input): the same
// result as SetLine for each in turn.
class ListEditor {
public:
    explicit ListEditor(const QString& list);
    bool set(const QString& name, const QString& value);
    QString text() const;
    std::size_t refused() const { return m_refused; }

private:
    std::vector<QString> m_lines;   // without their line feeds
    QHash<QString, std::size_t> m_first;   // first field -> its first line
    bool m_terminated = false;
    qsizetype m_size = 0;
    std::size_t m_refused = 0;
};

// A variable set by a value of the data input.
struct Assignment {
    QString name;
    QString value;
};

// What a scalar value (RefreshData) sets: types 0 ("%d" of the word) and 1 ("%f" of
// the word as a float) take the name from the text's first "&" on; type 4 takes the
// value before the first "&" and the name from it on. Nothing for other types or a
// text without "&".
std::optional<Assignment> FromValue(const QString& text, std::int32_t word, std::int32_t type);
// The name of element i (from 1) of an array sent with text: "%s_%d" from its first
// "&" on; empty when text has no "&".
QString ArrayElementName(const QString& text, std::int32_t i);
// The text of a float the way the list writes it ("%f").
QString FloatText(float v);

// The names and values of a list's lines, appended to the vectors: an empty line is
// skipped, the first field is the name and the second the value (empty without a tab),
// further fields are ignored; a "\r" before a line feed is dropped. At most maxLines
// entries are appended; the position in text where reading stopped is returned
// (text.size() when everything was read).
qsizetype ParseText(const QString& text, std::vector<QString>& names, std::vector<QString>& values,
                    std::size_t maxLines);
// Appends "name\tvalue\n" to out for every line of text whose name and value are both not empty
// (line ends as ParseText reads them).
void AppendCompleteLines(QString& out, const QString& text);

} // namespace kuv::varlist
