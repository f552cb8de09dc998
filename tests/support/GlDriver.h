#pragma once

#include <dlfcn.h>

// Mesa unloads its software driver when the last context is gone, before the leak check at exit
// runs; the check could then not tell the driver's own allocations from ours. Holding one more
// reference keeps it loaded, so the suppressions for the driver apply.
inline const bool glDriverKept =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL) != nullptr;
