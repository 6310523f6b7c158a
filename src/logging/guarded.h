// One step that opens or writes the log or the comment file, under the error recovery.
#pragma once
#include "console/console.h"
#include "program/recovery.h"

namespace gv {

// Runs step; a failure goes to the recovery, which ends the program: a full disk after closing
// every file, any other error with the report of what failed, so that no record is dropped
// from the log without the operator knowing.
template <class Step>
void guarded(Program& p, Step&& step) {
    try {
        step();
    } catch (const ConsoleError& err) {
        recover(p, err, ErrorPlace::log_write);
    }
}

}  // namespace gv
