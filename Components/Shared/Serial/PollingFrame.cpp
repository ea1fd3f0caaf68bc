#include "PollingFrame.h"
