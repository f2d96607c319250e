// SPDX-License-Identifier: MIT
#include "tests/platform/realmode/dosbox_session.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <sstream>

namespace dostest {

namespace {

// A launch costs about a second; a counter run in it a fifth of one.
constexpr int LaunchSeconds = 120;

} // namespace

// Tries two fixed paths in order and never searches PATH, so a DOSBox installed elsewhere counts
// as missing. DosUnavailable turns the empty result into the reason for skipping.
std::string DosBoxProgram()
{
    for (const char* path : {"/usr/bin/dosbox", "/usr/local/bin/dosbox"}) {
        if (testsupport::FileExists(path)) return path;
    }
    return "";
}

std::string DosUnavailable()
{
    if (DosBoxProgram().empty()) return "dosbox is not installed (Debian package dosbox)";
    return "";
}

// Puts a \r before each \n and leaves a \r already there alone, so convert a text once only: a
// second pass would turn \r\n into \r\r\n.
std::string DosLines(const std::string& lines)
{
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string StatusBatch()
{
    // ERRORLEVEL n is true for a status of n or more: the first test that
    // holds, from the top down, names the status.
    std::string batch = "@echo off\n";
    // For status 3 the tests from 255 down to 4 fail and "if errorlevel 3" jumps to s3. Counting
    // upwards, every status but 0 would land on s1.
    for (int status = 255; status >= 1; --status) {
        batch += "if errorlevel " + std::to_string(status) + " goto s" + std::to_string(status) + "\n";
    }
    // Reached only when no test held, which leaves status 0. The goto keeps the run from falling
    // through into the s255 block.
    batch += "echo 0 > %1\ngoto end\n";
    for (int status = 255; status >= 1; --status) {
        batch += ":s" + std::to_string(status) + "\necho " + std::to_string(status) + " > %1\ngoto end\n";
    }
    batch += ":end\n";
    return DosLines(batch);
}

int RecordedStatus(const std::string& path)
{
    if (!testsupport::FileExists(path)) return -1;
    std::istringstream in(testsupport::ReadFile(path));
    // An empty file fails the read before a number is parsed, so -1 stands for it as well as for a
    // missing file.
    int status = -1;
    in >> status;
    return status;
}

bool RunDosBox(const DosBoxLaunch& launch, std::string& log)
{
    const std::string& c = launch.Drive;
    testsupport::WriteFile(c + "/ST.BAT", StatusBatch());
    // launch.Batch has to end in a newline, or the closing echo would join its last line. DONE.TXT
    // is written last, and its presence is what RunDosBox returns.
    testsupport::WriteFile(c + "/RUN.BAT", DosLines("@echo off\n" + launch.Batch + "echo done > C:\\DONE.TXT\n"));
    // The configuration and DOSBox's own files stay outside the DOS drive.
    const std::string home = c + ".home";
    testsupport::CommandOutput("mkdir -p '" + home + "'");
    std::string autoexec = "mount c \"" + c + "\"\n";
    if (!launch.FloppyImage.empty()) autoexec += "imgmount a \"" + launch.FloppyImage + "\" -t floppy\n";
    // RUN.BAT is entered with call so that control comes back here and exit closes DOSBox;
    // otherwise the launch would sit at a prompt until the time limit.
    autoexec += "c:\ncall RUN.BAT\nexit\n";
    testsupport::WriteFile(home + "/dosbox.conf", "[sdl]\noutput=surface\n"
                                                  "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                                                  "[cpu]\ncore=normal\ncycles=max\n"
                                                  "[mixer]\nnosound=true\n"
                                                  "[speaker]\npcspeaker=false\n"
                                                  "[autoexec]\n" +
                                                      autoexec);
    // The cd comes first because dosbox.conf and dosbox.log are relative names. At the limit
    // timeout sends TERM, then KILL five seconds later if DOSBox is still there; it reports 124
    // for a run that TERM ended, and the echo passes that number into the log.
    const std::string command = "cd '" + home + "' && HOME='" + home +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " +
                                std::to_string(LaunchSeconds) + " " + DosBoxProgram() +
                                " -conf dosbox.conf -noconsole > dosbox.log 2>&1 < /dev/null; echo $?";
    const std::string status = testsupport::CommandOutput(command);
    log = "exit " + status + testsupport::ReadFile(home + "/dosbox.log");
    return testsupport::FileExists(c + "/DONE.TXT");
}

} // namespace dostest
