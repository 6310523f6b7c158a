// A fresh program with the start-up tables the satellite displays read.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "machine/screen.h"
#include "program/program.h"
#include "satellites/satellites.h"

namespace gv::test {

class SatelliteTest : public ::testing::Test {
protected:
    Program p;
    Screen& s = p.con.screen;

    void SetUp() override {
        const char* texts[18] = {"",         " 1      ", " 2      ", " 3      ", " 4      ", " 5      ",
                                 " 6      ", " 7      ", " 8      ", " 9      ", "10      ", "11 - 12 ",
                                 "13 - 15 ", "16 - 20 ", "21 - 30 ", "31 - 50 ", "51 - 99 ", "Over 100"};
        for (int i = 1; i <= 17; ++i) p.fix.dop_texts[i] = texts[i];
        p.fix.hdop_label = "HDOP = ";
        p.fix.pdop_label = "PDOP = ";
        p.fix.cos_30 = std::cos(0.523599f);
        p.fix.cos_60 = std::cos(1.0472f);
        p.fix.degree_factor = 0.0174553f;
        p.fix.dop_index = 1;
        p.fix.sats_used = 4;
    }

    // Groups for channels 1..8 (record fields 12..19); the rest stay empty.
    void set_groups(std::initializer_list<std::string> groups) {
        int k = 1;
        for (const std::string& g : groups) p.rec.field[11 + k++] = g;
    }

    std::string text_at(int row, int col, int len) const {
        return row_text(s, row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
    }

    // Foreground pixels of one screen row between x1 and x2, inclusive.
    int lit_in_row(int y, int x1, int x2) const {
        int n = 0;
        for (int x = x1; x <= x2; ++x) n += pixel_at(s, x, y) ? 1 : 0;
        return n;
    }

};

}  // namespace gv::test
