// Pictures of the screen for scripts, tests and the snapshot key.
#include "host/snapshot.h"

#include "host/window_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace gv {

namespace {

// libpng reports failures by longjmp back to write_rows; everything with a destructor lives in
// the caller, so the jump skips nothing that needs cleaning up.
bool write_rows(std::FILE* f, const std::vector<png_bytep>& rows, int width, bool night) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    // The night's two colours as a palette of two, the same bits indexing it.
    png_set_IHDR(png, info, width, static_cast<int>(rows.size()), 1, night ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {night_ink.r, night_ink.g, night_ink.b}};
    if (night) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Closes f and reports whether everything written reached the file.
bool close_checked(std::FILE* f, bool ok) {
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// A half-written picture is taken away, but only a plain file: the path may name a device
// or a link, which must stay.
void remove_partial(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(path, ec);
}

// Each pixel of a one-bit row as `across` pixels.
std::vector<png_byte> widen_row(const png_byte* row, int across) {
    const int width = screen_w * across;
    std::vector<png_byte> wide(static_cast<size_t>(width + 7) / 8, 0);
    for (int x = 0; x < width; ++x)
        if (row[x / across / 8] & (0x80 >> (x / across % 8))) wide[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    return wide;
}

}  // namespace

bool write_png(const Screen& s, const std::string& path, int across, int down, bool night) {
    // One bit per pixel, 1 = white: the picture is exactly the two-colour screen.
    constexpr int row_bytes = screen_w / 8;
    std::vector<png_byte> bits(static_cast<size_t>(row_bytes) * screen_h, 0);
    std::vector<png_bytep> rows(screen_h);
    for (int y = 0; y < screen_h; ++y) {
        rows[y] = &bits[static_cast<size_t>(y) * row_bytes];
        // A cell's row is a byte of its word, left pixel in the top bit, as the picture has it.
        const uint64_t* cells = &s.px[static_cast<size_t>(y / 8) * text_cols];
        for (int c = 0; c < row_bytes; ++c) rows[y][c] = static_cast<png_byte>(cells[c] >> (8 * (y % 8)));
    }
    // Larger: each row widened once and given `down` times.
    across = std::max(1, across);
    down = std::max(1, down);
    std::vector<std::vector<png_byte>> wide;
    if (across > 1 || down > 1) {
        std::vector<png_bytep> tall;
        wide.reserve(screen_h);
        for (int y = 0; y < screen_h; ++y) {
            wide.push_back(widen_row(rows[y], across));
            for (int k = 0; k < down; ++k) tall.push_back(wide.back().data());
        }
        rows.swap(tall);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = close_checked(f, write_rows(f, rows, screen_w * across, night));
    if (!ok) remove_partial(path);
    return ok;
}

bool write_snapshot(const Screen& s, const std::string& dir, const std::string& name) {
    const std::string base = (dir.empty() ? std::string() : dir + "/") + name;
    const bool png_ok = write_png(s, base + ".png");

    const std::string text = screen_text(s);
    const std::string txt_path = base + ".txt";
    std::FILE* f = std::fopen(txt_path.c_str(), "wb");
    bool txt_ok = false;
    if (f) {
        txt_ok = close_checked(f, std::fwrite(text.data(), 1, text.size(), f) == text.size());
        if (!txt_ok) remove_partial(txt_path);
    }
    return png_ok && txt_ok;
}

}  // namespace gv
