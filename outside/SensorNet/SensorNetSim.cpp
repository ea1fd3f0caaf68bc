#include "SensorNetSim.h"
