#include "ScriptValues.h"
