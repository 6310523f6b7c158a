// The two environment settings: GPS and ASP as any texts (the input up to its first NUL is
// GPS, the rest ASP), then the starting values and the fixed screen, and the drawings whose
// sizes come from the aspect: the heading needle, the waypoint view with its dial and needle,
// the sky view. GPS is only read from (the waypoint file): nothing is written there.
#include <cmath>

#include "display/display.h"
#include "fuzz/harness.h"
#include "plot/plot.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string gps = input.substr(0, nul);
    std::string asp = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    asp = asp.substr(0, asp.find('\0'));
    setenv("GPS", gps.c_str(), 1);
    setenv("ASP", asp.c_str(), 1);
    auto prog = gvfuzz::set_up_program(10.0f);
    gv::Program& p = *prog;
    if (p.setup.data_dir != gps) std::abort();
    if (!(p.setup.aspect >= 0.47f) || !std::isfinite(p.setup.aspect)) std::abort();
    if (!(p.setup.aspect_inverse > 0.0f && p.setup.aspect_inverse <= 1.0f / 0.47f + 1e-3f)) std::abort();
    try {
        gv::load_waypoints(p);
        p.wp.waypoint_count = 1;
        p.wp.waypoint_table[1].name = "ONE";
        p.wp.waypoint_table[1].latitude = "N3539123";
        p.wp.waypoint_table[1].longitude = "E13945123";
        p.fix.current_lat_deg = 35.6;
        p.fix.heading_deg = 135;
        gv::compute_plot_factors(p);
        gv::show_heading_needle(p);
        p.fix.first_display_pass = 0;
        p.fix.heading_deg = 300;
        gv::show_heading_needle(p);
        gv::toggle_waypoint_view(p);
        gv::type_text(p.con, "A");
        gv::update_waypoint_view(p);
        gv::toggle_waypoint_view(p);
        gv::toggle_sky_view(p);
        gv::toggle_sky_view(p);
        gv::take_first_fix(p);
    } catch (const gv::EndProgram&) {
    }
    gv::close_all(p.con);
    return 0;
}
