/*
 * Turns settings records, recorded sessions and link fragments into text and back, and plays a
 * script on the panel. A recorded session goes out through linkScript(), which merges its counts,
 * and linkBody(), which packs the result. parseFragment() reverses that packing and hands back
 * script text that a PagePlayer can run. The player cuts the script at an excessive count before
 * script::Player sees it, and its host keeps sentences and reference pictures in the PagePlayer
 * itself. References must be added before their compare line runs, and the take functions clear
 * the flag they report.
 */
#include "web/page_session.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "frontpanel/keys.h"
#include "frontpanel/picture_compare.h"
#include "lcd/lcd.h"

namespace webpage {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Takes either case, although the writers here produce lower case; -1 marks a character that is no
// hexadecimal digit, so callers test for it before combining two digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string> splitOn(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is <= so that a trailing separator still yields its empty last part: "a;" gives "a"
    // and "", and empty text gives one empty part. Callers decide what an empty part means.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The compact form's own counts, "f12" and "t3": digits and nothing else.
bool digitsOnly(std::string_view text)
{
    // all_of holds for an empty range, so without the first test a lone "f" would pass for a frame
    // count.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters a link body carries as they are; everything else is %XX.
bool plainInLink(char c)
{
    // isalnum is undefined for negative values, which a plain char above 0x7F can have; hence the
    // cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

} // namespace

// ---- Keep Settings ----------------------------------------------------------

std::string settingsText(const frontpanel::SettingsRecord& record)
{
    std::string text;
    text.reserve(2 * record.size());
    for (uint8_t byte : record) {
        // High half first: the byte 0x3A becomes "3a", the order settingsFromText() reads.
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0xF];
    }
    return text;
}

bool settingsFromText(std::string_view text, frontpanel::SettingsRecord& record)
{
    // A record is short; longer text is damaged before it is decoded.
    if (text.size() % 2 != 0 || text.size() > 2 * frontpanel::settingsRecordBytes()) return false;
    // Decoded into a local record and moved out after the last check, so the caller's record is
    // unchanged whenever the result is false.
    frontpanel::SettingsRecord read(text.size() / 2);
    const size_t size = read.size();
    for (size_t i = 0; i < size; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        read[i] = uint8_t(high << 4 | low);
    }
    if (!frontpanel::settingsRecordIntact(read)) return false;
    record = std::move(read);
    return true;
}

bool SettingsMemory::load(frontpanel::SettingsRecord& record)
{
    // Empty text means that nothing was kept, which is no damage, so unreadable_ stays as it is;
    // text that fails to decode sets it.
    if (stored_.empty()) return false;
    if (settingsFromText(stored_, record)) return true;
    unreadable_ = true;
    return false;
}

void SettingsMemory::unreadable() { unreadable_ = true; }

// The instrument saves whenever its menus are left; the text changes only
// when the record does.
void SettingsMemory::save(const frontpanel::SettingsRecord& record)
{
    std::string text = settingsText(record);
    // An equal record leaves changed_ alone, so a save that alters nothing gives the page no
    // reason to write its storage again.
    if (text == stored_) return;
    stored_ = std::move(text);
    changed_ = true;
}

void SettingsMemory::setStored(std::string text)
{
    stored_ = std::move(text);
    // This text came from the page, so it need not be handed back as a change.
    changed_ = false;
}

bool SettingsMemory::takeChanged() { return std::exchange(changed_, false); }
bool SettingsMemory::takeUnreadable() { return std::exchange(unreadable_, false); }

// ---- The session as a script ------------------------------------------------

// Made with the page, so that the recorder is the panel's first observer
// and every later one (the animation's notes) comes after it.
SessionScript::SessionScript(frontpanel::FrontPanel& panel)
    : panel_(panel), recorder_(panel, lines_, startOf(panel))
{
}

// The page's loop runs while the instrument is on, and a session starts
// with the page or a script's program-start state.
frontpanel::SessionRecorder::Start SessionScript::startOf(const frontpanel::FrontPanel& panel)
{
    return {panel.running(), false};
}

void SessionScript::restart()
{
    // Cleared before the recorder restarts, since the recorder writes into these same lines and
    // anything it writes on restarting must survive.
    lines_.kept.clear();
    recorder_.restart(startOf(panel_));
}

std::vector<std::string> SessionScript::allLines() const
{
    std::vector<std::string> all = lines_.kept;
    // A run still being counted has not reached the kept lines. It is added to the copy, so asking
    // for the script midway leaves the kept lines as they are.
    if (std::string run = recorder_.countedRun(); !run.empty()) all.push_back(std::move(run));
    return all;
}

std::string SessionScript::script() const
{
    std::string out = "# a session of the TQ-20 simulator's web page, for tq20-run\n";
    for (const std::string& line : allLines()) out += line + '\n';
    return out;
}

std::string SessionScript::linkScript() const
{
    std::string out;
    long passes = 0;
    long ticks = 0;
    // Writes the pending counts and zeroes them. "tick 1", "frame 2", "tick 3", "key UP" come out
    // as "tick 4", "frame 2", "key UP"; a count of zero writes no line.
    const auto flush = [&] {
        if (ticks > 0) out += script::line("tick", ticks) + '\n';
        if (passes > 0) out += script::line("frame", passes) + '\n';
        passes = ticks = 0;
    };
    for (const std::string& line : allLines()) {
        const script::LineView v = script::view(line);
        // Comment and blank lines are dropped without a flush, so the counts on either side of
        // them still merge.
        if (v.command.empty()) continue;
        if (v.hasCount && v.problem.empty()) {
            (v.command == "frame" ? passes : ticks) += v.count;
            continue;
        }
        // The counts gathered so far belong before this input; writing them later would move the
        // input ahead of time that had already passed.
        flush();
        out += v.code + '\n';
    }
    // The script may end in a run, which no later input would write out.
    flush();
    return out;
}

// ---- Links ------------------------------------------------------------------

std::string linkBody(std::string_view script)
{
    std::string body;
    for (const std::string& raw : script::splitLines(script)) {
        const script::LineView v = script::view(raw);
        const std::vector<std::string>& w = v.words;
        if (w.empty()) continue;
        std::vector<std::string> shown;
        // A line the language finds faulty is not shortened: it travels word by word below, so the
        // fault shows when the script is played.
        if (v.command == "key" && v.problem.empty()) {
            shown = {w[1]};
        } else if (v.hasCount && v.problem.empty()) {
            // The first letter and the parsed count: "frame 12" becomes "f12", which
            // decodeLinkLine() expands again.
            shown = {std::string(1, v.command[0]) + std::to_string(v.count)};
        } else {
            shown = w;
        }
        if (!body.empty()) body += ';';
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i > 0) body += '.';
            for (char c : shown[i]) {
                // The separators '.', ';' and '&' are not plain, so inside a word they are escaped
                // ('.' as "%2e") and cannot be mistaken for the end of a word, line or part.
                if (plainInLink(c)) {
                    body += c;
                } else {
                    const auto byte = static_cast<unsigned char>(c);
                    body += '%';
                    body += hexDigits[byte >> 4];
                    body += hexDigits[byte & 0xF];
                }
            }
        }
    }
    return body;
}

namespace {

// One line of a link body back to a script line; false with a message for
// what the encoder never writes.
bool decodeLinkLine(std::string_view token, std::string& line, std::string& message)
{
    std::vector<std::string> decoded;
    // Split before the escapes are decoded, so that a "%2e" remains a dot within its word.
    for (const std::string& word : splitOn(token, '.')) {
        std::string text;
        for (size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            if (c == '%') {
                // A '%' too near the end of the word gives -1 here instead of a read past it, so
                // "%4" is refused like "%zz".
                const int high = i + 1 < word.size() ? hexValue(word[i + 1]) : -1;
                const int low = i + 2 < word.size() ? hexValue(word[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    message = "a '%' not followed by two hexadecimal digits";
                    return false;
                }
                const char byte = char(high << 4 | low);
                // A line break or other control character would make one
                // line of the link several lines of script.
                if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
                    message = "a control character (%" + word.substr(i + 1, 2) + ")";
                    return false;
                }
                text += byte;
                // Skips the two digits; the loop's own step passes the '%'.
                i += 2;
            } else if (plainInLink(c)) {
                text += c;
            } else {
                message = std::string("the character '") + (std::isprint(static_cast<unsigned char>(c)) ? c : '?') +
                          "', which links of this page do not use";
                return false;
            }
        }
        if (text.empty()) {
            message = "an empty word";
            return false;
        }
        decoded.push_back(std::move(text));
    }
    if (decoded.size() == 1) {
        const std::string& only = decoded[0];
        // Key names are tried before counts, so a word that is a key is read as one whatever
        // letter it starts with.
        if (frontpanel::keyCode(only)) {
            line = "key " + only;
            return true;
        }
        // "t3" becomes "tick 3". The digits are copied without a look at their size; checkedText()
        // applies the page's cap. A word such as "frame" fails the digit test and goes on as an
        // ordinary word.
        if ((only[0] == 'f' || only[0] == 't') && digitsOnly(std::string_view(only).substr(1))) {
            line = (only[0] == 'f' ? "frame " : "tick ") + only.substr(1);
            return true;
        }
    }
    line.clear();
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (i > 0) line += ' ';
        line += decoded[i];
    }
    return true;
}

} // namespace

Fragment parseFragment(std::string_view fragment)
{
    Fragment f;
    // Checked before any splitting, so an oversized fragment costs no further work.
    if (fragment.size() > maxLinkBytes) {
        f.message = "the link is longer than " + std::to_string(maxLinkBytes / 1024) + " kB";
        return f;
    }
    std::string body;
    bool haveBody = false;
    for (const std::string& part : splitOn(fragment, '&')) {
        if (part.empty()) continue;
        if (part == "embed") {
            f.embed = true;
        } else if (part.rfind("run=", 0) == 0) {
            // A refusal returns at once, but an "embed" that came before the refused part stays
            // set in the result.
            if (haveBody) {
                f.message = "the link holds two scripts (run=)";
                return f;
            }
            // Kept apart from the body's text because "run=" with nothing after it still counts as
            // a script, an empty one.
            haveBody = true;
            body = part.substr(4);
        } else {
            // The message quotes at most 20 bytes of the part, with unprintable ones as '?'.
            std::string shown = part.substr(0, 20);
            for (char& c : shown)
                if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
            f.message = "the link's part \"" + shown + (part.size() > 20 ? "..." : "") +
                        "\" is neither embed nor run=";
            return f;
        }
    }
    if (!haveBody) return f;
    std::string script;
    int number = 0;
    for (const std::string& token : splitOn(body, ';')) {
        ++number;
        if (token.empty()) continue;
        std::string line;
        std::string why;
        if (!decodeLinkLine(token, line, why)) {
            f.message = "line " + std::to_string(number) + " of the link holds " + why;
            return f;
        }
        script += line + '\n';
        // The body's own limit does not cover this, because decoding lengthens it: the two
        // characters "f1" become "frame 1" and a line break, eight in all.
        if (script.size() > maxLinkBytes) {
            f.message = "the link's script is longer than " + std::to_string(maxLinkBytes / 1024) + " kB";
            return f;
        }
    }
    // Set after every line has decoded, so a refused link never hands over part of a script.
    f.hasScript = true;
    f.script = std::move(script);
    return f;
}

// ---- The page's script player -----------------------------------------------

std::string baseName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What script::Player calls for anything outside the panel. It refuses file output, answers
// compare from memory and writes sentences straight into the PagePlayer that owns it.
class PagePlayer::Host : public script::Host {
public:
    explicit Host(PagePlayer& player) : player_(player) {}

    void sentence(const std::string& line) override
    {
        player_.sentence_ = line;
        player_.newSentence_ = true;
    }
    std::string writePng(const std::string&, const ColourIndex*) override { return refused(); }
    std::string writeRaw(const std::string&, const ColourIndex*) override { return refused(); }
    void gif(const std::string&, const frontpanel::FrontPanel&) override
    {
        // Unlike the picture writers, gif returns nothing that could carry a reason, so the
        // refusal is thrown.
        throw script::Failure{script::statusIoError, "gif writes a file, which the page does not do"};
    }
    feeds::IgcResult loadFlightLog(const std::string& path) override
    {
        feeds::IgcResult result;
        result.error = feeds::IgcError::unreadable;
        result.message = "cannot read " + path + ": the page replays a flight log chosen under Flight Log";
        return result;
    }

    // The picture the page decoded for the reference's file name, checked
    // as tq20-run checks the file.
    void compare(const std::string& path, const ColourIndex* frame) override
    {
        // The same reduction to a file name as in addReference() and checkedText(), so all three
        // agree on the key.
        const std::string name = baseName(path);
        const auto found = player_.references_.find(name);
        if (found == player_.references_.end())
            throw script::Failure{script::statusIoError, "no reference picture " + name + " beside the script"};
        const Picture& p = found->second;
        framecompare::Reference reference;
        std::string failure;
        // fromRgba() gets a bare pointer, so the byte count must match first: 2 by 3 pixels need
        // 24 bytes. The sides are widened to size_t before multiplying so that the product does
        // not overflow int.
        if (p.width <= 0 || p.height <= 0 || p.rgba.size() != size_t(p.width) * size_t(p.height) * 4)
            failure = framecompare::notTheFrame(p.width, p.height);
        else failure = framecompare::fromRgba(p.width, p.height, p.rgba.data(), reference);
        // A reference that cannot be used is an input failure; a picture that was compared and
        // differs has the check-failed status below.
        if (!failure.empty()) throw script::Failure{script::statusIoError, framecompare::cannotRead(path, failure)};
        const framecompare::Verdict verdict = framecompare::judge(path, reference, frame);
        if (!verdict.message.empty()) throw script::Failure{script::statusCheckFailed, verdict.message};
    }

private:
    static std::string refused() { return "the page writes no files"; }
    PagePlayer& player_;
};

PagePlayer::PagePlayer(frontpanel::FrontPanel& panel, std::string_view text) : host_(std::make_unique<Host>(*this))
{
    // Comes first because the player must get the cut text, and because it fills the lines and
    // wanted names the other methods use.
    const std::string playable = checkedText(text);
    player_ = std::make_unique<script::Player>(panel, *host_, playable);
}

// Defined here, where Host is complete, since deleting through its unique_ptr needs the full type.
PagePlayer::~PagePlayer() = default;

// Keeps the lines for captions, notes the references and cuts the script
// before the first count above the page's cap, which then fails as a bad
// line does once the lines before it have run.
std::string PagePlayer::checkedText(std::string_view text)
{
    lines_ = script::splitLines(text);
    std::string playable;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const script::LineView v = script::view(lines_[i]);
        if (v.hasCount && v.count > maxPageCount) {
            capLine_ = int(i) + 1;
            capMessage_ = v.command + " count " + std::to_string(v.count) + " is more than the page runs at once (" +
                          std::to_string(maxPageCount) + ")";
            break;
        }
        if (v.command == "compare" && !v.path.empty()) {
            const std::string name = baseName(v.path);
            if (!name.empty() && std::find(wanted_.begin(), wanted_.end(), name) == wanted_.end())
                wanted_.push_back(name);
        }
        playable += lines_[i] + '\n';
    }
    return playable;
}

int PagePlayer::next() { return static_cast<int>(player_->next()); }

void PagePlayer::step() { player_->step(); }

bool PagePlayer::finished() const { return player_->finished(); }

int PagePlayer::status() const
{
    // A failure of the player's own comes first. The cap counts as an error once the lines before
    // it have finished, so until then the status is still OK.
    if (player_->status() != script::statusOk) return player_->status();
    return capLine_ != 0 && player_->finished() ? script::statusScriptError : script::statusOk;
}

std::string PagePlayer::message() const
{
    if (player_->status() != script::statusOk)
        return "line " + std::to_string(player_->failedLine()) + ": " + player_->message();
    if (capLine_ != 0 && player_->finished()) return "line " + std::to_string(capLine_) + ": " + capMessage_;
    return {};
}

int PagePlayer::lineNumber() const
{
    // The player's text ends before the capped line, so its own number could not point there.
    if (player_->finished() && player_->status() == script::statusOk && capLine_ != 0) return capLine_;
    return std::min(player_->lineNumber(), int(lines_.size()));
}

std::string PagePlayer::caption() const
{
    // Searches backwards from the current line, counting from 1. A comment that shares its line
    // with a command is no caption, and an empty script skips the loop.
    for (int i = std::min(lineNumber(), int(lines_.size())); i >= 1; --i) {
        const script::LineView v = script::view(lines_[size_t(i) - 1]);
        if (v.command.empty() && v.hasComment) return v.comment;
    }
    return {};
}

void PagePlayer::addReference(const std::string& name, Picture picture)
{
    // A second picture for the same name replaces the first. Its size is checked when compare uses
    // it, not here.
    references_[baseName(name)] = std::move(picture);
}

// Several sentences between two calls count as one, and sentence() then holds the latest.
bool PagePlayer::takeSentence() { return std::exchange(newSentence_, false); }

} // namespace webpage
