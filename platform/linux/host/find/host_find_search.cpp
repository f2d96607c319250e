// SPDX-License-Identifier: MIT
// The search both find-first services share: the pattern's directory part,
// a direct lookup for a plain name, a directory scan for a wildcard one, and
// the attribute filter. Only files and devices are found, and links only
// where the open would follow them.
#include "platform/linux/host/find/host_find.h"
#include "platform/linux/posix_helpers.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Entries with these bits come only when the caller asks for them;
// read-only and archive never keep an entry out.
constexpr std::uint8_t SelectiveBits = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;

bool HasWildcards(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '*' || text[i] == '?') return true;
    }
    return false;
}

// A bit the caller insists on is one it also admits.
bool Admitted(std::uint8_t attribute, std::uint8_t mayHave, std::uint8_t mustHave)
{
    const std::uint8_t admitted = mayHave | mustHave;
    if ((attribute & SelectiveBits & ~admitted) != 0) return false;
    return (attribute & mustHave) == mustHave;
}

void Describe(const char* name, std::size_t length, std::uint8_t attribute, const struct stat& status,
              HostFindMatch& match)
{
    match.NameLength = static_cast<std::uint8_t>(length);
    std::memcpy(match.Name, name, length);
    match.Name[length] = '\0';
    match.Attribute = attribute;
    HostPackDosTime(status.st_mtim.tv_sec, match.WriteDate, match.WriteTime);
    HostPackDosTime(status.st_atim.tv_sec, match.AccessDate, match.AccessTime);
    // DOS gives directories no size.
    const bool directory = S_ISDIR(status.st_mode);
    match.Size = directory ? 0 : HostSize32(status.st_size);
    match.AllocatedSize = directory ? 0 : HostSize32(static_cast<long long>(status.st_blocks) * 512);
}

// Missing directories on the way are "path not found"; a missing file is
// simply no match.
HostError LookupFailure(int error, const char* path)
{
    const std::uint16_t number = HostErrorNumber(error, path);
    return HostError{number == PlatformError::FileNotFound ? PlatformError::NoMoreFiles : number};
}

// A directory that cannot be looked at: missing on the way is "path not
// found", any other failure as errno tells.
HostError DirectoryFailure(int error)
{
    if (error == ENOENT || error == ENOTDIR) return HostError{PlatformError::PathNotFound};
    return HostFailure(error);
}

// What a name shows the search: the entry itself, or what a link of the
// running user or the superuser leads to. A link of anyone else, a FIFO, a
// socket and a block device show nothing: none of them is a file to find.
// -1 with errno when the entry cannot be looked at; 0 when it shows
// nothing; 1 with its status.
int Examine(int directory, const char* name, struct stat& status)
{
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISLNK(status.st_mode)) {
        if (!HostMayFollowLink(status)) return 0;
        if (fstatat(directory, name, &status, 0) != 0) return -1;
    }
    return HostIsNoFile(status.st_mode) ? 0 : 1;
}

// The directory of a search's path, outside the frame like the path
// (HostCallNames), and made only for a search that reads the directory.
const char* DirectoryOf(const char* path)
{
    static char directory[PATH_MAX];
    HostDirectoryOf(path, directory, sizeof directory); // no longer than the path
    return directory;
}

// One look and the attribute query, no descriptor: a plain name is found
// even when every handle is taken. A name missing in its exact spelling is
// found in any case (the lowest spelling of several), as DOS finds it.
HostOr<> LookUp(char* path, char* name, std::size_t nameLength, std::uint8_t mayHave, std::uint8_t mustHave,
                HostFindMatch& match, bool& spellingsMissing)
{
    spellingsMissing = false;
    struct stat status;
    int shown = Examine(AT_FDCWD, path, status);
    if (shown < 0 && errno == ENOENT) {
        char found[256];
        if (HostFindNameInAnyCase(DirectoryOf(path), name, found)) {
            std::memcpy(name, found, nameLength + 1); // the same length in any case
            shown = Examine(AT_FDCWD, path, status);
        } else {
            spellingsMissing = true;
            errno = ENOENT;
        }
    }
    if (shown < 0) return LookupFailure(errno, path);
    if (shown == 0) return HostError{PlatformError::NoMoreFiles};
    if (nameLength > 255) return HostError{PlatformError::FilenameExceedsRange};
    const std::uint8_t attribute = HostDosAttributesOfPath(path, status);
    if (!Admitted(attribute, mayHave, mustHave)) return HostError{PlatformError::NoMoreFiles};
    Describe(name, nameLength, attribute, status, match);
    return {};
}

HostOr<> Scan(const char* directory, const char* pattern, std::size_t patternLength, std::uint8_t mayHave,
                   std::uint8_t mustHave, HostFindMatch& match)
{
    DIR* stream = opendir(directory);
    if (stream == nullptr) {
        return DirectoryFailure(errno);
    }
    const std::size_t directoryLength = std::strlen(directory);
    char path[PATH_MAX + 257];
    std::memcpy(path, directory, directoryLength);
    path[directoryLength] = '/';
    HostOr<> answer = HostError{PlatformError::NoMoreFiles};
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) answer = HostFailure(errno);
            break;
        }
        const std::size_t nameLength = std::strlen(entry->d_name);
        if (nameLength > 255 || !HostNameMatches(pattern, patternLength, entry->d_name, nameLength)) continue;
        // An entry that vanished since the scan saw it, or a link to
        // nothing, is no file to report.
        struct stat status;
        if (Examine(dirfd(stream), entry->d_name, status) != 1) continue;
        std::memcpy(path + directoryLength + 1, entry->d_name, nameLength + 1);
        const std::uint8_t attribute = HostDosAttributesOfPath(path, status);
        if (!Admitted(attribute, mayHave, mustHave)) continue;
        Describe(entry->d_name, nameLength, attribute, status, match);
        answer = {};
        break;
    }
    closedir(stream);
    return answer;
}

// A pattern with nothing after its last separator names no file; it only
// tells whether the directory is there.
HostOr<> EmptyName(const char* directory)
{
    struct stat status;
    if (stat(directory, &status) != 0) {
        return DirectoryFailure(errno);
    }
    return HostError{S_ISDIR(status.st_mode) ? PlatformError::NoMoreFiles : PlatformError::PathNotFound};
}

HostOr<> Search(const char* pattern, std::uint8_t mayHave, std::uint8_t mustHave, HostFindMatch& match,
                bool& wildcards)
{
    wildcards = false;
    char* path = HostNamesOfThisCall().SearchPath;
    if (const HostOr<> converted = HostPathFromName(pattern, path, sizeof HostCallNames::SearchPath);
        converted.Failed()) {
        return converted;
    }
    if (path[0] == '\0') return HostError{PlatformError::NoMoreFiles};

    char* name = HostNamePart(path);
    const std::size_t nameLength = std::strlen(name);
    // DOS has no wildcards in directory names.
    if (HasWildcards(path, static_cast<std::size_t>(name - path))) return HostError{PlatformError::PathNotFound};
    wildcards = HasWildcards(name, nameLength);

    if (nameLength == 0) return EmptyName(DirectoryOf(path));
    if (!wildcards) {
        bool spellingsMissing = false;
        HostOr<> found = LookUp(path, name, nameLength, mayHave, mustHave, match, spellingsMissing);
        if (found.Error == PlatformError::NoMoreFiles) {
            HostNoteNameMissing(path, spellingsMissing);
        } else if (found.Failed()) {
            HostNoteLookupFailed(path, found.Error);
        }
        return found;
    }
    return Scan(DirectoryOf(path), name, nameLength, mayHave, mustHave, match);
}

} // namespace

std::uint16_t HostFindFirstMatch(const char* pattern, std::uint8_t mayHave, std::uint8_t mustHave,
                                 HostFindMatch& match, bool& wildcards)
{
    return Search(pattern, mayHave, mustHave, match, wildcards).Error;
}
