#include "MapCommand.h"

namespace kuv::geo {

QStringList splitMapCommand(const QString& text) { return text.split(u';', Qt::SkipEmptyParts); }
double parseMapNumber(const QString&, bool* ok) { if (ok) *ok = false; return 0; }
std::uint32_t parseMapColor(const QString&, bool* ok) { if (ok) *ok = false; return 0; }
int mapMouseMode(const QString&) { return -1; }
MapCommand parseMapCommand(const QString&) { return {}; }

} // namespace kuv::geo
