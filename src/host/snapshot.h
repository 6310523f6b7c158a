// Pictures of the screen: NAME.png (640 x 200, black background, white foreground)
// and NAME.txt (25 lines of 80 characters, UTF-8).
#pragma once
#include <string>

#include "machine/screen.h"

namespace gv {

// Writes the 640 x 200 PNG, or each pixel as across x down pixels; false when the file cannot
// be written.
// night: in the night picture's dark red on black (F12's picture then), not white on black.
bool write_png(const Screen& s, const std::string& path, int across = 1, int down = 1, bool night = false);
// Writes dir/name.png and dir/name.txt; false when either cannot be written.
bool write_snapshot(const Screen& s, const std::string& dir, const std::string& name);

}  // namespace gv
