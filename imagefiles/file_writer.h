// The one way the runner writes its output files (frames, serial sentences).
//
// What a path names decides how it is written:
// - A regular file, or a path where nothing exists yet, is written to a
//   temporary file beside it ("NAME.tmp-XXXXXX") that is flushed to disk and
//   renamed into place on commit, so the path holds the old file or the whole
//   new one, never a part. A new file gets the permissions open(O_CREAT, 0666)
//   would give it (umask, default ACLs); a replaced file keeps its permission
//   bits, as an editor saving it would. Owner and other hard links are not
//   carried over: the name gets a new file.
// - A symlink stays as it is and keeps pointing where it did. If it leads to
//   a regular file (or to nothing yet), that file is written atomically as
//   above at the end of the chain of links; otherwise what it leads to is
//   written in place.
// - A FIFO, terminal or any other device is opened and written in place,
//   never replaced and never made the controlling terminal. A FIFO without a
//   reader blocks like `cat > FIFO`, after a WaitNotice says so.
//   For standard output through a link such as /dev/stdout, use "-" in the
//   runner: a link to a regular file is replaced, not written through.
//
// Every failure comes back as text; the descriptor is always closed and a
// temporary file always removed, also when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends the process once removeTemporariesOnSignals() is installed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace filewriter {

// Called once, before the writer blocks on a FIFO that has no reader yet.
using WaitNotice = std::function<void()>;

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { abandon(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Each returns an empty string on success, else the reason. After a
    // failure the output is already abandoned and every later call returns
    // the same reason.
    std::string open(const std::string& path, const WaitNotice& waiting = {});
    std::string write(const void* data, size_t size);
    // Hands buffered bytes to the target now (a reader of a FIFO sees them).
    std::string flush();
    // Completes the output: flushes, and for a regular file syncs it to disk
    // and renames it into place.
    std::string commit();
    // Drops an unfinished output: closes it and removes the temporary file.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }
    // A FIFO or terminal: someone may be reading as the bytes arrive.
    bool live() const { return live_; }

private:
    std::string fail(int error);
    std::string fail(const std::string& reason);
    std::string openTemporary(const std::string& target, const struct ::stat* existing);
    std::string openInPlace(const std::string& path, const struct ::stat& expected, bool followLink,
                            const WaitNotice& waiting);
    std::string writeOut(const char* data, size_t size);

    int fd_ = -1;
    bool live_ = false;
    int slot_ = -1;          // signal-cleanup registry entry of the temporary file
    std::string target_;     // where the output ends up
    std::string tempPath_;   // empty when written in place
    std::string failure_;
    std::vector<char> buffer_;
};

// Writes a whole buffer through a FileWriter.
std::string writeFile(const std::string& path, const void* data, size_t size,
                      const WaitNotice& waiting = {});

// A path that the signals below remove as they remove temporary files, for
// something a run makes beside its outputs (the link to a pseudo-terminal).
// Removing it at the end is the owner's; this only covers the signals.
class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    ~RemovedOnSignal() { release(); }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
    // Empty on success, else why (too many paths, or too long a path).
    std::string arm(const std::string& path);
    void release();

private:
    int slot_ = -1;
};

// Asked when a signal whose handler returned interrupts a wait for a FIFO's
// other end or a write: true gives the file up with EINTR ("Interrupted
// system call"), false waits on. tq20-run sets none (its signals end it);
// the Python module asks Python, so that Ctrl+C reaches the caller.
using InterruptCheck = bool (*)();
void setInterruptCheck(InterruptCheck check);
// The check's answer; false when none is set.
bool interrupted();

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files of
// unfinished outputs before ending the process as the signal would have. A
// signal the process was started with ignored stays ignored.
void removeTemporariesOnSignals();

} // namespace filewriter
