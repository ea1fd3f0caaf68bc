#pragma once
// The component library description "_LibInfo.xml" of the program folder:
// library pages and, under each, the components the editor offers.
#include <hostcore/Model.h>

namespace kuv {

class CCommon;

// Rebuilds the library entry list of common from program folder + the
// description's name. With fill set the entries are also handed to the library
// tree (pages first, then components); a and b are passed on unchanged. Returns 0.
std::int32_t ReadLibraryXml(CCommon& common, bool fill, std::int32_t a = 0, std::int32_t b = 0);

} // namespace kuv
