#include "GeneratorLink.h"
