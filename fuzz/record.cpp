// Record lines as they come from a replay file (or, with the serial bit, as the serial-mode
// turn takes them): read_record, then the whole record turn, on a program after set-up with
// three waypoints loaded.
//
// Input: byte 0 chooses the state around the turn, byte 1 the plot scale and the selected
// waypoint; the rest is the replay file.
//   byte 0 bits 0-1: 0 track plot, 1 sky view, 2 waypoint view, 3 the three in turn per record
//          bit 2: display held (F1)      bit 3: plot mode 1 (no heading needle)
//          bit 4: speed in knots (F6)    bit 5: serial mode (log and link to /dev/null)
//   byte 1 bits 0-2: plot scale from the table below; bits 3-7: selected waypoint mod 12
#include "display/display.h"
#include "frame/keys.h"
#include "fuzz/harness.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

namespace {

const float scales_km[8] = {10.0f, 1.0f, 0.1f, 0.001f, 1e-30f, 1e30f, 3.4e38f, 1e-38f};

const char waypoint_file[] =
    "TOKYO,N3539123,E13945123,1,a,b,c,d\r\n"
    "OSAKA,N3441000,E13530000,2,a,b,c,d\r\n"
    "NORTH POLE,N9000000,E00000000,3,a,b,c,d\r\n";

// The views the bits ask for, switched as F8 and F9 switch them.
void show_view(gv::Program& p, int view) {
    if (p.sat.sky_view_on) gv::toggle_sky_view(p);
    if (p.wp.waypoint_view_on) gv::toggle_waypoint_view(p);
    if (view == 1) gv::toggle_sky_view(p);
    if (view == 2) gv::toggle_waypoint_view(p);
}

void turns(gv::Program& p, int view_bits) {
    for (int n = 0;; ++n) {
        gv::read_record(p);
        gv::boundary(p);
        if (view_bits == 3) show_view(p, n % 3);
        gv::display_record(p);
        gv::boundary(p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("GPS");
    unsetenv("ASP");
    const std::string& dir = gvfuzz::scratch_dir();
    gvfuzz::write_bytes(dir + "/WAYPOI.DAT", reinterpret_cast<const uint8_t*>(waypoint_file),
                        sizeof waypoint_file - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int bits = data[0];
    const int view_bits = bits & 3;
    auto prog = gvfuzz::set_up_program(scales_km[data[1] & 7], (bits & 8) ? 1 : 0);
    gv::Program& p = *prog;
    p.setup.data_dir = gvfuzz::scratch_dir() + "/";
    const bool serial = bits & 32;
    try {
        try {
            if (!gvfuzz::open_bytes_channel(p, 1, data + 2, size - 2)) return 0;
            if (serial) {
                // The serial-mode turn without the devices: the log and the link go nowhere,
                // and the beacon interval has been answered.
                p.setup.input_mode = 1;
                gv::open_file(p.con, "/dev/null", gv::OpenMode::append, 2);
                gv::open_file(p.con, "/dev/null", gv::OpenMode::append, 10);
                p.log.log_frozen = 1;
                p.link.aux_link_state = 1;
            }
            gv::load_waypoints(p);
            if (p.wp.waypoint_count != 3) std::abort();
            p.wp.selected_waypoint = static_cast<int16_t>((data[1] >> 3) % 12);
            if (bits & 4) gv::toggle_display_hold(p);
            if (bits & 16) gv::toggle_distance_unit(p);
            if (view_bits == 1 || view_bits == 2) show_view(p, view_bits);
            turns(p, view_bits);
        } catch (const gv::ConsoleError& e) {
            // As the main loop has it: the recovery, else the default report.
            gv::recover(p, e, gv::ErrorPlace::other);
            gv::default_error_report(p, e, "the main loop");
        }
    } catch (const gv::EndProgram&) {
        // The end of the input waits for E; without a keyboard that is status 3.
    }
    // Every drawing step gives the whole screen back to the next one.
    const gv::Screen& s = p.con.screen;
    if (s.area_x1 != 0 || s.area_y1 != 0 || s.area_x2 != gv::screen_w - 1 || s.area_y2 != gv::screen_h - 1)
        std::abort();
    gv::close_all(p.con);
    return 0;
}
