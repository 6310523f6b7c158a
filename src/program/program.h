// Every piece of the program's shared state, one plain struct per subsystem.
// Names follow the program's own vocabulary; 16-bit values are int16_t, single
// precision is float, double precision is double. Starting values that depend on
// nothing are written here; start-up (startup.cpp) sets the rest in its order.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/console.h"
#include "machine/database.h"
#include "machine/fix_report.h"
#include "machine/port_path.h"
#include "program/display_cache.h"
#include "program/player_state.h"

namespace gv {

struct Program;

// The current receiver record: the line as read and its 23 fields (index 1..23).
struct RecordState {
    std::string record_line;
    std::array<std::string, 24> field;
    std::string next_line;  // the line being read, before it is known to be a record
    // Every satellite of every system, when the line carries them after column 108 (a record
    // of an NMEA or gpsd fix, receiver/sky_line.h); has_sky false for the old receiver's.
    bool has_sky = false;
    std::vector<SkySatellite> sky;
    // --pace: when the last record was accepted, in monotonic_seconds of the console's clock.
    bool paced_before = false;
    double last_accept_s = 0;
};

// Settings from the environment and the operator's answers at start-up.
struct SetupState {
    std::string data_dir;          // GPS
    float aspect = 0;              // ASP, at least 0.47
    float aspect_inverse = 0;
    int16_t input_mode = 0;        // 0 file replay, 1 serial receiver
    std::string receiver_port;     // "COM1" or "COM2"
    std::string input_file_name;
    int16_t start_x = 0, start_y = 0;
    int16_t plot_mode = 0;
    std::string cr_text, crlf_text;
    std::array<std::string, 11> menu_labels;   // 1..10
    std::string receiver_command;
    std::string ellipsoid_letter;
    // Every display draws all it shows on every record, the straightforward way: no watch, no
    // stamp, no kept cell or text, nothing left out because it looks unchanged. The screen is
    // the same either way; this is the reference the shortcuts are checked against. Set before
    // the first record, for the whole run (a seek's fresh program keeps it with the set-up).
    bool plain_drawing = false;
    // Dates across the GPS week rollover (receiver/week_fix.h): 0 as received (--no-week-fix),
    // 1 a live receiver's dates moved on when that brings them to the clock's date (the
    // default), 2 a replay's dates moved on too (--week-fix).
    int16_t week_fix = 1;
};

// Decoded fix values and the record turn (display/).
struct FixState {
    std::string lat_hemisphere, lon_hemisphere;
    float lat_deg = 0, lat_min = 0, lat_sec = 0;
    float lon_deg = 0, lon_min = 0, lon_sec = 0;
    float current_lat_s = 0, current_lon_s = 0;
    double current_lat_deg = 0;
    int16_t height_m = 0, speed_shown = 0, heading_deg = 0, sats_used = 0, dop_index = 0;
    std::string datum_text;
    // Time line.
    std::string time_ref_char, time_ref_word;
    int weekday_index = 0;
    std::array<std::string, 11> weekday_names;  // 0..10, 1..7 filled
    std::array<std::string, 18> dop_texts;      // 1..17
    std::string hdop_label, pdop_label;
    float catch_up_count = 0;
    int16_t first_display_pass = 0;
    int16_t display_hold = 0;
    float distance_unit_factor = 0;
    float degree_factor = 0, cos_30 = 0, cos_60 = 0;
    std::string grid_locator;
};

// The small indicators: heading needle, speed bar, height marker.
struct IndicatorState {
    int16_t heading_dial_x = 0, heading_dial_y = 0;
    int16_t heading_needle_len_x = 0, heading_needle_len_y = 0;
    int16_t heading_dial_radius = 0;
    int16_t needle_tip_x = 0, needle_tip_y = 0;
    int16_t speed_bar_top = 0;
    int16_t height_mark_y = 0;
    // The speed bar's top as last drawn, under a screen watch on the gauge (see watch_untouched):
    // while nothing else has drawn there, a new bar changes only the rows between the tops.
    int speed_watch = -1;
    int16_t speed_drawn_top = -1;
    // The height gauge's column under a watch as well, with the marker row its last drawing
    // left lit (height_lit): a marker that stays on an untouched gauge is left alone.
    int height_watch = -1;
    bool height_lit = false;
    int16_t height_lit_y = 0;
    // The heading dial under a watch too: a needle that stays on an untouched dial is left alone.
    int needle_watch = -1;
    // The watches on the status rows' boxes (display/status_rows.h), kept with the screen they
    // watch, so that a checkpoint's screen comes back with them.
    std::array<int, 3> status_watch{-1, -1, -1};
};

// The plot frame and grid drawn in one colour and style, as a stamp.
struct GridStamp {
    int colour = 0;
    uint16_t style = 0;
    Stamp stamp;
};

// Track plot: geometry, frame and grid, marker and track.
struct PlotState {
    float plot_scale_km = 0;
    int16_t grid_px_x = 0, grid_px_y = 0;
    int16_t shift_x_min = 0, shift_x_max = 0, shift_y_min = 0, shift_y_max = 0;
    int16_t grid_colour = 0;
    uint16_t grid_style = 0;
    double ellipsoid_f = 0, ellipsoid_a_m = 0, ellipsoid_e2 = 0, rad_per_arcsec = 0;
    float track_ref_lat_s = 0, track_ref_lon_s = 0;
    int16_t plot_origin_x = 0, plot_origin_y = 0;
    int16_t marker_x = 0, marker_y = 0;
    double m_per_arcsec_lon = 0, m_per_arcsec_lat = 0;
    float m_per_px_x = 0, m_per_px_y = 0;
    float px_per_arcsec_lon = 0, px_per_arcsec_lat = 0;
    double lat_rad = 0;
    int16_t factors_ready = 0;
    int16_t awaiting_first_fix = 0;
    int16_t marker_shown = 0;
    int16_t marker_box_x1 = 0, marker_box_y1 = 0, marker_box_x2 = 0, marker_box_y2 = 0;
    Block marker_image, marker_background, shift_block;
    int16_t shift_src_x = 0, shift_src_y = 0, shift_dst_x = 0, shift_dst_y = 0;
    int16_t shift_dx = 0, shift_dy = 0, shift_extra_w = 0, shift_extra_h = 0;
    int16_t shift_x2 = 0, shift_y2 = 0;
    std::array<GridStamp, 2> grid_stamps;
    // The marker box as the cells it lies on, with the saved background in them, for as long
    // as that is marker_background for the box at (x1, y1) (plot/track.cpp).
    struct MarkerCells {
        int ox = 0, oy = 0;  // the box's corner within its first cell
        size_t n = 0;
        std::array<uint16_t, 4> cell{};
        std::array<uint64_t, 4> mask{};
        std::array<uint8_t, 4> corner{};  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    };
    struct MarkerKept {
        bool valid = false;
        int16_t x1 = 0, y1 = 0;
        MarkerCells cells;
        std::array<uint64_t, 4> background{};
    } marker_kept;
    // The marker image in those cells, for each place of the box in its first cell (oy * 8 + ox),
    // made from the image rows it was made of.
    bool marker_image_made = false;
    std::array<uint64_t, 5> marker_image_rows{};
    std::array<std::array<uint64_t, 4>, 64> marker_image_cells{};
    size_t next_grid_stamp = 0;
};

// Every plotted position, kept so that F7 can draw the whole track again at the current scale
// and view. Past `limit` points the oldest half is thinned to every second point.
struct TrackState {
    struct Point {
        float lat_s = 0, lon_s = 0;
    };
    // The first `length` are this run's; the rest were kept by a run a seek went back from,
    // and are the very points this run keeps again (a checkpoint keeps only the length).
    std::vector<Point> points;
    size_t length = 0;
    // 8 bytes a point: at most 16 MiB, so that the program stays well under 30 MB.
    size_t limit = size_t{2} << 20;
    int thinned = 0;         // how often the oldest points were thinned
    bool redraw_due = false; // F7 was pressed; the redraw runs at the end of the record turn
};

// Satellite table and sky view (index 1..8).
struct SatelliteState {
    std::array<int16_t, 9> sat_level{}, sat_bar_x1{}, sat_bar_y1{}, sat_bar_x2{}, sat_bar_y2{};
    int16_t sat_state_colour = 0;
    int16_t sky_view_on = 0;
    int16_t sky_redraw = 0;
    std::array<std::string, 9> sky_prev_az, sky_prev_el;
    int16_t sky_x = 0, sky_y = 0;
    int16_t dop_label_index = 0;
    // What each channel's block shows as the last pass left it: the five codes of its group
    // and the satellite the record's sky names for it (table.cpp, 0 none). table_home: every
    // block of that pass stayed on its own half of the table (no bar leaving its row's half,
    // no number running into the other column); with nothing drawn over the table since (the
    // watch covers its columns), each block still shows what it drew. The pass left the
    // cursor and the colour at end.
    struct ChannelShown {
        std::array<uint8_t, 5> codes{};
        int sky_id = 0;
    };
    std::array<ChannelShown, 9> shown;
    int table_end_row = 1, table_end_col = 1;
    int16_t table_end_colour = 0;
    bool table_home = false;
    // The sky view's marks and DOP line as the last pass drew them over the known interior
    // (sky.cpp): the colour the pass began with, the DOP choice, and the cursor it left.
    bool sky_marks_kept = false;
    int16_t sky_marks_colour = 0, sky_dop_label = 0, sky_dop_index = 0;
    int sky_end_row = 1, sky_end_col = 1;
    // Each channel's mark of the last pass (its kept place, 0 none), and whether this pass
    // draws over those marks: a mark at the same place is there already.
    std::array<uint32_t, 9> sky_marks_at{};
    bool sky_marks_over = false;
    // The cells' columns a level bar lights (table.cpp), made when first needed.
    std::vector<uint8_t> bar_columns;
    int table_watch = -1;
    // The sky view's plot interior as its frame leaves it, one word per text cell (cell rows
    // 4 to 25, columns 8 to 58), and the cells drawn over since (marks, bars running left,
    // the DOP line), one bit per column for each cell row. When nothing else has drawn on the
    // interior since (its watch), only those cells get the frame back.
    static constexpr int sky_first_row = 3, sky_rows = 22, sky_first_col = 7, sky_cols = 51;
    bool sky_frame_kept = false;
    std::array<uint64_t, sky_rows * sky_cols> sky_frame{};
    std::array<uint64_t, sky_rows> sky_drawn{};
    uint32_t sky_drawn_rows = 0;  // the cell rows with a bit in sky_drawn
    // The characters of the DOP line written last, and whether the frame has been put back
    // by its cells since (sky.cpp): those cells are not noted as drawn over.
    int sky_dop_length = -1;
    bool sky_dop_frame_back = false;
    int sky_watch = -1;
    // Sine and cosine of the azimuth of each letter and the cosine of the elevation of each
    // letter, for the degree factor they were made with.
    float sky_factor = 0;
    bool sky_angles_made = false;
    std::array<float, 256> sky_sin_az{}, sky_cos_az{}, sky_ground{};
    // The mark place of each azimuth and elevation letter (256 x 256), worked out when first met.
    std::vector<uint32_t> sky_places;
    // A satellite's mark as the cells it covers and the bits it sets in each, for each place
    // of its centre within a cell (8 x 8): cell columns and rows from the centre's cell.
    // at: the cell's place on the grid from the centre's cell (dy * 80 + dx). The cells
    // each cell row of it covers, a bit per column from 5 left of the centre's (dy -5 to 5).
    struct MarkCell {
        int8_t dx = 0, dy = 0;
        int16_t at = 0;
        uint64_t bits = 0;
    };
    struct MarkStamp {
        bool made = false;
        int count = 0;
        std::array<MarkCell, 16> cells{};
        int dy_first = 0, dy_last = -1;
        std::array<uint16_t, 11> row_columns{};
    };
    std::array<MarkStamp, 64> mark_stamps;
};

struct WaypointEntry {
    std::string name, latitude, longitude;
    int16_t number = 0;
    std::string extra[4];
};

struct WaypointState {
    std::string waypoint_file_name;
    std::array<WaypointEntry, 11> waypoint_table;  // 1..10
    int16_t waypoint_count = 0;
    int16_t waypoint_view_on = 0;
    int16_t selected_waypoint = 0, previous_waypoint = 0;
    float waypoint_lat_s = 0, waypoint_lon_s = 0;
    float north_km = 0, east_km = 0, distance_km = 0, bearing_deg = 0, relative_direction = 0;
    int16_t wp_needle_x = 0, wp_needle_y = 0;
    int16_t wp_needle_len_x = 0, wp_needle_len_y = 0, wp_dial_radius = 0;

    // What the view keeps from record to record (waypoints/view.cpp); each piece is a function
    // of what it was made from alone.
    // The detail lines and the position of the entry they were made from. Only a load writes
    // the table, and it drops them (made false).
    struct Details {
        bool made = false;
        int entry = 0;  // the table's entry they were made from
        std::string name_line, latitude_line, longitude_line;
        float lat_s = 0, lon_s = 0;
        unsigned made_count = 0;  // one more each time they are made
    };
    // A solid line as a stamp, for its ends (and the drawing area the stamp keeps).
    struct KeptLine {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Stamp stamp;
    };
    // The needle for one whole-degree direction (0..360): its tip for the needle lengths and
    // degree factor it was worked out with, and its line.
    struct NeedleAt {
        bool made = false;
        int16_t len_x = 0, len_y = 0;
        float factor = 0;
        int16_t tip_x = 0, tip_y = 0;
        KeptLine line;
    };
    Details details;
    std::array<NeedleAt, 361> needles;
    int needle_drawn = -1;     // the direction whose line was drawn last; -1: none kept
    KeptLine forward_mark;
    // A line of the view as it was drawn last, with a watch on its cells (-1 until taken):
    // while the watch is untouched, the cells show it still.
    struct ShownLine {
        int watch = -1;
        bool valid = false;
        unsigned made_count = 0;      // a detail line: the details it was drawn from
        std::array<char, 10> text{};  // the distance line
    };
    std::array<ShownLine, 4> shown_lines;  // name, latitude, longitude, distance
};

// Log and comment files.
struct LogState {
    std::string log_file_name;
    int16_t log_frozen = 0;
    std::string comment_file_name;
    int16_t comment_file_open = 0;
    std::string comment_text;
};

// The link port and the beacon relay.
struct LinkState {
    std::string link_port;
    int16_t aux_link_state = 0;
    int16_t beacon_interval_s = 0;
    float last_beacon_time_s = 0;
    float beacon_time_s = 0, beacon_elapsed_s = 0;
    int16_t beacon_entry = 0;
    std::string link_input_text;
};

// APRS beacons through a KISS TNC on the link port (receiver/aprs.h).
// SmartBeaconing in the units of Dire Wolf's SMARTBEACONING: miles per hour, seconds, degrees.
struct SmartBeaconSettings {
    float fast_speed_mph = 60;
    int fast_rate_s = 180;
    float slow_speed_mph = 5;
    int slow_rate_s = 1800;
    bool slow_rate_given = false;  // --smart-beacon=...: else the interval prompt's answer is the slow rate
    int turn_time_s = 15;
    float turn_angle_deg = 30;
    float turn_slope = 255;   // degrees times miles per hour
};

// The connection to the TNC, kept without ever waiting for it.
struct KissLink {
    PortPath where;
    std::unique_ptr<Port> port;   // the TNC, once an open has started
    bool connecting = false;      // a TCP connect has been started and has not ended
    bool up = false;
    std::string out;              // whole frames not yet taken by the TNC
    double since_s = 0;           // when the connect started, or when out last moved
    double next_try_s = 0;        // when a link that is down is tried again
    double retry_wait_s = 0;
    std::string down_why;         // why the link is down, for the title
    long dropped = 0;             // beacons lost because the TNC took nothing
    long garbage = 0;             // received bytes that are no KISS frame
    long frame_len = -1;          // bytes of the frame being received; -1 until a FEND
    int frame_command = 0;
    bool escaped = false;
    std::string title;            // what the window title says about the link now
    KissLink() = default;
    KissLink(const KissLink&) = delete;
    KissLink& operator=(const KissLink&) = delete;
    KissLink& operator=(KissLink&& other) noexcept = default;
};

struct AprsState {
    bool kiss = false;            // the link port is a KISS TNC: beacons go out as APRS frames
    std::string callsign;         // --callsign CALL[-SSID], upper case
    std::string path = "WIDE1-1,WIDE2-1";
    std::string symbol = "/>";
    std::string comment;
    bool smart_beacon = false;
    SmartBeaconSettings smart;
    bool sent_before = false;     // a beacon has gone out, in the second of link.last_beacon_time_s
    bool last_course_known = false;  // that beacon had a course (a moving fix had given one)
    float last_course_deg = 0;
    std::string last_beacon_hms;  // the time of day of the last beacon, for the title
    std::string skipped_why;      // why the last due beacon could not be made
    KissLink link;
};

// The live run around the Parts' own state: the link port's transport, the note on row 24, the
// silent receiver in the title, and what an end in the middle of a turn or a prompt still owes
// the files.
struct LiveState {
    bool waits = false;             // a live run: the host's waits act for it (receiver/silence.cpp)
    // The link port.
    bool link_present = false;      // a device is behind it (not `none`, and it opened)
    std::string link_path;          // its device, for the notes and the title
    bool link_down = false;         // it hung up, failed or stuck: nothing goes out until it is back
    double link_retry_at_s = 0;     // the console's clock: when to open it again
    std::string link_out;           // bytes for the device that it has not taken yet
    double link_stall_since_s = -1; // since when none of link_out could be written; -1: moving
    long link_dropped = 0;          // texts that did not fit (or found the link down), dropped whole
    int16_t link_resetup_step = 0;  // the converse set-up after a return: 0 none, 1..3 the next step
    double link_resetup_at_s = 0;   // the steady clock: the device answers in real time
    // The note on row 24 and what it covers.
    bool note_shown = false;
    double note_until_s = 0;        // 0: until cleared
    Block note_background, note_drawn;
    // The receiver.
    long silent_shown_s = -1;       // the seconds the title shows; -1: it shows nothing
    // The files.
    bool turn_logged = true;        // the current record's log write has run
    bool log_failed = false;        // a write failed: nothing more is tried on the log
    std::string last_logged_time;   // hh:mm:ss of the last record that is whole in the log
    bool comment_open = false;      // a comment prompt is open
    std::string comment_record;     // the record line it belongs to
};

// Function keys as events: a press marks the key pending, its handler runs at a step boundary.
enum class KeyMode { disabled, enabled, suspended };

struct KeyState {
    std::array<std::function<void(Program&)>, 11> handler;  // 1..10
    std::array<KeyMode, 11> mode{};
    std::array<bool, 11> pending{};
    bool maybe_pending = false;   // set with every press, cleared when a boundary finds none
    std::array<bool, 11> running{};
    bool in_recovery = false;     // no handler runs while the error recovery is at work
};

struct ErrorState {
    bool recovery_installed = false;
};

// A fix as its source gave it, beside the record line built from it: the record has tenths of
// a second of arc, whole metres and whole km/h, and an APRS report can say more. The last few
// lines built are kept, since gpsd's records are built a few ahead of the one being read.
struct SourceFix {
    std::string line;              // the record line; "" none
    FixReport fix;                 // kept to its ranges, as the record took it
};
struct SourceFixes {
    std::array<SourceFix, 16> kept;
    size_t next = 0;               // where the next one goes
};

// Receivers that speak NMEA 0183 or gpsd's protocol (receiver/nmea_in, host/net_channel):
// the epoch being gathered into one record, the sky, and what is kept from fix to fix.
struct NmeaState {
    FixReport epoch;               // the fix of the epoch being gathered
    bool epoch_open = false;       // a sentence of it has come
    bool epoch_emitted = false;    // its record has gone out, right after the cycle's last sentence
    int epoch_time_ms = -1;        // its time of day in milliseconds; -1 none yet
    int valid_votes = 0, invalid_votes = 0;  // RMC, GGA and GLL on the fix's validity
    bool epoch_has_gsa = false;
    bool fix_sentences_timed = false;  // an RMC, GGA or GNS with a time has come: they time the epochs
    // ZDA [0] and GLL [1] at another time than the epoch's: whether they lead the next cycle
    // (1), run off the fix (-1) or are not known yet (0), and the time of one not yet known.
    int side_leads[2] = {0, 0};
    int side_pending_ms[2] = {-1, -1};
    int epoch_side_timed = 0;      // the epoch's time is a ZDA's (1) or a GLL's (2) alone so far
    int epoch_date_ms = -1;        // the time of day of the sentence the epoch's date came with
    // The time the receiver gave last, for a cycle whose sentences carry none (a receiver
    // without a fix that times only its ZDA, and sends two cycles to each).
    struct GivenTime {
        bool known = false;
        int hour = 0, minute = 0, second = 0, millis = 0;
    } given_time;
    int position_rank = 0;         // GGA 3, RMC 2, GLL 1: which sentence the position came from
    // Learning the cycle's last sentence: each sentence is known by its address and how many
    // of it came in the epoch so far ("GPGSA" 2 is the second GSA), a GSV set by its last part.
    // A sentence's key is its two talker letters and its type as one number (sentence_key).
    std::vector<std::pair<int, int>> seen;
    int last_key = 0;
    int last_count = 0;
    int ender_key = 0;             // 0: not learned
    int ender_count = 0;
    // The sky: the satellites of the last complete GSV set of each talker, and the set coming in.
    std::vector<SkySatellite> sky;
    std::vector<int> sky_origin;   // the talker and signal each satellite came with (gsv_key)
    std::vector<SkySatellite> gsv_parts;
    int gsv_key = 0;               // the talker of the set coming in
    int gsv_signal = 0;            // its signal, as any part named it; 0 none
    std::vector<size_t> fields;            // where the fields of the sentence being read end
    std::vector<SkySatellite> sky_shown;   // the sky of the record being built
    struct ChannelOrder {
        uint64_t key;                      // the place in the order of the channels
        const SkySatellite* sat;
    };
    std::vector<ChannelOrder> sky_order;   // it in the order of the channels
    std::vector<SkySatellite> line_sky;    // the sky after column 108 of the last record built, as read back
    std::string record;                    // the record line being built
    int gsv_next = 0, gsv_total = 0;
    // The satellites used in the fix, by the GSA sentences of the last epoch that had them.
    std::vector<std::pair<int, int>> used;  // system, number
    int gsa_mode = 0;
    double gsa_pdop = -1, gsa_hdop = -1;
    // Kept between records.
    int kept_course = -1;          // whole degrees of the last moving fix; -1 none
    SourceFixes built;             // the fixes of the last records built
    bool has_kept_date = false;
    int kept_year = 0, kept_month = 0, kept_day = 0, kept_tod_s = 0;
    // Counts, for the window title and the tests.
    long sentences = 0, bad_checksums = 0, records = 0;
    long bad_shown = -1;           // the count of bad sentences the title last showed
    bool heard_records = false;    // the receiver port or the replay file has given record lines
    bool raw_log_open = false;     // --nmea-log: the raw sentences go to channel 9
    bool raw_log_tried = false;
};

// The current record's date moved on past the GPS week rollover (receiver/week_fix.h): made
// again when the record's date characters change, once a day.
struct WeekState {
    bool made = false;
    std::string key;             // the six date characters it was made for
    int weeks = 0;               // 0 (shown as received), 1024 or 2048
    std::string date;            // YYMMDD moved on by `weeks`
    bool title_said = false;     // the window title has said that dates are moved on
};

// --gpx-live: the track written beside the log as it is logged (logging/gpx_live.cpp).
struct GpxLiveState {
    bool tried = false;            // the file has been opened (or found unusable) in this run
    std::shared_ptr<int> fd;       // the open file; closed with the last copy
    std::string path;
    long long body_end = 0;        // where the closing tags start
    long long file_end = 0;        // the file's length: blanks from the closing tags' end to here
    bool in_segment = false;       // a <trkseg> is open: the closing tags begin with its end
    bool have_last = false;        // a point of this run has been written
    long long last_epoch_s = 0;
    double synced_at_s = -1;       // the console's clock at the last fsync; -1 none yet
};

// The start-up prompts' answers given before the run (options, the settings file): each is
// typed at its prompt once, as the operator would type it; and the answers the prompts took,
// for --save-config. "" is no answer.
struct StartAnswers {
    std::string mode, file, preset, start, plot_mode, scale, ellipsoid, beacon_interval;
};
struct AnswerState {
    StartAnswers given, taken;
};

// The feed into a PostgreSQL/PostGIS table (feed/): the logs are its queue, and the place
// in each log up to which the table holds its records is kept beside it (LOG.fed).
struct FeedLog {
    std::string path;          // the log
    long long sent = 0;        // bytes of it the table holds
    long long scanned = 0;     // bytes of it looked at, up to the end of its last whole line
    long waiting = 0;          // record lines between sent and scanned
    bool comments = false;     // a comment file: each record line with the comment after it
    bool earlier = false;      // an earlier run's: it leaves the queue once the table has it all
};

enum class FeedStage { off, down, connecting, preparing, indexing, ready, sending, refused };

struct FeedState {
    FeedStage stage = FeedStage::off;
    std::string conninfo;
    std::string station;
    bool replay = false;       // --replay-feed: a recorded drive, its dates by the replay's rule
    std::vector<FeedLog> logs; // oldest first; a live run's own log last
    std::unique_ptr<Database> db;
    DatabaseMaker* maker = nullptr;  // unset: the host's libpq
    double next_try_s = 0;     // the console's clock: when a server that is away is tried again
    double retry_wait_s = 0;
    double next_batch_s = 0;   // batches go no faster than this
    double since_s = 0;        // when the connect or the query under way started
    size_t batch_log = 0;      // the batch in flight: its log, where it ends, its records
    long long batch_end = 0;
    long batch_records = 0;
    std::string down_since;    // hh:mm:ss since when the server is away; "" while it answers
    std::string why;           // the last failure, in the server's words
    long stored = 0;           // records the table has taken in this run (duplicates too)
    std::string title;         // what the window title says about the feed now
    std::string said;          // the last failure said on standard error
    bool comments_queued = false;  // this run's comment file is in `logs`
};

struct Program {
    Console con;
    RecordState rec;
    SetupState setup;
    FixState fix;
    IndicatorState ind;
    PlotState plot;
    TrackState track;
    SatelliteState sat;
    WaypointState wp;
    LogState log;
    LinkState link;
    AprsState aprs;
    KeyState keys;
    ErrorState err;
    LiveState live;
    DisplayCache cache;
    PlayerState player;
    NmeaState nmea;
    WeekState weeks;
    GpxLiveState gpx_live;
    AnswerState answers;
    FeedState feed;
};

}  // namespace gv
