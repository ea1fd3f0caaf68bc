#include "GisMap.h"
