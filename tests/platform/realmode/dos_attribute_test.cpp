// SPDX-License-Identifier: MIT
// The search's attribute filter on a FAT disk under DOSBox (a floppy image
// made with dosfstools and filled with mtools), side by side with
// countl-dos on Linux, where the same attributes live in user.DOSATTRIB.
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
    // Where DOSBox's DOS answers otherwise: why, and what it gives instead.
    const char* KnownDifference = nullptr;
    int DosBoxStatus = 0;
    const char* DosBoxFile = nullptr;
};

// The search must not match a hidden or system file: on both sides the
// count then starts afresh. DOS refuses to create over such a file, over a
// read-only one and over a directory (5); DOSBox's FAT drive does not.
const std::vector<AttributeCase> AttributeCases = {
    {"archived file", "ARC", Kind::Archived, 0},
    {"read-only file", "RDO", Kind::ReadOnly, 5,
     "DOSBox opens a read-only file for writing; DOS answers 5 (access denied)", 0, "6\r\n"},
    {"hidden file", "HID", Kind::Hidden, 5,
     "no match on either side, but DOSBox then creates over the hidden file; DOS answers 5", 0, "1\r\n"},
    {"system file", "SYS", Kind::System, 5,
     "no match on either side, but DOSBox then creates over the system file; DOS answers 5", 0, "1\r\n"},
    {"directory of that name", "DIR", Kind::Directory, 5,
     "DOSBox answers 2 (file not found) to a create over a directory; DOS answers 5", 2, "<directory>"},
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

TEST(DosAttributes, TheSearchFilterMatchesOnAFatDiskAsOnLinux)
{
    const std::string reason = Missing();
    if (!reason.empty()) GTEST_SKIP() << reason;
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    const std::string image = scratch / "disk.img";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    testsupport::CommandOutput("cp '" + ComProgram() + "' '" + c + "/COUNTL.COM'");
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
        batch += "cd \\" + folder + "\nC:\\COUNTL.COM > C:\\" + folder + ".OUT\ncall C:\\ST.BAT C:\\" + folder + ".ST\n";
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

        PrintRow(test.Name, onDos, onLinux);
        EXPECT_EQ(onLinux.Status, test.Status);
        ExpectSameOutcome(onDos, onLinux, test.KnownDifference);
        if (test.KnownDifference != nullptr) {
            EXPECT_EQ(onDos.Status, test.DosBoxStatus);
            EXPECT_EQ(Visible(onDos.File), Visible(test.DosBoxFile));
        }
    }
}

} // namespace
