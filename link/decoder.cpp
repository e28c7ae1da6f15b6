/*
 * Splits a byte stream into sentence, error and garbage records and checks each sentence against
 * its format. Bytes that begin no start pattern gather as garbage, a possible start waits in
 * prefix_, and a completed one moves to buffer_, where the sentence grows until its terminator, a
 * new start or the length limit. Garbage and prefix are empty while a sentence is in progress,
 * which keeps the records in stream order. emitBuffer has decodeBody walk the finished text with a
 * Cursor, then calls the sink. State carries over between feed calls, so finish or stop must
 * settle what is pending.
 */
#include "link/decoder.h"

#include <cstring>
#include <utility>

namespace receiver {

namespace {

constexpr unsigned char stx = 0x02;
constexpr unsigned char etx = 0x03;
constexpr unsigned char cr = '\r';

// How a sentence begins. "ALT" starts both the NORTHSTAR/TRIMBLE sentence
// ("ALT 01230") and ZEK's ("ALT+01230C..."): the fourth byte tells them
// apart. Only STX ends its sentence with ETX; every other ends with CR.
struct Start {
    std::string_view text;
    Protocol protocol;
};
// Each start fits in four bytes, the size of prefix_ and of byteTime_. No start is the beginning
// of another, so an exact match is final at once. A new entry also needs its first byte in
// beginsStart and its last in endsStart, or it would pass as garbage or be missed inside a
// sentence.
constexpr Start starts[] = {
    {"#AL", Protocol::garminAt},
    {"$ZEK", Protocol::magellan},
    {"ALT", Protocol::none},
    {"\x02", Protocol::microair},
};

// The first byte of some start: the only bytes that end a garbage run.
constexpr bool beginsStart(unsigned char b) { return b == '#' || b == '$' || b == 'A' || b == stx; }
// The last byte of some start: the only bytes after which a new start inside
// a sentence is looked for.
constexpr bool endsStart(unsigned char b) { return b == 'L' || b == 'K' || b == 'T' || b == stx; }

struct ProtocolRow {
    Protocol protocol;
    const char* name;
    int32_t baud;
};
// Names are upper case with blanks and hold no '_' or '-', because protocolFromName folds its
// input to that form before it compares.
constexpr ProtocolRow protocolRows[] = {
    {Protocol::none, "", 0},
    {Protocol::garminAt, "GARMIN AT", 1200},
    {Protocol::magellan, "MAGELLAN", 1200},
    {Protocol::northstarTrimble, "NORTHSTAR/TRIMBLE", 0},
    {Protocol::northstar, "NORTHSTAR", 2400},
    {Protocol::trimble, "TRIMBLE", 9600},
    {Protocol::zek, "ZEK", 9600},
    {Protocol::microair, "MICROAIR", 9600},
};

// Reads a sentence from its first byte; each step either matches and moves
// on or leaves ok false where the text stops following the format.
struct Cursor {
    std::string_view s;
    // Never passes s.size(): substr in literal would throw for a larger position.
    size_t pos = 0;
    // Stays false once cleared, so decodeBody can run its steps one after another and test the
    // outcome at the end.
    bool ok = true;

    bool literal(std::string_view text)
    {
        if (ok && s.substr(pos, text.size()) == text) {
            pos += text.size();
            return true;
        }
        ok = false;
        return false;
    }

    // Digits as a zero-padded conversion writes them: at least width, and no
    // leading zero beyond it. Values past 32 bits are not the builder's.
    std::optional<int64_t> digits(size_t width)
    {
        if (!ok) return std::nullopt;
        size_t end = pos;
        int64_t value = 0;
        // Reads up to twelve digits, one more than the eleven allowed, so that an overlong run is
        // noticed while value stays far inside 64 bits.
        while (end < s.size() && s[end] >= '0' && s[end] <= '9' && end - pos <= 11) {
            value = value * 10 + (s[end] - '0');
            ++end;
        }
        const size_t count = end - pos;
        // With width 5, 01230 and 123456 pass; 1230 is too short, and 012345 has a leading zero
        // that padding to five would not produce.
        if (count < width || (count > width && s[pos] == '0') || count > 11) {
            ok = false;
            return std::nullopt;
        }
        pos = end;
        return value;
    }

    static std::optional<int32_t> fits(int64_t v)
    {
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return int32_t(v);
    }

    // "%+0Nd": the sign always, then N - 1 digits at least; zero is "+".
    std::optional<int32_t> signedField(size_t width)
    {
        if (!ok || pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) {
            ok = false;
            return std::nullopt;
        }
        const bool negative = s[pos++] == '-';
        const auto v = digits(width - 1);
        // A minus before zero is refused: with width 6, +00000 reads as 0 and -00000 fails.
        if (!v || (negative && *v == 0)) {
            ok = false;
            return std::nullopt;
        }
        // Negated in 64 bits before the range test, so -2147483648 passes although 2147483648 does
        // not fit in 32.
        const auto value = fits(negative ? -*v : *v);
        if (!value) ok = false;
        return value;
    }

    // "%0Nd": a minus sign takes one of the N places; no plus sign.
    std::optional<int32_t> paddedField(size_t width)
    {
        if (!ok) return std::nullopt;
        const bool negative = pos < s.size() && s[pos] == '-';
        if (negative) ++pos;
        // The sign uses up one place: with width 5, -0123 reads as -123. -12345 passes too, since
        // a number may outgrow its padding.
        const auto v = digits(negative ? width - 1 : width);
        if (!v || (negative && *v == 0)) {
            ok = false;
            return std::nullopt;
        }
        const auto value = fits(negative ? -*v : *v);
        if (!value) ok = false;
        return value;
    }

    // "%02X": two upper-case hexadecimal digits.
    std::optional<uint8_t> hexByte()
    {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (!ok || pos + 2 > s.size() || nibble(s[pos]) < 0 || nibble(s[pos + 1]) < 0) {
            ok = false;
            return std::nullopt;
        }
        // D7 gives 13 * 16 + 7 = 215; lower-case d7 was refused above.
        const auto v = uint8_t(nibble(s[pos]) * 16 + nibble(s[pos + 1]));
        pos += 2;
        return v;
    }

    // Bytes left over after the last step break the format as well: a match has to cover the whole
    // text.
    bool atEnd()
    {
        if (ok && pos != s.size()) ok = false;
        return ok;
    }
};

// The sum modulo 256. The body "#AL +01230T+25" adds up to 727, which leaves 215, so its checksum
// field reads D7.
uint8_t byteSum(std::string_view text)
{
    uint8_t sum = 0;
    for (const char c : text) sum = uint8_t(sum + static_cast<unsigned char>(c));
    return sum;
}

} // namespace

const char* protocolName(Protocol protocol)
{
    for (const ProtocolRow& row : protocolRows)
        if (row.protocol == protocol) return row.name;
    return "";
}

std::optional<Protocol> protocolFromName(std::string_view name)
{
    for (const ProtocolRow& row : protocolRows) {
        const std::string_view rowName = row.name;
        // Skipping the empty name of none makes empty input give nullopt instead of
        // Protocol::none.
        if (rowName.empty() || rowName.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c == '_' || c == '-') c = ' ';
            same = c == rowName[i];
        }
        if (same) return row.protocol;
    }
    return std::nullopt;
}

int32_t protocolBaud(Protocol protocol)
{
    for (const ProtocolRow& row : protocolRows)
        if (row.protocol == protocol) return row.baud;
    return 0;
}

// The order of the arguments does not matter. NORTHSTAR and TRIMBLE each match the combined value
// but not each other, so a sentence that the baud rate named NORTHSTAR fails an expected TRIMBLE.
bool protocolMatches(Protocol found, Protocol expected)
{
    if (found == expected) return true;
    const auto shared = [](Protocol p) {
        return p == Protocol::northstar || p == Protocol::trimble || p == Protocol::northstarTrimble;
    };
    if (found == Protocol::northstarTrimble) return shared(expected);
    if (expected == Protocol::northstarTrimble) return shared(found);
    return false;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::sentence: return "sentence";
    case Kind::error: return "error";
    case Kind::garbage: return "garbage";
    }
    return "";
}

const char* errorName(ErrorKind error)
{
    switch (error) {
    case ErrorKind::none: return "";
    case ErrorKind::checksum: return "checksum";
    case ErrorKind::format: return "format";
    case ErrorKind::truncated: return "truncated";
    case ErrorKind::tooLong: return "too-long";
    case ErrorKind::framing: return "framing";
    case ErrorKind::parity: return "parity";
    }
    return "";
}

Decoder::Decoder(Sink sink) : sink_(std::move(sink)) { garbageRaw_.reserve(maxGarbageRawBytes); }

void Decoder::feed(std::string_view bytes, std::optional<double> timeMs)
{
    // A missing time travels as 0 with timed false. The flag alone decides whether a record gets
    // timeMs, so a real arrival time of 0 is kept.
    const double time = timeMs.value_or(0);
    const bool timed = timeMs.has_value();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Between sentences most bytes of a noisy line start nothing: take
        // them as one span.
        if (length_ == 0 && prefixLength_ == 0 && !beginsStart(*p)) {
            const auto* q = p;
            while (q < end && !beginsStart(*q)) ++q;
            const auto n = size_t(q - p);
            // The run may have begun in an earlier chunk; its offset and time are those of its
            // first byte.
            if (garbageBytes_ == 0) {
                garbageOffset_ = offset_;
                garbageTime_ = time;
                garbageTimed_ = timed;
            }
            if (garbageRaw_.size() < maxGarbageRawBytes)
                garbageRaw_.append(reinterpret_cast<const char*>(p),
                                   std::min(n, maxGarbageRawBytes - garbageRaw_.size()));
            // Counts the bytes that garbageRaw_ had no room for as well: a run of 100 keeps 64 and
            // reports 100.
            garbageBytes_ += n;
            offset_ += n;
            p = q;
            continue;
        }
        byte(*p++, time, timed);
    }
}

// Works in two states: with length_ at zero the byte extends the prefix and hunt looks for a
// start, otherwise it extends the sentence. The terminator is tested before the length limit, so a
// sentence whose terminator is its 64th byte is still complete.
void Decoder::byte(unsigned char b, double time, bool timed)
{
    const uint64_t at = offset_++;
    if (length_ == 0) {
        if (prefixLength_ == 0) prefixOffset_ = at;
        prefix_[prefixLength_] = b;
        prefixTime_[prefixLength_] = time;
        prefixTimed_[prefixLength_] = timed;
        ++prefixLength_;
        hunt();
        return;
    }

    buffer_[length_] = char(b);
    byteTime_[length_ & 3] = time;
    byteTimed_[length_ & 3] = timed;
    ++length_;
    const bool stxSentence = static_cast<unsigned char>(buffer_[0]) == stx;
    if (b == (stxSentence ? etx : cr)) {
        emitBuffer(ErrorKind::none, length_);
        length_ = 0;
        return;
    }
    if (endsStart(b)) {
        for (const Start& s : starts) {
            // A new start must lie wholly after the sentence's own: in "#ALT" the letters ALT
            // overlap "#AL" and begin nothing.
            if (static_cast<unsigned char>(s.text.back()) != b || length_ < startLength_ + s.text.size()) continue;
            const size_t at2 = length_ - s.text.size();
            if (std::string_view(buffer_.data() + at2, s.text.size()) != s.text) continue;
            // A new start before the terminator: what came before it is cut off.
            emitBuffer(ErrorKind::truncated, at2);
            // The start's first byte may have arrived in an earlier chunk than its last. Its time
            // is fetched here because the loop below overwrites the ring.
            const double startTime = byteTime_[at2 & 3];
            const bool startTimed = byteTimed_[at2 & 3];
            // The two ranges can overlap: in "#AL$ZEK" four bytes move from position 3 to position
            // 0.
            std::memmove(buffer_.data(), buffer_.data() + at2, s.text.size());
            for (size_t i = 0; i < s.text.size(); ++i) {
                byteTime_[i & 3] = startTime;
                byteTimed_[i & 3] = startTimed;
            }
            length_ = s.text.size();
            startLength_ = length_;
            sentenceOffset_ += at2;
            sentenceTime_ = startTime;
            sentenceTimed_ = startTimed;
            return;
        }
    }
    // The buffer is full and no terminator came. The next byte is hunted as if between sentences,
    // so the rest of an overlong sentence comes out as garbage up to the next start.
    if (length_ == maxSentenceBytes) {
        emitBuffer(ErrorKind::tooLong, length_);
        length_ = 0;
    }
}

// Matches the pending bytes against the starts; a byte that can begin none
// of them joins the garbage and the rest is matched again.
void Decoder::hunt()
{
    // For "##" nothing matches, so the first # joins the garbage and the second waits as a
    // possible "#AL". After a partial match at most three bytes are pending, which leaves room in
    // prefix_ for the next one.
    while (prefixLength_ > 0) {
        const std::string_view pending(reinterpret_cast<const char*>(prefix_.data()), prefixLength_);
        bool partial = false;
        for (const Start& s : starts) {
            if (s.text == pending) {
                startSentence();
                return;
            }
            if (s.text.substr(0, pending.size()) == pending) partial = true;
        }
        if (partial) return;
        prefixByteToGarbage();
    }
}

// Needs at least one pending byte. The others move down with their own arrival times, and
// prefixOffset_ advances so that it still belongs to prefix_[0].
void Decoder::prefixByteToGarbage()
{
    addGarbage(prefix_[0], prefixOffset_, prefixTime_[0], prefixTimed_[0]);
    for (size_t i = 1; i < prefixLength_; ++i) {
        prefix_[i - 1] = prefix_[i];
        prefixTime_[i - 1] = prefixTime_[i];
        prefixTimed_[i - 1] = prefixTimed_[i];
    }
    --prefixLength_;
    ++prefixOffset_;
}

void Decoder::startSentence()
{
    // These bytes came before the start, so their record has to go out before the sentence's.
    flushGarbage();
    std::memcpy(buffer_.data(), prefix_.data(), prefixLength_);
    for (size_t i = 0; i < prefixLength_; ++i) {
        byteTime_[i & 3] = prefixTime_[i];
        byteTimed_[i & 3] = prefixTimed_[i];
    }
    length_ = prefixLength_;
    startLength_ = prefixLength_;
    sentenceOffset_ = prefixOffset_;
    sentenceTime_ = prefixTime_[0];
    sentenceTimed_ = prefixTimed_[0];
    prefixLength_ = 0;
}

void Decoder::addGarbage(unsigned char b, uint64_t at, double time, bool timed)
{
    if (garbageBytes_ == 0) {
        garbageOffset_ = at;
        garbageTime_ = time;
        garbageTimed_ = timed;
    }
    if (garbageRaw_.size() < maxGarbageRawBytes) garbageRaw_ += char(b);
    ++garbageBytes_;
}

void Decoder::flushGarbage()
{
    // An empty run makes no record, so callers can flush without checking first.
    if (garbageBytes_ == 0) return;
    Record& r = record_;
    r = Record{};
    r.kind = Kind::garbage;
    r.raw.assign(garbageRaw_);
    r.offset = garbageOffset_;
    r.bytes = garbageBytes_;
    if (garbageTimed_) r.timeMs = garbageTime_;
    garbageBytes_ = 0;
    garbageRaw_.clear();
    sink_(r);
}

// The record of buffer_[0, length): a sentence when error is none and the
// bytes follow their format, else an error of the given kind (or of the kind
// the bytes show) with the fields read so far.
void Decoder::emitBuffer(ErrorKind error, size_t length)
{
    // The fields are reset one by one so that the raw string can keep its storage. The record
    // still holds the previous result here, so a field added to Record must be reset in this list
    // too.
    Record& r = record_;
    r.kind = Kind::sentence;
    r.error = ErrorKind::none;
    r.protocol = Protocol::none;
    r.altitude.reset();
    r.secondAltitude.reset();
    r.checksum.reset();
    r.checksumComputed.reset();
    r.raw.assign(buffer_.data(), length);
    r.offset = sentenceOffset_;
    r.bytes = length;
    r.timeMs.reset();
    if (sentenceTimed_) r.timeMs = sentenceTime_;
    // Runs for cut-off sentences as well, so the error record carries what could be read: "#AL
    // +01230T" still gives GARMIN AT and 1230. The caller's error kind then replaces the format
    // error found here.
    decodeBody(r, r.raw);
    if (error != ErrorKind::none) {
        r.kind = Kind::error;
        r.error = error;
    } else if (r.kind == Kind::sentence && fixed_ != Protocol::none && !protocolMatches(r.protocol, fixed_)) {
        // Reached for an otherwise valid sentence of another protocol than the fixed one; a
        // checksum error keeps its own kind.
        r.kind = Kind::error;
        r.error = ErrorKind::format;
    }
    sink_(r);
}

// The first bytes choose the format, then its steps run in order. After a failed step the later
// ones change nothing, so the fields read before it stay filled.
void Decoder::decodeBody(Record& r, std::string_view s) const
{
    Cursor c{s};
    std::optional<size_t> bodyEnd; // where the checksummed part ends
    const auto fail = [&](ErrorKind e) {
        r.kind = Kind::error;
        r.error = e;
    };
    if (s.substr(0, 3) == "#AL" || s.substr(0, 4) == "$ZEK") {
        const bool garmin = s[0] == '#';
        r.protocol = garmin ? Protocol::garminAt : Protocol::magellan;
        c.literal(garmin ? "#AL " : "$ZEK");
        r.altitude = c.signedField(6);
        c.literal("T+25");
        // The sum covers everything from the first byte to here, the start included and the
        // checksum digits left out.
        bodyEnd = c.pos;
        r.checksum = c.hexByte();
        c.literal("\r");
    } else if (s.substr(0, 3) == "ALT") {
        if (s.size() > 3 && s[3] == ' ') {
            r.protocol = Protocol::northstarTrimble;
            // A fixed protocol outranks the baud rate. When neither decides, the combined name
            // stays.
            if (fixed_ == Protocol::northstar || fixed_ == Protocol::trimble)
                r.protocol = fixed_;
            else if (baud_ == protocolBaud(Protocol::northstar))
                r.protocol = Protocol::northstar;
            else if (baud_ == protocolBaud(Protocol::trimble))
                r.protocol = Protocol::trimble;
            c.literal("ALT ");
            r.altitude = c.paddedField(5);
            c.literal("\r");
        } else if (s.size() > 3 && (s[3] == '+' || s[3] == '-')) {
            r.protocol = Protocol::zek;
            c.literal("ALT");
            r.altitude = c.signedField(6);
            c.literal("C");
            r.secondAltitude = c.signedField(6);
            c.literal("L");
            // These two fields are checked for form and their values dropped, but their bytes
            // still count in the checksum.
            c.digits(4);
            c.signedField(5);
            c.literal("X");
            bodyEnd = c.pos;
            r.checksum = c.hexByte();
            c.literal("\r");
        } else {
            c.ok = false;
        }
    } else if (!s.empty() && static_cast<unsigned char>(s[0]) == stx) {
        r.protocol = Protocol::microair;
        // The literal is split because a hex escape takes in every hex digit after it: "\x02a"
        // would be a single character.
        c.literal("\x02"
                  "a=");
        r.altitude = c.paddedField(5);
        c.literal("\x03");
    } else {
        c.ok = false;
    }
    if (c.ok && bodyEnd) r.checksumComputed = byteSum(s.substr(0, *bodyEnd));
    if (!c.atEnd()) {
        fail(ErrorKind::format);
        return;
    }
    // Formats without a checksum leave both values empty, and two empty optionals compare equal. A
    // format error has already returned, so it outranks a wrong checksum.
    if (r.checksum != r.checksumComputed) fail(ErrorKind::checksum);
}

// An unfinished start joins the garbage, whose record precedes the error. The error covers the
// sentence so far with that sentence's offset and time, or zero bytes when none is in progress.
void Decoder::portError(ErrorKind error, std::optional<double> timeMs)
{
    while (prefixLength_ > 0) prefixByteToGarbage();
    flushGarbage();
    if (length_ == 0) {
        // Nothing of a sentence read yet: the error stands at this point.
        sentenceOffset_ = offset_;
        sentenceTime_ = timeMs.value_or(0);
        sentenceTimed_ = timeMs.has_value();
    }
    emitBuffer(error, length_);
    length_ = 0;
}

// An incomplete start such as "AL" at the end counts as garbage, not as a truncated sentence.
void Decoder::finish()
{
    while (prefixLength_ > 0) prefixByteToGarbage();
    flushGarbage();
    if (length_ > 0) {
        emitBuffer(ErrorKind::truncated, length_);
        length_ = 0;
    }
}

void Decoder::stop()
{
    while (prefixLength_ > 0) prefixByteToGarbage();
    flushGarbage();
    // The dropped bytes stay counted in offset_, though no record covers them.
    length_ = 0;
}

std::vector<Record> decode(std::string_view bytes, Protocol fixed, int32_t baud)
{
    std::vector<Record> records;
    // Each record is copied, since the decoder reuses the one it passes.
    Decoder decoder([&](const Record& r) { records.push_back(r); });
    decoder.setProtocol(fixed);
    decoder.setBaud(baud);
    decoder.feed(bytes);
    decoder.finish();
    return records;
}

} // namespace receiver
