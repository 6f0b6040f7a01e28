#include "sync_fixture.h"
