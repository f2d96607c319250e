// SPDX-License-Identifier: MIT
#include "tests/support/search_files.h"

#include "tests/support/test_support.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace searchtest {

// Prepares files on disk through system calls on their paths and computes the packed words for a
// date and time. A failed system call is reported with ADD_FAILURE, which fails the test but lets
// it go on, whereas MakeFile relies on WriteFile, which throws.
void MakeFile(const std::string& path, const std::string& contents) { testsupport::WriteFile(path, contents); }

void MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) != 0) ADD_FAILURE() << "mkdir " << path;
}

void SetDosAttributes(const std::string& path, unsigned attributes)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", attributes);
    // The length leaves out the terminating null, and flags 0 creates the attribute or replaces an
    // existing one.
    if (setxattr(path.c_str(), "user.DOSATTRIB", text, std::char_traits<char>::length(text), 0) != 0) {
        ADD_FAILURE() << "setxattr " << path;
    }
}

void MakeReadOnly(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        ADD_FAILURE() << "stat " << path;
        return;
    }
    // The mask clears the three write bits and keeps the others: 0644 becomes 0444.
    if (chmod(path.c_str(), status.st_mode & 07555) != 0) ADD_FAILURE() << "chmod " << path;
}

void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "utimensat " << path;
}

unsigned DosDate(int year, int month, int day)
{
    // Years count from 1980: 15 March 1996 gives 16 << 9 | 3 << 5 | 15, which is 0x206F.
    return static_cast<unsigned>(((year - 1980) << 9) | (month << 5) | day);
}

unsigned DosTime(int hour, int minute, int second)
{
    // Seconds are halved to fit five bits, so 13:45:31 gives 0x6DAF, the same as 13:45:30.
    return static_cast<unsigned>((hour << 11) | (minute << 5) | (second / 2));
}

} // namespace searchtest
