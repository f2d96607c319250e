// SPDX-License-Identifier: MIT
// A FAT disk under DOSBox (a floppy image made with dosfstools and filled
// with mtools): the search's attribute filter, side by side with countl-dos
// on Linux, where the same attributes live in user.DOSATTRIB; and the
// store on a disk with no room left.
#include "tests/platform/realmode/dosbox_session.h"
#include "tests/platform/realmode/side_by_side.h"
#include "tests/support/search_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace dostest;

namespace {

enum class Kind { Archived, ReadOnly, Hidden, System, Directory };

struct AttributeCase {
    const char* Name;
    const char* Folder; // on the disk, and the name of its outputs on C:
    Kind What;
    int Status;         // what DOS answers, and countl-dos with it
};

// The search must not match a hidden or system file: on both sides the
// count then starts afresh, and the store refuses to write over such a
// file, over a read-only one and over a directory (5), leaving it as it
// was. DOS refuses a create over them; the store asks the attributes
// first, so DOSBox's FAT drive, which would create over them, refuses too.
const std::vector<AttributeCase> AttributeCases = {
    {"archived file", "ARC", Kind::Archived, 0},
    {"read-only file", "RDO", Kind::ReadOnly, 5},
    {"hidden file", "HID", Kind::Hidden, 5},
    {"system file", "SYS", Kind::System, 5},
    {"directory of that name", "DIR", Kind::Directory, 5},
};

std::string Missing()
{
    for (const char* tool : {"/usr/bin/mcopy", "/usr/bin/mattrib", "/usr/bin/mmd"}) {
        if (!testsupport::FileExists(tool)) return "mtools is not installed (Debian package mtools)";
    }
    if (!testsupport::FileExists("/usr/sbin/mkfs.fat") && !testsupport::FileExists("/sbin/mkfs.fat")) {
        return "mkfs.fat is not installed (Debian package dosfstools)";
    }
    return DosUnavailable();
}

std::string Mtools(const std::string& image, const std::string& command)
{
    return testsupport::CommandOutput("MTOOLS_SKIP_CHECK=1 " + command + " -i '" + image + "' 2>&1; true");
}

// The counter file's bytes as the disk holds them afterwards.
std::string DiskBytes(const std::string& image, const std::string& folder, const std::string& scratch)
{
    std::istringstream listing(Mtools(image, "mdir -a ::/" + folder));
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("COUNTL   CFG", 0) == 0 && line.find("<DIR>") != std::string::npos) return "<directory>";
    }
    const std::string copy = scratch + "/" + folder;
    testsupport::CommandOutput("mkdir -p '" + copy + "'");
    testsupport::CommandOutput("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + image + "' ::/" + folder + "/COUNTL.CFG '" +
                               copy + "/' 2>/dev/null");
    return CounterBytes(copy);
}

std::string LinuxBytes(const std::string& directory)
{
    if (testsupport::CommandOutput("test -d '" + directory + "/COUNTL.CFG' && echo yes") == "yes\n") {
        return "<directory>";
    }
    return CounterBytes(directory);
}

class DosAttributes : public ::testing::TestWithParam<DosProgram> {};
class DosStore : public ::testing::TestWithParam<DosProgram> {};

TEST_P(DosAttributes, TheSearchFilterMatchesOnAFatDiskAsOnLinux)
{
    const DosProgram& program = GetParam();
    const std::string reason = Missing();
    if (!reason.empty()) GTEST_SKIP() << reason;
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    const std::string image = scratch / "disk.img";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    PutProgram(program, c);
    testsupport::CommandOutput("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -C '" + image + "' 1440 >/dev/null");
    testsupport::WriteFile(scratch / "five", "5\r\n");

    std::string batch = "A:\n";
    for (const AttributeCase& test : AttributeCases) {
        const std::string folder = test.Folder;
        Mtools(image, "mmd ::/" + folder);
        const std::string file = "::/" + folder + "/COUNTL.CFG";
        switch (test.What) {
        case Kind::Archived: Mtools(image, "mcopy '" + scratch / "five" + "' " + file); break;
        case Kind::ReadOnly: Mtools(image, "mcopy '" + scratch / "five" + "' " + file); Mtools(image, "mattrib +r " + file); break;
        case Kind::Hidden: Mtools(image, "mcopy '" + scratch / "five" + "' " + file); Mtools(image, "mattrib +h " + file); break;
        case Kind::System: Mtools(image, "mcopy '" + scratch / "five" + "' " + file); Mtools(image, "mattrib +s " + file); break;
        case Kind::Directory: Mtools(image, "mmd " + file); break;
        }
 batch += "cd \\" + folder + "\nC:\\" + program.Name + " > C:\\" + folder + ".OUT\ncall C:\\ST.BAT C:\\" + folder + ".ST\n";
    }
    batch += "C:\n";
    std::string log;
    ASSERT_TRUE(RunDosBox({c, batch, image}, log)) << log;

    for (const AttributeCase& test : AttributeCases) {
        SCOPED_TRACE(test.Name);
        const std::string folder = test.Folder;
        RunOutcome onDos{RecordedStatus(c + "/" + folder + ".ST"), DiskBytes(image, folder, scratch / "after"),
                         testsupport::ReadFile(c + "/" + folder + ".OUT")};

        testsupport::ScratchDirectory linux;
        const std::string file = linux / "COUNTL.CFG";
        switch (test.What) {
        case Kind::Archived: testsupport::WriteFile(file, "5\r\n"); searchtest::SetDosAttributes(file, 0x20); break;
        case Kind::ReadOnly: testsupport::WriteFile(file, "5\r\n"); searchtest::MakeReadOnly(file); break;
        case Kind::Hidden: testsupport::WriteFile(file, "5\r\n"); searchtest::SetDosAttributes(file, 0x22); break;
        case Kind::System: testsupport::WriteFile(file, "5\r\n"); searchtest::SetDosAttributes(file, 0x24); break;
        case Kind::Directory: testsupport::CommandOutput("mkdir '" + file + "'"); break;
        }
        const testsupport::RunResult r = testsupport::RunProgram({testsupport::BuiltProgram("countl-dos")}, linux.Path());
        RunOutcome onLinux{r.ExitStatus, LinuxBytes(linux.Path()), r.Stdout};

        PrintRow(program, test.Name, onDos, onLinux);
        EXPECT_EQ(onLinux.Status, test.Status);
        ExpectSameOutcome(program, onDos, onLinux, nullptr);
    }
}

// The disk's root after a run: the names mdir lists, one a line.
std::string RootNames(const std::string& image)
{
    return testsupport::CommandOutput("MTOOLS_SKIP_CHECK=1 mdir -a -b -i '" + image + "' ::/ 2>/dev/null; true");
}

// A store never empties the file: an existing one is written in place, so a
// disk with no room left still takes the new count; a staging file a
// stopped run left behind is written over by the next one and gone after
// it. (A new file on a full disk is the store's test against a DOS of the
// tests' own, dos_store_test.cpp: DOSBox's FAT drive takes that write and
// leaves a directory entry of 3 bytes without a cluster.)
TEST_P(DosStore, AFullDiskTakesAStoreInPlaceAndAStaleStagingFileIsHarmless)
{
    const DosProgram& program = GetParam();
    const std::string reason = Missing();
    if (!reason.empty()) GTEST_SKIP() << reason;
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    PutProgram(program, c);

    struct DiskCase {
        const char* Name;
        bool Full;
        const char* Old;    // COUNTL.CFG before the run, or null: none
        bool StaleStaging;  // a staging file from a stopped run lies there
        int Status;
        const char* After;  // COUNTL.CFG afterwards, or null: none
    };
    const std::vector<DiskCase> cases = {
        {"full disk, a count to store in place", true, "99\r\n", false, 0, "100\r\n"},
        {"stale staging file, no file", false, nullptr, true, 0, "1\r\n"},
    };
    std::vector<std::string> images;
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const DiskCase& test = cases[row];
        const std::string image = scratch / ("disk" + std::to_string(row) + ".img");
        testsupport::CommandOutput("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -C '" + image + "' 1440 >/dev/null");
        if (test.Old != nullptr) {
            testsupport::WriteFile(scratch / "old", test.Old);
            Mtools(image, "mcopy '" + scratch / "old" + "' ::/COUNTL.CFG");
        }
        if (test.StaleStaging) {
            testsupport::WriteFile(scratch / "stale", "12345678901234567890\r\n");
            Mtools(image, "mcopy '" + scratch / "stale" + "' ::/COUNTL$$.TMP");
        }
        if (test.Full) {
            // One file as large as the room left: no cluster stays free.
            const std::string free = testsupport::CommandOutput(
                "MTOOLS_SKIP_CHECK=1 mdir -i '" + image + "' ::/ | sed -n 's/^[^0-9]*\\([0-9 ]*\\) bytes free.*/\\1/p' | tr -d ' '");
            testsupport::CommandOutput("head -c " + free + " /dev/zero > '" + scratch / "filler" + "'");
            Mtools(image, "mcopy '" + scratch / "filler" + "' ::/FILLER.BIN");
            ASSERT_NE(testsupport::CommandOutput("MTOOLS_SKIP_CHECK=1 mdir -i '" + image + "' ::/"),
                      std::string()) << "the disk could not be listed";
        }
        images.push_back(image);
    }

    // Each row's disk is A: in a launch of its own: a launch mounts one image.
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const DiskCase& test = cases[row];
        SCOPED_TRACE(test.Name);
        const std::string name = "ROW" + std::to_string(row);
        std::string log;
        ASSERT_TRUE(RunDosBox({c, "A:\nC:\\" + program.Name + " > C:\\" + name + ".OUT\ncall C:\\ST.BAT C:\\" + name +
                                   ".ST\nC:\n", images[row]}, log)) << log;
        const std::string listing = RootNames(images[row]);
        EXPECT_EQ(RecordedStatus(c + "/" + name + ".ST"), test.Status) << testsupport::ReadFile(c + "/" + name + ".OUT");
        EXPECT_EQ(listing.find("COUNTL$$.TMP"), std::string::npos) << listing;
        if (test.After == nullptr) {
            EXPECT_EQ(listing.find("COUNTL.CFG"), std::string::npos) << listing;
        } else {
            const std::string copy = scratch / ("after" + std::to_string(row));
            testsupport::CommandOutput("mkdir -p '" + copy + "'");
            testsupport::CommandOutput("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + images[row] + "' ::/COUNTL.CFG '" + copy +
                                       "/' 2>/dev/null");
            EXPECT_EQ(Visible(CounterBytes(copy)), Visible(test.After));
        }
    }
}

std::string Label(const ::testing::TestParamInfo<DosProgram>& info) { return ProgramLabel(info.param); }
INSTANTIATE_TEST_SUITE_P(Programs, DosAttributes, ::testing::ValuesIn(DosPrograms()), Label);
INSTANTIATE_TEST_SUITE_P(Programs, DosStore, ::testing::ValuesIn(DosPrograms()), Label);

} // namespace
