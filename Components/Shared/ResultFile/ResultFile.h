#pragma once
// Result files (".dtu"): UTF-8 text with a byte-order mark and CR LF line ends.
//
//   title                                   a free text ("Массив данных")
//   [empty line]                            some writers
//   [Частотный диапазон - от 0Гц до %fГц]   writers of signals and spectra
//   Дата:   %02d-%02d-%4d                   day, month, year (0 when unknown)
//   Время:  %2d:%02d:%02d                   hour, minutes, seconds (-1 when unknown)
//   name<TAB>name...                        the column header (absent without columns)
//   %f<TAB>%f...                            one row per line
//
// ResultFileWriter builds the whole text in memory and save() replaces the file
// atomically: the old file stays whole unless the new one is complete.
// readResultFile() takes such a file apart and refuses a truncated or malformed
// one with the line and the reason.
#include <kuv/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kuv {

// The moment of a date and time line.
struct ResultStamp {
    int day = 0, month = 0, year = 0;
    int hour = -1, minute = -1, second = -1;
    // The local time of systemTimeNow(); the "unknown" numbers when it cannot be had.
    static ResultStamp now();
    bool operator==(const ResultStamp&) const = default;
};

class ResultFileWriter {
public:
    // Line ends of the text: CR LF, or a bare LF (the analyzers' files).
    enum class LineEnd { CrLf, Lf };

    ResultFileWriter();   // the text starts with the byte-order mark
    explicit ResultFileWriter(LineEnd ends);

    void line(const QString& text);
    // Text as the graph writers print it: every "\n" becomes the line end, nothing is added.
    void text(const QString& text);
    // A value as "%f" with no separator or line end.
    void number(double value) { appendNumber(value); }
    void emptyLine() { m_text += m_eol; }
    // "Частотный диапазон - от 0Гц до %fГц".
    void frequencyRange(double upper);
    // The date line and the time line.
    void dateTime(const ResultStamp& stamp);
    // The column names separated by tabs.
    void header(const QStringList& names);
    // The values formatted "%f", separated by tabs.
    void row(const double* values, int count);
    void row(double a, double b) {
        appendNumber(a);
        m_text += '\t';
        appendNumber(b);
        m_text += m_eol;
    }
    // Room for the rows still to come (bytes).
    void reserve(std::size_t bytes) { m_text.reserve(m_text.size() + bytes); }

    const std::string& bytes() const { return m_text; }
    // Replaces the file (Windows text or a POSIX path; its folder must exist) with
    // the text. False, with the reason in *error, when it could not; the old file
    // is then as it was.
    bool save(const QString& path, QString* error = nullptr) const;

    // "%f" of a value (C locale), appended.
    static void appendNumber(std::string& out, double value);

private:
    void appendNumber(double value) { appendNumber(m_text, value); }
    std::string m_text;
    const char* m_eol = "\r\n";
};

// ---- the graph components' files ---------------------------------------------------------------------

// Completes a result-file name against the current directory (at most 259
// characters; a longer or unreadable one leaves the name as it is):
//   - an empty name stays empty; "X:\...", "X:/..." and a POSIX "/..." are kept;
//   - a name without "\" goes under the current directory after a "\";
//   - a name that starts with "\" follows the current directory;
//   - k leading "..\" parts take the directory k levels up (never above its root),
//     and the rest follows; any other relative path goes under the whole directory;
//   - ".dtu" is appended when the name holds no ".dtu" (case-sensitive).
QString GetFullResultFileName(const QString& name);
QString GetFullResultFileName(const QString& name, const QString& currentDir);

// The filter of the result-file dialog (before translation).
inline constexpr char16_t kResultFileFilter[] = u"Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|";

// The completed name; when that is empty, the save dialog's choice (default
// extension "dtu", the writer's default file name, the filter as translated by the
// caller); empty when the dialog was cancelled.
QString ChooseResultFileName(const QString& name, const QString& defaultName, const QString& filter, HWND owner);

// Writes the text under a completed name: the folders on the way are made first
// (kfCreatePath) and the file is replaced only when that succeeded. An empty name
// writes nothing. False with the reason in *error; an old file stays whole.
bool WriteResultFile(const QString& fullName, const ResultFileWriter& text, QString* error = nullptr);

// A result file taken apart.
struct ResultFileContent {
    QString title;
    bool emptyLineAfterTitle = false;
    bool hasFrequencyRange = false;
    double upperFrequency = 0;
    ResultStamp stamp;
    QStringList columns;
    std::vector<double> values;   // the rows one after the other, columns.size() values each
    bool rowsCut = false;         // more rows than asked for: the first ones are kept

    std::size_t rowCount() const { return columns.isEmpty() ? 0 : values.size() / std::size_t(columns.size()); }
    double at(std::size_t row, int column) const { return values[row * std::size_t(columns.size()) + std::size_t(column)]; }
    // One column as floats.
    std::vector<float> column(int index) const;
};

// The text of a result file (the mark optional; without it UTF-8, else the ANSI
// code page). At most maxRows rows are kept. False with the line and the reason
// in *error for a text that is not a complete result file.
bool parseResultFile(const QByteArray& bytes, ResultFileContent* out, QString* error = nullptr,
                     std::size_t maxRows = 500000);
// The same for a file (Windows text or a POSIX path).
bool readResultFile(const QString& path, ResultFileContent* out, QString* error = nullptr,
                    std::size_t maxRows = 500000);

// ---- table texts -------------------------------------------------------------------------------------
// What readers of tab-separated number tables share (result files and the like).

// A number as "%f" reads it from the start of a field: leading blanks, a sign,
// digits with a point (a comma counts as a point) and an exponent; the text after
// it is ignored. False when no number begins the field.
bool readTableNumber(QStringView field, double* value);
// A data line is one whose first field (up to the first tab) reads as a number.
bool isDataLine(QStringView line);

} // namespace kuv
