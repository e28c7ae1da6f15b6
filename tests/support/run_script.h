// Runs a runner script held in a string, as tq20-run would, and keeps what
// it printed.
#pragma once

#include <sstream>
#include <string>

#include "runner/script.h"

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

inline RunResult run(const std::string& script, RunnerOptions options = {})
{
    std::istringstream in(script);
    std::ostringstream out, err;
    const int status = runScript(in, options, out, err);
    return {status, out.str(), err.str()};
}
