// --night auto: the sun at the record's own position and time says day or night. Only a
// change of the sun's word switches the picture, so that Ctrl-N holds until the next sunset
// or sunrise, and a record without a fix or a date leaves the picture as it is.
#include "export/export.h"
#include "frame/frame.h"
#include "machine/sun.h"

namespace gv {

void follow_the_sun(Program& p) {
    const ExportFix f = decode_export_fix(p.rec);
    // A receiver in local time does not say its zone: its time is no instant of the sun's.
    if (!f.valid || !f.has_time || !f.utc) return;
    const int night = civil_night(f.epoch_s, f.lat_deg, f.lon_deg) ? 1 : 0;
    if (night == p.con.sun_night) return;
    p.con.sun_night = night;
    p.con.night = night == 1;
}

}  // namespace gv
