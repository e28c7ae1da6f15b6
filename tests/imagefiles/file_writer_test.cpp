/*
 * Writes one fixed payload to regular files, links, FIFOs, a terminal and devices, then checks the
 * bytes, the type of the target and the names left in the folder. Most tests work in a folder of
 * their own made by the fixture, so comparing listings exposes a stray temporary file. Regular
 * targets are expected to be replaced through a temporary file and a rename, special ones to be
 * written in place. An empty string from the writer means success, and other text is the reason
 * for a failure. Threads, child processes and pipes set up the cases where the writer must wait,
 * lose its privileges or be killed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lcd/lcd.h"
#include "imagefiles/file_writer.h"
#include "imagefiles/image_io.h"

namespace fs = std::filesystem;

namespace {

// Only a bound on a broken writer, never a pacing: every wait below ends as
// soon as the awaited bytes or event are there.
constexpr int failureBoundMs = 20'000;
// Serves as both user and group id when a root run drops its privileges.
constexpr uid_t nobodyId = 65534;

// A file that cannot be opened reads as an empty string, so compare with non-empty content to
// prove that it exists.
std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads from fd until `expected` bytes arrived, the writer closed, or
// nothing came within the failure bound.
std::string readAvailable(int fd, size_t expected)
{
    // The bound applies to each wait, not to the whole read. Timeout, error and end of file all
    // return what has arrived so far, so the caller's comparison reports the shortfall. The last
    // chunk is kept whole, so surplus bytes also show up.
    std::string got;
    char chunk[4096];
    while (got.size() < expected) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, failureBoundMs) <= 0) break;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, size_t(n));
    }
    return got;
}

// Uses lstat, so a symlink reports itself and not what it points to. A missing path gives 0, which
// matches no file type.
mode_t typeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Follows links, unlike typeOf, and keeps the set-id and sticky bits as well as the nine
// permission bits.
mode_t permissionsOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Anything that is not a symlink gives an empty string, so callers can compare before and after
// without asking what the path is.
std::string linkTarget(const std::string& path)
{
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// The umask belongs to the whole process. Restoring it in the destructor also covers an ASSERT
// that returns early from the test.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }

private:
    mode_t saved_;
};

// Each line is 18 bytes, so the loop stops after 167 lines with 3006 bytes. The special-file test
// writes it all before reading on the same thread, so it must fit in the kernel's buffer for a
// pipe or terminal; a much larger payload would block there. The "\r\n" endings reveal any newline
// translation.
const std::string payload = [] {
    std::string s;
    for (int i = 0; s.size() < 3000; ++i) s += "#AL +0" + std::to_string(1000 + i) + "T+25D1\r\n";
    return s;
}();

class FileWriterTest : public ::testing::Test {
public:
    // Public: the case tables set up their files through it.
    fs::path dir;
    void SetUp() override
    {
        // Process id and test name keep test programs running at the same time apart. The removal
        // below clears what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() /
              ("tq20-writer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void emptyDir() const
    {
        // Collects the names first, because whether a directory iterator notices entries removed
        // during the walk is unspecified.
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path());
        for (const auto& e : entries) fs::remove_all(e);
    }

    // Every entry below dir: a leftover temporary file shows up here.
    std::set<std::string> files() const
    {
        // Names are relative to dir and include folders, for example "locked" and
        // "locked/out.raw". Links to folders are listed but not entered.
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            names.insert(e.path().lexically_relative(dir).string());
        return names;
    }
};

TEST_F(FileWriterTest, RegularFilesAppearWholeWithTheModeUsersExpect)
{
    // New files: 0666 without the bits of 027 is 0640, and without 002 it is 0664. The replaced
    // file has 0604 under umask 077, which would come out as 0600 if the umask were applied to it.
    // The 0444 case works because a rename needs write permission on the folder, not on the old
    // file.
    const struct {
        const char* name;
        const char* existing; // nullptr: no file yet
        mode_t existingMode;
        mode_t umask;
        mode_t expectedMode;
    } cases[] = {
        {"new file: 0666 less the umask", nullptr, 0, 027, 0640},
        {"new file, other umask", nullptr, 0, 002, 0664},
        {"replaced file keeps its bits", "old content that is longer than the new", 0604, 077, 0604},
        {"replaced read-only file", "old", 0444, 022, 0444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path("out.txt");
        // Also needed because an ordinary user could not reopen a read-only file left by a case to
        // fill it again.
        fs::remove(target);
        int oldFile = -1;
        if (c.existing != nullptr) {
            std::ofstream(target) << c.existing;
            ASSERT_EQ(::chmod(target.c_str(), c.existingMode), 0);
            // This descriptor stays tied to the old inode, whatever the name refers to after the
            // write.
            oldFile = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        }
        {
            UmaskScope mask(c.umask);
            ASSERT_EQ(filewriter::writeFile(target, payload.data(), payload.size()), "");
        }
        EXPECT_EQ(readFile(target), payload);
        EXPECT_EQ(permissionsOf(target), c.expectedMode);
        EXPECT_EQ(files(), (std::set<std::string>{"out.txt"}));
        if (oldFile >= 0) {
            // Renamed over, not rewritten: a reader of the old file still sees it whole.
            char buf[64] = {};
            // Reading one byte less than the zeroed buffer holds keeps a terminator for the string
            // comparison.
            EXPECT_EQ(::pread(oldFile, buf, sizeof buf - 1, 0), ssize_t(std::strlen(c.existing)));
            EXPECT_STREQ(buf, c.existing);
            ::close(oldFile);
        }
    }
}

TEST_F(FileWriterTest, SpecialFilesAreWrittenInPlaceAndStayWhatTheyAre)
{
    // Each case names a path and, where bytes can be read back, the
    // descriptor that receives them.
    struct Target {
        // A reader of -1 means the bytes cannot be read back, as with /dev/null; then only the
        // type, link and listing are checked.
        std::string path;
        int reader = -1;
        std::function<void()> release = [] {};
    };
    const struct {
        const char* name;
        std::function<Target(FileWriterTest&)> make;
    } cases[] = {
        {"FIFO with a reader",
         [](FileWriterTest& t) {
             Target x{t.path("fifo")};
             EXPECT_EQ(::mkfifo(x.path.c_str(), 0600), 0);
             // With O_NONBLOCK the open returns though no writer exists yet. A blocking open would
             // hang here, since the writer runs later on this same thread.
             x.reader = ::open(x.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return x;
         }},
        {"symlink to a FIFO",
         [](FileWriterTest& t) {
             Target x{t.path("link")};
             EXPECT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
             // The relative target is resolved from the link's own folder, so it names the FIFO
             // just made.
             fs::create_symlink("fifo", x.path);
             x.reader = ::open(x.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return x;
         }},
        {"terminal",
         [](FileWriterTest&) {
             // The writer is given the slave's path, and the bytes come out at the master.
             int master = -1, slave = -1;
             char name[256] = {};
             EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
             termios raw{};
             ::tcgetattr(slave, &raw);
             ::cfmakeraw(&raw); // bytes through unchanged, no "\n" to "\r\n"
             ::tcsetattr(slave, TCSANOW, &raw);
             Target x{name, master};
             // The slave stays open until the bytes have been read, so the writer's own close is
             // not the last one and does not hang up the terminal.
             x.release = [slave] { ::close(slave); };
             return x;
         }},
        {"character device", [](FileWriterTest&) { return Target{"/dev/null"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyDir();
        const Target target = c.make(*this);
        // Taken before the write. For the symlink case this is the type of the link itself, so a
        // writer that replaced the link with a regular file fails the comparison below.
        const mode_t type = typeOf(target.path);
        const std::string link = linkTarget(target.path);
        const std::set<std::string> before = files();

        EXPECT_EQ(filewriter::writeFile(target.path, payload.data(), payload.size()), "");
        EXPECT_EQ(typeOf(target.path), type);
        EXPECT_EQ(linkTarget(target.path), link);
        EXPECT_EQ(files(), before);
        if (target.reader >= 0) {
            EXPECT_EQ(readAvailable(target.reader, payload.size()), payload);
            ::close(target.reader);
        }
        target.release();
    }
}

TEST_F(FileWriterTest, SymlinksKeepPointingWhereTheyDid)
{
    fs::create_directories(dir / "real");
    const struct {
        const char* name;
        const char* linkTo;    // as stored in the link
        const char* reachedAt; // the file that receives the bytes, below dir
        const char* before;    // its content before, nullptr: absent
    } cases[] = {
        {"to a regular file in another folder", "real/data.txt", "real/data.txt", "old"},
        {"dangling: creates what it names", "real/new.txt", "real/new.txt", nullptr},
        {"through a second link", "second", "real/data.txt", "old"},
    };
    // Made once and kept for the whole table: the last case goes from link to second to
    // real/data.txt.
    fs::create_symlink("real/data.txt", dir / "second");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself, not the file it points to.
        fs::remove(dir / "link");
        fs::remove(dir / "real/new.txt");
        // Puts "old" back over the payload of an earlier case; otherwise the third case could pass
        // without anything being written.
        if (c.before != nullptr) std::ofstream(dir / c.reachedAt) << c.before;
        fs::create_symlink(c.linkTo, dir / "link");
        // Listed after the link is made. Adding reachedAt changes nothing when the file exists;
        // for the dangling link it adds the one new name allowed, real/new.txt.
        std::set<std::string> expected = files();
        expected.insert(c.reachedAt);

        EXPECT_EQ(filewriter::writeFile(path("link"), payload.data(), payload.size()), "");
        EXPECT_EQ(typeOf(path("link")), S_IFLNK);
        EXPECT_EQ(linkTarget(path("link")), c.linkTo);
        EXPECT_EQ(typeOf(path(c.reachedAt)), S_IFREG);
        EXPECT_EQ(readFile(dir / c.reachedAt), payload);
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(FileWriterTest, AFifoWithoutReaderIsAnnouncedThenWaitedFor)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The callback fulfils this promise, which can be done only once: a second announcement would
    // throw.
    std::promise<void> waiting;
    std::future<void> announced = waiting.get_future();
    std::string result = "not run";
    std::thread writer([&] {
        result = filewriter::writeFile(fifo, payload.data(), payload.size(),
                                       [&waiting] { waiting.set_value(); });
    });
    const bool told = announced.wait_for(std::chrono::milliseconds(failureBoundMs)) ==
                      std::future_status::ready;
    if (!told) {
        // Release a writer that waits unannounced, then give up.
        const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The thread must be joined before FAIL returns, because destroying a joinable thread ends
        // the program.
        writer.join();
        ::close(release);
        FAIL() << "the writer did not say it waits for a reader";
    }
    // Opening for reading is what releases the writer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Asking for one byte more than the payload keeps the read going until the writer closes, so
    // extra bytes are caught as well.
    const std::string got = readAvailable(reader, payload.size() + 1);
    ::close(reader);
    // The join also makes it correct to read result here, since the other thread wrote it without
    // a lock.
    writer.join();
    EXPECT_EQ(result, "");
    EXPECT_EQ(got, payload) << "everything, then end of file when the writer closed";
    EXPECT_EQ(typeOf(fifo), S_IFIFO);
}

TEST_F(FileWriterTest, FailuresAreReportedAndLeaveNothingBehind)
{
    // The reasons are the system's own error texts, without the path. In the last case a and b
    // point at each other, so resolving either one cannot end.
    const struct {
        const char* name;
        const char* target;
        std::function<void(FileWriterTest&)> setup;
        const char* reason;
    } cases[] = {
        {"missing folder", "no/such/x.png", [](FileWriterTest&) {}, "No such file or directory"},
        {"a folder", "taken", [](FileWriterTest& t) { fs::create_directory(t.dir / "taken"); },
         "Is a directory"},
        {"a loop of links", "a",
         [](FileWriterTest& t) {
             fs::create_symlink("b", t.dir / "a");
             fs::create_symlink("a", t.dir / "b");
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyDir();
        c.setup(*this);
        const std::set<std::string> before = files();
        EXPECT_EQ(filewriter::writeFile(path(c.target), payload.data(), payload.size()), c.reason);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(FileWriterTest, AFullDeviceGivesItsErrorAndStaysADevice)
{
    // Every write to /dev/full fails for lack of space. Both image writers must pass that error
    // on.
    struct stat before {};
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    std::vector<ColourIndex> frame(frameBytes, 0);
    EXPECT_EQ(imageio::writeRgbPng("/dev/full", frame.data(), 2), "No space left on device");
    EXPECT_EQ(imageio::writeRaw("/dev/full", frame.data()), "No space left on device");
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // For root, a rename over the target would replace the device node itself. The same inode and
    // device number show that the original node is still there.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileWriterTest, AnUnwritableFolderFailsClearly)
{
    fs::create_directory(dir / "locked");
    std::ofstream(dir / "locked" / "out.raw") << "old";
    const std::string target = path("locked/out.raw");
    // The superuser writes anywhere; a child dropped to "nobody" does not.
    std::string result;
    // Giving up root cannot be undone in this process, so a forked child does it and sends the
    // writer's answer back through a pipe.
    if (::geteuid() == 0) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group goes first: after setuid the process no longer has the right to change it.
            // Exit status 1 tells this failure apart from an answer of the writer.
            if (::setgid(nobodyId) != 0 || ::setuid(nobodyId) != 0) ::_exit(1);
            const std::string why = filewriter::writeFile(target, payload.data(), payload.size());
            (void)!::write(pipeFds[1], why.data(), why.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // SIZE_MAX is never reached, so this reads until the child exits. The parent has to close
        // its own write end first, or end of file would not come.
        result = readAvailable(pipeFds[0], SIZE_MAX);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not drop privileges";
    } else {
        // Read and search permission stay, so the old content can still be checked, but no entry
        // can be created or renamed in the folder.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        result = filewriter::writeFile(target, payload.data(), payload.size());
    }
    EXPECT_EQ(result, "Permission denied");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(files(), (std::set<std::string>{"locked", "locked/out.raw"}));
}

// The target does not exist at open, so the writer prepares a regular file. The FIFO appears only
// between write and commit, which means commit has to look at the target again before it renames.
TEST_F(FileWriterTest, ATargetThatBecameAFifoIsNotReplaced)
{
    const std::string target = path("out");
    filewriter::FileWriter out;
    ASSERT_EQ(out.open(target), "");
    ASSERT_EQ(out.write(payload.data(), payload.size()), "");
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_EQ(out.commit(), "is no longer a regular file");
    EXPECT_EQ(typeOf(target), S_IFIFO);
    // The single name is the FIFO, so the refused commit has removed its temporary file.
    EXPECT_EQ(files(), (std::set<std::string>{"out"}));
}

TEST_F(FileWriterTest, ASignalDuringAWriteRemovesTheTemporaryFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string target = path("out.raw");
        std::ofstream(target) << "old";
        // The child reports on `ready` once its temporary file holds bytes,
        // then blocks on `hold`, which never delivers.
        int ready[2], hold[2];
        // Both processes keep the write end of hold open, so the child's read blocks instead of
        // seeing end of file.
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(signal, SIG_DFL); // whatever the test binary was started with
            // Has to follow the reset above, which would otherwise undo the handlers.
            filewriter::removeTemporariesOnSignals();
            filewriter::FileWriter out;
            // Without the flush the payload could still sit in a buffer of the writer. Exit status
            // 1 here and 2 after the read both fail the check for death by signal.
            if (!out.open(target).empty() || !out.write(payload.data(), payload.size()).empty() ||
                !out.flush().empty())
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            char never;
            (void)!::read(hold[0], &never, 1);
            ::_exit(2);
        }
        ::close(ready[1]);
        char signalled = 0;
        // A child that fails early closes the last write end, so this read returns 0 and the test
        // fails instead of hanging.
        EXPECT_EQ(::read(ready[0], &signalled, 1), 1);
        EXPECT_EQ(files().size(), 2u) << "the temporary file beside the target";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Cleaning up is not enough: the child must still die of the same signal, so that its
        // parent sees the true cause.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        for (int fd : {ready[0], hold[0], hold[1]}) ::close(fd);
        // Only the target is left, and its old content shows that the unfinished write was not
        // renamed over it.
        EXPECT_EQ(files(), (std::set<std::string>{"out.raw"}));
        EXPECT_EQ(readFile(target), "old");
    }
}

} // namespace
