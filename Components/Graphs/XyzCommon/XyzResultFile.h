#pragma once
// The result files of the XYZ plotter and the XYZ oscilloscope, built as bytes
// (UTF-8 with its mark, CR LF, numbers as C's "%f"). The fixed words come in
// already translated, so the text is the same for a component and a test.
#include <ResultFile.h>

#include <QString>

#include <array>
#include <string>

namespace kuv::xyz {

// The words of the headers (the untranslated texts by default).
struct ResultWords {
    QString plotterTitle = QStringLiteral("XYZ плоттер");
    QString pointCount = QStringLiteral("Количество точек");
    QString date = QStringLiteral("Дата");
    QString time = QStringLiteral("Время");
    QString point = QStringLiteral("Точка");
    QString oscTitle = QStringLiteral("Временная реализация сигнала");
    QString rangeFrom = QStringLiteral("Частотный диапазон - от");
    QString hertz = QStringLiteral("Гц");
    QString upTo = QStringLiteral("до");
    QString seconds = QStringLiteral("сек");
};

// One input of the plotter: its name and values (null when absent).
struct PlotterInput {
    QString name;
    const float* values = nullptr;   // count values
    int count = 0;
    bool present = false;
};

// The plotter's file: the present inputs in the order X, Y, Z; as many rows as
// the smallest count among them (0 without any).
std::string PlotterResultText(const ResultWords& words, const ResultStamp& stamp,
                              const std::array<PlotterInput, 3>& inputs);

// One channel of the oscilloscope: its name, unit and last block.
struct OscChannel {
    QString name, unit;
    const float* block = nullptr;
};

// The oscilloscope's file: rows = whole part of rate × interval, at most maxRows
// (0 for a rate or interval that is not positive); time i / rate.
std::string OscResultText(const ResultWords& words, const ResultStamp& stamp, double rate, double interval,
                          const std::array<OscChannel, 3>& channels, int maxRows = 100000);
int OscRowCount(double rate, double interval, int maxRows = 100000);

// Replaces the file with the text (the file library's whole-file write: the old
// file stays whole unless the new one is complete); 0 or the library's error.
int SaveResultText(const QString& path, const std::string& text);

} // namespace kuv::xyz
