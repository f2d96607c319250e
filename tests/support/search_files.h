// SPDX-License-Identifier: MIT
// Real files for the search tests: contents, DOS attributes in
// user.DOSATTRIB, permissions and local modification times. A helper that
// cannot do its work fails the running test.
#pragma once

#include <string>

namespace searchtest {

void MakeFile(const std::string& path, const std::string& contents = "");
void MakeDirectory(const std::string& path);
// Stores the attribute as file servers do: the text "0x22".
void SetDosAttributes(const std::string& path, unsigned attributes);
// Drops every write permission bit.
void MakeReadOnly(const std::string& path);
// Sets the last-write time to the given local date and time.
void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour, int minute, int second);

// The packed DOS words for a local date and time.
unsigned DosDate(int year, int month, int day);
unsigned DosTime(int hour, int minute, int second);

} // namespace searchtest
