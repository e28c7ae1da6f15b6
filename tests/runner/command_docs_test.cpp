// The guide's and the manual page's lists of script commands say what the
// command table holds: every command with its arguments, none that is not
// there. `tq20-run --help` prints the table itself; these two are written by
// hand for their readers, so this is what keeps them from drifting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontpanel/script.h"
#include "instrument/state.h"

namespace fs = std::filesystem;

namespace {

const fs::path sourceDir = fs::path(TQ20_GOLDEN_DIR).parent_path().parent_path();

std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool isCommandName(const std::string& word)
{
    for (const script::CommandSpec& c : script::commands())
        if (word == c.name) return true;
    return false;
}

// What a reader may write for a row: "name arguments" in lower case, or, for
// arguments that are one choice such as on|off, each choice as a form of its
// own ("sensor on", "sensor off").
struct RowForms {
    std::string whole;
    std::vector<std::string> choices;
};

std::vector<RowForms> tableForms()
{
    std::vector<RowForms> rows;
    for (const script::CommandSpec& c : script::commands()) {
        const std::string arguments = lower(c.arguments);
        RowForms r{lower(c.name) + (arguments.empty() ? "" : " " + arguments), {}};
        if (arguments.find('|') != std::string::npos && arguments.find(' ') == std::string::npos) {
            std::istringstream in(arguments);
            for (std::string choice; std::getline(in, choice, '|');) r.choices.push_back(lower(c.name) + ' ' + choice);
        }
        rows.push_back(r);
    }
    return rows;
}

// Compares what a document lists with the table; returns what is missing or
// unknown, one a line.
std::string differences(const std::set<std::string>& documented)
{
    std::string out;
    std::set<std::string> known;
    for (const RowForms& r : tableForms()) {
        known.insert(r.whole);
        known.insert(r.choices.begin(), r.choices.end());
        const bool everyChoice = !r.choices.empty() && std::all_of(r.choices.begin(), r.choices.end(), [&](auto& c) {
            return documented.count(c) != 0;
        });
        if (documented.count(r.whole) == 0 && !everyChoice) out += "missing: " + r.whole + '\n';
    }
    for (const std::string& d : documented)
        if (known.count(d) == 0) out += "not in the command table: " + d + '\n';
    return out;
}

// The first cells of the guide's table under "| command | effect |": each
// code span in them is one form, `\|` a choice inside it.
std::set<std::string> guideForms(const std::string& markdown)
{
    std::set<std::string> forms;
    std::istringstream in(markdown);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "| command | effect |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        const size_t cellEnd = line.find(" | ", 1);
        const std::string cell = line.substr(1, cellEnd - 1);
        static const std::regex span("`([^`]*)`");
        for (std::sregex_iterator m(cell.begin(), cell.end(), span), end; m != end; ++m) {
            std::string form = (*m)[1];
            for (size_t at = form.find("\\|"); at != std::string::npos; at = form.find("\\|", at)) form.erase(at, 1);
            forms.insert(lower(form));
        }
    }
    return forms;
}

// A request line of the manual page as it reads: macro gone, arguments
// joined (with blanks for .B and .I, without for the alternating ones),
// font changes dropped and the character escapes spelled out.
std::string troffText(const std::string& line)
{
    std::string macro = line.substr(0, line.find(' '));
    std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : std::string();
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (char c : rest) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any || !current.empty()) args.push_back(current);
    const bool alternating = macro.size() == 3;
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) text += (i > 0 && !alternating ? " " : "") + args[i];
    static const std::regex font(R"(\\f(\[[^\]]*\]|.))");
    text = std::regex_replace(text, font, "");
    static const std::pair<const char*, const char*> escapes[] = {{"\\-", "-"}, {"\\(dq", "\""}, {"\\e", "\\"}};
    for (const auto& [from, to] : escapes)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, std::strlen(from), to);
    return text;
}

// The tags of the .TP paragraphs of the SCRIPT section. "a | b" lists forms
// when b starts with a command's name and choices of an argument otherwise
// ("key F1 | F2" is key F1|F2).
std::set<std::string> manForms(const std::string& page)
{
    std::set<std::string> forms;
    std::istringstream in(page);
    bool inScript = false, tag = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inScript = line == ".SH SCRIPT";
            continue;
        }
        if (!inScript) continue;
        if (line == ".TP") {
            tag = true;
            continue;
        }
        if (!tag) continue;
        tag = false;
        std::vector<std::string> parts;
        const std::string text = troffText(line);
        for (size_t start = 0;;) {
            const size_t bar = text.find(" | ", start);
            const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            const std::vector<std::string> w = words(part);
            if (parts.empty() || (!w.empty() && isCommandName(w[0])))
                parts.push_back(part);
            else
                parts.back() += '|' + part;
            if (bar == std::string::npos) break;
            start = bar + 3;
        }
        for (const std::string& p : parts) forms.insert(lower(p));
    }
    return forms;
}

// The guide's table of settings as the settings table makes it: name,
// values, default, names (those that follow a unit after the unit's name),
// then a column of what it means, which only the guide holds.
std::vector<std::string> settingRows()
{
    const auto code = [](const std::string& text) { return '`' + text + '`'; };
    const auto names = [&](OptionNames list) {
        std::string out;
        for (const char* n : list) out += (out.empty() ? "" : ", ") + code(n);
        return out;
    };
    std::vector<std::string> rows;
    const InstrumentState fresh{};
    for (const SettingSpec& spec : settingSpecs) {
        if (spec.secret) continue;
        std::string row = "| " + code(spec.name) + " | " + std::to_string(spec.min) + ".." + std::to_string(spec.max);
        if (spec.step != 1) row += " in steps of " + std::to_string(spec.step);
        row += " | " + (isOption(spec) ? code(optionName(spec, spec.defaultValue, fresh)) : std::to_string(spec.defaultValue));
        std::string cell = names(spec.names);
        for (const SettingSpec& unit : settingSpecs)
            if (spec.unit != nullptr && unit.get == spec.unit)
                cell += "; with " + code(unit.name) + ' ' + code(unit.names[1]) + ": " + names(spec.metricNames);
        rows.push_back(row + (cell.empty() ? " |" : " | " + cell) + " |");
    }
    return rows;
}

std::vector<std::string> guideSettingRows(const std::string& markdown)
{
    std::vector<std::string> rows;
    std::istringstream in(markdown);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| setting | values | default | names |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        // Four cells; a bar inside a cell would be written \| and there is none.
        size_t at = 0;
        for (int cell = 0; cell < 4 && at != std::string::npos; ++cell) at = line.find('|', at + 1);
        rows.push_back(line.substr(0, at == std::string::npos ? line.size() : at + 1));
    }
    return rows;
}

TEST(CommandDocs, TheGuideListsEverySettingWithItsValuesAndNames)
{
    const std::vector<std::string> documented = guideSettingRows(readFile(sourceDir / "docs/scripting.md"));
    const std::vector<std::string> expected = settingRows();
    std::string made;
    for (const std::string& r : expected) made += r + '\n';
    ASSERT_EQ(documented.size(), expected.size()) << "docs/scripting.md's table of settings, as the table makes it:\n" << made;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(documented[i], expected[i]) << "row " << i + 1 << " of docs/scripting.md's table of settings";
}

TEST(CommandDocs, TheGuideListsTheCommandTable)
{
    const std::set<std::string> forms = guideForms(readFile(sourceDir / "docs/scripting.md"));
    ASSERT_FALSE(forms.empty()) << "no \"| command | effect |\" table in docs/scripting.md";
    EXPECT_EQ(differences(forms), "") << "docs/scripting.md";
}

TEST(CommandDocs, TheManualPageListsTheCommandTable)
{
    const std::set<std::string> forms = manForms(readFile(sourceDir / "packaging/man/tq20-run.1.in"));
    ASSERT_FALSE(forms.empty()) << "no SCRIPT section in tq20-run.1.in";
    EXPECT_EQ(differences(forms), "") << "packaging/man/tq20-run.1.in";
}

// The readers above must see what they are shown: a document that drops a
// command or names one the table lacks does not pass.
TEST(CommandDocs, AListThatDriftsIsCaught)
{
    std::set<std::string> all;
    for (const RowForms& r : tableForms()) all.insert(r.whole);
    ASSERT_EQ(differences(all), "");

    std::set<std::string> missing = all;
    missing.erase("tick [n]");
    EXPECT_EQ(differences(missing), "missing: tick [n]\n");

    std::set<std::string> extra = all;
    extra.insert("fly n");
    EXPECT_EQ(differences(extra), "not in the command table: fly n\n");

    EXPECT_EQ(guideForms("| command | effect |\n|---|---|\n| `key F1\\|F2` / `on` | a |\n\n| `fly` | b |\n"),
              (std::set<std::string>{"key f1|f2", "on"}));
    EXPECT_EQ(manForms(".SH SCRIPT\n.TP\n.BR on \" | \" off\n.TP\n.BR key \" F1 | F2\"\n.TP\n"
                       ".BI expect\\-serial \" \\(dqtext\\(dq\"\nCheck\n.SH EXIT STATUS\n.TP\n.B 0\n"),
              (std::set<std::string>{"on", "off", "key f1|f2", "expect-serial \"text\""}));
}

} // namespace
