#pragma once
// The map command language: one text record is one command, cut at ";" with
// empty pieces dropped; the first piece is the word, the rest its arguments.
// Parsing only decides what the command asks; the map's state carries it out.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kuv::geo {

enum class MapCommandKind {
    None,          // nothing to do: unknown word, too few arguments, or refused (see error)
    Point,         // lat, lon, text = icon name
    Circle,        // lat, lon, radius, width (km), color; only with radius > 0
    Text,          // lat, lon, text, color
    Clear,
    GotoStart,     // the executor does nothing while locked
    GotoLock,
    GotoUnlock,
    GotoExtents,   // lat, lon (north-west corner), lat2, lon2 (south-east)
    DeletePoint,   // lat, lon: the point, then the text at the same place
    DeleteText,    // lat, lon
    DeleteCircle,  // lat, lon, radius, width, color
    Snapshot,      // folder, name (either may be empty)
    Mouse,         // mouseMode 0..4, or -1 for an unknown word (mode unchanged, cursor still applied)
};

struct MapCommand {
    MapCommandKind kind = MapCommandKind::None;
    double lat = 0, lon = 0, lat2 = 0, lon2 = 0;
    double radius = 0, width = 0;   // kilometres
    std::uint32_t color = 0;        // COLORREF 0x00BBGGRR
    QString text;                   // icon name or label text
    QString folder, name;           // snapshot
    int mouseMode = -1;
    QString error;                  // why a command was refused (empty when it was only unknown or short)
};

// The pieces of a command text: cut at ";", empty pieces dropped.
QStringList splitMapCommand(const QString& text);

// A number as the wide-text-to-double conversion reads it: leading blanks
// skipped, the longest numeric prefix, the rest ignored. ok is false when no
// digits were read.
double parseMapNumber(const QString& text, bool* ok = nullptr);

// A colour: "#RRGGBB" (every leading "#" dropped, then hexadecimal with red and
// blue exchanged) or a decimal COLORREF. ok is false when it is not a number (0).
std::uint32_t parseMapColor(const QString& text, bool* ok = nullptr);

// Mouse words "zoomin", "zoomout", "pan", "select", "none" -> 0..4; others -1.
int mapMouseMode(const QString& word);

// Reads one command. Latitudes, longitudes and radii must be finite numbers and
// a snapshot name must be a plain file name (no folder separators, not "." or
// ".."); otherwise kind is None with error set.
MapCommand parseMapCommand(const QString& text);

} // namespace kuv::geo
