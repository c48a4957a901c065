// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/StartGate.h"
#include "launcher/works/StartRequests.h"
#include "tests/support/Fakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using gallerio::StartGate;
using platform::StartState;

namespace
{

// A time-out of 0 has run out by the time the gate is polled, so the second start goes through;
// with 60000 ms the gate still holds the first start and answers the second with AlreadyStarting.
TEST(StartGate, AStartThatShowsNothingIsLetGoAtTheTimeOut)
{
    for (const int timeout : {0, 60000}) {
        testing_support::RecordingShell shell;
        shell.follow = true;
        StartGate gate(shell, timeout);
        // The spy has to exist before the first start, or the first change to busy would be
        // missed.
        QSignalSpy busy(&gate, &StartGate::busyChanged);
        const auto request = gallerio::mwexNewWorkRequest(nullptr, "/p/mwex.exe");
        EXPECT_EQ(gate.start(request).outcome, StartGate::Outcome::Started);
        gate.poll();
        EXPECT_EQ(gate.busy(), timeout > 0) << timeout;
        EXPECT_EQ(gate.start(request).outcome,
                  timeout > 0 ? StartGate::Outcome::AlreadyStarting : StartGate::Outcome::Started)
            << timeout;
        // Each change of busy is told once, when it has happened.
        const QList<bool> expected =
            timeout > 0 ? QList<bool>{true} : QList<bool>{true, false, true};
        // With 0 the list is true (first start), false (time-out), true (second start). With 60000
        // it is a single true, because the start turned away changes nothing.
        QList<bool> told;
        for (const QList<QVariant>& signal : busy)
            told << signal.at(0).toBool();
        EXPECT_EQ(told, expected) << timeout;
    }
}

TEST(StartGate, WhatCannotStartIsRefusedAndNotHeld)
{
    testing_support::RecordingShell shell;
    shell.follow = true;
    // The problem is set for this one path, which must match the path in the request below.
    shell.problems["/p/mwex.exe"] = platform::StartProblem::NoWine32;
    StartGate gate(shell);
    const StartGate::Result result =
        gate.start(gallerio::mwexOpenRequest(nullptr, "/p/mwex.exe", "/w/a.mwx"));
    EXPECT_EQ(result.outcome, StartGate::Outcome::Refused);
    EXPECT_EQ(result.problem, platform::StartProblem::NoWine32);
    // The refusal comes before the request reaches the shell, so there is no start that could keep
    // the gate busy.
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_FALSE(gate.busy());
}

TEST(StartGate, ADocumentHandedOnLeavesNothingToWaitFor)
{
    testing_support::RecordingShell shell; // nothing to follow
    StartGate gate(shell);
    const auto request = gallerio::associationRequest(nullptr, "/w/a.jpeg");
    gate.start(request);
    gate.start(request);
    // Both requests arrive: had the first been held, the second would have been turned away and
    // the count would be 1.
    EXPECT_EQ(shell.requests.size(), 2u);
    EXPECT_FALSE(gate.busy());
}

} // namespace
