// The runner's script parser and interpreter with arbitrary scripts, each
// also parsed alone as --check does. Files the scripts write (and the
// pictures a failed compare leaves) land in a private scratch directory,
// emptied after each input and removed at the end of the run:
// inputs that name another directory are skipped, and so are frame or tick
// counts that would only make the run slow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "frontpanel/script.h"
#include "runner/script.h"

namespace {

bool acceptable(const std::string& s)
{
    if (s.find('/') != std::string::npos) return false;
    int digits = 0;
    for (char ch : s) {
        digits = (ch >= '0' && ch <= '9') ? digits + 1 : 0;
        if (digits > 5) return false;
    }
    for (const char* word : {"frame", "tick"})
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) {
            size_t i = at + std::string(word).size();
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '+')) ++i;
            size_t n = 0;
            while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') ++n;
            if (n > 3) return false;
        }
    return true;
}

// Every message is one line that prints: no byte of the script reaches the
// terminal as a control character.
bool printableLines(const std::string& messages)
{
    for (const char ch : messages) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && ch != '\n') || byte == 0x7F) return false;
    }
    return true;
}

const std::string linePrefix = "tq20-run: line ";

// The line number of the first "tq20-run: line N: " message, or 0.
long firstLine(const std::string& messages)
{
    if (messages.rfind(linePrefix, 0) != 0) return 0;
    return std::strtol(messages.c_str() + linePrefix.size(), nullptr, 10);
}

} // namespace

// The scratch directory, emptied after every input (a long run would
// otherwise pile up its pictures) and removed at the end of the run.
static std::filesystem::path scratch;

static void removeScratch()
{
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(scratch, ignored);
}

static void emptyScratch()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In TMPDIR, as the system's temporary files are.
    std::string dir = (std::filesystem::temp_directory_path() / "tq20-fuzz-script-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
    scratch = dir;
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string script(reinterpret_cast<const char*>(data), size);
    if (!acceptable(script)) return 0;
    std::istringstream parsed(script);
    std::ostringstream checkErr;
    const int checkStatus = checkScript(parsed, checkErr);
    // The parse reports each bad line on its own line, and only bad lines.
    const std::string checkMessages = checkErr.str();
    if (checkStatus != runOk && checkStatus != runScriptError) std::abort();
    if ((checkStatus == runOk) != checkMessages.empty()) std::abort();
    for (size_t at = 0; at < checkMessages.size();) {
        const size_t end = checkMessages.find('\n', at);
        if (end == std::string::npos || checkMessages.compare(at, linePrefix.size(), linePrefix) != 0)
            std::abort();
        at = end + 1;
    }
    if (!printableLines(checkMessages)) std::abort();
    // A line read without running it (script::view, what the page asks)
    // parses exactly when the check takes it.
    std::set<int> refused;
    for (const auto& failure : script::check(script)) refused.insert(failure.first);
    const std::vector<std::string> lines = script::splitLines(script);
    for (size_t i = 0; i < lines.size(); ++i)
        if (script::view(lines[i]).problem.empty() == refused.contains(int(i) + 1)) std::abort();

    std::istringstream in(script);
    std::ostringstream out, err;
    const int status = runScript(in, RunnerOptions{}, out, err);
    // A failure always explains itself on one line naming the script line.
    if (status != runOk && err.str().rfind("tq20-run: ", 0) != 0) std::abort();
    if (status == runOk && !err.str().empty()) std::abort();
    if (!printableLines(err.str())) std::abort();
    // A run never gets past a line the parse refused.
    if (checkStatus != runOk && (status == runOk || firstLine(err.str()) > firstLine(checkMessages)))
        std::abort();
    emptyScratch();
    return 0;
}
