#include "KadcClient.h"
