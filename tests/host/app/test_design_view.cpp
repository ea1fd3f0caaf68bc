#include "app_fixture.h"
