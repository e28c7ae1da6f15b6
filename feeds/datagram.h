// The live feed: datagrams of ASCII text "ALTITUDE_FT,VSI_FPM", optionally
// followed by a newline, sent by a flight simulator or any program.
//
//   datagram = blanks number blanks "," blanks number blanks [ "\r" ] [ "\n" ]
//   number   = [ "+" | "-" ] ( digits [ "." [ digits ] ] | "." digits )
//   blanks   = zero or more spaces or tabs
//
// Nothing else is accepted: no exponents, no "inf" or "nan", no second line.
// Receiving the datagrams is the window's; everything after is here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "feeds/slider_values.h"

namespace feeds {

struct Datagram {
    double altitudeFt;
    double vsiFpm;
};

// The two values, or nothing when the datagram is not of the form above or a
// number does not fit a double.
std::optional<Datagram> parseDatagram(std::string_view bytes);

// The sliders the datagram sets: the altitude converted to metres while
// altitudeUnit (as in the record) shows metres; both rounded and limited.
SliderValues sliderValuesOf(const Datagram& datagram, uint8_t altitudeUnit);

// The datagrams that arrived between two frame passes: the newest valid one
// counts, the invalid ones are only counted.
class DatagramFeed {
public:
    // One received datagram, in order of arrival.
    void receive(std::string_view bytes);

    // The newest valid datagram since the last call, if any arrived.
    std::optional<Datagram> takeNewest();

    uint64_t invalidCount() const { return invalid_; } // since construction
    uint64_t validCount() const { return valid_; }

private:
    std::optional<Datagram> newest_;
    uint64_t invalid_ = 0;
    uint64_t valid_ = 0;
};

} // namespace feeds
