// tq20-run as a program: its options, exit statuses and messages, run as a
// user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "runner/script.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process and compares its exit status, standard output and
// standard error with the expected text. The fixture gives each test a scratch directory; a test
// writes its scripts there, hands an argument string to runner(), and gets both streams back in an
// Outcome. Cases that need pipes, FIFOs or closed outputs build their own shell line. The last
// test forks over a pseudo-terminal, because a shell redirection cannot stand in for a terminal.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a caller that compares two files needs
// a size check too. Binary mode keeps every \r\n as written.
std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class CommandLine : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("tq20-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run with the same process id may have left, so checks that a file does not
        // exist start from an empty directory.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::string write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before a program is started on it.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    // Runs the program through the shell, so arguments may use its quoting;
    // standard input is /dev/null unless the arguments redirect it.
    Outcome runner(const std::string& arguments) const
    {
        // The cd lets scripts and arguments use bare names such as s.tq20 and out.png, and the
        // messages then repeat those short names. The arguments stay unquoted so that the shell
        // parses them.
        const std::string command = "cd '" + dir.string() + "' && " + TQ20_RUNNER + " " + arguments +
                                    " >'" + path("stdout") + "' 2>'" + path("stderr") + "'";
        // The shell applies redirections from left to right and the last one wins, so a </dev/null
        // at the end would replace the input in "--check < bad.tq20". Any '<' in the arguments
        // therefore leaves it off.
        const std::string withInput = arguments.find('<') == std::string::npos ? command + " </dev/null" : command;
        const int status = std::system(withInput.c_str());
        // -1 stands for a shell that did not exit normally, and matches no expected status.
        Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(path("stdout")), readFile(path("stderr"))};
        fs::remove(path("stdout"));
        fs::remove(path("stderr"));
        return o;
    }
};

// Must stay above usageHelp, which is built from it: variables of one file are initialised in the
// order they are defined.
const std::string usageLine = "usage: tq20-run [--serial FILE] [--scale N] [--gif FILE] [--report DIR] [--check] [SCRIPT]\n";
// What follows a wrong argument.
const std::string usageHelp = usageLine + "tq20-run --help lists the options and the script commands\n";

TEST_F(CommandLine, OptionsTakeTheirValueJoinedOrApart)
{
    // Serial output on, three passes: three sentences.
    std::string text = "on\nkey PUSH\nframe\nkey PUSH\nframe\n";
    for (int row = 0; row < 5; ++row) text += "key UP\nframe\n";
    const std::string script = write("s.tq20", text + "key PUSH\nframe\nkey UP\nframe\nframe 3\npng out.png\n");
    ASSERT_EQ(runner("--scale 3 --serial apart.log s.tq20").status, runOk);
    // Each run of the script overwrites out.png, so the picture is kept in memory before the next
    // run. The two logs have names of their own.
    const std::string apartPng = readFile(path("out.png"));
    ASSERT_EQ(runner("--scale=3 --serial=joined.log s.tq20").status, runOk);
    EXPECT_EQ(readFile(path("out.png")), apartPng);
    EXPECT_EQ(readFile(path("joined.log")), readFile(path("apart.log")));
    // Two empty logs would compare equal above. A sentence with its \r\n is 18 bytes, so three
    // make 54.
    EXPECT_EQ(readFile(path("joined.log")).size(), 3 * std::string("#AL +00000T+25D1\r\n").size());
    ASSERT_EQ(runner("--scale=1 s.tq20").status, runOk);
    EXPECT_LT(readFile(path("out.png")).size(), apartPng.size()) << "the scale was taken";
}

TEST_F(CommandLine, StatusesAndMessagesOfEveryKindOfFailure)
{
    write("good.tq20", "on\nframe\npng never.png\nexpect altitude 0\n");
    // Two bad lines, 2 and 4: --check reports both, while a run stops at the first.
    write("bad.tq20", "on\nfly\nframe\nalt -1\n");
    write("fails.tq20", "on\nframe\nexpect altitude 5\nstate\n");
    fs::create_directories(dir / "folder");
    EXPECT_EQ(runner("--check good.tq20").status, runOk);
    // Must come before the table, whose first case runs good.tq20 for real and so writes
    // never.png.
    EXPECT_FALSE(fs::exists(path("never.png"))) << "--check runs nothing";
    // Each case is compared with the whole of standard error, so an extra message fails it. The
    // printf cases put control bytes into an argument, and the message must show them as \x1B or
    // \x07 text. The format there starts with %s so that printf does not take --bogus for its own
    // option. Redirecting from a folder succeeds in the shell; it is the program's read that
    // fails.
    const struct {
        std::string arguments;
        int status;
        std::string err;
    } cases[] = {
        {"good.tq20", runOk, ""},
        {"--check good.tq20", runOk, ""},
        {"--check < bad.tq20", runScriptError,
         "tq20-run: line 2: unknown command: fly\n"
         "tq20-run: line 4: altitude out of range (0..65535): -1\n"},
        {"bad.tq20", runScriptError, "tq20-run: line 2: unknown command: fly\n"},
        {"fails.tq20", runCheckFailed, "tq20-run: line 3: altitude is 0, expected 5\n"},
        {"--scale= good.tq20", runScriptError, "tq20-run: --scale needs a value\n" + usageHelp},
        {"--scale=9 good.tq20", runScriptError, "tq20-run: --scale must be 1..8: 9\n" + usageHelp},
        {"--serial= good.tq20", runScriptError, "tq20-run: --serial needs a value\n" + usageHelp},
        {"good.tq20 --gif", runScriptError, "tq20-run: --gif needs a value\n" + usageHelp},
        {"--check=yes good.tq20", runScriptError, "tq20-run: --check takes no value: --check=yes\n" + usageHelp},
        {"\"$(printf '%s\\033[2J' --bogus)\"", runScriptError,
         "tq20-run: unknown option: --bogus\\x1B[2J\n" + usageHelp},
        {"folder", runIoError, "tq20-run: cannot read folder: Is a directory\n"},
        {"- < folder", runIoError, "tq20-run: cannot read standard input: Is a directory\n"},
        {"< folder", runIoError, "tq20-run: cannot read standard input: Is a directory\n"},
        // Opens, then fails on the first read.
        {"/proc/self/mem", runIoError, "tq20-run: cannot read /proc/self/mem: Input/output error\n"},
        {"\"$(printf 'no\\007such')\"", runIoError,
         "tq20-run: cannot read no\\x07such: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = runner(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments;
        EXPECT_EQ(o.err, c.err) << c.arguments;
    }
    if (::geteuid() != 0) { // permissions do not stop root
        const std::string locked = write("locked.tq20", "on\n");
        // The file can still be deleted in TearDown, since that depends on the permissions of the
        // directory.
        fs::permissions(locked, fs::perms::none);
        const Outcome o = runner("locked.tq20");
        EXPECT_EQ(o.status, runIoError);
        EXPECT_EQ(o.err, "tq20-run: cannot read locked.tq20: Permission denied\n");
    }
}

// Input no script holds and outputs that fail: each ends the run with its
// status and one message, and nothing is written under a wrong name.
TEST_F(CommandLine, HostileInputAndFailingOutputsGetTheirStatusAndMessage)
{
    // 2 << 20 is 2,097,152 bytes, twice the 1 MiB limit. The line after it in long.tq20 expects
    // mainMenuScreen, but on and frame lead to mainScreen, as bom.tq20 shows, so reading on would
    // end in another status.
    const std::string longLine = "#" + std::string(size_t(2) << 20, 'x') + "\n";
    write("long.tq20", longLine + "on\nframe\nexpect currentScreen mainMenuScreen\n");
    write("state.tq20", "on\nframe\nstate\n");
    std::string serial = "on\nframe\nkey PUSH\nframe\nkey PUSH\nframe\n";
    for (int row = 0; row < 5; ++row) serial += "key UP\nframe\n";
    write("serial.tq20", serial + "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe 2000\n");
    // A UTF-8 byte order mark stands before the first command and must not become part of it. The
    // literal works because a hex escape ends at the first character that is no hex digit, here
    // the 'o'.
    write("bom.tq20", "\xEF\xBB\xBFon\nframe\nexpect currentScreen mainScreen\n");
    // Two fixes ten seconds apart, 12:00:00 and 12:00:10. "tick 5" in replay.tq20 lands halfway,
    // hence its expected 0.5.
    write("fix.igc", "B1200005100000N00600000EA0030000300\nB1200105100000N00600000EA0060000600\n");
    write("replay.tq20", "on\nreplay log.fifo\ntick 5\nframe\nexpect replay 0.5\n");
    // The folder has to exist: without it a path cut to out/a could not be created, and the
    // emptiness check at the end would prove nothing.
    fs::create_directories(dir / "out");
    // The NUL is added as a one-character string, because a literal with a NUL inside would be cut
    // there when converted.
    for (const std::string command : {"png", "raw", "gif", "compare", "replay"})
        write(command + ".nul", "on\nframe\n" + command + " out/a" + std::string(1, '\0') + "b\n");
    // A pipeline returns the status of its last command, here head, so the broken pipe case saves
    // the runner's status in a file and exits with it. The input FIFO cases delay the writer by
    // half a second, so that the runner opens first and prints its waiting message.
    const struct {
        std::string command; // $R is the runner
        int status;
        // Four backslashes in the source are two in the expression, which match the single one
        // printed in \x00.
        std::string err; // a regular expression
    } cases[] = {
        {"$R long.tq20", runScriptError, "tq20-run: line 1: longer than 1 MiB; the script is read no further\n"},
        {"$R --check long.tq20", runScriptError,
         "tq20-run: line 1: longer than 1 MiB; the script is read no further\n"},
        // Memory stays bounded: the run stops at the first MiB.
        {"$R /dev/zero", runScriptError, "tq20-run: line 1: longer than 1 MiB; the script is read no further\n"},
        {"$R --check /dev/zero", runScriptError,
         "tq20-run: line 1: longer than 1 MiB; the script is read no further\n"},
        {"$R png.nul", runScriptError, "tq20-run: line 3: a NUL byte in the path for png: out/a\\\\x00b\n"},
        {"$R raw.nul", runScriptError, "tq20-run: line 3: a NUL byte in the path for raw: out/a\\\\x00b\n"},
        {"$R gif.nul", runScriptError, "tq20-run: line 3: a NUL byte in the path for gif: out/a\\\\x00b\n"},
        {"$R compare.nul", runScriptError,
         "tq20-run: line 3: a NUL byte in the path for compare: out/a\\\\x00b\n"},
        {"$R replay.nul", runScriptError, "tq20-run: line 3: a NUL byte in the path for replay: out/a\\\\x00b\n"},
        {"$R --check png.nul", runScriptError, "tq20-run: line 3: a NUL byte in the path for png: out/a\\\\x00b\n"},
        {"$R bom.tq20", runOk, ""},
        {"$R state.tq20 >/dev/full", runIoError, "tq20-run: cannot write standard output: No space left on device\n"},
        {"$R state.tq20 >&-", runIoError, "tq20-run: cannot write standard output: Bad file descriptor\n"},
        {"$R --help >/dev/full", runIoError, "tq20-run: cannot write standard output: No space left on device\n"},
        {"$R --serial - serial.tq20 >/dev/full", runIoError,
         "tq20-run: line 22: cannot write standard output: No space left on device\n"},
        {"{ $R --serial - serial.tq20; echo $? >status; } | head -c 1 >/dev/null; exit $(cat status)", runIoError,
         "tq20-run: line 22: cannot write standard output: Broken pipe\n"},
        {"mkfifo out.fifo; head -c 1 out.fifo >/dev/null & $R --serial out.fifo serial.tq20", runIoError,
         // The reader may come before the runner opens the FIFO.
         "(tq20-run: waiting for a reader of out.fifo\n)?tq20-run: line 22: cannot write out.fifo: Broken pipe\n"},
        // An input FIFO is waited for as an output FIFO is, with a word.
        {"mkfifo in.fifo; (sleep 0.5; cat bom.tq20 >in.fifo) & $R in.fifo", runOk,
         "tq20-run: waiting for a writer of in.fifo\n"},
        {"mkfifo log.fifo; (sleep 0.5; cat fix.igc >log.fifo) & $R replay.tq20", runOk,
         "tq20-run: waiting for a writer of log.fifo\n"},
    };
    for (const auto& c : cases) {
        // The parentheses send the standard error of the whole command, background jobs included,
        // to one file, while a redirection inside a case still overrides the outer one. FIFOs are
        // removed first because mkfifo fails on a name that exists.
        const std::string line = "cd '" + dir.string() + "' && R='" + TQ20_RUNNER +
                                 "' && rm -f in.fifo out.fifo log.fifo && (" + c.command + ") 2>'" + path("stderr") +
                                 "' </dev/null >'" + path("stdout") + "'";
        const int status = std::system(line.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.command;
        // regex_match must cover the whole text, so a second message fails the case.
        EXPECT_TRUE(std::regex_match(readFile(path("stderr")), std::regex(c.err))) << c.command << "\n"
                                                                                  << readFile(path("stderr"));
    }
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "a path cut at its NUL byte named another file";
}

TEST_F(CommandLine, HelpListsEveryCommandAndVersionNamesTheRelease)
{
    const Outcome help = runner("--help");
    EXPECT_EQ(help.status, runOk);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 only matches at the very start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind(usageLine, 0), 0u);
    for (const ScriptCommand& c : scriptCommands) {
        // The names come from the program's own command table, so a command added there without a
        // help line fails here. One without arguments gets a single space after its name.
        const std::string usage = std::string("\n  ") + c.name + (c.arguments[0] ? " " : "") + c.arguments + " ";
        EXPECT_NE(help.out.find(usage), std::string::npos) << c.name << " in\n" << help.out;
    }
    for (const char* option : {"--serial=FILE", "--scale=N", "--gif=FILE", "--check", "--version", "exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const Outcome version = runner("--version");
    EXPECT_EQ(version.status, runOk);
    // Only the form of the version is fixed, so a new release does not break the test.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tq20-run [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
}

// Runs the program with a terminal on standard input that types a script
// and ends it with Ctrl-D; returns what it wrote to standard error.
std::string stderrWithTerminalInput(const std::vector<std::string>& arguments, const fs::path& errPath)
{
    int terminal = -1, program = -1;
    // Failures come back as text in place of the standard error; the caller's comparison then
    // fails and prints them.
    if (::openpty(&terminal, &program, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    const pid_t child = ::fork();
    // If execv fails, _exit ends the child at once, without running the test program's exit
    // handlers, and 127 then fails the status check below.
    if (child == 0) {
        ::dup2(program, STDIN_FILENO);
        // Both calls of the test use the same path; truncating keeps the first call's hint out of
        // the second's result.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(err, STDERR_FILENO);
        ::dup2(nowhere, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(TQ20_RUNNER)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TQ20_RUNNER, argv.data());
        ::_exit(127);
    }
    ::close(program);
    // A terminal in line mode takes Ctrl-D as end of input only at the start of a line, so it
    // follows a newline. The array also holds a closing NUL, which is not typed: 10 of its 11
    // bytes are sent.
    const char typed[] = "on\nframe\n\x04";
    const ssize_t written = ::write(terminal, typed, sizeof typed - 1);
    // The terminal stays open until the child has ended, since closing it earlier would hang up
    // the child's input.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    if (written != ssize_t(sizeof typed - 1) || !WIFEXITED(status) || WEXITSTATUS(status) != runOk)
        return "the typed script did not run";
    return readFile(errPath);
}

TEST_F(CommandLine, ATerminalOnStandardInputGetsAHintOnlyWithoutAScript)
{
    const std::string hint = stderrWithTerminalInput({}, dir / "err");
    EXPECT_EQ(hint,
              "tq20-run: reading a script from the terminal, one command a line; Ctrl-D ends it "
              "(tq20-run --help lists the commands)\n");
    // The full path is used because this child, unlike those of runner(), does not start in the
    // scratch directory.
    const std::string script = write("s.tq20", "on\nframe\n");
    EXPECT_EQ(stderrWithTerminalInput({script}, dir / "err"), "") << "a script named: no hint";
    EXPECT_EQ(runner("< s.tq20").err, "") << "no hint when the script comes from a file";
}

} // namespace
