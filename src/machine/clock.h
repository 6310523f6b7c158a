// The date and the time of day: the machine's, or the virtual clock of --clock.
#pragma once
#include <string>

namespace gv {

struct Clock {
    bool is_virtual = false;
    long long virtual_day = 0;     // days since 1970-01-01 of the virtual date
    double virtual_seconds = 0;    // seconds since midnight of that day, with hundredths
};

// START is YYYY-MM-DDTHH:MM:SS with an optional .hh; false when it does not parse.
bool set_virtual_clock(Clock& c, const std::string& start);
void advance_clock(Clock& c, double seconds);   // virtual clock only; midnight turns the date
std::string date_text(const Clock& c);          // "mm-dd-yyyy"
float seconds_since_midnight(const Clock& c);   // with hundredths
// The program's own seconds, for every delay it keeps (pacing, notes, the link's, the TNC's and
// the network receivers' retries, the silence title): the virtual clock's when there is one, so
// that a script's advance moves them all on together and a test sees each delay exactly; else
// the steady clock's.
double monotonic_seconds(const Clock& c);

// What the host reads off the system (host/system_clock.cpp).
struct LocalTime {
    long long year;
    int month, day;
    long long hundredths;  // since local midnight
};
LocalTime system_local_time();
// The steady clock's seconds whatever the clock: what a device takes real time for.
double steady_seconds();

}  // namespace gv
