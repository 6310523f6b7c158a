// The receiver command: "@SK" and the reference-ellipsoid letter the operator chooses.
#include <cctype>

#include "receiver/receiver.h"

namespace gv {

// Asks, one row further down each time, until an answer starts with a letter, then stores that
// letter in upper case and the command built from it.
void ask_reference_ellipsoid(Program& p) {
    Screen& s = p.con.screen;
    for (;;) {
        place_cursor(s, cursor_row(s) + 1, 10);
        type_answer(p.con, p.answers.given.ellipsoid);
        std::string answer = read_text_item(p.con, "Reference ellipsoid (A..Z) =");
        char letter = 'B';
        // Only the first character counts: "e5" gives E and so "@SKE", while an empty answer
        // leaves B.
        if (!answer.empty()) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
        if (letter < 'A' || letter > 'Z') {
            beep(p.con);
            continue;
        }
        p.setup.ellipsoid_letter = std::string(1, letter);
        p.setup.receiver_command = "@SK" + p.setup.ellipsoid_letter;
        p.answers.taken.ellipsoid = p.setup.ellipsoid_letter;
        return;
    }
}

}  // namespace gv
