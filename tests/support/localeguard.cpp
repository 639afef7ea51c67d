#include "localeguard.h"
