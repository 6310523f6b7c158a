// The waypoint file: WAYPOI.DAT holds the fuzz bytes, GPS points at its directory, and the load
// runs under the recovery as set-up runs it. Whatever was loaded is then shown in the waypoint
// view, every entry selected in turn, against a fixed position.
#include "display/display.h"
#include "fuzz/harness.h"
#include "plot/plot.h"
#include "waypoints/waypoints.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("GPS", (gvfuzz::scratch_dir() + "/").c_str(), 1);
    unsetenv("ASP");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gvfuzz::write_bytes(gvfuzz::scratch_dir() + "/WAYPOI.DAT", data, size);
    auto prog = gvfuzz::set_up_program(10.0f);
    gv::Program& p = *prog;
    try {
        gv::load_waypoints(p);
        if (p.wp.waypoint_count < 0 || p.wp.waypoint_count > 10) std::abort();
        // A fix near Tokyo, with its plot factors, as the first record leaves them.
        p.fix.current_lat_s = 35 * 3600 + 39 * 60 + 29.1f;
        p.fix.current_lon_s = 139 * 3600 + 44 * 60 + 28.8f;
        p.fix.current_lat_deg = p.fix.current_lat_s / 3600.0;
        p.fix.heading_deg = 45;
        gv::compute_plot_factors(p);
        gv::toggle_waypoint_view(p);
        // "@" and one letter past the loaded ones are selections too.
        for (int k = 0; k <= p.wp.waypoint_count + 1; ++k) {
            gv::type_text(p.con, std::string(1, static_cast<char>('A' - 1 + k)));
            gv::update_waypoint_view(p);
            gv::update_waypoint_view(p);
        }
    } catch (const gv::EndProgram&) {
        // Errors the recovery has no answer to end the program.
    }
    gv::close_all(p.con);
    return 0;
}
