// One step that opens or writes the log or the comment file, under the error recovery.
#pragma once
#include "console/console.h"
#include "frame/frame.h"

namespace gv {

// Runs step; a failure goes to the recovery, which ends the program for a full disk and
// for every error it has no answer to. When it returns (a device error on a file), the
// step is not run again: a repeated write could double a line, and a lasting fault would
// hold the program in a loop. The record turn goes on without that line.
template <class Step>
void guarded(Program& p, Step&& step) {
    try {
        step();
    } catch (const ConsoleError& err) {
        recover(p, err, ErrorPlace::log_write);
    }
}

}  // namespace gv
