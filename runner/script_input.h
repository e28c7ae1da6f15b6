// Reading a script from a file or standard input, with read errors kept
// rather than taken for the end of the script.
#pragma once

#include <streambuf>
#include <string>

class ScriptInput : public std::streambuf {
public:
    ScriptInput() = default;
    ~ScriptInput() override;
    ScriptInput(const ScriptInput&) = delete;
    ScriptInput& operator=(const ScriptInput&) = delete;

    // Opens path, or takes standard input for "-". Returns an empty string,
    // or why the script cannot be read (a directory among the reasons).
    std::string open(const std::string& path);

    // The reason reading stopped early, or an empty string when the script
    // was read to its end.
    const std::string& failure() const { return failure_; }

protected:
    int_type underflow() override;

private:
    static constexpr size_t bufferBytes = 4096;
    int fd_ = -1;
    bool owned_ = false;
    std::string failure_;
    char buffer_[bufferBytes] = {};
};
