// SPDX-License-Identifier: MIT
// The one way the host's functions report a failure: in the platform's
// numbering, the POSIX errno translated where the system call was made.
#pragma once

#include <cstdint>

// The translation of a POSIX failure into the platform's one numbering.
// `path` (a host path, or null) lets ENOENT tell a missing file (2) from a
// missing directory on the way to it (3).
std::uint16_t HostErrorNumber(int error, const char* path = nullptr); // host_errors.cpp

// How the host's own functions answer a step that can fail: the platform's
// number of the failure, or 0 and what the step answers. POSIX errno stays
// inside the file that made the system call; what leaves it is this.
struct HostError {
    std::uint16_t Number; // never 0
};
struct HostNothing {};
template <typename T = HostNothing>
struct [[nodiscard]] HostOr {
    std::uint16_t Error = 0;
    T Value{};

    constexpr HostOr() = default;
    constexpr HostOr(T value) : Value(value) {}
    constexpr HostOr(HostError error) : Error(error.Number) {}
    constexpr bool Failed() const { return Error != 0; }
    // The same failure, for passing it on from a step of another type.
    constexpr HostError Failure() const { return HostError{Error}; }
};
// The failure errno tells of, in the platform's numbering.
inline HostError HostFailure(int error, const char* path = nullptr) { return HostError{HostErrorNumber(error, path)}; }
