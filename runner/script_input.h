// Reading a script from a file or standard input, with read errors kept
// rather than taken for the end of the script.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

#include <sys/types.h>

// Reads a FIFO opened without blocking as a blocking read would, except
// that while no writer has opened it yet, waiting() is called once before
// the read waits for one, so that the wait does not pass for a hang.
class FifoReader {
public:
    // Bytes read, 0 at the end (the writer closed), or -1 with errno set.
    ssize_t read(int fd, char* into, size_t size, const std::function<void()>& waiting);

private:
    bool writerSeen_ = false;
    bool told_ = false;
};

class ScriptInput : public std::streambuf {
public:
    ScriptInput() = default;
    ~ScriptInput() override;
    ScriptInput(const ScriptInput&) = delete;
    ScriptInput& operator=(const ScriptInput&) = delete;

    // Opens path, or takes standard input for "-". Returns an empty string,
    // or why the script cannot be read (a directory among the reasons). A
    // FIFO without a writer yet is waited for, after waiting() says so.
    std::string open(const std::string& path, const std::function<void()>& waiting = {});

    // The reason reading stopped early, or an empty string when the script
    // was read to its end.
    const std::string& failure() const { return failure_; }

protected:
    int_type underflow() override;

private:
    static constexpr size_t bufferBytes = 4096;
    int fd_ = -1;
    bool owned_ = false;
    bool fifo_ = false;
    FifoReader fifoReader_;
    std::function<void()> waiting_;
    std::string failure_;
    char buffer_[bufferBytes] = {};
};
