#include "SensorNet.h"
