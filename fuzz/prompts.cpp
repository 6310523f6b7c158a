// Typed answers at every start-up prompt: startup() with the fuzz bytes queued as keys. The
// answers run out somewhere (status 3), or lead to a channel that cannot be opened: a replay
// file that is not there (a new name is asked, and the keys run out), or a serial port on
// /dev/null, which is no terminal (the default report, status 1).
//
// Keys: each byte is one key, except 0xFF, which makes the next byte a function key
// F1..F10 (its soft-key text at a prompt). "/" is dropped, so that every typed name stays
// inside the working directory, which holds one short replay file, drive.log.
#include <filesystem>

#include "fuzz/harness.h"

namespace {

const char drive_log[] =
    "SONY739501033090507N3539291E13944288  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n"
    "SONY739501033090508N3539292E13944290  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n"
    "SONY739501033090509N3539299E13944301  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("GPS");
    unsetenv("ASP");
    const std::string dir = gvfuzz::scratch_dir() + "/cwd";
    std::filesystem::create_directory(dir);
    gvfuzz::write_bytes(dir + "/drive.log", reinterpret_cast<const uint8_t*>(drive_log), sizeof drive_log - 1);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto prog = std::make_unique<gv::Program>();
    gv::Program& p = *prog;
    p.con.options.headless = true;
    p.con.options.com1 = "/dev/null";
    p.con.options.com2 = "/dev/null";
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            gv::press_key(p.con, gv::function_key(data[++i] % 10 + 1));
        } else if (data[i] != '/') {
            gv::press_key(p.con, std::string(1, static_cast<char>(data[i])));
        }
    }
    int status = -1;
    try {
        gv::startup(p);
    } catch (const gv::EndProgram& e) {
        status = e.status;
    }
    // startup never returns; it ends in order (0), after the default report (1) or when the
    // keys run out (3).
    if (status != 0 && status != 1 && status != 3) std::abort();
    for (int n = 1; n <= gv::max_channel; ++n)
        if (gv::channel_open(p.con, n)) std::abort();
    return 0;
}
