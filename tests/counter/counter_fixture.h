// SPDX-License-Identifier: MIT
// Runs of the real counter in a fresh directory, for each personality build.
#pragma once

#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/xattr.h>

class CounterRun : public ::testing::TestWithParam<const char*> {
protected:
    // The program under test, copied into the scratch directory so that an
    // unprivileged user can run it whatever the build directory's rights.
    void SetUp() override
    {
        Program = Dir / GetParam();
        testsupport::WriteFile(Program, testsupport::ReadFile(testsupport::BuiltProgram(GetParam())));
        chmod(Program.c_str(), 0755);
        Work = Dir / "work";
        mkdir(Work.c_str(), 0777);
    }

    testsupport::RunResult Run(const std::string& prefix = "") { return testsupport::RunProgram({Program}, Work, prefix); }
    // Runs as the unprivileged user "nobody" (as the user running the
    // tests, when that is not root).
    testsupport::RunResult RunUnprivileged()
    {
        return testsupport::RunChild(testsupport::ProgramIn(testsupport::Unprivileged({Program}), Work));
    }
    std::string CounterPath() const { return Work + "/countl.cfg"; }
    std::string Counter() const { return testsupport::ReadFile(CounterPath()); }
    void SetCounter(const std::string& contents) const { testsupport::WriteFile(CounterPath(), contents); }
    void SetDosAttributes(const std::string& text) const
    {
        ASSERT_EQ(setxattr(CounterPath().c_str(), "user.DOSATTRIB", text.data(), text.size(), 0), 0);
    }

    // The stop's report: the number, the check it came from and the frames
    // in between, each resolved to its line in the counter's source.
    void ExpectStop(const testsupport::RunResult& r, unsigned number, const std::string& check,
                    const std::vector<std::string>& callers)
    {
        EXPECT_EQ(r.ExitStatus, static_cast<int>(number & 0xFF)) << r.Stdout;
        const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(r.Stdout);
        ASSERT_TRUE(report.WellFormed) << report.Problem << "\n" << r.Stdout;
        EXPECT_EQ(report.Number, number);
        EXPECT_EQ(testsupport::SourceLineOf(Program, report.Location), Line(check)) << check;
        ASSERT_EQ(report.Dump.size(), callers.size() + 1) << r.Stdout;
        for (std::size_t i = 0; i < callers.size(); ++i) {
            EXPECT_EQ(testsupport::SourceLineOf(Program, report.Dump[i]), Line(callers[i])) << callers[i];
        }
        EXPECT_EQ(testsupport::FunctionOf(Program, report.Dump.back()), "main") << "the start-up stub";
    }

    // Markers of the counter's source lines: "check N", "ensure" (the main
    // program's call), "the file is missing", "out of range". The line is
    // the one in the counter's source that ends with the marker's comment.
    static std::string Line(const std::string& marker)
    {
        return testsupport::MarkedLineIn({"counter/main_program.cpp", "counter/counter_file.cpp"}, "// " + marker);
    }

    testsupport::ScratchDirectory Dir;
    std::string Program;
    std::string Work;
};

inline const char* const CounterBuilds[] = {"countl", "countl-dos", "countl-dpmi"};
