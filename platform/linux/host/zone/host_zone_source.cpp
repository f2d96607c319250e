// SPDX-License-Identifier: MIT
// Which zone TZ names (host_zone.h says which), and reading it: one open,
// one read into the scratch the caller lends, one close. Only a file too
// long for the scratch costs more: it is mapped whole, read and let go.
#include "platform/linux/host/zone/host_zone_internal.h"
#include "platform/linux/posix_helpers.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view ZoneDirectory = "/usr/share/zoneinfo/";
constexpr std::string_view LocalZoneFile = "/etc/localtime";
// A file beyond this is no zone: tzdata's largest are under 4 KiB.
constexpr off_t LongestZoneFile = off_t{1} << 24;

HostZoneSource FileSource(std::string_view name)
{
    HostZoneSource source;
    source.Kind = HostZoneSourceKind::File;
    source.Directory = name.front() == '/' ? std::string_view{} : ZoneDirectory;
    source.Name = name;
    source.HasFallback = HostReadRule(name, source.Fallback) != HostRuleReading::Invalid;
    return source;
}

// The record of an open file's bytes; false when they are no zone.
bool KeepOpenFile(int fd, std::span<char> scratch, HostMomentRange wanted, std::int64_t moment,
                  HostZoneRecord& record)
{
    const ssize_t count = HostRetryOnInterrupt([&] { return read(fd, scratch.data(), scratch.size()); });
    if (count <= 0) return false;
    if (static_cast<std::size_t>(count) < scratch.size()) {
        return HostKeepZoneBytes({reinterpret_cast<const std::uint8_t*>(scratch.data()), static_cast<std::size_t>(count)},
                                 wanted, moment, record);
    }
    // Longer than the scratch: the whole file through a mapping.
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > LongestZoneFile) return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return false;
    const bool kept = HostKeepZoneBytes({static_cast<const std::uint8_t*>(mapped), size}, wanted, moment, record);
    munmap(mapped, size);
    return kept;
}

bool KeepFile(const HostZoneSource& source, std::span<char> scratch, HostMomentRange wanted, std::int64_t moment,
              HostZoneRecord& record)
{
    // The path in the scratch, until the open has it.
    const std::size_t length = source.Directory.size() + source.Name.size();
    if (length + 1 > scratch.size()) return false;
    if (!source.Directory.empty()) std::memcpy(scratch.data(), source.Directory.data(), source.Directory.size());
    std::memcpy(scratch.data() + source.Directory.size(), source.Name.data(), source.Name.size());
    scratch[length] = '\0';
    const int fd = HostRetryOnInterrupt(
        [&] { return openat(AT_FDCWD, scratch.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) return false;
    const bool kept = KeepOpenFile(fd, scratch, wanted, moment, record);
    close(fd);
    return kept;
}

} // namespace

HostZoneSource HostChooseZoneSource(const char* tz)
{
    if (tz == nullptr) {
        HostZoneSource source;
        source.Kind = HostZoneSourceKind::File;
        source.Name = LocalZoneFile;
        return source;
    }
    const std::string_view value(tz);
    if (value.empty()) return {};
    if (value.front() == ':') {
        if (value.size() == 1) return {};
        return FileSource(value.substr(1));
    }
    HostZoneSource source;
    if (HostReadRule(value, source.Rule) == HostRuleReading::Complete) {
        source.Kind = HostZoneSourceKind::Rule;
        return source;
    }
    return FileSource(value);
}

void HostLoadZone(const HostZoneSource& source, HostMomentRange wanted, std::int64_t moment, std::span<char> scratch,
                  HostZoneRecord& record)
{
    switch (source.Kind) {
    case HostZoneSourceKind::Utc:
        HostKeepUtc(record);
        return;
    case HostZoneSourceKind::Rule:
        HostKeepRule(source.Rule, record);
        return;
    case HostZoneSourceKind::File:
        break;
    }
    if (KeepFile(source, scratch, wanted, moment, record)) return;
    if (source.HasFallback) {
        HostKeepRule(source.Fallback, record);
    } else {
        HostKeepUtc(record);
    }
}
