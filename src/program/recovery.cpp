// Error recovery: one handler that decides by the place and the code of an error.
#include <cctype>
#include <cstdio>

#include "program/recovery.h"
#include "program/keys.h"

namespace gv {

void on_error(Program& p, bool install) { p.err.recovery_installed = install; }

static const char* error_name(int code) {
    switch (code) {
    case err_illegal_function: return "illegal function call";
    case err_overflow: return "overflow";
    case err_device_timeout: return "device timeout";
    case err_device_fault: return "device fault";
    case err_bad_file_number: return "bad file number";
    case err_file_not_found: return "file not found";
    case err_bad_file_mode: return "bad file mode";
    case err_file_already_open: return "file already open";
    case err_device_io: return "device I/O error";
    case err_disk_full: return "disk full";
    case err_input_past_end: return "input past end";
    case err_bad_file_name: return "bad file name";
    case err_device_unavailable: return "device unavailable";
    case err_comm_overflow: return "communication buffer overflow";
    case err_path_access: return "path/file access error";
    default: return "error";
    }
}

void default_error_report(Program& p, const ConsoleError& err, const char* where) {
    p.keys.in_recovery = true;
    p.con.function_key_events = false;
    p.con.function_presses.clear();
    close_all(p.con);
    char line[400];
    std::snprintf(line, sizeof line, "Error %d (%s) in %s", err.code, error_name(err.code), where);
    Screen& s = p.con.screen;
    // The error and its place, then what failed (the file or device and the system's reason).
    place_cursor(s, 23, 1);
    write_text(s, std::string(line).substr(0, 79));
    place_cursor(s, 24, 1);
    write_text(s, std::string(err.what()).substr(0, 79));
    std::fprintf(stderr, "gpsview: %s: %s\n", line, err.what());
    if (!p.con.options.headless && p.con.backend) {
        // In a window the report would vanish with it: it stays until a key is pressed.
        place_cursor(s, 25, 1);
        write_text(s, "Press any key to end.");
        try {
            p.con.keys.clear();
            read_key_wait(p.con);
        } catch (const EndProgram&) {
        }
    }
    end_program(p.con, 1);
}

// The replay file cannot be found: the file list, a new name, and the set-up once more.
[[noreturn]] static void ask_new_replay_file(Program& p, const std::string& why) {
    Screen& s = p.con.screen;
    clear_screen(s);
    beep(p.con);
    list_files(p.con, "");
    write_line(s, "");
    // A name that is found but is no file to replay says why.
    if (!why.empty()) write_line(s, why.substr(0, text_cols - 1));
    place_cursor(s, cursor_row(s), 10);
    p.setup.input_file_name = read_line(p.con, "Input FILE NAME = ");
    p.answers.taken.file = p.setup.input_file_name;  // the name that is kept (--save-config)
    throw RestartSetup{};
}

// A replay file name is asked again when the file is not found, when the answer is no name
// at all (Enter alone) or no usable one, and when what the name finds is no file (a FIFO, a
// device, a directory) or cannot be read.
static bool ask_again_for(int code) {
    return code == err_file_not_found || code == err_bad_file_name || code == err_path_access;
}

void recover(Program& p, const ConsoleError& err, ErrorPlace place) {
    if (!p.err.recovery_installed) default_error_report(p, err, "start-up");
    struct InRecovery {
        KeyState& k;
        bool was;
        ~InRecovery() { k.in_recovery = was; }
    } guard{p.keys, p.keys.in_recovery};
    p.keys.in_recovery = true;

    if (place == ErrorPlace::waypoint_open || place == ErrorPlace::waypoint_read) {
        // No waypoints then; a name that finds something that is no file is said once.
        if (place == ErrorPlace::waypoint_open && err.code == err_path_access)
            std::fprintf(stderr, "gpsview: no waypoints: %s\n", err.what());
        return;
    }
    if ((err.code == err_device_io || err.code == err_comm_overflow) && place == ErrorPlace::serial_read) {
        std::string key = read_key_nowait(p.con);
        if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'Q') {
            close_all(p.con);
            end_program(p.con, 0);
        }
        return;  // the read runs again
    }
    if (place == ErrorPlace::replay_open && ask_again_for(err.code))
        ask_new_replay_file(p, err.code == err_path_access ? err.what() : "");
    const char* where = place == ErrorPlace::replay_open ? "opening the replay file"
                        : place == ErrorPlace::log_write ? "writing a file"
                        : place == ErrorPlace::serial_read ? "reading the receiver"
                                                           : "the program";
    on_error(p, false);
    default_error_report(p, err, where);
}

}  // namespace gv
