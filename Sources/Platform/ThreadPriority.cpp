#include "ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kLower = 10;
constexpr int kLowest = 19;

// On Linux a nice value belongs to a thread, which PRIO_PROCESS names by its id.
id_t threadId()
{
    return id_t(::syscall(SYS_gettid));
}

}  // namespace

void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, threadId(), std::min(kLowest, threadNiceValue() + kLower));
}

int threadNiceValue()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, threadId());
    return errno == 0 ? nice : 0;
}
