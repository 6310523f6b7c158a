// The start-up prompts answered by options: each run must leave the pictures and events of the
// same answers typed at the prompts, byte for byte, to the end of the replay.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_gpsview.h"

using namespace gvtest;

namespace {

// The prompts of a replay, in their order: mode, file, start position, plot mode, scale.
struct AnswerCase {
    const char* what;
    std::vector<std::string> options;    // the answers given
    std::vector<std::string> typed;      // every prompt's answer, as typed
    std::vector<int> answered;           // the prompts the options answer (0 the mode)
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

const AnswerCase answer_cases[] = {
    {"mode alone", {"--mode", "file"}, {"0", "drive.log", "259,112", "1", "5"}, {0}},
    {"mode and file", {"--mode=0", "--replay=drive.log"}, {"0", "drive.log", "100,50", "0", "2.5"}, {0, 1}},
    {"every prompt", {"--start", "259,112", "--plot-mode", "1", "--scale", "0.5", "drive.log"},
     {"0", "drive.log", "259,112", "1", "0.5"}, {0, 1, 2, 3, 4}},
    // An answer after prompts the operator types waits for its own prompt.
    {"the scale alone", {"--scale=20"}, {"0", "drive.log", "463,199", "0", "20"}, {4}},
    {"between typed prompts", {"--replay", "drive.log", "--plot-mode=1"}, {"0", "drive.log", "55,24", "1", "3"}, {0, 1, 3}},
    {"the settings file", {"--config", "answers.conf"}, {"0", "drive.log", " 55 , 24", "1", "1e1"}, {0, 1, 2, 3}},
};

struct GivenAnswers : ::testing::TestWithParam<AnswerCase> {
    std::string typed, given;
    void SetUp() override {
        typed = make_temp_dir("typed");
        given = make_temp_dir("given");
        const std::string log = read_file(std::string(GPSVIEW_SOURCE_DIR) + "/tests/replay/moving.log");
        const AnswerCase& c = GetParam();
        // The same names in both folders: the file list at the first prompts shows them.
        for (const std::string& d : {typed, given}) {
            write_file(d + "/drive.log", log);
            write_file(d + "/answers.conf", "# the answers of a replay\nmode = file\nreplay = drive.log\n\nstart = \" 55 , 24\"\nplot-mode=1\n");
        }
        std::string all, left;
        for (size_t i = 0; i < c.typed.size(); ++i) {
            const std::string line = "wait prompt\nline " + c.typed[i] + "\n";
            all += line;
            if (std::find(c.answered.begin(), c.answered.end(), static_cast<int>(i)) == c.answered.end()) left += line;
        }
        write_file(typed + "/s", all + "wait records 3\nsnap mid\n");
        write_file(given + "/s", left + "wait records 3\nsnap mid\n");
    }
    void TearDown() override {
        remove_tree(typed);
        remove_tree(given);
    }
};

TEST_P(GivenAnswers, LookAsIfTypedAtThePrompts) {
    const AnswerCase& c = GetParam();
    RunResult a = run_gpsview({"--headless", "--script", "s", "--events", "ev"}, typed, 30);
    std::vector<std::string> args = {"--headless", "--script", "s", "--events", "ev"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult b = run_gpsview(args, given, 30);
    // At the end of the replay the program waits for E; the script has run out there.
    EXPECT_EQ(a.status, 3) << a.err;
    EXPECT_EQ(b.status, 3) << b.err;
    EXPECT_NE(read_file(typed + "/exhausted.txt").find("[ E O F ]"), std::string::npos) << read_file(typed + "/exhausted.txt");
    EXPECT_NE(read_file(typed + "/mid.txt").find("I_FILE=drive.log"), std::string::npos) << read_file(typed + "/mid.txt");
    for (const char* f : {"mid.txt", "mid.png", "exhausted.txt", "exhausted.png", "ev"}) {
        EXPECT_FALSE(read_file(typed + "/" + f).empty()) << f;
        // Pictures are compared whole; a difference is seen in the text beside them.
        EXPECT_TRUE(read_file(given + "/" + f) == read_file(typed + "/" + f)) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, GivenAnswers, ::testing::ValuesIn(answer_cases),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
