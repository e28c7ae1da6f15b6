// What the web page keeps of a session besides the panel itself, toolkit-free
// so that it is built and tested on the host too and the parsers are fuzzed:
// - the settings record of Keep Settings as text for the browser's storage,
//   the same record and checks as the window's file;
// - the session's inputs as a tq20-run script, as the front panel's recorder
//   writes them, kept for the page's download and "Link to this screen";
// - the compact form of such a script that travels in the address fragment,
//   and the fragment's decoder, which takes input from anyone;
// - the page's script player: script::Player with the page's host, paced by
//   the page in slices, with captions from the script's comment lines; what
//   it must know of a script before it plays (the pictures compare names,
//   the counts) it reads with the language's own script::view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/script.h"
#include "frontpanel/session_recorder.h"

namespace webpage {

// ---- Keep Settings ----------------------------------------------------------

// The stored record as lower-case hexadecimal, two digits a byte.
std::string settingsText(const frontpanel::SettingsRecord& record);
// False for anything but the hexadecimal of an intact record.
bool settingsFromText(std::string_view text, frontpanel::SettingsRecord& record);

// The panel's store over the text the page keeps in localStorage: the page
// hands in what it found before power-on and takes the text back whenever
// changed() says so.
class SettingsMemory : public frontpanel::PanelSettingsStore {
public:
    bool load(frontpanel::SettingsRecord& record) override;
    void unreadable() override;
    void save(const frontpanel::SettingsRecord& record) override;

    void setStored(std::string text);
    const std::string& stored() const { return stored_; }
    // True once after a save changed the text.
    bool takeChanged();
    // True once after a load found text that is no intact record.
    bool takeUnreadable();

private:
    std::string stored_;
    bool changed_ = false;
    bool unreadable_ = false;
};

// ---- The session as a script ------------------------------------------------

// Every input the panel receives as a script that tq20-run replays, as the
// front panel's recorder writes it; the page keeps the lines for its
// download and its link.
class SessionScript {
public:
    explicit SessionScript(frontpanel::FrontPanel& panel);
    SessionScript(const SessionScript&) = delete;
    SessionScript& operator=(const SessionScript&) = delete;

    // Starts again from the panel as it is now.
    void restart();

    // The script so far, one line each, with a comment heading it.
    std::string script() const;
    // The same inputs with each stretch of passes and ticks between two
    // inputs run as one count of each (ticks first, so that the passes
    // draw what the timer left): the form a link carries.
    std::string linkScript() const;
    // True when On restored kept settings, which a replay cannot know.
    bool restoredSettings() const { return recorder_.restoredSettings(); }
    // A comment line at this point of the script (text without the '#'),
    // for what happened on the page that is no input; a link leaves it out.
    void note(std::string_view text) { recorder_.comment(text); }

private:
    struct Lines : frontpanel::ScriptSink {
        bool line(const std::string& text) override
        {
            kept.push_back(text);
            return true;
        }
        std::vector<std::string> kept;
    };
    static frontpanel::SessionRecorder::Start startOf(const frontpanel::FrontPanel& panel);
    // The script's lines, the run being counted last.
    std::vector<std::string> allLines() const;

    frontpanel::FrontPanel& panel_;
    Lines lines_;
    frontpanel::SessionRecorder recorder_;
};

// ---- Links ------------------------------------------------------------------

// The most text a link may carry, encoded or decoded.
inline constexpr size_t maxLinkBytes = 64 * 1024;

// A script in the compact form of a fragment: lines joined by ';', words
// by '.', "key NAME" as NAME, "frame N" as fN, "tick N" as tN, comments
// left out, any other character as %XX.
std::string linkBody(std::string_view script);

struct Fragment {
    bool embed = false;     // "embed": only the instrument and its keys
    bool hasScript = false; // a "run=" part was given
    std::string script;     // its script, one command a line
    std::string message;    // why the fragment was refused; empty when taken
};

// The address fragment without its '#': parts joined by '&', "embed" and
// "run=BODY". Anything else, or a body that is too long or holds what the
// compact form never writes, gives a message and no script.
Fragment parseFragment(std::string_view fragment);

// ---- The page's script player -----------------------------------------------

// The largest frame or tick count a line may ask of the page; the page runs
// the steps in slices between displayed frames, so even this many never
// stops the tab, they only take their time.
inline constexpr long maxPageCount = 1'000'000;

class PagePlayer {
public:
    // A reference picture for compare, as the page decoded it: 4 bytes a
    // pixel, red, green, blue, alpha.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // Resets the panel to the program-start state, as tq20-run starts.
    PagePlayer(frontpanel::FrontPanel& panel, std::string_view text);
    ~PagePlayer();
    PagePlayer(const PagePlayer&) = delete;
    PagePlayer& operator=(const PagePlayer&) = delete;

    // script::Player::Step as a number: 0 pass, 1 tick, 2 another line, 3 end.
    int next();
    void step();

    bool finished() const;
    int status() const;
    // The line of the failure and why, as "line N: message"; empty while
    // none failed.
    std::string message() const;
    int lineNumber() const;
    // The text of the last comment line at or before the current line.
    std::string caption() const;

    // compare NAME takes the picture given for NAME's file name.
    void addReference(const std::string& name, Picture picture);
    // The file names compare lines ask for, in order, each once.
    const std::vector<std::string>& referencesWanted() const { return wanted_; }
    // The last sentence a pass sent while playing.
    const std::string& sentence() const { return sentence_; }
    bool takeSentence();

private:
    class Host;
    std::string checkedText(std::string_view text);

    std::vector<std::string> lines_;
    std::vector<std::string> wanted_;
    std::map<std::string, Picture> references_;
    std::string sentence_;
    bool newSentence_ = false;
    int capLine_ = 0; // the line whose count is over the cap, 0 for none
    std::string capMessage_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<script::Player> player_;
};

// The file name part of a path: compare takes its reference from the
// script's folder, whatever folders the line names.
std::string baseName(std::string_view path);

} // namespace webpage
