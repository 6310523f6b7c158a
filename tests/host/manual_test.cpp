// The documentation kept with the program: every option of the command line's table in --help
// and in the manual page, and the tools' --help and manual pages in step with each other.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "host/options.h"
#include "support/run_gpsview.h"

namespace {

const std::string source_dir = GPSVIEW_SOURCE_DIR;

// The standard output and the exit status of a command.
std::string output_of(const std::string& command, int& status) {
    std::string out;
    FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
    if (!f) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    const int raw = pclose(f);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// The option names a manual page gives an entry of its own: each tag line after .TP.
std::set<std::string> manual_entries(const std::string& page) {
    std::set<std::string> names;
    static const std::regex option(R"((?:^|[^\\a-z])\\-\\-([a-z0-9]+(?:\\-[a-z0-9]+)*))");
    bool tag = false;
    size_t at = 0;
    while (at < page.size()) {
        size_t end = page.find('\n', at);
        if (end == std::string::npos) end = page.size();
        const std::string line = page.substr(at, end - at);
        at = end + 1;
        if (tag)
            for (std::sregex_iterator m(line.begin(), line.end(), option), none; m != none; ++m) {
                std::string name = (*m)[1];
                for (size_t dash; (dash = name.find("\\-")) != std::string::npos;) name.erase(dash, 1);
                names.insert(name);
            }
        tag = line == ".TP";
    }
    return names;
}

// The options a help text lists: the --NAME that begins an indented line (after -X, if any).
std::set<std::string> help_options(const std::string& help) {
    std::set<std::string> names;
    static const std::regex option(R"(^ +(?:-[A-Za-z], )?--([a-z0-9]+(?:-[a-z0-9]+)*))");
    size_t at = 0;
    while (at < help.size()) {
        size_t end = help.find('\n', at);
        if (end == std::string::npos) end = help.size();
        const std::string line = help.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (std::regex_search(line, m, option)) names.insert(m[1]);
    }
    return names;
}

TEST(Manual, EveryOptionOfTheTableIsInTheHelpAndHasAnEntryInTheManualPage) {
    int status = -1;
    const std::string help = output_of(std::string(GPSVIEW_BINARY) + " --help", status);
    ASSERT_EQ(status, 0);
    const std::set<std::string> in_help = help_options(help);
    const std::set<std::string> in_page = manual_entries(gvtest::read_file(source_dir + "/docs/gpsview.1"));
    ASSERT_FALSE(gv::option_names().empty());
    for (const std::string& name : gv::option_names()) {
        EXPECT_TRUE(in_help.count(name)) << "--" << name << " is not in --help";
        EXPECT_TRUE(in_page.count(name)) << "--" << name << " has no entry in docs/gpsview.1";
    }
}

// Each tool: --help and -h print its usage and exit 0, a bad option exits 2, and every option
// its help names has an entry in its manual page.
TEST(Manual, EachToolHelpsAndItsManualPageHasEveryOptionOfTheHelp) {
    const std::string tools = std::string(GPSVIEW_BINARY).substr(0, std::string(GPSVIEW_BINARY).rfind('/')) + "/tools/";
    for (const char* tool : {"receiver_sim", "link_sim", "gpx2log"}) {
        SCOPED_TRACE(tool);
        std::string first;
        for (const char* flag : {"--help", "-h"}) {
            int status = -1;
            const std::string help = output_of(tools + tool + " " + flag, status);
            EXPECT_EQ(status, 0) << flag;
            EXPECT_EQ(help.rfind(std::string("usage: ") + tool + " ", 0), 0u) << help;
            if (first.empty()) first = help;
            EXPECT_EQ(help, first) << flag;
        }
        int status = -1;
        output_of(tools + tool + " --no-such-option", status);
        EXPECT_EQ(status, 2);
        const std::set<std::string> in_page = manual_entries(gvtest::read_file(source_dir + "/docs/" + tool + ".1"));
        for (const std::string& name : help_options(first))
            EXPECT_TRUE(in_page.count(name)) << "--" << name << " has no entry in docs/" << tool << ".1";
    }
}

}  // namespace
