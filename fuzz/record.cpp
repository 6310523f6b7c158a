// Record lines as they come from a replay file (or, with the serial bit, as the serial-mode
// turn takes them): read_record, then the whole record turn, on a program after set-up with
// three waypoints loaded and the function keys installed. The operator presses keys at the
// step boundaries and types answers when a prompt waits.
//
// Input: byte 0 chooses the state around the turn, byte 1 the plot scale and the selected
// waypoint, byte 2 the length L of the operator's part, the next L bytes that part; the rest
// is the replay file.
//   byte 0 bits 0-1: 0 track plot, 1 sky view, 2 waypoint view, 3 the three in turn per record
//          bit 2: display held (F1)      bit 3: plot mode 1 (no heading needle)
//          bit 4: speed in knots (F6)    bit 5: serial mode (log and link to scratch files)
//   byte 1 bits 0-2: plot scale from the table below; bits 3-7: selected waypoint mod 12
//   operator bytes, taken in turn: at a step boundary, the low four bits press F1..F10 (0 and
//   11..15 press nothing) after as many boundaries as the high four bits say; at a prompt,
//   one byte picks a typed answer from the table below.
#include <algorithm>
#include <filesystem>

#include "machine/format.h"
#include "display/display.h"
#include "program/keys.h"
#include "fuzz/harness.h"
#include "logging/logging.h"
#include "plot/plot.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/waypoints.h"

namespace {

const float scales_km[8] = {10.0f, 1.0f, 0.1f, 0.001f, 1e-30f, 1e30f, 3.4e38f, 1e-38f};

const char* const answers[16] = {"1e-30\r", "1e30\r", "0\r",   "2\r",     "abc\r", "1e-50\r", "\r",      "-5\r",
                                 "A",       "B",      "c",     "@",       "K",     "note\r",  "1e39\r",  "99999\r"};

const char waypoint_file[] =
    "TOKYO,N3539123,E13945123,1,a,b,c,d\r\n"
    "OSAKA,N3441000,E13530000,2,a,b,c,d\r\n"
    "NORTH POLE,N9000000,E00000000,3,a,b,c,d\r\n";

// The operator: presses keys at step boundaries and answers prompts, from the fuzz bytes.
// Out of bytes at a prompt, the run ends as a script that has run out.
class Operator : public gv::Backend {
public:
    Operator(const uint8_t* at, size_t n, bool serial) : at_(at), end_(at + n), serial_(serial) {}
    void step(gv::Console& con) override {
        if (at_ == end_) return;
        if (wait_ > 0) {
            --wait_;
            return;
        }
        const int key = *at_ & 15;
        wait_ = *at_ >> 4;
        ++at_;
        // F4 in serial mode sets the link device up again, which takes a second of real time.
        if (key >= 1 && key <= 10 && !(key == 4 && serial_)) {
            gv::press_key(con, gv::function_key(key));
            ++presses;
        }
    }
    void wait(gv::Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(gv::Console& con) override {
        if (at_ == end_) throw gv::EndProgram{3};
        gv::type_text(con, answers[*at_++ & 15]);
    }
    void beep(gv::Console&) override {}
    void flush(gv::Console&) override {}
    int presses = 0;

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool serial_;
    int wait_ = 0;
};

// The views the bits ask for, switched as F8 and F9 switch them.
void show_view(gv::Program& p, int view) {
    if (p.sat.sky_view_on) gv::toggle_sky_view(p);
    if (p.wp.waypoint_view_on) gv::toggle_waypoint_view(p);
    if (view == 1) gv::toggle_sky_view(p);
    if (view == 2) gv::toggle_waypoint_view(p);
}

// The key handlers of the set-up sequence.
void install_keys(gv::Program& p) {
    gv::on_key(p, 10, gv::exit_key);
    gv::on_key(p, 1, gv::toggle_display_hold);
    gv::on_key(p, 2, gv::enter_comment);
    gv::on_key(p, 3, gv::change_plot_scale);
    gv::on_key(p, 4, gv::request_link_setup);
    gv::on_key(p, 5, gv::toggle_log_writing);
    gv::on_key(p, 6, gv::toggle_distance_unit);
    gv::on_key(p, 8, gv::toggle_sky_view);
    gv::on_key(p, 9, gv::toggle_waypoint_view);
    for (int n : {1, 3, 10, 5, 6, 2, 4}) gv::key_enable(p, n);
    p.con.on_function_key = [&p](int n) { gv::key_pressed(p, n); };
}

// The row shows text from column col on, except in cells where graphics were drawn over it
// (the track pixel may fall anywhere on the screen, and a scale change before the first fix
// draws its circle at (0, 0)): another character there is text that ran into the row.
bool row_shows(const gv::Program& p, int row, int col, const std::string& text) {
    const std::string cells = gv::row_text(p.con.screen, row);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = cells[static_cast<size_t>(col - 1) + i];
        if (c != text[i] && c != '\x01') return false;
    }
    return true;
}

// The screen goes with the report, to see what went wrong.
[[noreturn]] void fail(const gv::Program& p) {
    std::fputs(gv::screen_text(p.con.screen).c_str(), stderr);
    std::abort();
}

// A turn that no key handler interrupted leaves the status rows whole: no text of the turn
// ran past the end of its row into the next one.
void check_status_rows(const gv::Program& p) {
    if (!row_shows(p, 1, 2, gv::title_banner + 1)) fail(p);
    if (!row_shows(p, 2, 1, "DATE..TIME=")) fail(p);
    if (!row_shows(p, 3, 1, "Position=")) fail(p);
    if (!row_shows(p, 4, 1, "Speed")) fail(p);
}

void turns(gv::Program& p, int view_bits, const Operator& op) {
    for (int n = 0;; ++n) {
        gv::read_record(p);
        gv::boundary(p);
        if (view_bits == 3) show_view(p, n % 3);
        const bool quiet = std::none_of(p.keys.pending.begin(), p.keys.pending.end(), [](bool b) { return b; });
        const int presses = op.presses;
        gv::display_record(p);
        if (quiet && op.presses == presses) check_status_rows(p);
        gv::boundary(p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("GPS");
    unsetenv("ASP");
    // Comment files (F2) are written into the working directory.
    const std::string dir = gvfuzz::scratch_dir() + "/cwd";
    std::filesystem::create_directory(dir);
    std::filesystem::current_path(dir);
    gvfuzz::write_bytes(gvfuzz::scratch_dir() + "/WAYPOI.DAT", reinterpret_cast<const uint8_t*>(waypoint_file),
                        sizeof waypoint_file - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int bits = data[0];
    const int view_bits = bits & 3;
    const size_t operator_bytes = std::min<size_t>(data[2], size - 3);
    const uint8_t* file = data + 3 + operator_bytes;
    const size_t file_size = size - 3 - operator_bytes;
    const bool serial = bits & 32;

    auto prog = gvfuzz::set_up_program(scales_km[data[1] & 7], (bits & 8) ? 1 : 0);
    gv::Program& p = *prog;
    p.setup.data_dir = gvfuzz::scratch_dir() + "/";
    try {
        try {
            if (!gvfuzz::open_bytes_channel(p, 1, file, file_size)) return 0;
            if (serial) {
                // The serial-mode turn without the devices: the log and the link go nowhere,
                // and the beacon interval has been answered.
                p.setup.input_mode = 1;
                p.log.log_file_name = "95010332767.LOG";
                gv::open_file(p.con, gvfuzz::scratch_dir() + "/log", gv::OpenMode::output, 2);
                gv::open_file(p.con, gvfuzz::scratch_dir() + "/link", gv::OpenMode::output, 10);
                p.log.log_frozen = 1;
                p.link.aux_link_state = 1;
            }
            gv::load_waypoints(p);
            if (p.wp.waypoint_count != 3) std::abort();
            p.wp.selected_waypoint = static_cast<int16_t>((data[1] >> 3) % 12);
            if (bits & 4) gv::toggle_display_hold(p);
            if (bits & 16) gv::toggle_distance_unit(p);
            if (view_bits == 1 || view_bits == 2) show_view(p, view_bits);
            install_keys(p);
            auto op = std::make_unique<Operator>(data + 3, operator_bytes, serial);
            const Operator& watch = *op;
            p.con.backend = std::move(op);
            turns(p, view_bits, watch);
        } catch (const gv::ConsoleError& e) {
            // As the main loop has it: the recovery, else the default report.
            gv::recover(p, e, gv::ErrorPlace::other);
            gv::default_error_report(p, e, "the main loop");
        }
    } catch (const gv::EndProgram&) {
        // The end of the input waits for E; the operator's bytes run out there (status 3).
    }
    // Every drawing step gives the whole screen back to the next one.
    const gv::Screen& s = p.con.screen;
    if (s.area_x1 != 0 || s.area_y1 != 0 || s.area_x2 != gv::screen_w - 1 || s.area_y2 != gv::screen_h - 1)
        std::abort();
    gv::close_all(p.con);
    p.con.backend.reset();
    // The comment files of F2 would grow from run to run.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove(e.path(), ec);
    return 0;
}
