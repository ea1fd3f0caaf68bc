#include "SpectrumFamily.h"
