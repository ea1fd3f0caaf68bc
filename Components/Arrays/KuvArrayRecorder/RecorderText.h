#pragma once
// The recorder's result file: title, date and time, then two columns of the
// arrays it keeps (a missing X column is the row number, a missing Y column 0).
#include <ArrayCommon.h>
#include <ResultFile.h>

#include <algorithm>

namespace kuv::recorder {

struct Column {
    bool present = false;   // an array arrived (perhaps with 0 elements)
    QString name;           // the name it came with
    ArrayInput values;
};

struct Job {
    QString path;
    Column y, x;
    ResultStamp stamp;
};

// A name as one header field: tabs and line ends would break the columns.
inline QString headerName(const QString& name) {
    QString s = name;
    for (QChar& c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return s;
}

inline ResultFileWriter text(const Job& job) {
    ResultFileWriter w;
    w.line(QStringLiteral("Массив данных"));
    w.dateTime(job.stamp);
    const ArrayInput& y = job.y.values;
    const ArrayInput& x = job.x.values;
    if (job.x.present && job.y.present) {
        w.header({headerName(job.x.name), headerName(job.y.name)});
        const std::int32_t n = std::min(x.count(), y.count());
        w.reserve(std::size_t(n) * 24);
        for (std::int32_t i = 0; i < n; ++i) w.row(x[i], y[i]);
    } else if (job.y.present) {
        w.header({QStringLiteral("X"), headerName(job.y.name)});
        w.reserve(std::size_t(y.count()) * 24);
        for (std::int32_t i = 0; i < y.count(); ++i) w.row(float(i), y[i]);
    } else if (job.x.present) {
        w.header({headerName(job.x.name), QStringLiteral("Y")});
        w.reserve(std::size_t(x.count()) * 24);
        for (std::int32_t i = 0; i < x.count(); ++i) w.row(x[i], 0.0);
    }
    return w;
}

} // namespace kuv::recorder
