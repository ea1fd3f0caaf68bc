#include "DbConnection.h"
