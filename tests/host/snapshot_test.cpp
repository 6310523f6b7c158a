/*
 * Draws one fixed screen, has the snapshot code write it to disk, and checks what lands there.
 * Pictures are decoded again through libpng and compared with the screen pixel by pixel, while the
 * text is compared byte for byte with screen_text. The last test turns to failures: places that
 * cannot be written must give false, leave no partial files in a locked directory and leave a
 * device node in place. Each test works in its own temporary directory.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/screen.h"
#include "host/snapshot.h"

namespace {

namespace fs = std::filesystem;

// The destructor also runs when an ASSERT leaves the test early, so the tree is removed on failure
// too.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array, not a pointer to
        // a literal.
        char name[] = "/tmp/gv_snapshot_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Width and height stay 0 when reading failed, so the size checks in the tests catch an unreadable
// file.
struct Picture {
    unsigned w = 0, h = 0;
    std::vector<uint8_t> grey;  // 8-bit values, row by row
};

// Reads any PNG back as 8-bit grey, the way a viewer would see it.
Picture read_png(const std::string& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_GRAY;
    pic.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.grey.data(), 0, nullptr)) return Picture{};
    pic.w = image.width;
    pic.h = image.height;
    return pic;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A screen with text, a circle, a dotted line and a lone pixel at a corner.
gv::Screen sample_screen() {
    gv::Screen s;
    gv::place_cursor(s, 1, 1);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, 34
    // would become part of it.
    gv::write_text(s, "Snapshot 12\xF8""34' N");
    gv::draw_box(s, 55, 24, 463, 199, 15);
    gv::draw_line(s, 55, 59, 463, 59, 7, 0xCCCC);
    gv::draw_circle(s, 256, 105, 100, 3);
    gv::set_pixel(s, 639, 199, 1);
    return s;
}

// One pixel per screen pixel (snap), and larger: 2 x 5 is F12's picture as the eye sees it.
TEST(Snapshot, PngHoldsTheScreenPixels) {
    TempDir dir;
    const gv::Screen s = sample_screen();
    const std::string path = (dir.path / "shot.png").string();
    for (auto [across, down] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{3, 1}}) {
        SCOPED_TRACE(std::to_string(across) + " x " + std::to_string(down));
        ASSERT_TRUE(gv::write_png(s, path, across, down));
        const Picture pic = read_png(path);
        const unsigned w = gv::screen_w * across;
        // The sizes are asserted first because the loop below indexes grey by them.
        ASSERT_EQ(pic.w, w);
        ASSERT_EQ(pic.h, unsigned(gv::screen_h * down));
        int mismatches = 0;
        // Integer division maps each block of across x down picture pixels to one screen pixel: at
        // 2 x 5, picture pixel (1279, 999) comes from (639, 199).
        for (unsigned y = 0; y < pic.h; ++y)
            for (unsigned x = 0; x < w; ++x)
                mismatches += pic.grey[y * w + x] != (gv::pixel_at(s, x / across, y / down) ? 255 : 0);
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(pic.grey[pic.h * w - 1], 255);
        EXPECT_EQ(pic.grey[0], 0);
    }
}

TEST(Snapshot, WritesPictureAndText) {
    TempDir dir;
    const gv::Screen s = sample_screen();
    ASSERT_TRUE(gv::write_snapshot(s, dir.path.string(), "screen"));
    EXPECT_EQ(read_png((dir.path / "screen.png").string()).w, unsigned(gv::screen_w));
    const std::string text = read_file(dir.path / "screen.txt");
    EXPECT_EQ(text, gv::screen_text(s));
    // The screen's single byte F8 becomes a two-byte UTF-8 degree sign, hence 11 + 2 + 5 = 18
    // bytes.
    EXPECT_EQ(text.substr(0, 18), "Snapshot 12\u00B034' N");
}

TEST(Snapshot, UnwritablePlacesFailCleanly) {
    TempDir dir;
    const gv::Screen s = sample_screen();
    EXPECT_FALSE(gv::write_snapshot(s, (dir.path / "missing").string(), "x"));
    EXPECT_FALSE(gv::write_png(s, dir.path.string()));  // a directory, not a file
    EXPECT_FALSE(gv::write_png(s, ""));

    fs::create_directory(dir.path / "locked");
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores permission bits, so a probe file tells whether the lock has any effect here.
    const bool can_still_write = std::ofstream(dir.path / "locked" / "probe").good();  // as root
    if (!can_still_write) {
        EXPECT_FALSE(gv::write_snapshot(s, (dir.path / "locked").string(), "x"));
        EXPECT_TRUE(fs::is_empty(dir.path / "locked"));
    }
    fs::permissions(dir.path / "locked", fs::perms::owner_all);

    // On Linux this device opens normally but fails writes with "no space left", so the error
    // comes after the open.
    if (fs::is_character_file("/dev/full")) {
        EXPECT_FALSE(gv::write_png(s, "/dev/full"));  // a full disk
        EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a failed write must not remove a device";
    }
}

}  // namespace
