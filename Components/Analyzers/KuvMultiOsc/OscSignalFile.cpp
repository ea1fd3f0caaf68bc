/*
 * Turns an oscilloscope snapshot into a tab-separated text and saves it on a background thread.
 * submit queues a snapshot and starts a thread only when none is at work, and run empties the
 * queue in order and then ends. One mutex guards the queue, the busy flag and the thread handle,
 * while building and saving the text happen outside it.
 */
#include "OscSignalFile.h"

#include <ResultNames.h>

#include <kuv/numbers.h>

#include <pthread.h>

namespace kuv {

ResultFileWriter OscSignalText(const OscSnapshot& s) {
    ResultFileWriter w = analyzers::analyzerResultText();
    w.line(QStringLiteral("Временная реализация сигнала"));
    w.emptyLine();
    w.frequencyRange(double(s.frequency));
    const ResultStamp t = ResultStamp::now();
    w.line(QStringLiteral("Дата:   ") + csprintf("%02d-%02d-%4d", t.day, t.month, t.year));
    w.line(QStringLiteral("m_strTime:  ") + csprintf("%2d:%02d:%02d", t.hour, t.minute, t.second));
    QString names = QStringLiteral("m_strTime"), units = QStringLiteral("c");
    std::vector<const std::vector<float>*> columns;
    for (int k = 0; k < kOscSlots; ++k) {
        if (!s.used[std::size_t(k)]) continue;
        names += u'\t' + s.names[std::size_t(k)];
        units += u'\t' + s.units[std::size_t(k)];
        columns.push_back(&s.samples[std::size_t(k)]);
    }
    w.line(names);
    w.line(units);
    const std::size_t count = s.count > 0 ? std::size_t(s.count) : 0;
    w.reserve(count * (columns.size() + 1) * 12);
    std::vector<double> row(columns.size() + 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Sample i lies at i * interval / count: with an interval of 1 and 4 samples the times are
        // 0, 0.25, 0.5 and 0.75, so the interval's end is not reached.
        row[0] = double(float(i) * s.interval / float(s.count));
        for (std::size_t c = 0; c < columns.size(); ++c)
            row[c + 1] = i < columns[c]->size() ? double((*columns[c])[i]) : 0.0;
        w.row(row.data(), int(row.size()));
    }
    return w;
}

OscSignalWriter& OscSignalWriter::instance() {
    static OscSignalWriter w;
    return w;
}

OscSignalWriter::~OscSignalWriter() {
    finish();
    if (m_thread.joinable()) m_thread.join();
}

void OscSignalWriter::submit(std::unique_ptr<OscSnapshot> snapshot) {
    std::thread ended;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(snapshot));
        // The running writer will take this snapshot, because run tests the queue and clears
        // m_busy under this same lock.
        if (m_busy) return;
        m_busy = true;
        ended = std::move(m_thread);   // a writer that has run out of work
    }
    if (ended.joinable()) ended.join();
    std::lock_guard lock(m_mutex);
    // Started under the lock, so run cannot report itself idle before m_thread holds the handle
    // that finish has to join.
    m_thread = std::thread(&OscSignalWriter::run, this);
    pthread_setname_np(m_thread.native_handle(), "KuvMultiOscFile");
}

void OscSignalWriter::finish() {
    std::thread ended;
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
        ended = std::move(m_thread);
    }
    if (ended.joinable()) ended.join();
}

void OscSignalWriter::run() {
    for (;;) {
        std::unique_ptr<OscSnapshot> s;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_busy = false;
                m_idle.notify_all();
                return;
            }
            s = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // An empty path or one that cannot be written: nothing, no message.
        if (!s->path.isEmpty()) OscSignalText(*s).save(s->path);
    }
}

} // namespace kuv
