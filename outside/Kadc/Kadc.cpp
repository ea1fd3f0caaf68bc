#include "Kadc.h"
