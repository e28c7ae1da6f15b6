/*
 * Reads framing, fault and seed texts into checked values, keeps the faults of one panel, and
 * applies them to the sentences an output sends. Parsed faults go into a FaultSet; Output::send
 * then takes a sentence, the set and the current tick and returns the bytes to send with a record
 * of what was done to them. FaultSet and Output are tied by generation numbers: a changed number
 * makes the output restart its count and random sequence for that kind. PacingSchedule stands
 * apart and only works out when sentences start.
 */
#include "frontpanel/link_output.h"

#include <cmath>

#include "frontpanel/script_text.h"

namespace linkout {
namespace {

// Indexed by the value of FaultKind, so the order must match the enum: faultKindNamed turns a
// position here straight into a kind.
constexpr const char* kindNames[faultKindCount] = {"checksum", "drop",   "truncate", "noise", "terminator",
                                                   "crlf",     "freeze", "outage",   "delay"};

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char startOfText = '\x02';
constexpr char endOfText = '\x03';

// Seconds as a whole number of ticks: at most one decimal, since the timer
// counts tenths.
std::optional<long> readTicks(std::string_view word, std::string& why, const char* what)
{
    double seconds = 0;
    // NaN has to be stopped here, because each comparison in the range test below is false for it
    // and would let it through.
    if (scripttext::readDouble(word, seconds) != scripttext::NumberRead::ok || !std::isfinite(seconds)) {
        why = std::string("malformed ") + what + ": " + std::string(word);
        return std::nullopt;
    }
    const double ticks = seconds * ticksPerSecond;
    // The tolerance absorbs the binary rounding of tenths. 0.3 gives 3 ticks, while 0.25 gives 2.5
    // and is refused.
    if (seconds <= 0 || seconds > maxSeconds || std::fabs(ticks - std::round(ticks)) > 1e-6) {
        why = std::string(what) + " must be a number of seconds above 0 and at most " + std::to_string(maxSeconds) +
              ", in tenths: " + std::string(word);
        return std::nullopt;
    }
    return long(std::lround(ticks));
}

std::string secondsText(long ticks)
{
    return scripttext::shortestText(double(ticks) / ticksPerSecond);
}

// The seed of one kind's numbers: the kinds draw apart, so switching one
// fault on or off leaves the others' draws as they were.
uint64_t kindSeed(uint64_t seed, FaultKind kind)
{
    // The added 1 keeps the first kind, whose value is 0, from using the bare seed.
    Random mix(seed ^ (0x9E3779B97F4A7C15ull * (uint64_t(kind) + 1)));
    return mix.next();
}

// The sentences that carry a checksum: GARMIN AT ("#AL"), MAGELLAN ("$ZEK")
// and ZEK ("ALT" with a signed altitude); NORTHSTAR and TRIMBLE ("ALT ") and
// MICROAIR (STX) have none.
bool hasChecksum(std::string_view s)
{
    if (s.empty()) return false;
    if (s[0] == '#' || s[0] == '$') return true;
    // The length is tested first, so s[3] is read only when it exists.
    return s.size() > 3 && s.substr(0, 3) == "ALT" && (s[3] == '+' || s[3] == '-');
}

bool endsInTerminator(std::string_view s)
{
    return !s.empty() && (s.back() == carriageReturn || s.back() == endOfText);
}

// The last hex digit of the checksum moves on by one (F to 0), so the
// receiver's sum no longer matches; without a checksum the last digit of the
// altitude does (9 to 0), a value no receiver can catch but by its jump.
bool changeChecksum(std::string& s)
{
    // At least two characters are needed, or the index of the one before the terminator would wrap
    // around.
    if (!endsInTerminator(s) || s.size() < 2) return false;
    // A reference into the sentence: assigning to it edits s in place.
    char& digit = s[s.size() - 2];
    if (hasChecksum(s)) {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; ++i)
            if (digit == hex[i]) {
                digit = hex[(i + 1) % 16];
                return true;
            }
        // A character outside 0-9 and A-F, a lower case digit included, leaves the sentence as it
        // was, and send then notes no fault.
        return false;
    }
    if (digit < '0' || digit > '9') return false;
    digit = char('0' + (digit - '0' + 1) % 10);
    return true;
}

// Records one fault both as text and as a bit. The text lists faults in the order send applied
// them, whereas faultNames lists the bits in kind order, so a dropped sentence in a freeze reads
// "freeze, drop" here and "drop, freeze" there.
void note(Sent& sent, FaultKind kind)
{
    if (!sent.faults.empty()) sent.faults += ", ";
    sent.faults += faultKindName(kind);
    sent.kinds = uint16_t(sent.kinds | (1u << unsigned(kind)));
}

} // namespace

// ---- Framing ----

std::optional<Framing> parseFraming(std::string_view text, std::string& why)
{
    const auto bad = [&] {
        why = "framing must be data bits 7 or 8, parity N, E or O, stop bits 1 or 2 (8N1, 7E1 ...): " +
              std::string(text);
        return std::nullopt;
    };
    if (text.size() != 3) return bad();
    Framing f;
    if (text[0] != '7' && text[0] != '8') return bad();
    f.dataBits = text[0] - '0';
    // Folds a lower case parity letter to upper case, so 7e1 and 7E1 give equal framings.
    const char parity = char(text[1] >= 'a' && text[1] <= 'z' ? text[1] - 'a' + 'A' : text[1]);
    if (parity != 'N' && parity != 'E' && parity != 'O') return bad();
    f.parity = parity;
    if (text[2] != '1' && text[2] != '2') return bad();
    f.stopBits = text[2] - '0';
    return f;
}

std::string framingText(Framing framing)
{
    return std::string{char('0' + framing.dataBits), framing.parity, char('0' + framing.stopBits)};
}

// ---- Faults ----

std::optional<FaultKind> faultKindNamed(std::string_view name)
{
    for (size_t i = 0; i < faultKindCount; ++i)
        if (name == kindNames[i]) return FaultKind(i);
    return std::nullopt;
}

// A value outside the enum gets the first name instead of reading past the table.
const char* faultKindName(FaultKind kind) { return kindNames[size_t(kind) < faultKindCount ? size_t(kind) : 0]; }

std::string faultKindList()
{
    std::string out;
    for (const char* name : kindNames) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

// Relies on the enum listing the sentence faults first, with crlf the last of them. The loop in
// send stops at the same kind, so a new sentence fault must go before crlf.
bool isSentenceFault(FaultKind kind) { return kind <= FaultKind::crlf; }

std::optional<Fault> parseFault(std::string_view text, std::string& why)
{
    // Splits at the first colon only, since the rate may hold one of its own: checksum:every:5
    // becomes "checksum" and "every:5".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        why = "a fault is KIND:RATE (checksum:every:5, drop:p:0.1, outage:3/20, delay:200): " + std::string(text);
        return std::nullopt;
    }
    return parseFault(text.substr(0, colon), text.substr(colon + 1), why);
}

std::optional<Fault> parseFault(std::string_view kindName, std::string_view rate, std::string& why)
{
    const std::optional<FaultKind> kind = faultKindNamed(kindName);
    if (!kind) {
        why = "unknown fault: " + std::string(kindName) + " (" + faultKindList() + ")";
        return std::nullopt;
    }
    Fault f;
    f.kind = *kind;
    const std::string name(kindName);
    if (isSentenceFault(*kind)) {
        if (rate.rfind("every:", 0) == 0) {
            long n = 0;
            const std::string_view number = rate.substr(6);
            if (scripttext::readLong(number, n) != scripttext::NumberRead::ok || n < 1 || n > maxEvery) {
                why = name + ": every:N takes N from 1 to " + std::to_string(maxEvery) + ": " + std::string(rate);
                return std::nullopt;
            }
            // A count above 0 is what marks this form. With p:P every stays 0, and send and
            // rateText choose by that.
            f.every = n;
            return f;
        }
        if (rate.rfind("p:", 0) == 0) {
            double p = 0;
            const std::string_view number = rate.substr(2);
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (scripttext::readDouble(number, p) != scripttext::NumberRead::ok || !(p > 0 && p <= 1)) {
                why = name + ": p:P takes a probability above 0 and at most 1: " + std::string(rate);
                return std::nullopt;
            }
            f.probability = p;
            return f;
        }
        why = name + " takes every:N or p:P: " + std::string(rate);
        return std::nullopt;
    }
    if (*kind == FaultKind::delay) {
        long ms = 0;
        if (scripttext::readLong(rate, ms) != scripttext::NumberRead::ok || ms < 1 || ms > maxDelayMs) {
            why = "delay takes milliseconds from 1 to " + std::to_string(maxDelayMs) + ": " + std::string(rate);
            return std::nullopt;
        }
        f.delayMs = ms;
        return f;
    }
    const size_t slash = rate.find('/');
    if (slash == std::string_view::npos) {
        why = name + " takes S/M, S seconds in every M: " + std::string(rate);
        return std::nullopt;
    }
    // S/M is kept in ticks: outage:3/20 gives 30 active ticks in a period of 200. readTicks puts
    // the passed name at the head of its messages, so the reader learns which half was wrong.
    const std::optional<long> active = readTicks(rate.substr(0, slash), why, (name + " seconds").c_str());
    if (!active) return std::nullopt;
    const std::optional<long> period = readTicks(rate.substr(slash + 1), why, (name + " period").c_str());
    if (!period) return std::nullopt;
    // S below M leaves part of each period free of the fault and keeps the unsigned subtraction in
    // timeFaultActive from wrapping.
    if (*active >= *period) {
        why = name + ": S must be shorter than M: " + std::string(rate);
        return std::nullopt;
    }
    f.activeTicks = *active;
    f.periodTicks = *period;
    return f;
}

std::string rateText(const Fault& f)
{
    if (isSentenceFault(f.kind))
        return f.every != 0 ? "every:" + std::to_string(f.every) : "p:" + scripttext::shortestText(f.probability);
    if (f.kind == FaultKind::delay) return std::to_string(f.delayMs);
    return secondsText(f.activeTicks) + "/" + secondsText(f.periodTicks);
}

std::string faultText(const Fault& f) { return std::string(faultKindName(f.kind)) + ":" + rateText(f); }

// An empty or blank text gives an empty list, which is a success; only a bad word gives nothing,
// and the first one ends the reading. A repeated kind stays in the list twice, so the last one
// wins only when the faults are set in list order.
std::optional<std::vector<Fault>> parseFaultList(std::string_view text, std::string& why)
{
    std::vector<Fault> faults;
    size_t start = 0;
    while (start < text.size()) {
        if (text[start] == ' ' || text[start] == '\t') {
            ++start;
            continue;
        }
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end;
        if (word == "none") continue;
        const std::optional<Fault> f = parseFault(word, why);
        if (!f) return std::nullopt;
        faults.push_back(*f);
    }
    return faults;
}

std::optional<uint64_t> parseSeed(std::string_view text, std::string& why)
{
    uint64_t value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            // Forgets the digits already read, so 12x fails as a whole instead of passing as 12.
            any = false;
            break;
        }
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, as the product itself could wrap unnoticed. After
        // 1844674407370955161 a 5 still fits, but a 6 lowers the limit to 1844674407370955160 and
        // is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            why = "the fault seed must be at most 18446744073709551615: " + std::string(text);
            return std::nullopt;
        }
        value = value * 10 + digit;
        any = true;
    }
    if (!any) {
        why = "the fault seed must be a whole number from 0: " + std::string(text);
        return std::nullopt;
    }
    return value;
}

void FaultSet::set(const Fault& fault, uint64_t tick)
{
    Entry& e = entries_[size_t(fault.kind)];
    e.fault = fault;
    e.setAt = tick;
    // A new number is taken even when the same fault is set again, so outputs restart it. The
    // counter is shared by the kinds and starts at 1, which differs from the 0 of a fresh
    // KindState.
    e.generation = nextGeneration_++;
}

void FaultSet::clear(FaultKind kind)
{
    Entry& e = entries_[size_t(kind)];
    e.fault.reset();
    e.generation = nextGeneration_++;
}

void FaultSet::clearAll()
{
    for (size_t i = 0; i < faultKindCount; ++i) clear(FaultKind(i));
}

void FaultSet::restart()
{
    for (Entry& e : entries_) {
        // Once the tick count is back at 0, an old setAt would lie in the future and
        // timeFaultActive would hold the fault off until the clock caught up.
        e.setAt = 0;
        e.generation = nextGeneration_++;
    }
}

void FaultSet::setSeed(uint64_t seed)
{
    seed_ = seed;
    // Outputs read the seed only when a generation changes, so without the restart they would go
    // on drawing from the old one.
    restart();
}

bool FaultSet::empty() const
{
    for (const Entry& e : entries_)
        if (e.fault) return false;
    return true;
}

std::vector<Fault> FaultSet::faults() const
{
    std::vector<Fault> all;
    for (const Entry& e : entries_)
        if (e.fault) all.push_back(*e.fault);
    return all;
}

// The result can be given back to parseFaultList, which skips the word "none".
std::string FaultSet::text() const
{
    std::string out;
    for (const Fault& f : faults()) out += (out.empty() ? "" : " ") + faultText(f);
    return out.empty() ? "none" : out;
}

uint64_t Random::next()
{
    // The state only moves by a fixed odd step, with unsigned wraparound intended; the lines below
    // scramble a copy of it. Changing any constant or shift changes the bytes every seed produces.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly. The largest result is 1 - 2^-53, so a
// probability of 1 hits every time.
double Random::unit() { return double(next() >> 11) * 0x1.0p-53; }

// A bound of 0 or 1 returns 0 without drawing, so the sequence does not move.
uint64_t Random::below(uint64_t bound) { return bound <= 1 ? 0 : next() % bound; }

std::string faultNames(uint16_t kinds)
{
    std::string out;
    for (size_t i = 0; i < faultKindCount; ++i)
        if (kinds & (1u << i)) out += (out.empty() ? "" : ", ") + std::string(kindNames[i]);
    return out;
}

bool timeFaultActive(const Fault& fault, uint64_t setAt, uint64_t tick)
{
    // A tick before setAt would make the unsigned difference below wrap to a huge number.
    if (fault.periodTicks <= 0 || tick < setAt) return false;
    const uint64_t period = uint64_t(fault.periodTicks);
    // The active ticks close each period. With 30 of 200, ticks 0 to 169 after setAt are clear and
    // 170 to 199 are active.
    return (tick - setAt) % period >= period - uint64_t(fault.activeTicks);
}

uint8_t noiseByte(Random& random)
{
    static constexpr char excluded[] = {carriageReturn, lineFeed, startOfText, endOfText, '#', '$', 'A'};
    // Counts the bytes left to choose from, 128 - 7 = 121, which holds only while the excluded
    // characters are distinct and below 128.
    constexpr uint64_t choices = 128 - sizeof excluded;
    uint64_t n = random.below(choices);
    // Walks the allowed bytes and returns the one numbered n from 0, so a single draw is enough
    // and no retry is needed. For n = 2, bytes 0 and 1 are counted off, 2 and 3 are excluded, and
    // 4 is returned. As n is below choices, the loop ends by 127.
    for (uint8_t b = 0;; ++b) {
        bool skip = false;
        for (const char e : excluded) skip = skip || b == uint8_t(e);
        if (skip) continue;
        if (n == 0) return b;
        --n;
    }
}

// Gives this output's count and random sequence for a kind, starting both afresh when the set's
// generation has moved since the last use.
Output::KindState& Output::state(const FaultSet& faults, FaultKind kind)
{
    KindState& k = kinds_[size_t(kind)];
    if (k.generation != faults.generation(kind)) {
        k.generation = faults.generation(kind);
        k.count = 0;
        k.random = Random(kindSeed(faults.seed(), kind));
    }
    return k;
}

Sent Output::send(std::string_view sentence, const FaultSet& faults, uint64_t tick)
{
    Sent out;
    std::string bytes(sentence);

    // A freeze holds the sentence that went before it began.
    const std::optional<Fault>& freeze = faults.get(FaultKind::freeze);
    const bool freezing = freeze && timeFaultActive(*freeze, faults.setAt(FaultKind::freeze), tick);
    // Captured only on the step into a freeze, and before previous_ is overwritten below. If
    // nothing went before, the current sentence is the one held.
    if (freezing && !freezing_) frozen_ = previous_.empty() ? bytes : previous_;
    freezing_ = freezing;
    // Takes the offered sentence even during a freeze, so the next freeze holds a recent one.
    previous_ = bytes;
    if (freezing) {
        bytes = frozen_;
        note(out, FaultKind::freeze);
    }

    // Every sentence fault draws for every sentence, whether or not another
    // fault already took the sentence, so each kind's count and numbers
    // depend on nothing but the sentences offered.
    struct Hit {
        bool on = false;
        uint64_t draw = 0;
    };
    std::array<Hit, faultKindCount> hits{};
    for (size_t i = 0; i <= size_t(FaultKind::crlf); ++i) {
        const FaultKind kind = FaultKind(i);
        const std::optional<Fault>& f = faults.get(kind);
        if (!f) continue;
        KindState& k = state(faults, kind);
        ++k.count;
        // With every:5 the 5th, 10th and 15th sentences are hit. The probability form draws a
        // number for each sentence, hit or not.
        hits[i].on = f->every != 0 ? k.count % uint64_t(f->every) == 0 : k.random.unit() < f->probability;
        // The extra draw supplies the cut position or the noise byte. It comes from the kind's own
        // sequence, so it shifts no other kind.
        if (hits[i].on) hits[i].draw = k.random.next();
    }
    const auto hit = [&](FaultKind kind) { return hits[size_t(kind)].on; };

    const std::optional<Fault>& outage = faults.get(FaultKind::outage);
    // Tested after the counting above, so sentences lost in an outage still count towards every:N.
    // It also goes before drop, so a sentence hit by both is noted as an outage.
    if (outage && timeFaultActive(*outage, faults.setAt(FaultKind::outage), tick)) {
        note(out, FaultKind::outage);
        out.sent = false;
        return out;
    }
    if (hit(FaultKind::drop)) {
        note(out, FaultKind::drop);
        out.sent = false;
        return out;
    }
    // The order of the edits matters. The checksum digit is found from the terminator and the
    // sentence type from the first characters, so this step must precede the removal of the one
    // and the noise put before the other.
    if (hit(FaultKind::checksum) && changeChecksum(bytes)) note(out, FaultKind::checksum);
    // With both faults hit, leaving out the terminator wins, as no CR remains for a line feed to
    // follow.
    if (hit(FaultKind::terminator) && endsInTerminator(bytes)) {
        bytes.pop_back();
        note(out, FaultKind::terminator);
    } else if (hit(FaultKind::crlf) && !bytes.empty() && bytes.back() == carriageReturn) {
        bytes += lineFeed;
        note(out, FaultKind::crlf);
    }
    // A single byte cannot be shortened and would make the divisor below 0.
    if (hit(FaultKind::truncate) && bytes.size() > 1) {
        // Cut after one of the bytes but the last: 1 .. size-1 bytes stay.
        bytes.resize(size_t(1 + hits[size_t(FaultKind::truncate)].draw % (bytes.size() - 1)));
        note(out, FaultKind::truncate);
    }
    // Noise goes in after the cut, so truncation can never remove the byte or leave it standing
    // alone.
    if (hit(FaultKind::noise)) {
        Random r(hits[size_t(FaultKind::noise)].draw);
        bytes.insert(bytes.begin(), char(noiseByte(r)));
        note(out, FaultKind::noise);
    }
    if (onPort_) {
        if (const std::optional<Fault>& delay = faults.get(FaultKind::delay)) {
            // The added 1 makes the limit itself possible: delay:200 gives 0 to 200 ms. A draw of
            // 0 is not noted as a fault. Dropped sentences have returned already and use up no
            // draw.
            out.delayMs = long(state(faults, FaultKind::delay).random.below(uint64_t(delay->delayMs) + 1));
            if (out.delayMs > 0) note(out, FaultKind::delay);
        }
    }
    out.bytes = std::move(bytes);
    return out;
}

// ---- Pacing ----

PacingSchedule::PacingSchedule(int64_t originNs, double perSecond)
    : originNs_(originNs), periodNs_(int64_t(std::llround(1e9 / (perSecond > 0 ? perSecond : 1))))
{
}

// Call once for each start used. With origin 0 and a period of 100, a first call at 350 moves the
// index to 1, finds start 1 already past, goes on to start 4 at 400 and returns 3 for starts 1, 2
// and 3.
uint64_t PacingSchedule::advance(int64_t nowNs)
{
    ++index_;
    // A start exactly at nowNs counts as passed, since only a later one is kept.
    if (next() > nowNs) return 0;
    // Late: the starts that passed are gone, the next one still ahead is due.
    const uint64_t due = uint64_t((nowNs - originNs_) / periodNs_) + 1;
    const uint64_t skipped = due - index_;
    index_ = due;
    return skipped;
}

} // namespace linkout
