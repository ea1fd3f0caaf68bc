/*
 * Builds a plotter or oscilloscope result as one byte string in memory, which SaveResultText then
 * writes in a single call. Both builders begin with the writer's mark, add header lines through
 * line(), then append one tab-separated row per point. The row count is settled first, and nothing
 * is kept between calls.
 */
#include <XyzResultFile.h>

#include <KuvFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kuv::xyz {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// Our own fixed templates only (never a text from outside).
template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    // snprintf returns the length it wanted, so a longer text is cut to 127 characters and a
    // failure gives an empty string.
    return n > 0 ? std::string(buf, std::size_t(std::min<int>(n, int(sizeof buf) - 1))) : std::string();
}

void line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

} // namespace

std::string PlotterResultText(const ResultWords& w, const ResultStamp& s, const std::array<PlotterInput, 3>& inputs) {
    // -1 means that no present input has been met yet. Counts of 5 and 3 with the third input
    // absent give 3 rows; a negative count is taken as 0.
    int n = -1;
    for (const PlotterInput& in : inputs)
        if (in.present) n = n < 0 ? std::max(0, in.count) : std::min(n, std::max(0, in.count));
    if (n < 0) n = 0;
    std::string out = ResultFileWriter().bytes();   // the mark
    line(out, utf8(w.plotterTitle));
    line(out, utf8(w.pointCount) + format(" = %d", n));
    line(out, utf8(w.date) + format(":   %02d-%02d-%4d", s.day, s.month, s.year));
    line(out, utf8(w.time) + format(":  %2d:%02d:%02d", s.hour, s.minute, s.second));
    std::string header = utf8(w.point) + "\t";
    bool first = true;
    for (const PlotterInput& in : inputs) {
        if (!in.present) continue;
        if (!first) header += '\t';
        header += utf8(in.name);
        first = false;
    }
    line(out, header);
    out.reserve(out.size() + std::size_t(n) * 48);
    for (int i = 0; i < n; ++i) {
        ResultFileWriter::appendNumber(out, double(float(i + 1)));
        for (const PlotterInput& in : inputs) {
            if (!in.present) continue;
            out += '\t';
            // A present input must bring at least n values.
            ResultFileWriter::appendNumber(out, double(in.values[i]));
        }
        out += "\r\n";
    }
    return out;
}

int OscRowCount(double rate, double interval, int maxRows) {
    const double rows = rate * interval;
    // The factors are tested one by one because two negative ones would give a positive product.
    if (!std::isfinite(rows) || !(rate > 0) || !(interval > 0)) return 0;
    // The limit is applied while the number is still a double, so a huge product cannot overflow
    // int. A rate of 1000 and an interval of 0.5 give 500 rows.
    return int(std::min(std::floor(rows), double(std::max(0, maxRows))));
}

std::string OscResultText(const ResultWords& w, const ResultStamp& s, double rate, double interval,
                          const std::array<OscChannel, 3>& c, int maxRows) {
    const int rows = OscRowCount(rate, interval, maxRows);
    std::string out = ResultFileWriter().bytes();
    line(out, utf8(w.oscTitle));
    line(out, utf8(c[0].name) + "+" + utf8(c[1].name) + "+" + utf8(c[2].name));
    std::string range = utf8(w.rangeFrom) + " 0 " + utf8(w.hertz) + " " + utf8(w.upTo) + " ";
    ResultFileWriter::appendNumber(range, rate * 0.5);
    line(out, range + " " + utf8(w.hertz));
    line(out, utf8(w.date) + format(":   %02d-%02d-%4d", s.day, s.month, s.year));
    line(out, utf8(w.time) + format(": % 2d : % 02d : % 02d", s.hour, s.minute, s.second));
    line(out, utf8(w.time) + "\t" + utf8(c[0].name) + "\t" + utf8(c[1].name) + "\t" + utf8(c[2].name));
    line(out, utf8(w.seconds) + "\t" + utf8(c[0].unit) + "\t" + utf8(c[1].unit) + "\t" + utf8(c[2].unit));
    out.reserve(out.size() + std::size_t(rows) * 48);
    for (int i = 0; i < rows; ++i) {
        ResultFileWriter::appendNumber(out, double(i) / rate);
        for (const OscChannel& ch : c) {
            out += '\t';
            // A channel without a block keeps its column, filled with zeros.
            ResultFileWriter::appendNumber(out, ch.block ? double(ch.block[i]) : 0.0);
        }
        out += "\r\n";
    }
    return out;
}

int SaveResultText(const QString& path, const std::string& text) {
    return kfWriteFileBinary(path, text.data(), text.size());
}

} // namespace kuv::xyz
