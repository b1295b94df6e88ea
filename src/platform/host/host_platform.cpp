#include "platform/host/host_platform.h"
