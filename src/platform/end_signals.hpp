#pragma once
// The signals that ask a program to end (the session manager's SIGTERM at logout, Ctrl-C's SIGINT, a
// closed terminal's SIGHUP), turned into an ordinary call on a thread of the program's own: nothing but
// a byte written to a pipe happens inside the signal handler.

#include "util/result.hpp"

#include <functional>
#include <string>

namespace platform {

// From now on, each of SIGTERM, SIGINT and SIGHUP calls `ended` with the signal's name ("SIGTERM") on a
// thread that lives as long as the process, instead of ending the process; one that was ignored when
// this is called stays ignored. Programs started later get the usual handling back (exec resets
// caught signals). Once per process; the failure says why the
// signals keep their usual effect.
util::Result<void> watch_end_signals(std::function<void(const std::string& signal)> ended);

} // namespace platform
