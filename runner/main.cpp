// tq20-run [--serial FILE] [--scale N] [SCRIPT]
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "runner/file_writer.h"
#include "runner/script.h"
#include "tq20_config.h"

namespace {

int usage(const char* problem)
{
    std::cerr << "tq20-run: " << problem << "\n"
              << "usage: tq20-run [--serial FILE] [--scale N] [SCRIPT]\n";
    return runScriptError;
}

} // namespace

int main(int argc, char** argv)
{
    // Ctrl-C or a kill during a run leaves no temporary file behind.
    filewriter::removeTemporariesOnSignals();
    RunnerOptions options;
    std::string scriptPath = "-";
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--serial" || arg == "--scale") {
            if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
            const std::string value = argv[++i];
            if (arg == "--serial") {
                options.serialPath = value;
            } else {
                if (value.size() != 1 || value[0] < '1' || value[0] > '8')
                    return usage(("--scale must be 1..8: " + value).c_str());
                options.scale = value[0] - '0';
            }
        } else if (arg == "--version") {
            std::cout << "tq20-run " << TQ20_VERSION << '\n';
            return runOk;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << "usage: tq20-run [--serial FILE] [--scale N] [SCRIPT]\n"
                      << "script commands, one a line:\n"
                      << "  on | off | alt N | vsi N | sensor on|off | key F1|F2|PUSH|UP|DOWN\n"
                      << "  frame [N] | tick [N] | png PATH | raw PATH | state\n"
                      << "  replay PATH [SPEED] | replay off   (an IGC flight log into the sliders)\n";
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' ) {
            return usage(("unknown option: " + arg).c_str());
        } else if (!haveScript) {
            scriptPath = arg;
            haveScript = true;
        } else {
            return usage(("more than one script: " + arg).c_str());
        }
    }

    if (scriptPath == "-") return runScript(std::cin, options, std::cout, std::cerr);
    std::ifstream script(scriptPath);
    if (!script) {
        std::cerr << "tq20-run: cannot read " << scriptPath << ": " << std::strerror(errno) << '\n';
        return runIoError;
    }
    return runScript(script, options, std::cout, std::cerr);
}
