// Text as scripts and their messages show and read it: C escapes for serial sentences,
// quoted text in scripts, and messages that are safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace scripttext {

// The sentence as `state` prints it, without the quotes: \r \n \t \\ \" by
// name, every other byte below 0x20 or from 0x7F as three octal digits (three
// always, so a digit after the escape cannot be read as part of it).
std::string cEscaped(std::string_view text);

// Reads the double-quoted text that starts at text[0] and undoes the escapes
// cEscaped writes, and \xHH (two hex digits) besides. On success returns an
// empty string, puts the bytes in decoded and the length of the quoted text,
// quotes included, in length; otherwise returns the reason.
std::string parseQuoted(std::string_view text, std::string& decoded, size_t& length);

// The position of the '#' that starts a comment, or npos. A '#' inside
// double quotes is text; a backslash inside them escapes the next byte.
size_t commentStart(std::string_view line);

// A message made safe for the terminal: bytes that do not print (control
// characters, DEL, anything that is not well-formed UTF-8, and the C1
// controls) become \xHH; printable ASCII and UTF-8 characters stay.
std::string printable(std::string_view message);

// The shortest decimal text that reads back as exactly v ("0.3", not
// "0.29999999999999999").
std::string shortestText(double v);

// A whole word as a number, in the C locale whatever the program's is.
enum class NumberRead { ok, notANumber, outOfRange };
NumberRead readDouble(std::string_view word, double& value);
NumberRead readLong(std::string_view word, long& value);

} // namespace scripttext
