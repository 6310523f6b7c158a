// Reading and running the script.
#include "host/script.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/backends.h"
#include "host/snapshot.h"

namespace gv {

// The length is given because the first byte is zero: built from the pointer alone, each of these
// strings would be empty.
const std::string key_f11 = std::string("\0\x85", 2), key_f12 = std::string("\0\x86", 2);
const std::string key_night = std::string("\0\x87", 2);

namespace {

std::string lower(std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a byte above 127 has to be cast
    // before the call.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits at runs of blanks and never yields an empty word, so a count of arguments isn't thrown
// off by doubled or trailing blanks.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !is_blank(s[j])) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// A number of the script: decimal, not negative, finite.
bool parse_amount(const std::string& text, double& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so a value left from an earlier call
    // would reject a good number.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The first character must be a digit or a point, which keeps out "inf", "nan" and leading
    // white space that strtod itself would take. A lone "." converts nothing, leaves end on the
    // point and is refused.
    return errno == 0 && *end == '\0' && std::isfinite(out) && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.');
}

// Turns one line into an action, or throws ScriptError with its number. parse_script has already
// dropped blank lines and # lines, so there is a verb to read.
ScriptAction parse_line(const std::string& raw, int line_no, bool virtual_clock) {
    auto bad = [line_no](const std::string& why) { return ScriptError(line_no, why); };
    size_t start = 0;
    while (start < raw.size() && is_blank(raw[start])) ++start;
    size_t end_word = start;
    while (end_word < raw.size() && !is_blank(raw[end_word])) ++end_word;
    // For "  type  ab " the verb is "type" and rest is " ab ": one blank is consumed as the
    // separator and the others stay in the text.
    std::string verb = raw.substr(start, end_word - start);
    // TEXT of line and type runs from after the one blank that follows the word, blanks included.
    std::string rest = end_word < raw.size() ? raw.substr(end_word + 1) : std::string();
    std::vector<std::string> args = words(rest);

    ScriptAction a;
    a.line_no = line_no;
    if (verb == "line" || verb == "type") {
        a.kind = verb == "line" ? ScriptAction::line : ScriptAction::type;
        a.text = latin1_from_utf8(rest);
    } else if (verb == "key") {
        a.kind = ScriptAction::key;
        if (args.empty()) throw bad("key needs at least one key name");
        for (const std::string& name : args) {
            std::string code = key_from_name(name);
            // Names are resolved while parsing, so a misspelt key stops the script before its
            // first action runs.
            if (code.empty()) throw bad("unknown key name '" + name + "'");
            a.keys.push_back(code);
        }
    } else if (verb == "wait") {
        if (args.size() == 1 && args[0] == "prompt") {
            a.kind = ScriptAction::wait_prompt;
        } else if (args.size() == 2 && args[0] == "records") {
            a.kind = ScriptAction::wait_records;
            // "3.0" passes as a whole number, "2.5" does not.
            if (!parse_amount(args[1], a.amount) || a.amount != std::floor(a.amount))
                throw bad("wait records needs a whole number of records, not '" + args[1] + "'");
        } else if (args.size() == 2 && args[0] == "seconds") {
            a.kind = ScriptAction::wait_seconds;
            // The cap keeps the later conversion in range: 1e6 seconds are 1e12 microseconds,
            // which a long long holds.
            if (!parse_amount(args[1], a.amount) || a.amount > 1e6)
                throw bad("wait seconds needs a number of seconds, not '" + args[1] + "'");
        } else {
            throw bad("wait must be 'wait records N', 'wait prompt' or 'wait seconds S'");
        }
    } else if (verb == "advance") {
        a.kind = ScriptAction::advance;
        if (args.size() != 1 || !parse_amount(args[0], a.amount))
            throw bad("advance needs a number of seconds");
        if (!virtual_clock) throw bad("advance needs the virtual clock of --clock");
    } else if (verb == "snap") {
        a.kind = ScriptAction::snap;
        if (args.size() != 1) throw bad("snap needs one name");
        a.text = args[0];
    } else {
        throw bad("unknown action '" + verb + "'");
    }
    return a;
}

// Only the player looks at the unseen keys, the newest; a seek key among them holds the script.
bool seek_key_unseen(const Console& con) {
    if (!con.player_looks) return false;
    // The count is clamped to the queue's length, or the subtraction below could wrap around. With
    // 5 keys queued and 2 unseen, indices 3 and 4 are examined.
    const size_t unseen = std::min(con.keys_unseen, con.keys.size());
    for (size_t i = con.keys.size() - unseen; i < con.keys.size(); ++i)
        if (is_seek_key(con.keys[i])) return true;
    return false;
}

}  // namespace

std::string key_from_name(const std::string& name) {
    std::string one = latin1_from_utf8(name);
    // A single character stands for itself with its case kept, and this comes first, so "F" is a
    // letter. Converting beforehand lets an accented letter of two UTF-8 bytes count as one.
    if (one.size() == 1) return one;
    std::string n = lower(name);
    if (n.size() >= 2 && n[0] == 'f') {
        int k = std::atoi(n.c_str() + 1);
        // Writing the number back and comparing refuses what atoi tolerates: "f05" and "f5x" both
        // read as 5 but differ from "f5". "f0" and "f13" pass here and get the empty result below.
        if (n == "f" + std::to_string(k)) {
            if (k >= 1 && k <= 10) return function_key(k);
            if (k == 11) return key_f11;
            if (k == 12) return key_f12;
        }
        return {};
    }
    static const std::pair<const char*, const std::string*> named[] = {
        {"enter", &key_enter}, {"backspace", &key_backspace}, {"esc", &key_escape},
        {"tab", &key_tab},     {"up", &key_up},               {"down", &key_down},
        {"left", &key_left},   {"right", &key_right},         {"home", &key_home},
        {"end", &key_end},     {"pgup", &key_page_up},        {"pgdn", &key_page_down},
        {"ctrl-n", &key_night},
    };
    // A blank separates the names on a key line, so the space key needs a word of its own.
    if (n == "space") return " ";
    for (const auto& [word, code] : named)
        if (n == word) return *code;
    return {};
}

std::vector<ScriptAction> parse_script(const std::string& text, bool virtual_clock) {
    std::vector<ScriptAction> out;
    std::istringstream in(text);
    std::string raw;
    // The number advances on skipped lines too, so errors name the line as an editor shows it.
    for (int line_no = 1; std::getline(in, raw); ++line_no) {
        // getline leaves the carriage return of a CRLF file, and "prompt\r" would not match
        // "prompt".
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#') continue;
        out.push_back(parse_line(raw, line_no, virtual_clock));
    }
    return out;
}

// Runs actions until one has to wait, and says what it waits for. next_ stays on a waiting action,
// so the next call tries that one again; ended means none are left.
ScriptHold ScriptRunner::run(Console& con) {
    while (next_ < actions_.size()) {
        // A seek under way, or a key that asks for one and the player has not looked at yet:
        // the next line waits, so that a snap after a seek key shows the record sought.
        if (con.script_held || seek_key_unseen(con)) return ScriptHold::records;
        const ScriptAction& a = actions_[next_];
        switch (a.kind) {
        case ScriptAction::line:
            type_text(con, a.text);
            press_key(con, key_enter);
            break;
        case ScriptAction::type:
            type_text(con, a.text);
            break;
        case ScriptAction::key:
            // window_key, when set, sees each key first; one it accepts does not reach press_key.
            for (const std::string& k : a.keys)
                if (!(window_key && window_key(k))) press_key(con, k);
            break;
        case ScriptAction::wait_records:
            // The running total is compared, not the records since this line was reached: with 10
            // displayed, "wait records 5" passes at once.
            if (con.records_displayed < a.amount) return ScriptHold::records;
            break;
        case ScriptAction::wait_prompt:
            // Keys still queued may answer the prompt now showing, so the queue must be empty as
            // well.
            if (!con.awaiting_line || !con.keys.empty()) return ScriptHold::prompt;
            break;
        case ScriptAction::wait_seconds: {
            auto now = std::chrono::steady_clock::now();
            // The deadline is set on the first visit only; setting it on each call would postpone
            // it forever. It follows the steady clock, so advancing con.clock does not shorten the
            // wait.
            if (!timing_) {
                timing_ = true;
                hold_until_ = now + std::chrono::microseconds(static_cast<long long>(a.amount * 1e6));
            }
            if (now < hold_until_) return ScriptHold::seconds;
            // Cleared so that the next timed wait sets its own deadline and hold_ms reports none
            // meanwhile.
            timing_ = false;
            break;
        }
        case ScriptAction::advance:
            advance_clock(con.clock, a.amount);
            break;
        case ScriptAction::snap:
            // A snapshot that cannot be written is reported, and the script goes on.
            if (!write_snapshot(con.screen, con.options.snap_dir, a.text))
                std::fprintf(stderr, "gpsview: script line %d: cannot write %s.png and %s.txt in %s\n",
                             a.line_no, a.text.c_str(), a.text.c_str(), con.options.snap_dir.c_str());
            break;
        }
        ++next_;
    }
    return ScriptHold::ended;
}

// Milliseconds left of a timed wait, or -1 when none is running.
int ScriptRunner::hold_ms() const {
    if (!timing_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hold_until_ - std::chrono::steady_clock::now());
    // The cast drops the fraction, so one is added to avoid waking early: 2.7 ms left gives 3.
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// Returns null when no script is named. An unreadable file throws runtime_error, and a bad line
// ends the program with status 2.
std::unique_ptr<ScriptRunner> load_script(Console& con) {
    const std::string& path = con.options.script;
    if (path.empty()) return nullptr;
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read the script " + path + ": " + std::strerror(errno));
    std::stringstream text;
    text << f.rdbuf();
    if (f.bad()) throw std::runtime_error("cannot read the script " + path);
    try {
        bool virtual_clock = con.clock.is_virtual || !con.options.clock.empty();
        return std::make_unique<ScriptRunner>(parse_script(text.str(), virtual_clock));
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "gpsview: %s, line %d: %s\n", path.c_str(), e.line_no, e.what());
        throw EndProgram{2};
    }
}

// The total that the current action waits for, or 0 when it is not a wait for records.
long ScriptRunner::records_awaited() const {
    if (next_ >= actions_.size() || actions_[next_].kind != ScriptAction::wait_records) return 0;
    const double amount = std::ceil(actions_[next_].amount);
    // Converting a double beyond the range of long is undefined, so huge amounts become LONG_MAX.
    // The negated test also catches NaN, which then gives 0.
    if (!(amount < 9.2e18)) return amount > 0 ? LONG_MAX : 0;
    return amount > 0 ? static_cast<long>(amount) : 0;
}

}  // namespace gv
