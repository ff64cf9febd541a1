// Whether a JPEG's picture is all in its data. A JPEG cut short (half copied
// from a card), or whose entropy-coded data is damaged, still decodes: the
// decoder fills the missing or damaged blocks with grey and only warns
// ("Premature end of JPEG file", "Corrupt JPEG data: ..."), so every road
// would show or export that picture.
#pragma once

#include <cstddef>
#include <string>

namespace rir {

// Runs the JPEG's whole entropy-coded data through libjpeg at an eighth of
// its size (every coefficient is still read) up to its end marker. False,
// with the decoder's message in `why`, when the decoder fails, the data ends
// before the picture does, or it meets coded data it could not follow. A
// missing end marker alone loses nothing and passes.
bool JpegDecodesWhole(const unsigned char* data, std::size_t size, std::string* why = nullptr);

}  // namespace rir
