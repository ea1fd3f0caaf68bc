#include "SerialSim.h"
