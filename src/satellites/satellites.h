// Satellites: the status table of the eight receiver channels and the sky view.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/program.h"

namespace gv {

// Table (table.cpp).
void draw_satellite_boxes(Program& p);
void show_satellites(Program& p);
void draw_level_bar(Program& p, int k);

// Sky view (sky.cpp). Its plot interior ends at this screen column.
constexpr int sky_interior_x2 = 462;
void toggle_sky_view(Program& p);         // F8
void draw_sky_frame(Program& p);
void plot_sky_satellite(Program& p, int k);  // the mark and the DOP line
void plot_sky_mark(Program& p, int k);
// The same in a pass of the table over its channels: the letters' angles made once for the
// pass (prepare_sky_marks), then each channel's mark from its elevation and azimuth codes.
void prepare_sky_marks(Program& p);
void plot_sky_marks_of(Program& p, int k, unsigned char elevation, unsigned char azimuth);
// The eight marks after a pass over the table that drew nothing on the interior, from the
// channels' codes and the colour each channel's state line left.
void plot_sky_marks(Program& p, const std::array<std::array<uint8_t, 5>, 9>& codes, const std::array<int16_t, 9>& colours);
void write_dop_line(Program& p);
// The frame again, over the marks of the last passes: only the cells drawn over since are
// put back when nothing else has drawn on the interior.
void redraw_sky_frame(Program& p);
// Something of the table or the view was drawn on these screen pixels (a bar running left).
void note_sky_drawn(Program& p, int x1, int y1, int x2, int y2);
// Whether the interior is the kept frame with only the cells noted as drawn over since
// (nothing else has drawn on it).
bool sky_frame_known(Program& p);
// The view's watch, settled on the interior as the view leaves it; only while the interior is
// known, so that anything else drawn on it still counts at the next redraw.
void settle_sky_view(Program& p);
// The marks and the DOP line of the eight channels, just drawn over the known interior, are
// noted with the colour the pass began with; a pass with the same groups, colour and DOP
// line while the interior stays known leaves them as they are (true: then the cursor, the
// colour and the DOP choice are set as drawing them again would leave them).
void note_sky_marks(Program& p, int16_t first_colour);
bool keep_sky_marks(Program& p);
// The mark position of a satellite at azimuth and elevation (degrees) into sky_x, sky_y,
// relative to the plot interior.
void place_sky_mark(Program& p, int azimuth, int elevation);

// The sky of a record that carries every satellite (sky_all.cpp): a shape per system at each
// satellite's place, filled when in use, and the legend; drawn over the frame on each pass.
void plot_whole_sky(Program& p);
// What of a sky is in use and in view, of one system or (system -1) of all.
void sky_counts(const std::vector<SkySatellite>& sky, int system, int& used, int& seen);

// Character i (1..5) of a satellite group as an 8-bit code. A record cut short inside a
// group leaves it without its last characters; every missing character counts as "A".
int group_code(const std::string& group, int i);

}  // namespace gv
