// gpx2log: a GPX track into a replay log of receiver records.
//
//   gpx2log [--seed N] INPUT.gpx [OUTPUT.log]
//
// Writes one record line per track point, each ending in CR LF, to OUTPUT.log or to the
// standard output. The same input and seed always give the same log.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "gpx2log.h"

namespace {

const char* const help_text =
    "usage: gpx2log [--seed N] INPUT.gpx [OUTPUT.log]\n"
    "A GPX track into a gpsview replay log: one receiver record a track point, each ending in\n"
    "CR LF, into OUTPUT.log or the standard output.\n"
    "\n"
    "  --seed N    the seed of the made-up satellite channels (default 1973); the same track\n"
    "              and seed always give the same log\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when the log is written, 1 when the track cannot be read or the log not\n"
    "written, 2 for a bad option.\n";

// Returns the status so that main can leave with "return usage()". The text goes to standard error
// because standard output may be carrying the log.
int usage() {
    std::cerr << help_text;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = gpx2log::default_seed;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A --seed with nothing after it fails this test and ends in the option branch below,
        // which gives the usage text and status 2.
        if (arg == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtoull(argv[++i], &end, 10);
            // The whole argument must be a number: "12x" stops at the x and is refused. An empty
            // argument leaves end on its terminator, so it needs the first test.
            if (*argv[i] == '\0' || *end != '\0') return usage();
        } else if (arg == "--help" || arg == "-h") {
            return std::fputs(help_text, stdout) < 0 ? 1 : 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" does not come here; it is taken as an ordinary file name.
            return usage();
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (input.empty()) return usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "gpx2log: cannot read " << input << "\n";
        return 1;
    }
    std::ostringstream xml;
    xml << in.rdbuf();

    std::vector<std::string> records;
    try {
        records = gpx2log::make_records(gpx2log::read_gpx(xml.str()), seed);
    } catch (const gpx2log::GpxError& e) {
        std::cerr << "gpx2log: " << input << ": " << e.what() << "\n";
        return 1;
    }
    if (records.empty()) {
        std::cerr << "gpx2log: " << input << ": no track points\n";
        return 1;
    }

    // Opened only once the records exist, since trunc empties the file: a bad track leaves an
    // earlier log as it was.
    std::ofstream file;
    if (!output.empty()) {
        file.open(output, std::ios::binary | std::ios::trunc);
        if (!file) {
            std::cerr << "gpx2log: cannot write " << output << "\n";
            return 1;
        }
    }
    std::ostream& out = output.empty() ? std::cout : file;
    for (const std::string& r : records) out << r << "\r\n";
    // Short logs may still sit in the buffer, so a full disk might show only after this flush.
    out.flush();
    if (!out) {
        std::cerr << "gpx2log: writing " << (output.empty() ? "the output" : output) << " failed\n";
        return 1;
    }
    if (file.is_open()) {
        // Closing can fail too, and the destructor would not report it.
        file.close();
        if (!file) {
            std::cerr << "gpx2log: writing " << output << " failed\n";
            return 1;
        }
    }
    // On standard error, so the count never mixes with a log on standard output.
    std::cerr << "gpx2log: " << records.size() << " records\n";
    return 0;
}
