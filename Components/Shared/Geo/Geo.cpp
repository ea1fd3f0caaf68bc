#include "Geo.h"
