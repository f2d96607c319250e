// SPDX-License-Identifier: MIT
// Repeated pseudo-terminal trials of one program, for figures rather than
// for pass or fail: how often a run leaves the terminal worse than it found
// it.
//   pty-trials signal NAME PROGRAM COUNT   NAME: INT TERM HUP TSTP
//   pty-trials two PROGRAM COUNT           two copies at once
//   pty-trials late PROGRAM [ARG...]       an answer after 0.75 s and after 1.2 s
//   pty-trials type-ahead PROGRAM          keys typed before and during the run
//   pty-trials paste PROGRAM               600, 2,000 and 5,000 bytes pasted while
//                                          the answer is awaited
//   pty-trials signal-late PROGRAM COUNT   an interrupt while an answer is owed,
//                                          the terminal answering after 0.25-0.45 s
// The program runs in a fresh directory each time.
#include "tests/support/pty_scenario.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>

using testsupport::PtyOutcome;
using testsupport::PtyScenario;

namespace {

// Makes terminal bytes fit to print on one line of a report: printable ASCII stays as it is and
// the rest becomes a hexadecimal escape, so ESC followed by [A reads \x1B[A.
std::string Visible(const std::string& bytes)
{
    std::string text;
    // Taken as unsigned char so that bytes from 0x80 up compare as 128 to 255. As negative chars
    // they would print with leading FFs instead of two digits.
    for (unsigned char c : bytes) {
        if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Gives 0 for a name outside these four. The comparison is exact, so the name has to be in
// capitals and without SIG.
int SignalNamed(const std::string& name)
{
    if (name == "INT") return SIGINT;
    if (name == "TERM") return SIGTERM;
    if (name == "HUP") return SIGHUP;
    if (name == "TSTP") return SIGTSTP;
    return 0;
}

// One run of `program` in `dir`, the rest as a scenario starts.
PtyScenario TrialOf(const testsupport::ScratchDirectory& dir, const char* program)
{
    PtyScenario s;
    s.Program = {program};
    s.Directory = dir.Path();
    return s;
}

} // namespace

// Exits 0 once the trials are done, whatever their figures say, and 2 when the arguments fit no
// mode. The check on argc makes argv[2] usable in every mode below.
int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string what = argv[1];
    // Seeded afresh at each start, so the delays differ between invocations and a trial cannot be
    // drawn again.
    std::mt19937 random(std::random_device{}());
    if (what == "signal" && argc == 5) {
        const int sig = SignalNamed(argv[2]);
        const int count = std::atoi(argv[4]);
        int changed = 0, wrongStatus = 0, unfinished = 0, changedWhileStopped = 0;
        for (int i = 0; i < count; ++i) {
            testsupport::ScratchDirectory dir;
            PtyScenario s = TrialOf(dir, argv[3]);
            // A late answer or none, the signal at a random moment around it.
            s.AnswerAfterMilliseconds = std::uniform_int_distribution<int>(-1, 3)(random) * 150;
            s.Signal = sig;
            // The largest answer delay is 3 * 150 = 450 ms, so a range up to 700 ms lets the
            // signal fall before, near or well after the answer.
            s.SignalAfterMilliseconds = std::uniform_int_distribution<int>(0, 700)(random);
            const PtyOutcome o = RunPtyScenario(s);
            const bool modeChanged = o.ModeAfter != o.ModeBefore;
            bool stoppedChanged = false;
            // One stop with other modes is enough to mark the trial, and several still count once.
            // With no stop recorded it remains false.
            for (const auto& m : o.ModesWhileStopped) stoppedChanged = stoppedChanged || m != o.ModeBefore;
            // The shell's convention for a death by signal, 128 plus its number: SIGINT gives 130,
            // SIGTERM 143. SIGTSTP only suspends, so that run is expected to end normally, with 0.
            const int expected = sig == SIGTSTP ? 0 : 128 + sig;
            // A run that ended before the signal came exits 0.
            const bool statusOk = o.Statuses.size() == 1 && (o.Statuses[0] == expected || o.Statuses[0] == 0);
            // Each bool adds 0 or 1, and one trial may raise several of these counters.
            changed += modeChanged;
            changedWhileStopped += stoppedChanged;
            wrongStatus += !statusOk;
            unfinished += !o.Finished;
            // Only the variable's presence counts, so even an empty value turns the details on.
            // They are printed just for trials where something went wrong, with the delays drawn.
            if (std::getenv("PTY_TRIALS_VERBOSE") != nullptr && (modeChanged || stoppedChanged || !statusOk || !o.Finished)) {
                std::printf("  trial %d: answer %d ms, signal at %d ms: status %d, before %s after %s\n", i,
                            s.AnswerAfterMilliseconds, s.SignalAfterMilliseconds,
                            o.Statuses.empty() ? -1 : o.Statuses[0], o.ModeBefore.c_str(), o.ModeAfter.c_str());
            }
        }
        std::printf("SIG%s: modes changed after %d/%d, while stopped %d/%d, wrong status %d/%d, unfinished %d/%d\n",
                    argv[2], changed, count, changedWhileStopped, count, wrongStatus, count, unfinished, count);
        return 0;
    }
    if (what == "two" && argc == 4) {
        const int count = std::atoi(argv[3]);
        int damaged = 0, changed = 0, echoed = 0, slow = 0, unfinished = 0;
        double longest = 0;
        for (int i = 0; i < count; ++i) {
            testsupport::ScratchDirectory dir;
            PtyScenario s = TrialOf(dir, argv[2]);
            s.Copies = 2;
            s.AnswerAfterMilliseconds = std::uniform_int_distribution<int>(0, 40)(random);
            // Well above the 5 s that counts as slow, so that a slow run can still end and be
            // measured.
            s.DeadlineSeconds = 30;
            const PtyOutcome o = RunPtyScenario(s);
            const bool c = o.ModeAfter != o.ModeBefore;
            // A terminal that echoes control characters shows ESC as the two characters ^ and [,
            // so an echoed answer begins ^[[ on the screen. Sequences the program writes hold a
            // real ESC byte and do not match.
            const bool e = o.Screen.find("^[[") != std::string::npos;
            bool s5 = false;
            // A single time above 5 s marks the whole trial as slow, while the longest time is
            // kept across all trials.
            for (double t : o.Seconds) {
                s5 = s5 || t > 5;
                longest = t > longest ? t : longest;
            }
            changed += c;
            echoed += e;
            slow += s5;
            unfinished += !o.Finished;
            // A trial counts here once however many faults it has, so the separate figures may add
            // up to more than this one.
            damaged += c || e || s5 || !o.Finished;
        }
        std::printf("two runs: damaged %d/%d (modes changed %d, answer echoed %d, a run over 5 s %d, unfinished %d), "
                    "longest run %.2f s\n",
                    damaged, count, changed, echoed, slow, unfinished, longest);
        return 0;
    }
    if (what == "late") {
        for (int after : {750, 1200}) {
            testsupport::ScratchDirectory dir;
            PtyScenario s;
            // Everything from argv[2] on is the command, arguments included, which is why TrialOf,
            // with its single program name, is not used.
            s.Program.assign(argv + 2, argv + argc);
            s.Directory = dir.Path();
            s.AnswerAfterMilliseconds = after;
            // Longer than both delays, so that even the answer after 1200 ms has time to arrive.
            s.ShellPauseMilliseconds = 1500;
            const PtyOutcome o = RunPtyScenario(s);
            std::printf("answer after %d ms: status %d after %.2f s, left for the next program [%s], echoed %s\n", after,
                        o.Statuses.empty() ? -1 : o.Statuses[0], o.Seconds.empty() ? -1.0 : o.Seconds[0],
                        Visible(o.LeftOver).c_str(), o.Screen.find("^[") != std::string::npos ? "yes" : "no");
        }
        return 0;
    }
    if (what == "type-ahead") {
        testsupport::ScratchDirectory dir;
        PtyScenario s = TrialOf(dir, argv[2]);
        s.AnswerAfterMilliseconds = 100;
        s.Keys = {{-1, "ahead"}};
        PtyOutcome o = RunPtyScenario(s);
        std::printf("type-ahead: status %d, questions %d, next program reads [%s] (typed before the run: [ahead])\n",
                    o.Statuses.empty() ? -1 : o.Statuses[0], o.Questions, Visible(o.LeftOver).c_str());
        // Replaces the earlier keys rather than adding to them. The answer delay is still 100 ms,
        // so keys at 20 ms come before it.
        s.Keys = {{20, "during"}};
        o = RunPtyScenario(s);
        std::printf("type-ahead: status %d, questions %d, next program reads [%s] (typed before the answer: [during])\n",
                    o.Statuses.empty() ? -1 : o.Statuses[0], o.Questions, Visible(o.LeftOver).c_str());
        return 0;
    }
    if (what == "paste") {
        for (std::size_t size : {600u, 2000u, 5000u}) {
            testsupport::ScratchDirectory dir;
            PtyScenario s = TrialOf(dir, argv[2]);
            s.AnswerAfterMilliseconds = 300;
            std::string pasted;
            // The repeating alphabet makes a lost or misplaced byte show up in the comparison
            // below. There is no line end in it, so the paste is one unfinished line.
            for (std::size_t i = 0; i < size; ++i) pasted += static_cast<char>('a' + i % 26);
            s.Keys = {{20, pasted}};
            const PtyOutcome o = RunPtyScenario(s);
            // Length of the part that matches from the start: if abd is left of a paste beginning
            // abc, this is 2.
            const std::size_t inOrder = std::mismatch(o.LeftOver.begin(), o.LeftOver.end(), pasted.begin()).first -
                                        o.LeftOver.begin();
            std::printf("paste of %zu bytes: status %d, next program reads %zu bytes, the first %zu as pasted\n", size,
                        o.Statuses.empty() ? -1 : o.Statuses[0], o.LeftOver.size(), inOrder);
            // The same paste with no program on the terminal: what the
            // kernel itself keeps of one line.
            s.Program = {"/bin/true"};
            // /bin/true ends at once, so the pause has to leave time for the keys typed at 20 ms.
            s.ShellPauseMilliseconds = 1500;
            const PtyOutcome alone = RunPtyScenario(s);
            std::printf("  the same paste with no program running: the next program reads %zu bytes\n",
                        alone.LeftOver.size());
        }
        return 0;
    }
    if (what == "signal-late" && argc == 4) {
        const int count = std::atoi(argv[3]);
        int left = 0, wrongStatus = 0, changed = 0, unfinished = 0;
        for (int i = 0; i < count; ++i) {
            testsupport::ScratchDirectory dir;
            PtyScenario s = TrialOf(dir, argv[2]);
            // At least 250 keeps the signal's range below valid: an answer at 250 ms allows a
            // signal from 0 to 200 ms, one at 450 ms from 0 to 400 ms.
            s.AnswerAfterMilliseconds = std::uniform_int_distribution<int>(250, 450)(random);
            s.Signal = SIGINT;
            // While the answer is still owed: before it comes.
            s.SignalAfterMilliseconds = std::uniform_int_distribution<int>(0, s.AnswerAfterMilliseconds - 50)(random);
            s.ShellPauseMilliseconds = 700;
            const PtyOutcome o = RunPtyScenario(s);
            // No keys are typed in this mode, so an ESC among the leftover bytes comes from the
            // answer.
            left += o.LeftOver.find('\x1b') != std::string::npos;
            // Stricter than the signal mode: an exit with 0 is wrong here too, since the signal is
            // timed to come while the program waits. Only a single status of 130 passes.
            wrongStatus += o.Statuses.size() != 1 || o.Statuses[0] != 128 + SIGINT;
            changed += o.ModeAfter != o.ModeBefore;
            unfinished += !o.Finished;
        }
        std::printf("SIGINT with an answer owed: answer left for the shell %d/%d, wrong status %d/%d, modes changed "
                    "%d/%d, unfinished %d/%d\n",
                    left, count, wrongStatus, count, changed, count, unfinished, count);
        return 0;
    }
    // Single runs under unusual conditions, reported in one shared format.
    if (what == "dumb" || what == "unset" || what == "background") {
        testsupport::ScratchDirectory dir;
        PtyScenario s = TrialOf(dir, argv[2]);
        if (what == "dumb") s.Term = "dumb";
        if (what == "unset") s.Term = nullptr;
        if (what == "background") {
            // With tostop set, the kernel sends SIGTTOU to a background job that writes to the
            // terminal, which by default stops it. The stops figure in the report shows whether
            // that happened.
            s.Background = true;
            s.Tostop = true;
        }
        const PtyOutcome o = RunPtyScenario(s);
        // A status or time of -1 means that none was recorded. The escapes are counted in the raw
        // screen bytes, before Visible rewrites them.
        std::printf("%s: status %d after %.2f s, questions %d, stops %d, escapes %zu, screen [%s]\n", what.c_str(),
                    o.Statuses.empty() ? -1 : o.Statuses[0], o.Seconds.empty() ? -1.0 : o.Seconds[0], o.Questions,
                    o.Stops, static_cast<std::size_t>(std::count(o.Screen.begin(), o.Screen.end(), '\x1b')),
                    Visible(o.Screen).c_str());
        return 0;
    }
    // Reached by an unknown mode, and by signal, two or signal-late with the wrong number of
    // arguments.
    return 2;
}
