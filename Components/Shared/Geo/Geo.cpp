#include "Geo.h"

namespace kuv::geo {

struct GeoTransform::Impl {};
GeoTransform::GeoTransform() : d(std::make_unique<Impl>()) {}
GeoTransform::~GeoTransform() = default;
bool GeoTransform::setUp(const QString&, const QString&, QString*) { return false; }
bool GeoTransform::isValid() const { return false; }
void GeoTransform::reset() {}
bool GeoTransform::forward(double*, double*) const { return false; }
bool GeoTransform::inverse(double*, double*) const { return false; }
bool GeoTransform::forward(std::vector<double>&, std::vector<double>&) const { return false; }
bool GeoTransform::inverse(std::vector<double>&, std::vector<double>&) const { return false; }
QString GeoTransform::lastError() const { return {}; }
bool isValidProjection(const QString&, QString*) { return false; }
GeoPoint geodesicDirect(double, double, double, double) { return {}; }
bool circleRing(double, double, double, double, GeoRing*, QString*) { return false; }

} // namespace kuv::geo
