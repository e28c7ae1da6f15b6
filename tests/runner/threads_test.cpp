// tq20-run's runs on several threads at once: each runScript drives an
// instrument of its own, so two long scripts run side by side print what
// they print one after the other. Under ThreadSanitizer this is also the
// check that runs share nothing (the frame buffer above all).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/run_script.h"

namespace {

// Menu work that changes settings, serial output on (to standard output),
// every protocol in turn, the face at many altitudes, states printed
// along the way: some thousands of passes.
std::string longScript(int altitude)
{
    std::string s = "on\nalt " + std::to_string(altitude) + "\nvsi -1500\nsensor-model on\n";
    // ALTITUDE SETUP: down to SERIAL OUT and on, then the protocol row
    // below it stepped round every protocol.
    s += "key PUSH\nframe\nkey PUSH\nframe\n";
    for (int row = 0; row < 5; ++row) s += "key UP\nframe\n";
    s += "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\n";
    for (int protocol = 0; protocol < 6; ++protocol)
        s += "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe 40\ntick 7\nstate\n";
    s += "key F1\nframe\nkey F1\nframe\nkey F1\nframe\n";
    for (int step = 0; step < 80; ++step)
        s += "alt " + std::to_string((altitude + step * 977) % 65536) + "\nframe 25\ntick 3\n";
    s += "state\n";
    return s;
}

} // namespace

TEST(RunnerThreads, TwoRunsAtOnceGiveWhatEachGivesAlone)
{
    const std::string scripts[2] = {longScript(1234), longScript(35000)};
    RunnerOptions options;
    options.serialPath = "-";
    const RunResult alone[2] = {run(scripts[0], options), run(scripts[1], options)};
    for (const RunResult& r : alone) {
        ASSERT_EQ(r.status, runOk) << r.err;
        ASSERT_NE(r.out.find("serialOut=1\n"), std::string::npos) << "the script must reach the serial output";
    }
    ASSERT_NE(alone[0].out, alone[1].out) << "the two runs must differ to show anything";

    RunResult together[2];
    std::thread other([&] { together[1] = run(scripts[1], options); });
    together[0] = run(scripts[0], options);
    other.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].status, alone[i].status) << "run " << i;
        EXPECT_EQ(together[i].out, alone[i].out) << "run " << i;
        EXPECT_EQ(together[i].err, alone[i].err) << "run " << i;
    }
}
