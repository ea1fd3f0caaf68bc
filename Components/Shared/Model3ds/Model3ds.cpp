#include "Model3ds.h"
