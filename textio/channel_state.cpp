// SPDX-License-Identifier: MIT
// Process-wide state of the text channels.
#include "textio/text_channel.h"

std::uint16_t IoStatus = 0;
std::int32_t HandleLimit = 20;

TextChannel InputChannel;
TextChannel OutputChannel;
TextChannel StdOutChannel;
TextChannel StdErrChannel;
