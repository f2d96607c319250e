// SPDX-License-Identifier: MIT
// A fixture for in-process tests of the runtime: the fake platform (faults
// off), the runtime initialised as at start-up, and a scratch directory.
#pragma once

#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/testing/fake_platform.h"
#include "tests/support/test_support.h"
#include "textio/formatted_io.h"
#include "textio/text_channel.h"
#include "textio/textio_internal.h"

#include <gtest/gtest.h>


class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFakePlatform();
        RegisterProgram(&ProgramLayout);
        HandleLimit = 20;
        InitialiseRuntime();
    }
    void TearDown() override
    {
        RemoveFakePlatform();
        IoStatus = 0;
    }
    // Starts the runtime again as the DOS personality would.
    void StartInDosMode()
    {
        FakeFaults.OverrideEmxFlags = true;
        FakeFaults.EmxFlags = 0;
        HandleLimit = 20;
        InitialiseRuntime();
    }
    // Binds a channel to a file in the scratch directory.
    void Bind(TextChannel& channel, const std::string& name) { BindChannel(channel, MakeShortString(Dir / name)); }

    testsupport::ScratchDirectory Dir;
};
