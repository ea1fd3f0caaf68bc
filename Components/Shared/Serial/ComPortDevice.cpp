#include "ComPortDevice.h"
