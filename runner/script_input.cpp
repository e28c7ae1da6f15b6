#include "runner/script_input.h"

#include "imagefiles/file_writer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waits until the FIFO has bytes to read or its writer has closed it; false
// with errno set when the wait failed or was given up.
bool waitReadable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        if (::poll(&ready, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
        if (filewriter::interrupted()) {
            errno = EINTR;
            return false;
        }
    }
}

} // namespace

// A FIFO read without blocking answers EAGAIN while a writer holds it open
// with nothing written yet, and 0 both at the end and while no writer has
// come; poll tells those two apart: it reports a hang-up only once a writer
// has opened the FIFO and closed it again.
ssize_t FifoReader::read(int fd, char* into, size_t size, const std::function<void()>& waiting)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n > 0) {
            writerSeen_ = true;
            return n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        if (n < 0) {
            writerSeen_ = true;
        } else if (writerSeen_) {
            return 0;
        } else {
            pollfd hungUp{fd, POLLIN, 0};
            if (::poll(&hungUp, 1, 0) > 0 && (hungUp.revents & POLLHUP) != 0) return 0;
            if (!told_ && waiting) waiting();
            told_ = true;
        }
        if (!waitReadable(fd)) return -1;
    }
}

ScriptInput::~ScriptInput()
{
    // Standard input is only borrowed: owned_ stays false for it and it is left open.
    if (owned_) ::close(fd_);
}

std::string ScriptInput::open(const std::string& path, const std::function<void()>& waiting)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        // Without blocking, so that a FIFO with no writer yet is waited for
        // with a word rather than in silence.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) return std::strerror(errno);
        owned_ = true;
    }
    // Reading a directory fails only at the first read, which a stream would
    // take for an empty script.
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (owned_) {
        fifo_ = S_ISFIFO(st.st_mode);
        waiting_ = waiting;
        // Anything but a FIFO reads as it always would.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (!fifo_ && (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)) return std::strerror(errno);
    }
    return {};
}

ScriptInput::int_type ScriptInput::underflow()
{
    if (fd_ < 0 || !failure_.empty()) return traits_type::eof();
    for (;;) {
        const ssize_t n = fifo_ ? fifoReader_.read(fd_, buffer_, sizeof buffer_, waiting_)
                                : ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) {
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(buffer_[0]);
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        failure_ = std::strerror(errno);
        return traits_type::eof();
    }
}
