// SPDX-License-Identifier: MIT
// A file being created lies under a staging name of its own in the
// directory it is created in, "." and its name's last part, "." and eight
// hexadecimal digits, until all its first bytes are there: only then does
// it take its name, and only while that name is free. So no one ever finds
// the name empty or partly written; a run killed before leaves the staging
// file behind under a name no run looks for.
#include "platform/windows/windows_internal.h"

namespace {

// The directory part of `name`, with its separator, and the last part.
std::size_t LastPartAt(const char* name)
{
    std::size_t at = 0;
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') at = i + 1;
    }
    return at;
}

bool Append(char* to, std::size_t& at, std::size_t size, const char* text)
{
    for (; *text != '\0'; ++text) {
        if (at + 1 >= size) return false;
        to[at++] = *text;
    }
    to[at] = '\0';
    return true;
}

} // namespace

HANDLE WindowsCreateStagingFile(const char* name, char* stagingName)
{
    const std::size_t last = LastPartAt(name);
    // Distinct in every process, and tried again should a leftover of an
    // earlier run hold the name.
    std::uint32_t tag = GetCurrentProcessId() * 0x9E3779B1u ^ GetTickCount();
    for (int attempt = 0; attempt < 16; ++attempt, tag = tag * 1664525u + 1013904223u) {
        std::size_t at = 0;
        for (; at < last; ++at) stagingName[at] = name[at];
        stagingName[at] = '\0';
        char digits[10] = {'.'};
        for (int i = 0; i < 8; ++i) digits[1 + i] = "0123456789ABCDEF"[(tag >> (28 - 4 * i)) & 0xF];
        digits[9] = '\0';
        if (!Append(stagingName, at, MAX_PATH, ".") || !Append(stagingName, at, MAX_PATH, name + last) ||
            !Append(stagingName, at, MAX_PATH, digits)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileA(stagingName, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WindowsNameStagedFile(WindowsHandleSlot& slot, std::uint16_t& error)
{
    if (!slot.Staged) return true;
    if (slot.WriteFailed) {
        error = PlatformError::GeneralFailure;
        return false;
    }
    // The rename of the open handle itself, which fails when the name
    // exists: the file keeps its exclusive sharing throughout.
    alignas(FILE_RENAME_INFO) std::uint8_t record[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(WCHAR)] = {};
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record);
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    const int characters = MultiByteToWideChar(CP_ACP, 0, slot.Name, -1, rename->FileName, MAX_PATH);
    if (characters <= 0) {
        slot.WriteFailed = true;
        error = PlatformError::FilenameExceedsRange;
        return false;
    }
    rename->FileNameLength = static_cast<DWORD>((characters - 1) * sizeof(WCHAR));
    if (!SetFileInformationByHandle(slot.System, FileRenameInfo, rename, sizeof record)) {
        slot.WriteFailed = true;
        error = WindowsLastError();
        // Someone else made the name meanwhile.
        if (GetLastError() == ERROR_ACCESS_DENIED &&
            GetFileAttributesA(slot.Name) != INVALID_FILE_ATTRIBUTES) {
            error = PlatformError::SharingViolation;
        }
        return false;
    }
    slot.Staged = false;
    return true;
}

void WindowsDropStagedFile(WindowsHandleSlot& slot)
{
    if (slot.Staged) DeleteFileA(slot.StagingName);
    slot.Staged = false;
}
