// The system's clocks, read for the console: the local date and time of day, and the steady clock.
#include <ctime>

#include "machine/clock.h"

namespace gv {

LocalTime system_local_time() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return {tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday,
            (tm.tm_hour * 3600LL + tm.tm_min * 60 + tm.tm_sec) * 100 + ts.tv_nsec / 10000000};
}

double steady_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace gv
