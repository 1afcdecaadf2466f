// What the tests on real files need of the host, one header per platform: a fresh folder, the
// running program's path, the separator of native paths.
#pragma once

#if defined(_WIN32)
#include "common/HostFilesWindows.h"
#else
#include "common/HostFilesLinux.h"
#endif
