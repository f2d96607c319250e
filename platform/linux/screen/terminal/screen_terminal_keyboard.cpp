// SPDX-License-Identifier: MIT
// Keys from the terminal. The terminal is in raw mode only while a read
// waits, and bytes left over from a read (or from a cursor question) stay
// pending for the next key.
#include "platform/emulation/screen/screen_keys.h"
#include "platform/linux/screen/terminal/screen_terminal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int SequenceWaitMilliseconds = 100;

// As much as one read takes from the terminal.
constexpr std::size_t ReadChunkBytes = 4096;

// Reads what the terminal has within `milliseconds` (-1: as long as it
// takes); false when nothing came. The terminal is held in raw mode only
// for the wait, and a run stopped meanwhile takes it again when continued.
bool ReadMore(ScreenDevice& screen, int milliseconds)
{
    if (!MakeRoom(screen.Pending, ReadChunkBytes)) return false;
    sigset_t previous;
    BlockTerminalSignals(previous);
    ssize_t n = 0;
    while (TakeTerminal(screen.Terminal)) {
        pollfd wanted{screen.Terminal, POLLIN, 0};
        const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        const int ready = ppoll(&wanted, 1, milliseconds < 0 ? nullptr : &wait, &previous);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        n = read(screen.Terminal, screen.Pending.Bytes + screen.Pending.Count, ReadChunkBytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    GiveTerminalBack(screen);
    RestoreSignalMask(previous);
    if (n <= 0) return false;
    screen.Pending.Count += static_cast<std::size_t>(n);
    return true;
}

} // namespace

bool ReadTerminalKey(ScreenDevice& screen, ScreenKey& key, bool wait)
{
    for (;;) {
        DecodedKey decoded = DecodeKey(screen.Pending.Bytes, screen.Pending.Count, false);
        if (decoded.Result == KeyDecoding::NeedMore && !ReadMore(screen, SequenceWaitMilliseconds)) {
            decoded = DecodeKey(screen.Pending.Bytes, screen.Pending.Count, true);
        }
        if (decoded.Result == KeyDecoding::Key) {
            DropFrontBytes(screen.Pending, decoded.Used);
            key = decoded.Key;
            return true;
        }
        if (decoded.Result == KeyDecoding::Skipped) {
            DropFrontBytes(screen.Pending, decoded.Used);
            continue;
        }
        if (decoded.Result == KeyDecoding::Empty && !ReadMore(screen, wait ? -1 : 0)) {
            // A terminal that went away has no more keys, even for a waiting read.
            return false;
        }
    }
}
