// SPDX-License-Identifier: MIT
// The Windows tests' own program, run under wine beside countl.exe in the
// same console: it prepares the console, runs countl.exe as a child the
// way each case asks, and writes what it then finds (the exit status, the
// cells and attributes, the cursor, the window, the input queue, the
// file's bytes) to a result file, one "key=value" line each, since its own
// standard output is the console under test.
//
//   wintool screen RESULT COUNTL CASE   a console case (see Cases below)
//   wintool glyphs RESULT               the platform's Vio service writes
//                                       bytes above 127, read back as glyphs
//   wintool limits RESULT               the stack and the handle limit the
//                                       platform answers
//   wintool hold FILE READY MS          holds FILE open, unshared, for MS ms
//                                       after creating READY
//   wintool attrib FILE rhs             sets the read-only, hidden, system bits
//   wintool overlap RESULT COUNTL N R   R rounds of N runs at once
//   wintool creators RESULT COUNTL N R  the same, each round from no file
//   wintool kills RESULT COUNTL N       N runs, each ended at a random moment
//   wintool ctrlc RESULT COUNTL N RVA   N runs, each sent Ctrl-C at a random moment
//                                       once its start-up has registered the
//                                       program (RVA: countl.exe's
//                                       ProgramLayout, relative to its image)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

FILE* Result = nullptr;
HANDLE Out = INVALID_HANDLE_VALUE;

void Say(const char* key, const std::string& value) { std::fprintf(Result, "%s=%s\n", key, value.c_str()); }
void Say(const char* key, long value) { Say(key, std::to_string(value)); }

CONSOLE_SCREEN_BUFFER_INFO Info()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(Out, &info);
    return info;
}

// Starts countl.exe; `flags` are CreateProcess's, `output` a file for its
// standard output or null.
PROCESS_INFORMATION Start(const char* countl, DWORD flags, HANDLE output)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::string line = std::string("\"") + countl + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, output != nullptr, flags, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(Result, "start.failed=%lu\n", GetLastError());
    }
    return process;
}

DWORD Finish(PROCESS_INFORMATION& process)
{
    DWORD status = 0xFFFFFFFF;
    if (process.hProcess == nullptr) return status;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
}

DWORD Run(const char* countl, DWORD flags = 0, HANDLE output = nullptr)
{
    PROCESS_INFORMATION process = Start(countl, flags, output);
    return Finish(process);
}

// A row of the buffer: its text (glyphs as UTF-8) and its attributes as
// hexadecimal digits, as far as `count` cells.
void SayRow(const char* key, SHORT row, SHORT count)
{
    WCHAR glyphs[512] = {};
    WORD attributes[512] = {};
    DWORD done = 0;
    ReadConsoleOutputCharacterW(Out, glyphs, static_cast<DWORD>(count), COORD{0, row}, &done);
    ReadConsoleOutputAttribute(Out, attributes, static_cast<DWORD>(count), COORD{0, row}, &done);
    char text[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, glyphs, count, text, sizeof text - 1, nullptr, nullptr);
    std::string shown = text;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    Say((std::string(key) + ".text").c_str(), shown);
    std::string codes;
    for (SHORT i = 0; i < count; ++i) codes += "0123456789ABCDEF"[attributes[i] & 0xF];
    Say((std::string(key) + ".attributes").c_str(), codes);
}

void Write(const char* text)
{
    DWORD done = 0;
    WriteConsoleA(Out, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
}

// Makes the buffer `rows` tall (as far as the console lets it), its window
// `windowRows` tall from `windowTop` (-1: at the buffer's bottom), every
// cell blank in attribute 7 with a mark "rowN" at column 60 of each row,
// and puts the cursor at (row, column) (row -1: the window's bottom row).
void Prepare(SHORT rows, SHORT windowTop, SHORT windowRows, SHORT row, SHORT column)
{
    CONSOLE_SCREEN_BUFFER_INFO info = Info();
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    SMALL_RECT small{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(windowRows - 1)};
    SetConsoleWindowInfo(Out, TRUE, &small);
    SetConsoleScreenBufferSize(Out, COORD{width, rows});
    info = Info();
    rows = info.dwSize.Y;
    const SHORT top = windowTop < 0 ? static_cast<SHORT>(rows - windowRows) : windowTop;
    SMALL_RECT window{0, top, static_cast<SHORT>(width - 1), static_cast<SHORT>(top + windowRows - 1)};
    SetConsoleWindowInfo(Out, TRUE, &window);
    DWORD done = 0;
    FillConsoleOutputCharacterA(Out, ' ', static_cast<DWORD>(info.dwSize.X) * rows, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(Out, 7, static_cast<DWORD>(info.dwSize.X) * rows, COORD{0, 0}, &done);
    for (SHORT r = 0; r < rows; ++r) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "row%d", r);
        WriteConsoleOutputCharacterA(Out, mark, static_cast<DWORD>(std::strlen(mark)), COORD{60, r}, &done);
    }
    SetConsoleCursorPosition(Out, COORD{column, row < 0 ? static_cast<SHORT>(top + windowRows - 1) : row});
}

void SayState(const char* countlStatusKey, DWORD status)
{
    CONSOLE_SCREEN_BUFFER_INFO info = Info();
    Say(countlStatusKey, static_cast<long>(status));
    Say("window.top", info.srWindow.Top);
    Say("window.bottom", info.srWindow.Bottom);
    Say("buffer.rows", info.dwSize.Y);
    Say("cursor.row", info.dwCursorPosition.Y);
    Say("cursor.column", info.dwCursorPosition.X);
}

int Screen(const char* countl, const std::string& which)
{
    Out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (Out == INVALID_HANDLE_VALUE) {
        Say("console", "none");
        return 1;
    }
    if (which == "line" || which == "midline" || which == "redirected") {
        Prepare(25, 0, 25, 3, 0);
        if (which == "midline") Write("abc");
        HANDLE output = nullptr;
        if (which == "redirected") {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            output = CreateFileA("stdout.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        }
        const DWORD status = Run(countl, 0, output);
        if (output != nullptr) CloseHandle(output);
        SayState("status", status);
        SayRow("row3", 3, 30);
        SayRow("row4", 4, 30);
    } else if (which == "window_moves") {
        // A buffer taller than the window, the window at its top, the
        // cursor on the window's bottom row.
        Prepare(50, 0, 25, 24, 0);
        const DWORD status = Run(countl);
        SayState("status", status);
        SayRow("row0", 0, 70);
        SayRow("row24", 24, 30);
        SayRow("row25", 25, 70);
    } else if (which == "buffer_scrolls") {
        // The window at the buffer's bottom: no room left below it.
        Prepare(50, -1, 25, -1, 0);
        const SHORT last = static_cast<SHORT>(Info().dwSize.Y - 1);
        const DWORD status = Run(countl);
        SayState("status", status);
        SayRow("row0", 0, 70);
        SayRow("rowlast1", static_cast<SHORT>(last - 1), 30);
        SayRow("rowlast", last, 70);
    } else if (which == "keys") {
        // Keys typed ahead stay in the console's input for the next program.
        HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        Prepare(25, 0, 25, 3, 0);
        INPUT_RECORD keys[6] = {};
        const char typed[] = "xyz";
        for (int i = 0; i < 6; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = (i % 2) == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.uChar.AsciiChar = typed[i / 2];
        }
        DWORD done = 0;
        FlushConsoleInputBuffer(in);
        WriteConsoleInputA(in, keys, 6, &done);
        DWORD before = 0;
        GetNumberOfConsoleInputEvents(in, &before);
        const DWORD status = Run(countl);
        DWORD after = 0;
        GetNumberOfConsoleInputEvents(in, &after);
        SayState("status", status);
        Say("keys.before", static_cast<long>(before));
        Say("keys.after", static_cast<long>(after));
        FlushConsoleInputBuffer(in);
    } else if (which == "detached") {
        Prepare(25, 0, 25, 3, 0);
        const DWORD status = Run(countl, DETACHED_PROCESS);
        SayState("status", status);
        SayRow("row3", 3, 30);
    } else {
        Say("case", "unknown");
        return 1;
    }
    return 0;
}

// The platform's own OS/2 video service writes the screen's bytes; the
// console must show their code page 437 glyphs.
int Glyphs()
{
    Out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    Prepare(25, 0, 25, 0, 0);
    const UINT codePage = GetConsoleOutputCP();
    const std::uint8_t attribute = 0x1E;
    const char bytes[] = "\xDB\xB0\x82\x9C\xE1 \x01";
    VioWrtCharStrAtt(bytes, 7, 5, 2, &attribute, 0);
    SayRow("row5", 5, 12);
    Say("codepage.same", GetConsoleOutputCP() == codePage ? 1 : 0);
    return 0;
}

// The platform's answers that come from Windows itself: the stack from
// the thread's limits, and the handle limit, which is the table's.
int Limits()
{
    ThreadInfoBlock* thread = nullptr;
    DosGetInfoBlocks(&thread, nullptr);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    const auto base = reinterpret_cast<ULONG_PTR>(thread->StackBase);
    const auto top = reinterpret_cast<ULONG_PTR>(thread->StackLimit);
    Say("stack.top_is_the_threads", top == high ? 1 : 0);
    Say("stack.base_above_reservation", static_cast<long>(base - low));
    Say("stack.here_inside", reinterpret_cast<ULONG_PTR>(&low) > base && reinterpret_cast<ULONG_PTR>(&low) < top ? 1 : 0);
    std::int32_t change = 10;
    std::uint32_t maximum = 0;
    DosSetRelMaxFH(&change, &maximum);
    std::int32_t none = 0;
    std::uint32_t again = 0;
    DosSetRelMaxFH(&none, &again);
    Say("handles.maximum", static_cast<long>(maximum));
    Say("handles.after_raise", static_cast<long>(again));
    // Files opened through the system call until it says no.
    long opened = 0;
    std::uint16_t error = 0;
    std::uint32_t handles[256];
    for (int i = 0; i < 256; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "h%d.tmp", i);
        Registers r;
        r.Eax = FunctionRegister(SystemFunction::EmxOpen);
        r.Edx = reinterpret_cast<std::uintptr_t>(name);
        r.Ecx = OpenAccessWrite | OpenShareDenyReadWrite | OpenCreateIfMissing | OpenTruncate;
        SystemCall(r);
        if (r.Eax == EmxFailure) {
            error = LowWord(r.Ecx);
            break;
        }
        handles[opened++] = static_cast<std::uint32_t>(r.Eax);
    }
    Say("handles.opened", opened);
    Say("handles.then", static_cast<long>(error));
    for (long i = 0; i < opened; ++i) {
        Registers r;
        r.Eax = FunctionRegister(SystemFunction::CloseHandle);
        r.Ebx = handles[i];
        SystemCall(r);
    }
    return 0;
}

int Hold(const char* file, const char* ready, int milliseconds)
{
    HANDLE held = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    HANDLE marker = CreateFileA(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(marker);
    Sleep(static_cast<DWORD>(milliseconds));
    CloseHandle(held);
    return 0;
}

int Attrib(const char* file, const std::string& bits)
{
    DWORD attributes = 0;
    if (bits.find('r') != std::string::npos) attributes |= FILE_ATTRIBUTE_READONLY;
    if (bits.find('h') != std::string::npos) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (bits.find('s') != std::string::npos) attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(file, attributes) ? 0 : 2;
}

// The counter file's bytes: "whole" when they are one decimal count and
// CR LF, "absent" when there is no file.
std::string FileState(long& count)
{
    FILE* file = std::fopen("countl.cfg", "rb");
    if (file == nullptr) return "absent";
    char bytes[64] = {};
    const std::size_t n = std::fread(bytes, 1, sizeof bytes - 1, file);
    std::fclose(file);
    std::size_t digits = 0;
    while (digits < n && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
    if (digits == 0 || digits + 2 != n || bytes[digits] != '\r' || bytes[digits + 1] != '\n') return "broken";
    count = std::strtol(bytes, nullptr, 10);
    return "whole";
}

// Rounds of runs at once. `fresh`: each round starts with no file, so
// that its runs race to create it, and each round's count must be the
// number of its runs that ended 0.
int Overlap(const char* countl, int runs, int rounds, bool fresh)
{
    long wrongRounds = 0;
    // A run that created the file under its staging name and finds the
    // name taken when its bytes are complete: its write could not be
    // finished, 101.
    long lostRace = 0;
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    SetHandleInformation(null, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    long ended0 = 0;
    long ended32 = 0;
    long other = 0;
    for (int round = 0; round < rounds; ++round) {
        if (fresh) DeleteFileA("countl.cfg");
        const long before = ended0;
        PROCESS_INFORMATION processes[16];
        // Started held, then let go together, so that their runs overlap.
        for (int i = 0; i < runs; ++i) processes[i] = Start(countl, CREATE_SUSPENDED, null);
        for (int i = 0; i < runs; ++i) ResumeThread(processes[i].hThread);
        for (int i = 0; i < runs; ++i) {
            // A process wine could not start (it says so under load) is no run.
            if (processes[i].hProcess == nullptr) continue;
            const DWORD status = Finish(processes[i]);
            if (status == 0) {
                ++ended0;
            } else if (status == 32) {
                ++ended32;
            } else if (status == 101 && fresh) {
                ++lostRace;
            } else if (other++ == 0) {
                Say("other.first", static_cast<long>(status));
            }
        }
        long roundCount = -1;
        if (fresh && (FileState(roundCount) != "whole" || roundCount != ended0 - before)) ++wrongRounds;
    }
    Say("rounds.wrong", wrongRounds);
    Say("ended101", lostRace);
    long count = -1;
    Say("file", FileState(count));
    Say("count", count);
    Say("ended0", ended0);
    Say("ended32", ended32);
    Say("other", other);
    return 0;
}

// Each run ended at a random moment by TerminateProcess, or by Ctrl-C:
// the moments spread over the whole of a run, from its start to a little
// past its usual end, which three runs left alone measure first.
double Milliseconds()
{
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits until the child's start-up has written the word at `offset` from
// its image (nonzero once written), or the child has ended; false if it
// ended first.
bool AwaitRegistration(HANDLE process, std::uintptr_t offset)
{
    for (;;) {
        HMODULE image = nullptr;
        DWORD needed = 0;
        std::uintptr_t word = 0;
        SIZE_T read = 0;
        if (K32EnumProcessModules(process, &image, sizeof image, &needed) && image != nullptr &&
            ReadProcessMemory(process, reinterpret_cast<const char*>(image) + offset, &word, sizeof word, &read) &&
            read == sizeof word && word != 0) {
            return true;
        }
        // Each look is a request to the wine server the child needs too:
        // one a millisecond leaves it to the child.
        if (WaitForSingleObject(process, 1) != WAIT_TIMEOUT) return false;
    }
}

// Ctrl-Cs that have reached this tool, which shares the console with the
// runs and ignores them.
volatile LONG ControlCsSeen = 0;

BOOL WINAPI IgnoreControlC(DWORD)
{
    InterlockedIncrement(&ControlCsSeen);
    return TRUE;
}

// The console hands a Ctrl-C to its processes a while after it is asked
// to; the next run is started only once this tool has had the last one
// (or a second has passed), so that it never reaches a run still starting.
void AwaitControlCs(long sent)
{
    for (int waits = 0; InterlockedCompareExchange(&ControlCsSeen, 0, 0) < sent && waits < 1000; ++waits) Sleep(1);
}

// `registered`: where in countl.exe's image its start-up's registration
// writes (0: a moment counted from the start).
int Interrupt(const char* countl, int runs, bool controlC, std::uintptr_t registered = 0)
{
    std::srand(GetTickCount());
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    SetHandleInformation(null, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    long ended0 = 0;
    long stopped = 0;
    long broken = 0;
    long leftovers = 0;
    long unstarted = 0;
    long unregistered = 0;
    // A Ctrl-C that comes before the program holds it off (the first step
    // of its start-up's registration) meets a process that cannot hold it
    // off yet, and ends it as the system ends any process: Windows with
    // STATUS_CONTROL_C_EXIT, wine with status 0, before the run has done
    // anything; most of a run under wine is that start. So with
    // `registered`, a moment is counted from the registration, seen in the
    // child's memory (the program's layout record, written right after).
    auto begin = [&](PROCESS_INFORMATION& process) {
        if (registered != 0 && !AwaitRegistration(process.hProcess, registered)) ++unregistered;
        return Milliseconds();
    };
    double longest = 1;
    for (int i = 0; i < 3; ++i) {
        PROCESS_INFORMATION process = Start(countl, 0, null);
        if (process.hProcess == nullptr) {
            ++unstarted;
            continue;
        }
        const double start = begin(process);
        if (Finish(process) == 0) ++ended0;
        if (Milliseconds() - start > longest) longest = Milliseconds() - start;
    }
    const int span = static_cast<int>(longest * 1.2) + 1;
    long sent = 0;
    for (int i = 0; i < runs; ++i) {
        PROCESS_INFORMATION process = Start(countl, 0, null);
        // A run that could not be started (wine refuses one now and then
        // under load) is no run: the file is not its to count.
        if (process.hProcess == nullptr) {
            ++unstarted;
            continue;
        }
        begin(process);
        const DWORD delay = static_cast<DWORD>(std::rand() % span);
        if (delay > 0) Sleep(delay);
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            if (controlC) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            else TerminateProcess(process.hProcess, 99);
            ++sent;
        }
        const DWORD status = Finish(process);
        if (controlC) AwaitControlCs(sent);
        if (status == 0) ++ended0; else ++stopped;
        long count = -1;
        const std::string state = FileState(count);
        if (state == "broken" || (state == "absent" && ended0 > 0)) ++broken;
    }
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(".countl.cfg.*", &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do ++leftovers; while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    long count = -1;
    Say("file", FileState(count));
    Say("count", count);
    Say("ended0", ended0);
    Say("stopped", stopped);
    Say("broken", broken);
    Say("leftovers", leftovers);
    Say("span", span);
    Say("sent", sent);
    Say("unstarted", unstarted);
    Say("unregistered", unregistered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string command = argv[1];
    if (command == "hold" && argc == 5) return Hold(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "attrib" && argc == 4) return Attrib(argv[2], argv[3]);
    Result = std::fopen(argv[2], "w");
    if (Result == nullptr) return 2;
    int status = 2;
    if (command == "screen" && argc == 5) status = Screen(argv[3], argv[4]);
    if (command == "glyphs" && argc == 3) status = Glyphs();
    if (command == "limits" && argc == 3) status = Limits();
    if (command == "overlap" && argc == 6) status = Overlap(argv[3], std::atoi(argv[4]), std::atoi(argv[5]), false);
    if (command == "creators" && argc == 6) status = Overlap(argv[3], std::atoi(argv[4]), std::atoi(argv[5]), true);
    if (command == "kills" && argc == 5) status = Interrupt(argv[3], std::atoi(argv[4]), false);
    if (command == "ctrlc" && argc == 6) {
        SetConsoleCtrlHandler(IgnoreControlC, TRUE);
        status = Interrupt(argv[3], std::atoi(argv[4]), true, std::strtoull(argv[5], nullptr, 0));
    }
    std::fclose(Result);
    return status;
}
