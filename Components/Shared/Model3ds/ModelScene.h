#pragma once
// What the model view places on a model: sensors (a value turned into a colour
// that spreads over the face corners within the sensor's spot), lights, the
// colour ramp, the spot and colour passes of the colouring thread and the
// model's info file (UTF-8 XML: offset, depth, rotation, sensors, lights).
#include "Model3ds.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kuv {

struct ModelSensor {
    float x = 0, y = 0, z = 0;
    std::uint32_t colour = 255;   // 0x00BBGGRR
    float value = 0;
};

struct ModelLight {
    float x = 0, y = 0, z = 0;
};

// Black (t = 0) through blue, cyan, green and yellow to red (t >= 1 or not a number).
std::uint32_t ValueToColour(double t);

// The mean edge E and the diagonal G of a bounding box.
struct SceneMeasures {
    float E = 0, G = 0;
};
SceneMeasures MeasureScene(const DrawArrays& arrays);

// Rebuild pass: every corner's spot list from the sensors (all of them in
// all-sensors mode, else those within spotPercent x G / 100). Stops early
// when run turns false.
void RebuildSpots(DrawArrays& arrays, const std::vector<ModelSensor>& sensors, std::int32_t spotPercent,
                  bool allSensors, float G, const std::atomic<bool>& run);
// Colour pass: every corner covered once takes the mean colour of the sensors
// in its list (white for an empty table, and for black).
void ColourPass(DrawArrays& arrays, const std::vector<ModelSensor>& sensors, const std::atomic<bool>& run);

// The info file's "Info" fields.
struct ModelInfo {
    float offset[3] = {0, 0, 0};
    float depth = 50;
    float rotateX = 0, rotateY = 0;
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};   // row by row
};

enum class InfoRead { Read, Missing, NotXml, NotInfo };

// Reads the info file (a POSIX path). Only Read changes anything: the "Info"
// attributes present set their fields (a depth below 1 becomes 1), and the
// tables are replaced by the file's "Sensor" and "Light" elements. At most
// kMaxInfoEntries of each are taken. `error` gets a text for the others.
constexpr std::size_t kMaxInfoEntries = 100000;
InfoRead ReadInfoFile(const QString& path, ModelInfo& info, std::vector<ModelSensor>& sensors,
                      std::vector<ModelLight>& lights, QString* error = nullptr);
InfoRead ReadInfoBytes(const QByteArray& bytes, ModelInfo& info, std::vector<ModelSensor>& sensors,
                       std::vector<ModelLight>& lights, QString* error = nullptr);
// The info file's text, and its save (replaced whole or left as it was).
QByteArray InfoFileText(const ModelInfo& info, const std::vector<ModelSensor>& sensors,
                        const std::vector<ModelLight>& lights);
bool WriteInfoFile(const QString& path, const ModelInfo& info, const std::vector<ModelSensor>& sensors,
                   const std::vector<ModelLight>& lights, QString* error = nullptr);

// A decimal text read as far as it is a number ("" or text gives 0).
double DecimalPrefix(const QString& text);
// The same to the nearest float.
float DecimalPrefixFloat(const QString& text);

} // namespace kuv
