// The waypoint file: read once at set-up into the ten-entry table.
#include "machine/console.h"
#include "program/recovery.h"
#include "waypoints/waypoints.h"

namespace gv {

namespace {

constexpr int waypoint_channel = 4;
constexpr int16_t max_waypoints = 10;

// The eight items of one waypoint, read in file order. Each item is stored as soon as it
// is read, so an entry that breaks off half-way keeps what came before the damage.
void read_waypoint_entry(Console& con, WaypointEntry& e) {
    e.name = read_field_text(con, waypoint_channel);
    e.latitude = read_field_text(con, waypoint_channel);
    e.longitude = read_field_text(con, waypoint_channel);
    e.number = read_field_number(con, waypoint_channel);
    for (auto& extra : e.extra) extra = read_field_text(con, waypoint_channel);
}

}  // namespace

void load_waypoints(Program& p) {
    auto& wp = p.wp;
    // Entries that are not loaded hold empty texts and 0, also if set-up ever loads again.
    wp.waypoint_table.fill(WaypointEntry{});
    wp.waypoint_count = 0;
    wp.details.made = false;

    // GPS is put in front as it is: it must end with its own separator.
    try {
        open_file(p.con, p.setup.data_dir + wp.waypoint_file_name, OpenMode::input, waypoint_channel);
    } catch (const ConsoleError& err) {
        // A missing or unreadable file leaves no waypoints; set-up goes on.
        recover(p, err, ErrorPlace::waypoint_open);
        return;
    }

    try {
        // The table has ten entries and only the letters A to J select one, so the load
        // stops after the tenth waypoint and never writes past entry 10; the rest of a
        // longer file is not read.
        // Blank lines, lines of blanks and a closing Ctrl-Z after the last waypoint hold no
        // waypoint: only the next item starts one.
        while (wp.waypoint_count < max_waypoints && !at_end(p.con, waypoint_channel) &&
               !no_more_items(p.con, waypoint_channel)) {
            // Counted before its items are read: an entry the damage cuts short still counts.
            ++wp.waypoint_count;
            read_waypoint_entry(p.con, wp.waypoint_table[wp.waypoint_count]);
        }
        close_channel(p.con, waypoint_channel);
    } catch (const ConsoleError& err) {
        // A damaged file keeps what was read up to the damage. Channel 4 stays open here;
        // it is closed with all the others when the program ends.
        recover(p, err, ErrorPlace::waypoint_read);
    }
}

}  // namespace gv
