// What the library reads of a photo's data before it takes the file: whether
// its picture is there whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cormedia {

// Whether JPEG data (starting at its start-of-image marker) holds every
// segment and every scan's coded data up to its end-of-image marker. The
// image decoder fills what is missing of a cut file with black and reports
// no error, so a file cut short is found here. Bytes after the end marker
// (a camera trailer) are not looked at. False for data that is no JPEG or
// stops, or is broken, before its end.
bool JpegReachesItsEnd(const uint8_t* data, std::size_t size);

}  // namespace cormedia
