#pragma once
// The storage service lives with the core services now; this name stays for code that includes
// it from here.
#include "shell/core/services/storage_service.h"
