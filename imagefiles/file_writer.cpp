#include "imagefiles/file_writer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace filewriter {
namespace {

// Bytes gathered before a write(2): a PNG arrives in pieces of a few
// kilobytes and serial sentences in pieces of twenty bytes.
constexpr size_t bufferCapacity = 64 * 1024;
// Linux follows at most 40 links while resolving one path.
constexpr int maxLinkHops = 40;
// Temporary names are random; a clash with an existing file only costs a retry.
constexpr int maxNameAttempts = 100;
constexpr int tagLength = 6;
constexpr char temporaryInfix[] = ".tmp-";
// What open(O_CREAT, 0666) would be asked for; the umask takes its share.
constexpr mode_t newFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
// The bits a replaced file passes on; set-id bits do not belong on output.
constexpr mode_t keptPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

const char* const notOpenReason = "no file is open";
const char* const changedReason = "changed while it was being opened";
const char* const noLongerRegularReason = "is no longer a regular file";
const char* const registryFullReason = "too many files being written at once";

// The temporary files a signal handler must remove. Fixed storage and
// lock-free flags, because a handler may neither allocate nor lock.
constexpr int registrySlots = 16;
enum SlotState : int { slotFree, slotClaimed, slotArmed };
struct Slot {
    std::atomic<int> state{slotFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
Slot registry[registrySlots];

int claimSlot()
{
    for (int i = 0; i < registrySlots; ++i) {
        int expected = slotFree;
        if (registry[i].state.compare_exchange_strong(expected, slotClaimed)) return i;
    }
    return -1;
}

void armSlot(int slot, const std::string& path)
{
    std::memcpy(registry[slot].path, path.c_str(), path.size() + 1);
    registry[slot].state.store(slotArmed, std::memory_order_release);
}

void releaseSlot(int slot)
{
    if (slot >= 0) registry[slot].state.store(slotFree, std::memory_order_release);
}

void removeTemporariesAndRaise(int signal)
{
    for (Slot& slot : registry)
        if (slot.state.load(std::memory_order_acquire) == slotArmed) ::unlink(slot.path);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Still blocked while the handler runs: delivered, with its default
    // action, as soon as the handler returns.
    raise(signal);
}

// Keeps the cleanup signals away while a temporary file and its registry
// entry come and go together.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int s : cleanupSignals) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

std::string randomTag()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // splitmix64 over pid, time and a counter: distinct per call and per
    // process; O_EXCL makes a clash harmless anyway.
    uint64_t x = (uint64_t(::getpid()) << 32) ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string tag;
    for (int i = 0; i < tagLength; ++i, x /= sizeof alphabet - 1) tag += alphabet[x % (sizeof alphabet - 1)];
    return tag;
}

bool sameFile(const struct ::stat& a, const struct ::stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows a chain of links one step at a time, so a link to a name that does
// not exist yet resolves to the name it would create. Returns a reason on failure.
std::string resolveLinks(const std::string& path, std::string& resolved)
{
    std::string current = path;
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct ::stat st {};
        // A failing lstat is met again, and reported, by the caller.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = current;
            return {};
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0) return std::strerror(errno);
        if (size_t(length) == sizeof target) return std::strerror(ENAMETOOLONG);
        const std::string next(target, size_t(length));
        current = next.front() == '/' ? next : directoryOf(current) + next;
    }
    return std::strerror(ELOOP);
}

std::atomic<InterruptCheck> interruptCheck{nullptr};

int openRetrying(const std::string& path, int flags, mode_t mode = 0)
{
    for (;;) {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
        if (interrupted()) {
            errno = EINTR; // whatever the check left there
            return -1;
        }
    }
}

} // namespace

std::string FileWriter::fail(int error) { return fail(std::string(std::strerror(error))); }

std::string FileWriter::fail(const std::string& reason)
{
    abandon();
    failure_ = reason;
    return failure_;
}

std::string FileWriter::open(const std::string& path, const WaitNotice& waiting)
{
    abandon();
    failure_.clear();
    buffer_.reserve(bufferCapacity);

    struct ::stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno != ENOENT) return fail(errno);
        return openTemporary(path, nullptr);
    }
    if (S_ISREG(entry.st_mode)) return openTemporary(path, &entry);
    if (!S_ISLNK(entry.st_mode)) return openInPlace(path, entry, false, waiting);

    // A symlink is never replaced: what it leads to is written instead.
    struct ::stat reached {};
    const bool dangling = ::stat(path.c_str(), &reached) != 0;
    if (dangling && errno != ENOENT) return fail(errno);
    if (!dangling && !S_ISREG(reached.st_mode)) return openInPlace(path, reached, true, waiting);

    std::string resolved;
    if (const std::string why = resolveLinks(path, resolved); !why.empty()) return fail(why);
    struct ::stat end {};
    if (::lstat(resolved.c_str(), &end) != 0) {
        if (errno != ENOENT) return fail(errno);
        return openTemporary(resolved, nullptr);
    }
    if (!S_ISREG(end.st_mode) || (!dangling && !sameFile(end, reached))) return fail(changedReason);
    return openTemporary(resolved, &end);
}

std::string FileWriter::openTemporary(const std::string& target, const struct ::stat* existing)
{
    // Created with the old file's bits (or 0666) so the umask applies as it
    // would to a plain open(O_CREAT), and the content is never readable by
    // more people than the finished file will be.
    const mode_t createMode = existing != nullptr ? existing->st_mode & keptPermissionBits : newFileMode;
    const SignalsHeld held;
    const int slot = claimSlot();
    if (slot < 0) return fail(registryFullReason);
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < maxNameAttempts && fd < 0; ++attempt) {
        name = target + temporaryInfix + randomTag();
        if (name.size() >= PATH_MAX) {
            releaseSlot(slot);
            return fail(ENAMETOOLONG);
        }
        fd = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            releaseSlot(slot);
            return fail(error);
        }
    }
    if (fd < 0) {
        releaseSlot(slot);
        return fail(EEXIST);
    }
    armSlot(slot, name);
    // Exact bits despite the umask. Best effort: a file system without Unix
    // modes keeps what it gives every file.
    if (existing != nullptr) (void)::fchmod(fd, existing->st_mode & keptPermissionBits);
    fd_ = fd;
    slot_ = slot;
    tempPath_ = name;
    target_ = target;
    live_ = false;
    return {};
}

std::string FileWriter::openInPlace(const std::string& path, const struct ::stat& expected,
                                    bool followLink, const WaitNotice& waiting)
{
    // Never the controlling terminal, never a link swapped in since lstat.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    // Non-blocking first: a FIFO without a reader answers ENXIO at once
    // instead of waiting unannounced, and a terminal line without carrier
    // does not hold the open.
    int fd = openRetrying(path, flags | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO && S_ISFIFO(expected.st_mode)) {
        if (waiting) waiting();
        fd = openRetrying(path, flags);
    }
    if (fd < 0) return fail(errno);
    fd_ = fd;
    struct ::stat opened {};
    if (::fstat(fd, &opened) != 0) return fail(errno);
    if (!sameFile(opened, expected)) return fail(changedReason);
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return fail(errno);
    target_ = path;
    live_ = S_ISFIFO(opened.st_mode) || ::isatty(fd) == 1;
    return {};
}

std::string FileWriter::writeOut(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) {
            if (interrupted()) return fail(EINTR);
            continue;
        }
        if (written < 0) return fail(errno);
        // write(2) never returns 0 for a non-empty request on a file or
        // device that can still take bytes.
        if (written == 0) return fail(EIO);
        data += written;
        size -= size_t(written);
    }
    return {};
}

std::string FileWriter::write(const void* data, size_t size)
{
    if (!failure_.empty()) return failure_;
    if (fd_ < 0) return notOpenReason;
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > bufferCapacity)
        if (const std::string failure = flush(); !failure.empty()) return failure;
    if (size >= bufferCapacity) return writeOut(bytes, size);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return {};
}

std::string FileWriter::flush()
{
    if (!failure_.empty()) return failure_;
    if (fd_ < 0) return notOpenReason;
    if (buffer_.empty()) return {};
    const std::string failure = writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return failure;
}

std::string FileWriter::commit()
{
    if (!failure_.empty()) return failure_;
    if (fd_ < 0) return notOpenReason;
    if (const std::string failure = flush(); !failure.empty()) return failure;
    if (!tempPath_.empty() && ::fsync(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    live_ = false;
    if (tempPath_.empty()) return {};

    // Whatever took the target's place since open (a FIFO, a link) stays.
    struct ::stat now {};
    if (::lstat(target_.c_str(), &now) == 0) {
        if (!S_ISREG(now.st_mode)) return fail(noLongerRegularReason);
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    const SignalsHeld held;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return fail(errno);
    releaseSlot(slot_);
    slot_ = -1;
    tempPath_.clear();
    return {};
}

void FileWriter::abandon()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) {
        const SignalsHeld held;
        ::unlink(tempPath_.c_str());
        releaseSlot(slot_);
    }
    slot_ = -1;
    tempPath_.clear();
    buffer_.clear();
    live_ = false;
}

std::string writeFile(const std::string& path, const void* data, size_t size, const WaitNotice& waiting)
{
    FileWriter out;
    if (const std::string failure = out.open(path, waiting); !failure.empty()) return failure;
    if (const std::string failure = out.write(data, size); !failure.empty()) return failure;
    return out.commit();
}

std::string RemovedOnSignal::arm(const std::string& path)
{
    release();
    if (path.size() >= PATH_MAX) return "the path is too long";
    const SignalsHeld held;
    slot_ = claimSlot();
    if (slot_ < 0) return registryFullReason;
    armSlot(slot_, path);
    return {};
}

void RemovedOnSignal::release()
{
    const SignalsHeld held;
    releaseSlot(slot_);
    slot_ = -1;
}

void setInterruptCheck(InterruptCheck check) { interruptCheck.store(check); }

bool interrupted()
{
    const InterruptCheck check = interruptCheck.load();
    return check != nullptr && check();
}

void removeTemporariesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndRaise;
    sigemptyset(&action.sa_mask);
    for (int s : cleanupSignals) sigaddset(&action.sa_mask, s);
    for (int s : cleanupSignals) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

} // namespace filewriter
