// SPDX-License-Identifier: MIT
// Short strings as the NUL-terminated texts the platform takes.
#include "lookup/search_internal.h"

#include <cstring>

char* CopyToNulText(char* buffer, const ShortString& text)
{
    std::memcpy(buffer, text.Text, text.Length);
    buffer[text.Length] = '\0';
    return buffer;
}
