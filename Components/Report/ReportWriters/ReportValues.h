#pragma once
// The report's value table: named texts in arrival order, filled from numbers,
// texts, arrays and the lines of a variable list. Numbers are formatted when they
// are recorded.
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::report {

struct ReportVariable {
    QString name;
    QString value;
};

// How recorded numbers are written.
struct NumberFormat {
    std::int32_t precision = 0;   // digits after the separator
    QString delimiter;            // "." keeps points, anything else makes commas
    QString zeroText;             // replaces a zero when not empty
};

// "," -> "." for the delimiter ".", otherwise "." -> ",".
QString ApplyDelimiter(QString text, const QString& delimiter);
// A float as the report writes it (word is its bit pattern).
QString FormatFloat(std::int32_t word, const NumberFormat& fmt);

class ValueTable {
public:
    const std::vector<ReportVariable>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    void clear();
    // The value of a name; null when the table does not hold it.
    const QString* find(const QString& name) const;

    // Replaces the value of the entry of that name, or appends a new entry.
    void Store(const QString& name, const QString& value);
    // Type 0 (integer), 1 (float bits) or 4 (text: "value&name"); other types and
    // an empty name record nothing.
    void RecordValue(const QString& name, std::int32_t word, std::int32_t type, const NumberFormat& fmt);
    // The name without its "&" characters.
    void RecordText(const QString& name, const QString& text);
    // Removes the numbered entries of an array: "<digits>_<name>".
    void RemoveArrayEntries(const QString& name);
    void RecordFloatArray(const float* data, std::int32_t count, const QString& name, const NumberFormat& fmt);
    void RecordTextArray(const QString* data, std::int32_t count, const QString& name, const NumberFormat& fmt);
    // Lines "&name\tvalue"; a quoted value is a text, anything else a number.
    void AddValuesFromText(const QString& text, const NumberFormat& fmt);
    void AddValueFromLine(const QString& line, const NumberFormat& fmt);

private:
    void reindex();
    std::vector<ReportVariable> m_entries;
    QHash<QString, std::size_t> m_index;
};

} // namespace kuv::report
