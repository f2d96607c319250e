// SPDX-License-Identifier: MIT
// The DOS store against a DOS of the tests' own: the store's code, built
// for this machine, over a small in-memory file system that answers the
// interrupt 21h functions the store asks for. It produces what DOSBox
// cannot: a machine stopped before any one of the store's DOS calls, and a
// write the disk refuses (DOSBox's FAT drive takes a write on a full disk
// and leaves a file without clusters).
#include "platform/dosbase/dos_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FakeFile {
    std::string Bytes;
    std::uint8_t Attributes = FileAttribute::Archive;
};

struct FakeHandle {
    std::string Name;
    std::size_t Position = 0;
};

struct MachineStopped {};

// The DOS of the tests: files by name, open handles, a count of the calls
// and the faults to produce.
struct FakeDos {
    std::map<std::string, FakeFile> Files;
    std::map<std::uint16_t, FakeHandle> Handles;
    std::uint16_t NextHandle = 5;
    int Calls = 0;
    int StopBeforeCall = 0;        // 1 and up: the machine stops there
    std::optional<std::size_t> WriteRoom; // the next write takes at most this many bytes
};

FakeDos Dos;

const char* NameAt(std::uintptr_t address) { return reinterpret_cast<const char*>(address); }

void Answer(Registers& r, std::uint16_t error)
{
    r.Carry = error != 0;
    if (error != 0) r.Eax = error;
}

void Open(Registers& r)
{
    const std::string name = NameAt(r.Esi);
    const auto action = static_cast<std::uint16_t>(r.Edx);
    auto file = Dos.Files.find(name);
    if (file == Dos.Files.end()) {
        if ((action & 0xF0) == 0) return Answer(r, PlatformError::FileNotFound);
        file = Dos.Files.emplace(name, FakeFile{}).first;
    } else if ((action & 0x0F) == 0x02) {
        file->second.Bytes.clear();
    }
    Dos.Handles[Dos.NextHandle] = {name, 0};
    r.Eax = Dos.NextHandle++;
    r.Ecx = 0;
    Answer(r, 0);
}

void Write(Registers& r)
{
    const auto handle = Dos.Handles.find(static_cast<std::uint16_t>(r.Ebx));
    if (handle == Dos.Handles.end()) return Answer(r, PlatformError::InvalidHandle);
    std::string& bytes = Dos.Files[handle->second.Name].Bytes;
    std::size_t& at = handle->second.Position;
    const std::size_t asked = static_cast<std::uint16_t>(r.Ecx);
    if (asked == 0) {
        bytes.resize(at); // a write of no bytes cuts the file there
        r.Eax = 0;
        return Answer(r, 0);
    }
    std::size_t taken = asked;
    if (Dos.WriteRoom.has_value() && *Dos.WriteRoom < taken) taken = *Dos.WriteRoom;
    Dos.WriteRoom.reset();
    if (bytes.size() < at + taken) bytes.resize(at + taken);
    std::memcpy(bytes.data() + at, NameAt(r.Edx), taken);
    at += taken;
    r.Eax = taken;
    Answer(r, 0);
}

extern "C" void DosInterrupt21(Registers& r)
{
    if (++Dos.Calls == Dos.StopBeforeCall) throw MachineStopped{};
    switch (HighByte(r.Eax)) {
    case 0x43: {
        const auto file = Dos.Files.find(NameAt(r.Edx));
        if (file == Dos.Files.end()) return Answer(r, PlatformError::FileNotFound);
        r.Ecx = file->second.Attributes;
        return Answer(r, 0);
    }
    case 0x6C: return Open(r);
    case 0x40: return Write(r);
    case 0x3F: {
        const auto handle = Dos.Handles.find(static_cast<std::uint16_t>(r.Ebx));
        if (handle == Dos.Handles.end()) return Answer(r, PlatformError::InvalidHandle);
        const std::string& bytes = Dos.Files[handle->second.Name].Bytes;
        std::size_t& at = handle->second.Position;
        const std::size_t count = std::min<std::size_t>(static_cast<std::uint16_t>(r.Ecx), bytes.size() - std::min(at, bytes.size()));
        std::memcpy(reinterpret_cast<char*>(r.Edx), bytes.data() + at, count);
        at += count;
        r.Eax = count;
        return Answer(r, 0);
    }
    case 0x42: {
        const auto handle = Dos.Handles.find(static_cast<std::uint16_t>(r.Ebx));
        if (handle == Dos.Handles.end() || LowByte(r.Eax) != 0) return Answer(r, PlatformError::InvalidHandle);
        handle->second.Position = (static_cast<std::uint16_t>(r.Ecx) << 16) | static_cast<std::uint16_t>(r.Edx);
        r.Eax = handle->second.Position;
        return Answer(r, 0);
    }
    case 0x3E:
        if (Dos.Handles.erase(static_cast<std::uint16_t>(r.Ebx)) == 0) return Answer(r, PlatformError::InvalidHandle);
        return Answer(r, 0);
    case 0x41: return Answer(r, Dos.Files.erase(NameAt(r.Edx)) == 0 ? PlatformError::FileNotFound : 0);
    case 0x56: {
        const auto from = Dos.Files.find(NameAt(r.Edx));
        if (from == Dos.Files.end()) return Answer(r, PlatformError::FileNotFound);
        if (Dos.Files.count(NameAt(r.Edi)) != 0) return Answer(r, PlatformError::AccessDenied);
        FakeFile moved = from->second;
        Dos.Files.erase(from);
        Dos.Files[NameAt(r.Edi)] = moved;
        return Answer(r, 0);
    }
    default: return Answer(r, PlatformError::InvalidFunction);
    }
}

constexpr char CounterName[] = "SUB\\COUNTL.CFG";
constexpr char StagingName[] = "SUB\\COUNTL$$.TMP";
constexpr std::uintptr_t WriteShareDenyAll = OpenAccessWrite | OpenShareDenyReadWrite;

// A store as the runtime makes it: the open for writing, one write of the
// whole line, the close; each step's carry and error.
struct StoreResult {
    bool Opened = false;
    std::uint16_t OpenError = 0;
    bool Closed = false;
};

StoreResult StoreLine(const std::string& line)
{
    StoreResult result;
    char name[sizeof CounterName];
    std::memcpy(name, CounterName, sizeof CounterName);
    Registers open;
    open.Edx = reinterpret_cast<std::uintptr_t>(name);
    OpenStore(open, WriteShareDenyAll, true);
    if (open.Eax == EmxFailure) {
        result.OpenError = static_cast<std::uint16_t>(open.Ecx);
        return result;
    }
    result.Opened = true;
    const auto handle = static_cast<std::uint16_t>(open.Eax);
    Registers write;
    write.Eax = FunctionRegister(SystemFunction::WriteHandle);
    write.Ebx = handle;
    write.Ecx = line.size();
    write.Edx = reinterpret_cast<std::uintptr_t>(line.data());
    WriteStored(write);
    Registers close;
    close.Eax = FunctionRegister(SystemFunction::CloseHandle);
    close.Ebx = handle;
    CloseStored(close);
    result.Closed = !close.Carry;
    return result;
}

// The machine as a run finds it: the files, no handles, no faults.
void StartMachine(const std::optional<std::string>& old, bool staleStaging)
{
    Dos = FakeDos{};
    if (old.has_value()) Dos.Files[CounterName] = {*old};
    if (staleStaging) Dos.Files[StagingName] = {"12345678901234567890\r\n"};
}

std::optional<std::string> CounterFile()
{
    const auto file = Dos.Files.find(CounterName);
    if (file == Dos.Files.end()) return std::nullopt;
    return file->second.Bytes;
}

struct StoreCase {
    const char* Name;
    std::optional<std::string> Old;
    bool StaleStaging;
    std::string Line;
};

const std::vector<StoreCase> StoreCases = {
    {"a longer count over an existing file", "99\r\n", false, "100\r\n"},
    {"a shorter count over a longer file", "5\r\n9\r\n", false, "6\r\n"},
    {"the reset over a long number", "2000000005\r\n", false, "0\r\n"},
    {"a new file", std::nullopt, false, "0\r\n"},
    {"a new file over a stale staging file", std::nullopt, true, "0\r\n"},
};

TEST(DosStore, AStoreThatEndsWellLeavesTheNewLineAloneAndNoStagingFile)
{
    for (const StoreCase& test : StoreCases) {
        SCOPED_TRACE(test.Name);
        StartMachine(test.Old, test.StaleStaging);
        const StoreResult result = StoreLine(test.Line);
        EXPECT_TRUE(result.Opened);
        EXPECT_TRUE(result.Closed);
        EXPECT_EQ(CounterFile(), test.Line);
        EXPECT_EQ(Dos.Files.count(StagingName), 0u);
        EXPECT_TRUE(Dos.Handles.empty());
    }
}

// The line a run reads from the file: through the first line end.
std::optional<std::string> FirstLine(const std::optional<std::string>& bytes)
{
    if (!bytes.has_value()) return std::nullopt;
    const std::size_t end = bytes->find("\r\n");
    return end == std::string::npos ? *bytes : bytes->substr(0, end + 2);
}

// Stopped before each of its DOS calls in turn, a store leaves a file whose
// line is the old one (or no file where there was none) or the new one,
// never an empty file or mixed digits (stopped before the cut, the new line
// lies over the start of a longer old file, and a run reads the new line);
// the next run's store then ends well from what it finds.
TEST(DosStore, AMachineStoppedBeforeAnyCallLeavesTheOldLineOrTheNew)
{
    for (const StoreCase& test : StoreCases) {
        StartMachine(test.Old, test.StaleStaging);
        StoreLine(test.Line);
        const int calls = Dos.Calls;
        ASSERT_GE(calls, 4) << test.Name;
        for (int stop = 1; stop <= calls; ++stop) {
            SCOPED_TRACE(std::string(test.Name) + ", stopped before call " + std::to_string(stop));
            StartMachine(test.Old, test.StaleStaging);
            Dos.StopBeforeCall = stop;
            EXPECT_THROW(StoreLine(test.Line), MachineStopped);
            const std::optional<std::string> left = FirstLine(CounterFile());
            EXPECT_TRUE(left == FirstLine(test.Old) || left == test.Line) << (left ? *left : "<none>");

            Dos.Handles.clear();
            Dos.StopBeforeCall = 0;
            const StoreResult next = StoreLine(test.Line);
            EXPECT_TRUE(next.Closed);
            EXPECT_EQ(CounterFile(), test.Line);
            EXPECT_EQ(Dos.Files.count(StagingName), 0u);
        }
    }
}

// A write the disk refuses in part or whole: the old bytes go back over
// what went through, the close neither cuts nor names, so the old line
// stays (no file where there was none), and the staging file is gone.
TEST(DosStore, ARefusedWriteLeavesTheOldLine)
{
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}}) {
        for (const StoreCase& test : StoreCases) {
            SCOPED_TRACE(std::string(test.Name) + ", room for " + std::to_string(room));
            StartMachine(test.Old, test.StaleStaging);
            Dos.WriteRoom = room;
            StoreLine(test.Line);
            EXPECT_EQ(CounterFile(), test.Old);
            EXPECT_EQ(Dos.Files.count(StagingName), 0u);
        }
    }
}

// What a create over the file would refuse, the store refuses, leaving the
// file as it was.
TEST(DosStore, AReadOnlyHiddenOrSystemFileOrADirectoryIsRefusedAndKept)
{
    for (const std::uint8_t attributes : {FileAttribute::ReadOnly, FileAttribute::Hidden, FileAttribute::System,
                                          FileAttribute::Directory}) {
        SCOPED_TRACE(static_cast<int>(attributes));
        StartMachine(std::string("5\r\n"), false);
        Dos.Files[CounterName].Attributes = attributes;
        const StoreResult result = StoreLine("0\r\n");
        EXPECT_FALSE(result.Opened);
        EXPECT_EQ(result.OpenError, PlatformError::AccessDenied);
        EXPECT_EQ(CounterFile(), std::string("5\r\n"));
    }
}

} // namespace
