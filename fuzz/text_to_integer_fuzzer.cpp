// SPDX-License-Identifier: MIT
// TextToInteger at sizes 1, 2 and 4 against the reference model: the value
// and the error position must agree for every text.
//
// Input: the text, at most 255 bytes (longer inputs are cut); each text is
// converted at all three sizes.
#include "fuzz/printable.h"
#include "fuzz/number_oracle.h"
#include "textio/formatted_io.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t length = size < 255 ? size : 255;
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    ShortString shortText;
    shortText.Length = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) shortText.Text[i] = data[i];

    for (unsigned target : {1u, 2u, 4u}) {
        const Conversion got = TextToInteger(shortText, target);
        const oracle::Number want = oracle::ConvertNumber(text, target);
        if (got.Value != want.Value || got.ErrorPosition != want.Position) {
            std::fprintf(stderr, "TextToInteger(\"%s\", %u): value %d position %u, expected value %lld position %u\n",
                         Printable(text).c_str(), target, got.Value, got.ErrorPosition,
                         static_cast<long long>(want.Value), want.Position);
            std::abort();
        }
    }
    return 0;
}
