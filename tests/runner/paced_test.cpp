// tq20-run at an encoder's pace and its endpoints: the pseudo-terminal set
// to the framing and its link gone at the end, also after SIGTERM; TCP
// clients that stop reading or leave; refusals that send nothing. Timing
// itself is measured in bench/, never here.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "linkend/endpoints.h"

// Plays the receiver for a tq20-run that sends serial sentences in real time. A test starts the
// program in the background, waits for the message on standard error that names the endpoint,
// opens that pseudo-terminal or TCP port, reads from it, and last collects the exit status. The
// fixture holds the child's process id so that cleanup can stop a run that a failed check left
// behind. Refused arguments are run to their end through the shell, and the last test drives a TCP
// endpoint directly, without the program.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The keys that switch SERIAL OUT on from the main screen and come back.
const std::string serialOn = "on\nalt 2470\nsensor-model on\nframe\n"
                             "key PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                             "key UP\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                             "key F1\nframe\nkey F1\nframe\n";

// Holds one child at a time: start() sets pid, and await() or exitStatus() must collect it before
// the next start().
class Paced : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tq20-paced-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test while the program still runs, so it is killed and reaped
        // before its directory goes. The guard matters: kill with -1 would signal every process
        // the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    // Starts tq20-run with its standard error into a file.
    void start(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {TQ20_RUNNER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, which must not grow or change after this.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncating matters where one test starts several runs: a message of the run before would
        // otherwise satisfy awaitMessage().
        posix_spawn_file_actions_addopen(&actions, 2, path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // ASSERT_EQ needs a function that returns void, so the process id is handed over through
        // the member.
        ASSERT_EQ(::posix_spawn(&pid, TQ20_RUNNER, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string stderrText() const
    {
        std::ifstream f(path("stderr"));
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // The line of standard error that matches, once it is there.
    std::smatch awaitMessage(const std::regex& pattern)
    {
        // A match holds iterators into the searched text, so the text has to outlive this call; a
        // local string would leave them dangling. The next call overwrites it, so callers copy the
        // groups they need before calling again.
        static std::string text;
        std::smatch m;
        // The file is searched anew every 20 ms for up to ten seconds. After that a failure is
        // recorded and the empty match returned, which callers test with m.empty().
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            text = stderrText();
            if (std::regex_search(text, m, pattern)) return m;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no message like that; standard error: " << stderrText();
        return m;
    }

    int await()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The id may be given to another process once the child is reaped; resetting it keeps
        // TearDown from killing that one.
        pid = -1;
        return status;
    }

    // Follows the shell's custom for signals: SIGTERM is 15, so a program ended by it gives 143,
    // and so does one that catches it and exits with 143.
    int exitStatus()
    {
        const int status = await();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
};

struct Outcome {
    int status;
    std::string err;
};

// Runs tq20-run to its end through the shell, standard error kept.
Outcome runToEnd(const std::string& arguments, const fs::path& dir)
{
    const std::string errPath = (dir / "run.err").string();
    const std::string command = std::string(TQ20_RUNNER) + " " + arguments + " </dev/null >/dev/null 2>" + errPath;
    const int raw = std::system(command.c_str());
    std::ifstream f(errPath);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()}};
}

// Reads what arrives on fd for a while.
std::string readFor(int fd, std::chrono::milliseconds span)
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        // Waiting in steps of 20 ms lets the loop notice its deadline even when nothing arrives.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // The other side has closed, which TCP reports as 0 bytes and a pseudo-terminal as an
        // error. Reading then ends before the span is over.
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Cuts after each \r and keeps it. A tail without one is dropped: "A\rB\rC" gives "A\r" and "B\r",
// so callers who care about a cut end must compare sizes as well.
std::vector<std::string> sentencesIn(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t cr; (cr = bytes.find('\r', start)) != std::string::npos; start = cr + 1)
        out.push_back(bytes.substr(start, cr + 1 - start));
    return out;
}

// Returns a connected socket that the caller closes, or -1.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The flags a receiver's program reads back, for each framing: the line
// speed, the stop bits and the parity's sense as set. (Linux's pty driver
// always reports 8 data bits without parity, whatever was asked.)
TEST_F(Paced, ThePseudoTerminalCarriesTheFramingAndItsLinkGoesAtTheEnd)
{
    // The short wait keeps the endpoint open while the test reads the settings back, and then lets
    // the run end by itself.
    const std::string script = write("idle.tq20", "wait 0.6\n");
    for (const char* framing : {"8N1", "7E1", "8E1", "7O1", "8O2", "7N2"}) {
        SCOPED_TRACE(framing);
        const std::string link = path("enc");
        start({"--paced", "--serial-pty", link, "--serial-framing", framing, "--baud", "4800", script});
        // The group captures the device, which must be the one the link points to.
        const std::smatch m = awaitMessage(std::regex("serial output on (/dev/pts/[0-9]+) \\(" + link + "\\), " +
                                                      framing));
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(fs::read_symlink(link).string(), m[1].str());
        // O_NOCTTY keeps the device from becoming the test's controlling terminal.
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B4800));
        // The framing text is data bits, parity letter, stop bits. For 8O2 both flags must be set,
        // for 7E1 neither.
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, framing[2] == '2');
        EXPECT_EQ((t.c_cflag & PARODD) != 0, framing[1] == 'O');
        // Line mode would hold bytes back until a line is complete, and echo would send them back
        // to the program.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        ::close(fd);
        EXPECT_EQ(exitStatus(), 0) << stderrText();
        // symlink_status looks at the link itself. A plain exists() follows it, and would report a
        // link left pointing to a vanished device as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link stays after the run";
    }
}

TEST_F(Paced, SigtermRemovesTheLink)
{
    const std::string link = path("enc");
    // The script waits far longer than the test takes, so only the signal can end the run.
    start({"--paced", "--serial-pty", link, write("long.tq20", "wait 60\n")});
    ASSERT_FALSE(awaitMessage(std::regex("serial output on /dev/pts/")).empty());
    ASSERT_TRUE(fs::is_symlink(link));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(exitStatus(), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// Faults count the sentences the port sends, one a period: a receiver that
// reads on sees every third one with a wrong checksum and the rest whole.
TEST_F(Paced, ThePortsSentencesCarryTheFaultsAtTheirRate)
{
    const std::string link = path("enc");
    start({"--paced", "--serial-pty", link, "--sentence-rate", "10", "--fault", "checksum:every:3",
           write("enc.tq20", serialOn + "wait 3\n")});
    ASSERT_FALSE(awaitMessage(std::regex("serial output on /dev/pts/")).empty());
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Ten sentences a second for 2.5 seconds give about 25; the 12 asked for below leave room for
    // a slow machine. The script's three seconds outlast the reading.
    const std::vector<std::string> got = sentencesIn(readFor(fd, 2500ms));
    ::close(fd);
    EXPECT_EQ(exitStatus(), 0) << stderrText();
    ASSERT_GE(got.size(), 12u);
    std::vector<size_t> faulted;
    for (size_t i = 0; i < got.size(); ++i) {
        // The checksum is the low byte of the sum of all characters before it: 0x2DE for altitude
        // 2470, so DE is right and DF is the faulted one. Any other text fails the comparison
        // below.
        if (got[i] == "#AL +02470T+25DF\r") faulted.push_back(i);
        else EXPECT_EQ(got[i], "#AL +02470T+25DE\r") << i;
    }
    ASSERT_GE(faulted.size(), 3u);
    // Only distances are compared, because which sentence comes first depends on when the link was
    // opened. A lost sentence would change a distance.
    for (size_t k = 1; k < faulted.size(); ++k) EXPECT_EQ(faulted[k] - faulted[k - 1], 3u);
}

// One client reads throughout; one leaves at once; the run goes on to its
// end for the first, whole sentence after whole sentence.
TEST_F(Paced, TcpServesClientsThatComeAndGo)
{
    // Port 0 lets the system choose a free one; the message tells which.
    start({"--paced", "--serial-tcp", "0", "--sentence-rate", "10", write("enc.tq20", serialOn + "wait 3\n")});
    const std::smatch m = awaitMessage(std::regex("serial output on tcp 127\\.0\\.0\\.1:([0-9]+)"));
    ASSERT_FALSE(m.empty());
    const int port = std::stoi(m[1].str());
    const int leaving = connectTo(port);
    const int reading = connectTo(port);
    ASSERT_GE(leaving, 0);
    ASSERT_GE(reading, 0);
    // Gives the server time to accept both clients and send to them, so that one leaves in the
    // middle of the traffic.
    std::this_thread::sleep_for(300ms);
    ::close(leaving);
    // Longer than the script's three seconds: reading normally ends when the program closes the
    // connection.
    const std::string bytes = readFor(reading, 4000ms);
    ::close(reading);
    EXPECT_EQ(exitStatus(), 0) << stderrText();
    const std::vector<std::string> got = sentencesIn(bytes);
    EXPECT_GE(got.size(), 15u);
    for (const std::string& s : got) EXPECT_EQ(s, "#AL +02470T+25DE\r");
    // sentencesIn() drops an unfinished tail, but the byte count still includes it. With whole
    // sentences of 17 bytes the two sides are equal.
    EXPECT_EQ(bytes.size(), got.size() * got[0].size()) << "a cut sentence";
}

// Each bad value says what is wrong with the status of tq20-run's table, and
// nothing is sent or written: the endpoints open before the script runs.
TEST_F(Paced, BadValuesAreRefusedBeforeAnythingIsSent)
{
    // Stays bound and listening until all cases are done, so that its port is taken when the
    // program asks for it. No port is set before bind, so the system picks one and getsockname()
    // reads it back.
    const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t length = sizeof a;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&a), &length);
    const std::string busyPort = std::to_string(ntohs(a.sin_port));
    // Switches serial output on and runs frames, so an absent output file means the script did not
    // get that far.
    const std::string script = write("enc.tq20", serialOn + "frame 5\n");
    const std::string keep = write("keep.txt", "mine\n");
    fs::create_directories(path("folder"));
    const std::string out = path("out.serial");
    // Status 2 goes with a wrong value or combination of options, 1 with an endpoint that cannot
    // be opened. The message is only a part of standard error.
    const struct Case {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"--fault wobble:3", 2, "--fault: unknown fault: wobble (checksum, drop,"},
        {"--fault drop:p:2", 2, "p:P takes a probability above 0 and at most 1: p:2"},
        {"--serial-framing 9X3", 2, "framing must be data bits 7 or 8"},
        {"--fault-seed -1", 2, "the fault seed must be a whole number"},
        {"--paced --serial-pty --sentence-rate 0", 2, "--sentence-rate must be 1..10"},
        {"--paced --serial-pty --baud 7", 2, "--baud must be 50..4000000"},
        {"--paced --serial-tcp 70000", 2, "port must be 0..65535"},
        {"--serial-pty", 2, "--serial-pty needs --paced"},
        {"--serial-tcp 0", 2, "--serial-tcp needs --paced"},
        {"--serial-port /dev/null", 2, "--serial-port needs --paced"},
        {"--paced --serial-port " + path("folder"), 1, "cannot open " + path("folder") + ": Is a directory"},
        {"--paced --serial-port /dev/null", 1, "cannot open /dev/null: not a serial device"},
        {"--paced --serial-tcp " + busyPort, 1, "cannot listen on 127.0.0.1:" + busyPort + ": Address already in use"},
        {"--paced --serial-pty " + keep, 1, keep + " exists and is no symbolic link; it stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Every case also asks for a serial file, whose absence afterwards shows that nothing was
        // written.
        const Outcome o = runToEnd(c.arguments + " --serial " + out + " " + script, dir);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(out));
    }
    std::ifstream kept(keep);
    // The last case names this file as the place for the link; its content must survive the
    // refusal.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine\n");
    ::close(busy);
}

// A client that stops reading fills its buffers; from then on it loses
// whole sentences while the one that reads gets every one, and no send
// waits for it.
TEST(TcpEndpoint, AClientThatStopsReadingLosesWholeSentencesOnly)
{
    std::string why;
    std::unique_ptr<linkend::Endpoint> server = linkend::openTcp("127.0.0.1", 0, why);
    ASSERT_TRUE(server) << why;
    // The description ends in a colon and the port that the system chose.
    const int port = std::stoi(server->description().substr(server->description().rfind(':') + 1));
    const int stalled = connectTo(port);
    const int reading = connectTo(port);
    // A small receive buffer makes the stalled client fill up early in the run.
    const int small = 2048;
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The endpoint does its work only when called: watch() lists the descriptors, poll() waits on
    // them, serviced() handles what is ready. The list is built anew each time, since clients come
    // and go.
    const auto service = [&](int waitMs) {
        std::vector<pollfd> fds;
        server->watch(fds);
        if (::poll(fds.data(), fds.size(), waitMs) > 0) server->serviced(fds);
    };
    // Both clients must be accepted before the first send; one accepted later would miss sentences
    // and break the exact count.
    for (int i = 0; i < 20; ++i) service(10);
    std::string readBytes;
    const int count = 4000;
    // 54 bytes. The number is padded to five digits and stays below 4000, so every sentence has
    // this size and all of them together make 216,000 bytes.
    const size_t sentenceSize = std::string("ALT+00000C+00000L1013+0000X-padding-to-sixty-bytes-xx\r").size();
    auto slowest = std::chrono::nanoseconds(0);
    for (int i = 0; i < count; ++i) {
        char sentence[64];
        std::snprintf(sentence, sizeof sentence, "ALT+%05dC+00000L1013+0000X-padding-to-sixty-bytes-xx\r", i);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(server->send(sentence), "");
        // Only send() is timed, so the polling and reading of the test do not count.
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        service(0);
        char buffer[8192];
        // Emptied after every sentence without waiting, so that this client never falls behind.
        for (ssize_t n; (n = ::recv(reading, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) readBytes.append(buffer, size_t(n));
    }
    // Collects what was still on its way when the last sentence was sent.
    for (int i = 0; i < 50; ++i) {
        service(0);
        char buffer[8192];
        for (ssize_t n; (n = ::recv(reading, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) readBytes.append(buffer, size_t(n));
    }
    EXPECT_EQ(sentencesIn(readBytes).size(), size_t(count));
    // Shows that the stalled client really filled up; without that the rest of the test would
    // prove nothing.
    EXPECT_GT(server->skipped(), 0u);
    EXPECT_LT(slowest, 50ms);
    // What the stalled client holds is whole sentences in order.
    std::string stalledBytes;
    char buffer[8192];
    // The first read from this client, made after the last send, so it returns just what its
    // buffers took in.
    for (ssize_t n; (n = ::recv(stalled, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) stalledBytes.append(buffer, size_t(n));
    const std::vector<std::string> kept = sentencesIn(stalledBytes);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), size_t(count));
    // A sentence sent in part would join the next one up to its \r and show up with a wrong
    // length.
    for (const std::string& s : kept) EXPECT_EQ(s.size(), sentenceSize) << s;
    ::close(stalled);
    ::close(reading);
}

} // namespace
