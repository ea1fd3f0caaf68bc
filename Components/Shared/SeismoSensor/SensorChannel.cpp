/*
 * Finds configured channels on the data server and writes signal blocks to tab-separated text
 * files for diagnosis. Bind scans the server's channel list for the record's identifier and leaves
 * id, good and badCount alone. WriteSignalFile does not use these records: it checks its
 * arguments, writes a header, then formats rows through the two number helpers into a buffer that
 * is flushed in chunks.
 */
#include "SensorChannel.h"

#include <CDFlux.h>
#include <KuvTime.h>

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace kuv::seismo {

bool SourceKindReadable(std::int32_t kind)
{
    return !(kind < 0 || kind == 4 || kind == 5 || kind == 7);
}

void SensorChannel::Clear()
{
    found = usable = 0;
    index = -1;
    name.clear();
}

// The first channel with a matching identifier wins. A null flux gives a count of 0, so found
// becomes 0 and the short-circuit tests below keep flux from being dereferenced.
bool SensorChannel::Bind(CDFlux* flux)
{
    if (id == 0) {
        Clear();
        return false;
    }
    index = -1;
    const std::int32_t n = flux ? flux->GetChannelCount() : 0;
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t got = 0;
        if (flux->GetChannelId(k, &got) == 0 && got == id) {
            index = k;
            break;
        }
    }
    found = index >= 0;
    name = found ? flux->GetChannelName(index) : QString();
    usable = found && flux->isWindow() && SourceKindReadable(flux->GetChannelSourceKind(index));
    return found;
}

namespace {

void appendFixed(std::string& out, double v, int decimals)
{
    // 400 characters hold the largest double in fixed form: a sign, 309 integer digits, a point
    // and at most the 6 decimals asked for here.
    char text[400];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        out += std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
    else
        out.append(text, r.ptr);
}

// printf's %g (six significant digits), in the C locale.
void appendGeneral(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
        return;
    }
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    out.append(text, r.ec == std::errc() ? r.ptr : text);
}

} // namespace

bool WriteSignalFile(const QString& path, const QString& title, bool magnitude, const float* x, const float* y,
                     const float* z, const SignalFileColumns& columns, double startDate, double firstTime,
                     std::int64_t count, int channels, double fs)
{
    // The checks come before the open, because Truncate would already have emptied an existing
    // file. !(fs > 0) also rejects NaN, and magnitude needs three axes whatever channels says.
    if (channels < 1 || channels > 3 || count < 0 || !(fs > 0) || !std::isfinite(fs))
        return false;
    if ((magnitude || channels >= 1) && !x)
        return false;
    if ((magnitude || channels >= 2) && !y)
        return false;
    if ((magnitude || channels >= 3) && !z)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    const QString when = CKuvTime(startDate).ConvertToString(0.001);
    std::string head = "\xEF\xBB\xBF";
    QString h = QStringLiteral("Временная реализация сигнала\n") + title + QStringLiteral("\nЧастотный диапазон - от 0Гц до ");
    head += h.toStdString();
    appendFixed(head, fs * 0.5, 6);
    h = QStringLiteral("Гц\nДата:\t") + when.left(10) + QStringLiteral("\nВремя:\t") + when.mid(11) +
        QStringLiteral("\nВремя\t") + columns.names[0];
    if (channels > 1)
        h += QLatin1Char('\t') + columns.names[1];
    if (channels > 2)
        h += QLatin1Char('\t') + columns.names[2];
    h += QStringLiteral("\nc\t") + columns.units[0];
    if (channels > 1)
        h += QLatin1Char('\t') + columns.units[1];
    if (channels > 2)
        h += QLatin1Char('\t') + columns.units[2];
    h += QLatin1Char('\n');
    head += h.toStdString();
    bool ok = file.write(head.data(), qint64(head.size())) == qint64(head.size());

    std::string rows;
    rows.reserve(1 << 16);
    const double step = 1.0 / fs;
    for (std::int64_t i = 0; i < count && ok; ++i) {
        // The time comes from the row number, not from a running sum, so rounding does not build
        // up: at fs = 100, row 250 is firstTime + 2.50.
        appendFixed(rows, firstTime + double(i) * step, 2);
        rows += '\t';
        if (magnitude) {
            const double a = x[i], b = y[i], c = z[i];
            appendGeneral(rows, std::sqrt(a * a + b * b + c * c));
        } else {
            appendGeneral(rows, x[i]);
            if (channels > 1) {
                rows += '\t';
                appendGeneral(rows, y[i]);
            }
            if (channels > 2) {
                rows += '\t';
                appendGeneral(rows, z[i]);
            }
        }
        rows += '\n';
        // Flushing above 65280 bytes leaves 256 for the next row, so ordinary rows stay within the
        // reserved 65536. A short write clears ok, which ends the loop.
        if (rows.size() > (1 << 16) - 256) {
            ok = file.write(rows.data(), qint64(rows.size())) == qint64(rows.size());
            rows.clear();
        }
    }
    if (ok && !rows.empty())
        ok = file.write(rows.data(), qint64(rows.size())) == qint64(rows.size());
    file.close();
    return ok;
}

} // namespace kuv::seismo
