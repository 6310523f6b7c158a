// Plain drawing as the reference: two programs replay the same log side by side, one with
// every display's shortcuts (watches, stamps, kept cells and texts) and one with the set-up's
// plain_drawing switch, which draws everything on every record. After every record their
// screens (the pixels, that is the text cells, and the cursor) must be the same.
//
// The logs: every golden replay of tests/replay with the keys of its script lines, its start,
// scale and waypoints (whose last screens and snapshots are checked against the golden files
// too, to show that the replay here is the one the golden test makes), and random walks: one
// in which every field changes on every record, one in which the fields change now and then,
// so that the displays meet what they showed before, and one with the needle hidden and the
// start at the plot's edge; each with both views, knots, the hold, scale changes, comments
// and the track redraw on the way.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "frame/frame.h"
#include "host/script.h"
#include "logging/logging.h"
#include "machine/numbers.h"
#include "plot/plot.h"
#include "program/keys.h"
#include "receiver/receiver.h"
#include "satellites/satellites.h"
#include "waypoints/temp_dir.h"
#include "waypoints/waypoints.h"

namespace gv::test {
namespace {

const std::string replay_dir = std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay";
// The virtual clock of every run, as the golden replay test gives it.
const char* const replay_clock = "2026-01-01T12:00:00";

// What happens after a record's turn, where a script's line after "wait records N" acts: a key
// pressed, the line typed at the prompt a key opens, or a snapshot compared with a golden one.
struct Action {
    enum Kind { key, answer, snap } kind;
    std::string text;
};
// By the number of records displayed before it.
using Schedule = std::map<long, std::vector<Action>>;

struct ReplayRun {
    std::string dir;        // where the log lies; the program runs there
    std::string log;        // its name there
    std::string data_dir;   // GPS: where WAYPOI.DAT lies
    int start_x = 259, start_y = 112;
    int plot_mode = 0;
    std::string scale = "1";
    long records = 0;
    Schedule schedule;
};

// Types the lines of the prompts as the script's "line" does; nothing else ever waits.
class TypingBackend : public Backend {
public:
    std::deque<std::string> answers;
    // No step has anything to do: the boundaries look only at the keys.
    void step(Console& con) override { con.steps_idle_below = LONG_MAX; }
    void wait(Console&, const std::vector<int>&, int) override {}
    void keyboard_wait(Console& con) override {
        if (answers.empty()) throw EndProgram{3};
        type_text(con, answers.front());
        press_key(con, key_enter);
        answers.pop_front();
    }
    void beep(Console&) override {}
    void flush(Console&) override {}
};

// A program after the set-up of a file replay, as the prompts' answers leave it.
struct Replay {
    Program p;
    TypingBackend* typing = nullptr;

    Replay(const ReplayRun& run, bool plain) {
        set_starting_values(p);
        set_virtual_clock(p.con.clock, replay_clock);
        auto b = std::make_unique<TypingBackend>();
        typing = b.get();
        p.con.backend = std::move(b);
        p.con.steps_idle_below = LONG_MAX;
        p.setup.data_dir = run.data_dir;
        p.setup.input_mode = 0;
        p.setup.input_file_name = run.log;
        p.setup.start_x = static_cast<int16_t>(run.start_x);
        p.setup.start_y = static_cast<int16_t>(run.start_y);
        p.setup.plot_mode = static_cast<int16_t>(run.plot_mode);
        p.setup.plain_drawing = plain;
        p.plot.plot_scale_km = static_cast<float>(to_number(run.scale));
        draw_fixed_screen(p);
        open_channels(p);
        p.plot.plot_origin_x = p.setup.start_x;
        p.plot.plot_origin_y = p.setup.start_y;
        // The keys as the set-up installs them, without the player's bookkeeping.
        on_key(p, 1, toggle_display_hold);
        on_key(p, 2, enter_comment);
        on_key(p, 3, change_plot_scale);
        on_key(p, 6, toggle_distance_unit);
        on_key(p, 7, request_track_redraw);
        on_key(p, 8, toggle_sky_view);
        on_key(p, 9, toggle_waypoint_view);
        for (int n : {1, 2, 3, 6, 7}) key_enable(p, n);
        p.con.function_key_events = true;
    }
    ~Replay() { close_all(p.con); }

    // The main loop's turn up to the boundary after the display, where the script acts.
    void turn() {
        read_record(p);
        boundary(p);
        display_record(p);
    }
    void act(const Action& a) {
        if (a.kind == Action::key) press_key(p.con, key_from_name(a.text));
        if (a.kind == Action::answer) typing->answers.push_back(a.text);
    }
    // The rest of the main loop's turn.
    void end_turn() {
        boundary(p);
        if (p.track.redraw_due) redraw_track(p);
    }
};

// Where the two screens differ, in words; empty when they do not.
std::string difference(const Screen& fast, const Screen& plain) {
    std::ostringstream out;
    for (int r = 1; r <= text_rows; ++r) {
        std::string cols;
        for (int c = 1; c <= text_cols; ++c) {
            const size_t i = static_cast<size_t>((r - 1) * text_cols + c - 1);
            if (fast.px[i] == plain.px[i]) continue;
            char words[48];
            std::snprintf(words, sizeof words, " %d (%016llx, %016llx)", c, static_cast<unsigned long long>(fast.px[i]),
                          static_cast<unsigned long long>(plain.px[i]));
            cols += words;
        }
        if (!cols.empty())
            out << "row " << r << ", columns" << cols << "\n  fast:  " << row_text(fast, r) << "\n  plain: "
                << row_text(plain, r) << "\n";
    }
    if (fast.row != plain.row || fast.col != plain.col)
        out << "cursor at " << fast.row << "," << fast.col << " and " << plain.row << "," << plain.col << "\n";
    if (fast.area_x1 != plain.area_x1 || fast.area_y1 != plain.area_y1 || fast.area_x2 != plain.area_x2 ||
        fast.area_y2 != plain.area_y2)
        out << "drawing areas differ\n";
    return out.str();
}

// The snapshot NAME of a golden replay: its text and its picture (one bit a pixel, lit white).
void expect_golden(const Screen& s, const std::string& base, const std::string& what) {
    EXPECT_EQ(screen_text(s), gvtest::read_file(base + ".screen.txt")) << what;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, (base + ".screen.png").c_str())) << what;
    img.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) << what;
    ASSERT_EQ(img.width, static_cast<unsigned>(screen_w)) << what;
    ASSERT_EQ(img.height, static_cast<unsigned>(screen_h)) << what;
    size_t differ = 0;
    for (int y = 0; y < screen_h; ++y)
        for (int x = 0; x < screen_w; ++x) differ += (px[static_cast<size_t>(y * screen_w + x)] > 127) != pixel_at(s, x, y);
    EXPECT_EQ(differ, 0u) << "pixels differ from " << base << ".screen.png (" << what << ")";
}

// Both programs through the whole log; the first record after which the screens differ fails.
void replay_both_ways(const ReplayRun& run, const std::string& golden_base = "") {
    gvtest::InDir in(run.dir);
    auto fast = std::make_unique<Replay>(run, false);
    auto plain = std::make_unique<Replay>(run, true);
    const auto act = [&](long n) {
        if (auto at = run.schedule.find(n); at != run.schedule.end())
            for (const Action& a : at->second) {
                if (a.kind == Action::snap) {
                    if (!golden_base.empty()) expect_golden(fast->p.con.screen, golden_base + "." + a.text, a.text);
                    continue;
                }
                fast->act(a);
                plain->act(a);
            }
    };
    // What the script does before its first "wait records" is taken at the first boundary.
    act(0);
    for (long n = 1; n <= run.records; ++n) {
        fast->turn();
        plain->turn();
        act(n);
        fast->end_turn();
        plain->end_turn();
        const std::string diff = difference(fast->p.con.screen, plain->p.con.screen);
        ASSERT_EQ(diff, "") << "after record " << n << " of " << run.log;
    }
    EXPECT_EQ(fast->p.con.records_displayed, run.records);
    if (!golden_base.empty()) expect_golden(fast->p.con.screen, golden_base, "the last screen");
}

// ---- The golden logs ----

std::vector<std::string> golden_logs() {
    std::vector<std::string> names;
    if (DIR* d = opendir(replay_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".log") names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The run of a golden log, from its header as the golden replay test reads it: "# start X,Y",
// "# scale S", "# waypoint LINE", and "#!" script lines after the start-up answers.
ReplayRun golden_run(const std::string& name, const std::string& waypoint_dir) {
    ReplayRun run;
    run.dir = replay_dir;
    run.log = name + ".log";
    std::string waypoints;
    long at = 0;
    std::istringstream in(gvtest::read_file(replay_dir + "/" + run.log));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#!", 0) == 0) {
            std::istringstream words(line.substr(2));
            std::string verb, arg;
            words >> verb;
            std::getline(words >> std::ws, arg);
            if (verb == "wait" && arg.rfind("records ", 0) == 0) at = std::stol(arg.substr(8));
            else if (verb == "key") run.schedule[at].push_back({Action::key, arg});
            else if (verb == "snap") run.schedule[at].push_back({Action::snap, arg});
            else ADD_FAILURE() << name << ": no such script line here: " << line;
        } else if (line.rfind("# start ", 0) == 0) {
            std::sscanf(line.c_str() + 8, "%d,%d", &run.start_x, &run.start_y);
        } else if (line.rfind("# scale ", 0) == 0) {
            run.scale = line.substr(8);
        } else if (line.rfind("# waypoint ", 0) == 0) {
            waypoints += line.substr(11) + "\r\n";
        } else if (line.rfind("SONY73", 0) == 0 || line.rfind("SONY80", 0) == 0) {
            ++run.records;
        }
    }
    if (!waypoints.empty()) {
        gvtest::write_file(waypoint_dir + "/WAYPOI.DAT", waypoints);
        run.data_dir = waypoint_dir + "/";
    }
    return run;
}

class PlainDrawingGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainDrawingGolden, EveryScreenIsThePlainOne) {
    gvtest::TempDir tmp;
    const ReplayRun run = golden_run(GetParam(), tmp.path);
    ASSERT_GT(run.records, 0);
    replay_both_ways(run, replay_dir + "/" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Logs, PlainDrawingGolden, ::testing::ValuesIn(golden_logs()),
                         [](const auto& info) { return info.param; });

// ---- The random walks ----

// A small fixed random sequence (xorshift), so that every run walks the same way.
struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    char pick(const std::string& from) { return from[static_cast<size_t>(below(static_cast<int>(from.size())))]; }
    std::string digits(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
        return out;
    }
};

// A character like the one before, but another.
char other_than(Random& rng, char before, const std::string& from) {
    for (;;)
        if (const char c = rng.pick(from); c != before) return c;
}

// Characters of the channel groups: mostly letters, upper and lower case, and now and then
// another code; for the level every code but the line ends and Ctrl-Z: below "@" the bars run
// left of their start (the right-hand ones over the left column, the left-hand ones into the
// plot), past "Z" off their box and the screen.
const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz @[`{~\x7f\x01\xc8\xff";
const std::string level_letters = [] {
    std::string out;
    for (int c = 1; c < 256; ++c)
        if (c != '\n' && c != '\r' && c != 0x1a && (c < 0x80 || c % 16 == 0)) out += static_cast<char>(c);
    // More often the letters, and the levels whose bars end at a box's edge or the other
    // column's first cell.
    return out + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "XYZ[\\]^_<=>?@" + "XYZ[\\]^_<=>?@";
}();
const std::string state_letters = "ABCDEFFFFFG@";

// The walk: near the equator and the 180th meridian, so that the hemisphere letters change as
// it goes. Each field changes on a record with the chance given (every time at 100), each
// channel group in one or more of its characters; now and then a field holds what no receiver
// sends, or the line is cut short. At 100 every display has something new on every record; at
// a low chance the displays mostly meet what they showed before, and their shortcuts for it.
std::vector<std::string> walk_records(int count, int percent, uint64_t seed, int first_fix) {
    Random rng{seed};
    int lat = 200, lon = 180 * 36000 - 300;  // tenths of an arc second, north and east positive
    int height = 100, speed = 40, heading = 90;
    std::string groups = "DJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB";
    std::string date = "950103", time = "090507", field8 = "0000000000000", tail = "00000";
    std::string lat_field = "N0000200", lon_field = "E17959300", numbers;
    char ref = '3', dop = 'C', sats = '4', datum = 'A';
    std::vector<std::string> out;
    char buf[64];
    for (int i = 0; i < count; ++i) {
        const auto changes = [&] { return rng.chance(percent); };
        if (changes()) date = rng.chance(3) ? std::string(1, rng.pick(letters)) + rng.digits(5) : rng.digits(6);
        if (changes()) time = rng.digits(6);
        if (changes()) ref = other_than(rng, ref, "0123456ABCDEFGabcdefg /@`hk9");
        if (changes()) {
            lat += rng.below(81) - 40;
            lon += rng.below(121) - 60;
            if (lon > 180 * 36000) lon -= 360 * 36000;
            if (lon <= -180 * 36000) lon += 360 * 36000;
            char ns = lat >= 0 ? 'N' : 'S', ew = lon >= 0 ? 'E' : 'W';
            if (rng.chance(5)) ns = static_cast<char>(ns + 32);
            if (rng.chance(5)) ew = static_cast<char>(ew + 32);
            const int la = std::abs(lat), lo = std::abs(lon);
            std::snprintf(buf, sizeof buf, "%c%02d%02d%03d", ns, la / 36000 % 100, la / 600 % 60, la % 600);
            lat_field = buf;
            std::snprintf(buf, sizeof buf, "%c%03d%02d%03d", ew, lo / 36000 % 1000, lo / 600 % 60, lo % 600);
            lon_field = buf;
            if (rng.chance(3)) lat_field.replace(5, 3, {rng.pick(" -.1"), rng.pick("0 9"), rng.pick("5 -")});
            if (rng.chance(3)) lon_field.replace(6, 3, {rng.pick(" -.1"), rng.pick("0 9"), rng.pick("5 -")});
        }
        // The first fix needs an upper-case N; lower case is no fix.
        if (i < first_fix && lat_field[0] == 'N') lat_field[0] = 'n';
        if (i == first_fix) lat_field[0] = 'N';
        // Heights around the gauge's scale, now and then past its ends; speeds and headings
        // now and then beyond what they can be.
        if (changes())
            height = rng.chance(5) ? rng.below(5000) - 1500 : std::clamp(height + rng.below(121) - 60, -999, 9999);
        if (changes()) speed = rng.chance(5) ? rng.below(1100) - 99 : rng.below(260);
        if (changes()) heading = rng.chance(3) ? rng.below(1100) - 99 : (heading + 360 + rng.below(41) - 20) % 360;
        std::snprintf(buf, sizeof buf, "%5d%3d%3d", height, speed, heading);
        numbers = buf;
        if (rng.chance(2)) numbers[static_cast<size_t>(rng.below(11))] = rng.pick("x.-+ ");
        if (changes()) field8 = rng.digits(13);
        if (changes()) dop = other_than(rng, dop, "ABCDEFGHIJKLMNOPQ@Zaz ");
        if (changes()) sats = other_than(rng, sats, "34444444560 ");
        if (changes()) datum = other_than(rng, datum, "ABABABCx");
        for (int k = 0; k < 8; ++k) {
            if (!changes()) continue;
            const size_t at = static_cast<size_t>(5 * k);
            bool changed = false;
            while (!changed)
                for (size_t c = 0; c < 5; ++c) {
                    if (!rng.chance(40)) continue;
                    const std::string& from = c == 3 ? state_letters : c == 4 ? level_letters : letters;
                    groups[at + c] = other_than(rng, groups[at + c], from);
                    changed = true;
                }
        }
        if (changes())
            for (char& c : tail) c = other_than(rng, c, "0123456789AZ");
        std::string line = "SONY73" + date + ref + time + lat_field + lon_field + numbers + field8 + dop + sats +
                           datum + groups + tail;
        if (rng.chance(2)) line.resize(static_cast<size_t>(50 + rng.below(58)));
        out.push_back(line);
    }
    return out;
}

// The keys on the way, at the records after which they are pressed: twice round, the second
// time with other scales and in another order of the views.
Schedule walk_keys() {
    const auto key = [](const char* name) { return Action{Action::key, name}; };
    const auto answer = [](const char* line) { return Action{Action::answer, line}; };
    return {
        {0, {key("F1")}},                        // held before the first record: no needle yet
        {10, {key("F1")}},
        {150, {key("F8")}},                      // the sky view
        {420, {key("F3"), answer("0.3")}},       // a new scale under the sky view
        {700, {key("F8")}},                      // back to the plot
        {760, {key("F9")}},                      // the waypoint view
        {765, {key("A")}},
        {900, {key("C")}},                       // far away: the distance overflows its field
        {1000, {key("B")}},
        {1050, {key("F3"), answer("2")}},        // a new scale under the waypoint view
        {1100, {key("@")}},                      // the frame again, no details
        {1110, {key("Z")}},                      // nothing: the one before comes back
        {1200, {key("F8")}},                     // not while the waypoint view is on
        {1300, {key("F9")}},
        {1400, {key("F6")}},                     // knots
        {1500, {key("F3"), answer("0.05")}},     // a view shift on nearly every record
        {1700, {key("F7")}},                     // the kept track again
        {1800, {key("F3"), answer("4")}},
        {1900, {key("F1")}},                     // the slow displays held
        {1950, {key("F1")}},
        {2000, {key("F2"), answer("a note on the walk")}},
        {2100, {key("F8")}},
        {2105, {key("F9")}},                     // not while the sky view is on
        {2150, {key("F2"), answer("under the sky view")}},
        {2200, {key("F1")}},                     // held under the sky view
        {2260, {key("F1")}},
        {2400, {key("F8")}},
        {2401, {key("F9")}},
        {2402, {key("A")}},
        {2500, {key("F2"), answer("under the waypoint view")}},
        {2600, {key("F6")}},                     // km/h again
        {2700, {key("F9")}},
        {2701, {key("F7")}},
        {2900, {key("F3"), answer("1")}},
        {3000, {key("F8")}},
        {3400, {key("F8"), key("F9")}},          // both at once
        {3401, {key("B")}},
        {3700, {key("F9"), key("F8")}},
        {4000, {key("F8")}},
        {4100, {key("F3"), answer("0.1")}},
        {4300, {key("F7"), key("F6")}},
        {4600, {key("F9")}},
        {4601, {key("C")}},
        {4800, {key("F1")}},
        {4801, {key("F9")}},                     // closed while held
        {4900, {key("F1")}},
        {5000, {key("F8")}},
        {5300, {key("F8")}},
        {5301, {key("F3"), answer("8")}},
        {5600, {key("F2"), answer("the last note")}},
        {5700, {key("F6")}},
    };
}

// Every field on every record; a drive on which the fields change now and then; and one with
// the needle hidden, the start at the plot's bottom left corner, a small scale, and a comment
// file that cannot be made, so that each comment leaves its note on row 24 over the plot.
struct WalkCase {
    const char* name;
    int percent;
    uint64_t seed;
    int start_x, start_y, plot_mode;
    const char* scale;
    int first_fix;  // the record of the first fix, counted from 0
    bool comments_refused;
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class PlainDrawingWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PlainDrawingWalk, EveryScreenIsThePlainOne) {
    const WalkCase& c = GetParam();
    const int records = 6000;
    gvtest::TempDir tmp;
    std::string log;
    for (const std::string& line : walk_records(records, c.percent, c.seed, c.first_fix)) log += line + "\r\n";
    gvtest::write_file(tmp.file("walk.log"), log);
    // Near the walk, on the other side of the 180th meridian, and far away.
    gvtest::write_file(tmp.file("WAYPOI.DAT"),
                       "NEAR,N0000300,E17959400,1,a,b,c,d\r\n"
                       "ACROSS,S0000100,W17959500,2,a,b,c,d\r\n"
                       "FAR,N4500000,E01000000,3,a,b,c,d\r\n");
    if (c.comments_refused) {
        // The comment file's name is the log name of the moment with a "C" first; a directory
        // of that name is no file to write.
        Program at;
        set_virtual_clock(at.con.clock, replay_clock);
        make_log_file_name(at);
        ASSERT_FALSE(at.log.log_file_name.empty());
        std::filesystem::create_directory(tmp.file("C" + at.log.log_file_name.substr(1)));
    }
    ReplayRun run;
    run.dir = tmp.path;
    run.log = "walk.log";
    run.data_dir = tmp.path + "/";
    run.start_x = c.start_x;
    run.start_y = c.start_y;
    run.plot_mode = c.plot_mode;
    run.scale = c.scale;
    run.records = records;
    run.schedule = walk_keys();
    replay_both_ways(run);
}

INSTANTIATE_TEST_SUITE_P(Walks, PlainDrawingWalk,
                         ::testing::Values(WalkCase{"every_field_every_record", 100, 0x2545F4914F6CDD1Dull, 259, 112, 0, "1", 0, false},
                                           WalkCase{"now_and_then", 12, 0x9E3779B97F4A7C15ull, 259, 112, 0, "1", 30, false},
                                           WalkCase{"no_needle_at_the_edge", 50, 0xD1B54A32D192ED03ull, 55, 199, 1, "0.2", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gv::test
