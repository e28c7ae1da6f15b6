/*
 * Turns a file descriptor into a stream buffer: open supplies the descriptor, then underflow
 * refills buffer_ block by block as the stream drains it. A failed read looks like end of input to
 * the stream, so failure() has to be asked afterwards.
 */
#include "runner/script_input.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ScriptInput::~ScriptInput()
{
    // Standard input is only borrowed: owned_ stays false for it and it is left open.
    if (owned_) ::close(fd_);
}

std::string ScriptInput::open(const std::string& path)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return std::strerror(errno);
        owned_ = true;
    }
    // Reading a directory fails only at the first read, which a stream would
    // take for an empty script.
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return {};
}

ScriptInput::int_type ScriptInput::underflow()
{
    // A read error is final; later calls do not retry.
    if (fd_ < 0 || !failure_.empty()) return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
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
