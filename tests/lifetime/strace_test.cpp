// SPDX-License-Identifier: MIT
// The system calls a channel makes on real files, as strace sees them:
// reads of the buffer's 256 bytes, one write per full buffer, one write at
// close (of 0 bytes when nothing waits), and no close of handles 0 to 2.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

using namespace testsupport;

namespace {

const std::string Program = BuiltProgram("countl-spine");

struct Call {
    std::string Path; // what the handle was opened on, or "" for inherited handles
    std::string Name;
    int Handle;
    long Count;  // the count asked for (read, write)
    long Result;
};

// The calls on handles, from an strace log, each with the path its handle
// was opened on at the time.
std::vector<Call> Calls(const std::string& log)
{
    std::map<int, std::string> opened;
    std::map<int, std::size_t> openedAt; // the first call made since the handle was opened
    std::vector<Call> calls;
    const std::regex open(R"re(openat\(AT_FDCWD, "([^"]*)", [^)]*\) = ([0-9]+))re");
    const std::regex transfer(R"re((read|write)\(([0-9]+), .*, ([0-9]+)\) += (-?[0-9]+))re");
    const std::regex close(R"re(close\(([0-9]+)\) += (-?[0-9]+))re");
    // A file is created unnamed and given its name by its handle once its
    // first bytes are there: the calls before count for that name too.
    const std::regex named(R"re(linkat\(([0-9]+), "", AT_FDCWD, "([^"]*)", AT_EMPTY_PATH\) = 0)re");
    const std::regex namedByPath(R"re(linkat\(AT_FDCWD, "/proc/self/fd/([0-9]+)", AT_FDCWD, "([^"]*)", [^)]*\) = 0)re");
    std::istringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, open)) {
            opened[std::stoi(m[2])] = m[1];
            openedAt[std::stoi(m[2])] = calls.size();
        } else if (std::regex_search(line, m, named) || std::regex_search(line, m, namedByPath)) {
            const int fd = std::stoi(m[1]);
            opened[fd] = m[2];
            for (std::size_t i = openedAt[fd]; i < calls.size(); ++i) {
                if (calls[i].Handle == fd) calls[i].Path = m[2];
            }
        } else if (std::regex_search(line, m, transfer)) {
            const int fd = std::stoi(m[2]);
            calls.push_back({opened[fd], m[1], fd, std::stol(m[3]), std::stol(m[4])});
        } else if (std::regex_search(line, m, close)) {
            const int fd = std::stoi(m[1]);
            calls.push_back({opened[fd], "close", fd, 0, std::stol(m[2])});
            opened.erase(fd);
        }
    }
    return calls;
}

std::string Trace(const std::vector<std::string>& arguments, const std::string& directory)
{
    ChildLaunch launch;
    launch.Argv = {"strace", "-qq", "-s", "0", "-e", "trace=openat,read,write,close,linkat", "-o", directory + "/trace.log",
                 Program};
    launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
    launch.Stdout = launch.Stderr = StreamTo::Null;
    EXPECT_EQ(RunChild(launch).ExitStatus, 0) << launch.Argv[0];
    return ReadFile(directory + "/trace.log");
}

} // namespace

TEST(ChannelSystemCalls, ReadsWholeBuffersAndWritesOncePerFullBufferAndAtClose)
{
    ScratchDirectory dir;
    std::string input, expected;
    for (int i = 0; i < 1000; ++i) {
        input += std::to_string(i * 7) + "\n";
        expected += std::to_string(i * 7) + "\r\n";
    }
    WriteFile(dir / "in.txt", input);
    const std::vector<Call> calls = Calls(Trace({"copy", dir / "in.txt", dir / "out.txt"}, dir.Path()));
    ASSERT_EQ(ReadFile(dir / "out.txt"), expected);

    long readBytes = 0;
    std::vector<long> writes;
    for (const Call& c : calls) {
        if (c.Name == "read" && c.Path == dir / "in.txt") {
            EXPECT_EQ(c.Count, 256);
            readBytes += c.Result;
        }
        if (c.Name == "write" && c.Path == dir / "out.txt") writes.push_back(c.Count);
        EXPECT_FALSE(c.Name == "close" && c.Handle <= 2) << "closed handle " << c.Handle;
    }
    EXPECT_EQ(readBytes, static_cast<long>(input.size()));
    // A buffer is written only when it is full and more must go in; the
    // rest goes out at close.
    const long size = static_cast<long>(expected.size());
    const std::size_t fullWrites = static_cast<std::size_t>((size - 1) / 256);
    ASSERT_EQ(writes.size(), fullWrites + 1);
    for (std::size_t i = 0; i < fullWrites; ++i) EXPECT_EQ(writes[i], 256);
    EXPECT_EQ(writes.back(), size - 256 * static_cast<long>(fullWrites));
}

TEST(ChannelSystemCalls, ClosingAnEmptyOutputChannelWritesZeroBytes)
{
    ScratchDirectory dir;
    const std::vector<Call> calls = Calls(Trace({"empty", dir / "out.txt"}, dir.Path()));
    std::vector<std::string> sequence;
    for (const Call& c : calls) {
        if (c.Path == dir / "out.txt") sequence.push_back(c.Name + " " + std::to_string(c.Count));
        EXPECT_FALSE(c.Name == "close" && c.Handle <= 2) << "closed handle " << c.Handle;
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"write 0", "close 0"}));
    EXPECT_EQ(ReadFile(dir / "out.txt"), "");
}
