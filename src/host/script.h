// The script: keys and actions typed for the operator, taken at step boundaries and while the
// program waits for the keyboard. Both backends run it.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/console.h"

namespace gv {

struct ScriptAction {
    enum Kind { line, type, key, wait_records, wait_prompt, wait_seconds, advance, snap };
    Kind kind = line;
    int line_no = 0;
    std::string text;               // line, type: the characters; snap: the name
    std::vector<std::string> keys;  // key: the key codes
    double amount = 0;              // wait records, wait seconds, advance
};

struct ScriptError : std::runtime_error {
    int line_no;
    ScriptError(int n, const std::string& what) : std::runtime_error(what), line_no(n) {}
};

// Key codes beyond the program's own, for the window's F11 and F12.
extern const std::string key_f11, key_f12;
// Ctrl-N: the window's night picture on and off.
extern const std::string key_night;
// A key name of the script to its code; "" when the name is unknown.
std::string key_from_name(const std::string& name);
// Raises ScriptError for the first bad line. advance is only allowed with a virtual clock.
std::vector<ScriptAction> parse_script(const std::string& text, bool virtual_clock);

// What keeps the script from going on.
enum class ScriptHold { ended, records, prompt, seconds };

class ScriptRunner {
public:
    explicit ScriptRunner(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}
    // Takes line after line until a wait that is not met. It is called at the step boundaries
    // and while the program waits for the keyboard; every wait is judged the same way there.
    ScriptHold run(Console& con);
    bool ended() const { return next_ >= actions_.size(); }
    // The count of displayed records the wait records at the next line asks for (rounded up).
    long records_awaited() const;
    // True when the next line is a wait records that `displayed` does not meet yet, so run
    // would take nothing: the check every step boundary of a long replay makes, without a call.
    bool held_by_records(long displayed) const {
        return next_ < actions_.size() && actions_[next_].kind == ScriptAction::wait_records &&
               displayed < actions_[next_].amount;
    }
    // Held by wait seconds: milliseconds until the hold ends; -1 otherwise.
    int hold_ms() const;
    // The window takes F11 and F12 itself; true when it took the key.
    std::function<bool(const std::string& key)> window_key;

private:
    std::vector<ScriptAction> actions_;
    size_t next_ = 0;
    bool timing_ = false;
    std::chrono::steady_clock::time_point hold_until_;
};

// The script of options.script, or nullptr when there is none. A file that cannot be read
// raises std::runtime_error; a bad line is reported on stderr and ends the program with status 2.
std::unique_ptr<ScriptRunner> load_script(Console& con);

}  // namespace gv
