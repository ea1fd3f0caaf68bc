#include "StructureSchema.h"
