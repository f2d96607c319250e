// SPDX-License-Identifier: MIT
// The start-up registration and the process facts the runtime asks for.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"
#include "platform/linux/host/host_start.h"

#include <csignal>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Puts /dev/null on a handle that is not open, so that no file opened later
// lands on a handle the runtime never closes.
void Occupy(int fd)
{
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0) return;
    if (null != fd) {
        dup2(null, fd);
        close(null);
    }
}

// A handle limit below the handles DOS keeps open would leave 3 or 4 free
// for a file that the runtime then never closes.
void MakeRoomForHandles(rlim_t count)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) return;
    limit.rlim_cur = count;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Where the start-up stub found the stack's top; 0 in a process that did
// not start from it (a test executable).
std::uintptr_t StackTop = 0;

int FirstObject(struct dl_phdr_info* info, std::size_t, void* data)
{
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
    return 1; // the executable comes first
}

} // namespace

void HostRegisterProgram(MemoryLayoutTable* layout)
{
    // DOS keeps its auxiliary and printer devices on handles 3 and 4, and
    // the runtime leaves handles 0 to 4 open there.
    const int kept = HostIsOs2() ? 3 : 5;
    if (kept > 3) MakeRoomForHandles(static_cast<rlim_t>(kept));
    // One question for all of them: a handle that is not open answers
    // POLLNVAL. Lower handles are filled first, so each lands on its own
    // number.
    pollfd handles[5];
    for (int fd = 0; fd < kept; ++fd) handles[fd] = pollfd{fd, 0, 0};
    HostRetryOnInterrupt([&] { return poll(handles, static_cast<nfds_t>(kept), 0); });
    for (int fd = 0; fd < kept; ++fd) {
        if ((handles[fd].revents & POLLNVAL) != 0) Occupy(fd);
    }
    // A write the file-size limit refuses must come back as a short write,
    // not end the process before the run-time error report.
    std::signal(SIGXFSZ, SIG_IGN);

    const HostDataArea& area = HostReserveDataArea();
    if (layout != nullptr) {
        layout->CodeStart = HostLoadBase();
        layout->DataStart = area.Base;
        layout->DataEnd = area.End;
        layout->HeapBase = area.Base;
        layout->HeapLimit = area.Limit;
    }
}

std::uintptr_t HostLoadBase()
{
    static const std::uintptr_t base = [] {
        std::uintptr_t value = 0;
        dl_iterate_phdr(FirstObject, &value);
        return value;
    }();
    return base;
}

void HostRecordStackTop(std::uintptr_t top) { StackTop = top; }

// The stack's base lies the stack limit below its top. Asking the thread
// library instead would read /proc/self/maps on every start. Without a top
// from the stub (a test executable), the frame of the first question stands
// in for it, which still puts the base inside the stack.
std::uint32_t HostDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process)
{
    static ThreadInfoBlock threadBlock;
    static ProcessInfoBlock processBlock;
    rlimit stack;
    if (StackTop == 0) StackTop = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t top = StackTop;
    std::uintptr_t size = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < top) {
        size = static_cast<std::uintptr_t>(stack.rlim_cur);
    }
    threadBlock.StackLimit = reinterpret_cast<void*>(top);
    threadBlock.StackBase = reinterpret_cast<void*>(top - size);
    threadBlock.ThreadId = 1;
    if (thread != nullptr) *thread = &threadBlock;
    // The process block is filled only for a caller that asks for it.
    if (process != nullptr) {
        processBlock.ProcessId = static_cast<std::uint32_t>(getpid());
        processBlock.ParentId = static_cast<std::uint32_t>(getppid());
        *process = &processBlock;
    }
    return 0;
}
