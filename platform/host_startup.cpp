// The start-up registration and the process facts the runtime asks for.
#include "platform/host_internal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

namespace {

bool HandleIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Puts /dev/null on a handle that is not open, so that no file opened later
// lands on a handle the runtime never closes.
void Occupy(int fd)
{
    if (HandleIsOpen(fd)) return;
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0) return;
    if (null != fd) {
        dup2(null, fd);
        close(null);
    }
}

int FirstObject(struct dl_phdr_info* info, std::size_t, void* data)
{
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
    return 1; // the executable comes first
}

} // namespace

void HostRegisterProgram(MemoryLayoutTable* layout)
{
    // Standard handles first, in order, so each lands on its own number.
    for (int fd = 0; fd <= 2; ++fd) Occupy(fd);
    // DOS keeps its auxiliary and printer devices on handles 3 and 4, and
    // the runtime leaves handles 0 to 4 open there.
    if (!HostIsOs2()) {
        Occupy(3);
        Occupy(4);
    }
    // A write the file-size limit refuses must come back as a short write,
    // and a write to a closed pipe as a failed one, not end the process
    // before the run-time error report.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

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

std::uint32_t HostDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process)
{
    static ThreadInfoBlock threadBlock;
    static ProcessInfoBlock processBlock;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* stack = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &stack, &size) == 0) {
            threadBlock.StackBase = stack;
            threadBlock.StackLimit = static_cast<std::uint8_t*>(stack) + size;
        }
        pthread_attr_destroy(&attributes);
    }
    threadBlock.ThreadId = 1;
    processBlock.ProcessId = static_cast<std::uint32_t>(getpid());
    processBlock.ParentId = static_cast<std::uint32_t>(getppid());
    if (thread != nullptr) *thread = &threadBlock;
    if (process != nullptr) *process = &processBlock;
    return 0;
}
