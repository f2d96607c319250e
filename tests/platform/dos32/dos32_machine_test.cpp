// SPDX-License-Identifier: MIT
// What only COUNTL32.COM has, under DOSBox (real mode, an XMS driver, no
// DPMI host): the data area in memory above 1 MB and its growth, the BIOS
// data area read in place through the low-memory mapping, and the report of
// a processor exception, after which DOS runs the next program as usual.
#include "tests/platform/realmode/dosbox_session.h"
#include "tests/platform/realmode/screen_grid.h"
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

using namespace dostest;
using testsupport::ReadFile;

namespace {

class Dos32Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = DosUnavailable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        testsupport::CommandOutput("mkdir -p '" + Drive + "'");
        testsupport::CommandOutput("cp '" COUNTL_DOS32_COM "' '" + Drive + "/COUNTL32.COM'");
        testsupport::CommandOutput("cp '" COUNTL_MEMPROBE_COM "' '" + Drive + "/MEMPROBE.COM'");
        testsupport::CommandOutput("cp '" COUNTL_DOS_PROBE "' '" + Drive + "/PROBE.COM'");
    }
    testsupport::ScratchDirectory Scratch;
    const std::string Drive = Scratch / "c";
};

// The value after `key ` in the probe's output, as hexadecimal words.
std::vector<std::uint32_t> Field(const std::string& output, const std::string& key)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != key) continue;
        std::vector<std::uint32_t> values;
        for (std::string word; words >> word;) values.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        return values;
    }
    return {};
}

TEST_F(Dos32Machine, InDosModeTheDataAreaLiesAbove1MbAndGrowsAndTheTicksAreTheBiosOwn)
{
    std::string log;
    ASSERT_TRUE(RunDosBox({Drive, "MEMPROBE.COM > MEM.TXT\ncall ST.BAT C:\\MEM.ST\n", ""}, log)) << log;
    const std::string output = ReadFile(Drive + "/MEM.TXT");
    std::cout << output;
    EXPECT_EQ(RecordedStatus(Drive + "/MEM.ST"), 0);
    const auto heap = Field(output, "heap");
    const auto grown = Field(output, "grown");
    ASSERT_EQ(heap.size(), 1u) << output;
    ASSERT_EQ(grown.size(), 1u) << output;
    EXPECT_GE(heap[0], 0x100000u) << "the initial data area lies in extended memory";
    // Larger than the initial 256 KB heap: the heap grew for it, in the
    // same area, joining what the initial heap had; its last byte, beyond
    // the initial heap, holds what was written.
    EXPECT_GE(grown[0], heap[0]);
    EXPECT_GT(grown[0] + 320 * 1024, heap[0] + 256 * 1024);
    EXPECT_LE(grown[0] + 320 * 1024, heap[0] + 4 * 1024 * 1024);
    EXPECT_EQ(Field(output, "kept"), std::vector<std::uint32_t>{1});
    // The mapping reads the BIOS's own count at 0040:006Ch, which moves
    // only with the timer, around the BIOS's answer.
    const auto ticks = Field(output, "ticks");
    ASSERT_EQ(ticks.size(), 3u) << output;
    EXPECT_LE(ticks[0], ticks[1]);
    EXPECT_LE(ticks[1], ticks[2]);
    EXPECT_LE(ticks[2] - ticks[0], 1u);
    EXPECT_GT(ticks[1], 0u);
    // No DPMI host: Dos mode, with the delay calibrated against the ticks.
    const auto mode = Field(output, "mode");
    ASSERT_EQ(mode.size(), 2u) << output;
    EXPECT_EQ(mode[0], 0u);
    EXPECT_GT(mode[1], 0u);
}

// The address of a symbol in the ELF image.
std::uint32_t SymbolAddress(const std::string& elf, const std::string& name)
{
    const std::string line = testsupport::CommandOutput("nm '" + elf + "' | awk '$3 == \"" + name + "\" { print $1 }'");
    return static_cast<std::uint32_t>(std::stoul(line, nullptr, 16));
}

// An invalid opcode where the main program starts, written into a copy of
// the image: the loader's exception report, status 255, the machine given
// back, and the next program runs.
TEST_F(Dos32Machine, AnExceptionIsReportedWithItsEipAndDosRunsTheNextProgram)
{
    const std::uint32_t main = SymbolAddress(COUNTL_DOS32_ELF, "MainProgram");
    std::string image = ReadFile(COUNTL_DOS32_COM);
    ASSERT_LT(main - 0x100 + 2, image.size());
    image[main - 0x100] = '\x0F'; // UD2
    image[main - 0x100 + 1] = '\x0B';
    testsupport::WriteFile(Drive + "/FAULTS.COM", image);
    testsupport::CommandOutput("mkdir -p '" + Drive + "/NEXT'");
    const std::string batch = "PROBE.COM VBEFORE.VEC\nPROBE.COM PC0000\nFAULTS.COM > OUT.TXT\n"
                              "call ST.BAT C:\\FAULT.ST\nPROBE.COM DSCREEN.DAT\nPROBE.COM VAFTER.VEC\n"
                              "cd NEXT\nC:\\COUNTL32.COM > OUT.TXT\ncall C:\\ST.BAT C:\\NEXT.ST\ncd \\\n";
    std::string log;
    ASSERT_TRUE(RunDosBox({Drive, batch, ""}, log)) << log;
    EXPECT_EQ(RecordedStatus(Drive + "/FAULT.ST"), 255);
    const ScreenGrid screen = GridFromDump(ReadFile(Drive + "/SCREEN.DAT"));
    char expected[64];
    std::snprintf(expected, sizeof expected, "COUNTL32: exception 06h at EIP 0x%08X", main);
    EXPECT_EQ(screen.Text[0].substr(0, std::string(expected).size()), expected) << screen.Text[0];
    EXPECT_EQ(ReadFile(Drive + "/OUT.TXT"), "") << "the report goes to standard error alone";
    char eip[16];
    std::snprintf(eip, sizeof eip, "0x%08X", main);
    EXPECT_EQ(testsupport::FunctionOf(COUNTL_DOS32_ELF, eip), "MainProgram");
    std::cout << screen.Text[0] << "\naddr2line: "
              << testsupport::CommandOutput("addr2line -f -e '" COUNTL_DOS32_ELF "' " + std::string(eip));
    EXPECT_EQ(ReadFile(Drive + "/AFTER.VEC"), ReadFile(Drive + "/BEFORE.VEC")) << "the XMS memory and A20 are back";
    EXPECT_EQ(RecordedStatus(Drive + "/NEXT.ST"), 0);
    EXPECT_EQ(ReadFile(Drive + "/NEXT/COUNTL.CFG"), "1\r\n");
}

} // namespace
