#include "descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include <re.h> // takes the fixed-width integer types as given

namespace pjw {

// The SIP loop watches only descriptors below its limit, 1024 unless told otherwise: in a process with many files
// open, the sockets of a call (or of the registration) get higher numbers and could not be watched, so calls
// failed. The limit is the process's own.
void watchAllDescriptors()
{
    constexpr rlim_t kMostDescriptors = 65536;
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > 1024) {
        (void)fd_setsize(int(std::min(limit.rlim_cur, kMostDescriptors)));
    }
}

} // namespace pjw
