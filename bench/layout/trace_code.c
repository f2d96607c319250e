// SPDX-License-Identifier: MIT
/* The code one run of a program executes, instruction by instruction: the
 * program runs under ptrace, single-stepped, without address randomisation,
 * in the current directory, with standard input, output and error on
 * /dev/null and in a session of its own (no terminal), as the benchmark
 * starts it.
 *
 *   trace-code PROGRAM                 prints each address of the program's
 *                                      file it executed, first run first, as
 *                                      an offset from its lowest mapping
 *   trace-code --pages PROGRAM         prints each page of the program's
 *                                      mappings present at the run's exit
 *                                      (touched by the run), as an address
 *                                      of the file as linked
 *   trace-code --check PROGRAM         checks the layout: every instruction
 *                                      the run executes and the whole of the
 *                                      read-only data lie in the one 64 KiB
 *                                      window of the file that the first
 *                                      executed instruction falls in, and
 *                                      the writable data the file holds on
 *                                      one page; names each function
 *                                      outside and ends 1
 *
 * 64 KiB is the kernel's fault-around: a read fault on a file's mapping maps
 * the pages of the page cache in the aligned 64 KiB around it, so a run whose
 * code and constants lie in one such window takes one fault for them. The
 * addresses are those of the file as linked (the program runs where the
 * link put it, or, position independent, at a fixed base that is taken off),
 * so nothing here depends on timing. */
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

enum { Window = 64 * 1024 };

struct image {
    const unsigned char* bytes;
    size_t size;
    const Elf64_Ehdr* header;
};

static const Elf64_Shdr* section(const struct image* image, int index)
{
    return (const Elf64_Shdr*)(image->bytes + image->header->e_shoff) + index;
}

static const char* section_name(const struct image* image, const Elf64_Shdr* s)
{
    const Elf64_Shdr* names = section(image, image->header->e_shstrndx);
    return (const char*)image->bytes + names->sh_offset + s->sh_name;
}

static const Elf64_Shdr* find_section(const struct image* image, const char* name)
{
    for (int i = 0; i < image->header->e_shnum; ++i) {
        const Elf64_Shdr* s = section(image, i);
        if (strcmp(section_name(image, s), name) == 0) return s;
    }
    return NULL;
}

// The symbol of this type (a function, or a variable) holding an address,
// or "?".
static const char* symbol_at(const struct image* image, uint64_t address, int type)
{
    const Elf64_Shdr* symbols = find_section(image, ".symtab");
    if (symbols == NULL) return "?";
    const Elf64_Shdr* strings = section(image, (int)symbols->sh_link);
    const Elf64_Sym* first = (const Elf64_Sym*)(image->bytes + symbols->sh_offset);
    const size_t count = symbols->sh_size / sizeof *first;
    const char* best = "?";
    uint64_t best_start = 0;
    for (size_t i = 0; i < count; ++i) {
        const Elf64_Sym* s = &first[i];
        if (ELF64_ST_TYPE(s->st_info) != type && ELF64_ST_TYPE(s->st_info) != STT_NOTYPE) continue;
        if (s->st_shndx == SHN_UNDEF || s->st_value > address) continue;
        const char* name = (const char*)image->bytes + strings->sh_offset + s->st_name;
        if (name[0] == '\0' || name[0] == '$') continue;
        if (s->st_size != 0 ? address < s->st_value + s->st_size : s->st_value >= best_start) {
            if (s->st_value >= best_start) {
                best = name;
                best_start = s->st_value;
            }
        }
    }
    return best;
}

static const char* function_at(const struct image* image, uint64_t address)
{
    return symbol_at(image, address, STT_FUNC);
}

// The first section of small variables (no large buffer, .lbss) that
// shares the page at this address, or NULL.
static const Elf64_Shdr* small_variables_on(const struct image* image, uint64_t page)
{
    for (int i = 0; i < image->header->e_shnum; ++i) {
        const Elf64_Shdr* s = section(image, i);
        if ((s->sh_flags & SHF_ALLOC) == 0 || (s->sh_flags & SHF_WRITE) == 0 || s->sh_size == 0) continue;
        if (strncmp(section_name(image, s), ".lbss", 5) == 0) continue;
        if (s->sh_addr < page + 4096 && s->sh_addr + s->sh_size > page) return s;
    }
    return NULL;
}

static int read_image(const char* path, struct image* image)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) return -1;
    image->size = (size_t)status.st_size;
    image->bytes = mmap(NULL, image->size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (image->bytes == MAP_FAILED) return -1;
    image->header = (const Elf64_Ehdr*)image->bytes;
    if (memcmp(image->header->e_ident, ELFMAG, SELFMAG) != 0 || image->header->e_ident[EI_CLASS] != ELFCLASS64) {
        return -1;
    }
    return 0;
}

// The lowest address the program's file is mapped at in the process.
static uint64_t load_base(pid_t pid, const char* path)
{
    char maps[64], line[4096], real[4096];
    snprintf(maps, sizeof maps, "/proc/%d/maps", (int)pid);
    if (realpath(path, real) == NULL) return 0;
    FILE* f = fopen(maps, "r");
    if (f == NULL) return 0;
    uint64_t base = UINT64_MAX;
    while (fgets(line, sizeof line, f) != NULL) {
        unsigned long long start, offset;
        char file[4096] = "";
        if (sscanf(line, "%llx-%*x %*s %llx %*s %*s %4095s", &start, &offset, file) >= 2 &&
            strcmp(file, real) == 0 && start - offset < base) {
            base = start - offset;
        }
    }
    fclose(f);
    return base == UINT64_MAX ? 0 : base;
}

struct seen {
    uint64_t* order;
    size_t count, capacity;
    uint64_t* table; // open addressing, 0 = empty; addresses stored plus one
    size_t table_size;
};

static int note(struct seen* seen, uint64_t address)
{
    size_t slot = (size_t)((address * 0x9E3779B97F4A7C15ull) >> 40) & (seen->table_size - 1);
    while (seen->table[slot] != 0) {
        if (seen->table[slot] == address + 1) return 0;
        slot = (slot + 1) & (seen->table_size - 1);
    }
    seen->table[slot] = address + 1;
    if (seen->count == seen->capacity) {
        seen->capacity *= 2;
        seen->order = realloc(seen->order, seen->capacity * sizeof *seen->order);
        if (seen->order == NULL) exit(2);
    }
    seen->order[seen->count++] = address;
    if (seen->count * 2 > seen->table_size) {
        fprintf(stderr, "trace-code: too many distinct addresses\n");
        exit(2);
    }
    return 1;
}

// The pages of [base, base + limit) present in the process (pagemap's bit
// 63: the run touched them), as offsets from base, into `pages`.
static void present_pages(pid_t pid, uint64_t base, uint64_t limit, struct seen* pages)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/pagemap", (int)pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (uint64_t offset = 0; offset < limit; offset += 4096) {
        uint64_t entry = 0;
        if (pread(fd, &entry, sizeof entry, (off_t)((base + offset) / 4096 * sizeof entry)) != sizeof entry) break;
        if (entry >> 63) note(pages, offset);
    }
    close(fd);
}

// Records only addresses below `limit` past the lowest mapping: the
// program's own, not the kernel's vDSO. With `pages`, also the pages
// present at the exit.
static int trace(const char* program, uint64_t limit, struct seen* seen, struct seen* pages)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setsid();
        for (int fd = 0; fd <= 2; ++fd) {
            const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
        personality(ADDR_NO_RANDOMIZE);
        ptrace(PTRACE_TRACEME, 0, NULL, NULL);
        char* argv[] = {(char*)program, NULL};
        execv(program, argv);
        _exit(127);
    }
    int status;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1; // at the exec
    const uint64_t base = load_base(child, program);
    ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(long)PTRACE_O_TRACEEXIT);
    for (;;) {
        struct user_regs_struct registers;
        if (ptrace(PTRACE_GETREGS, child, NULL, &registers) == 0 && registers.rip >= base &&
            registers.rip - base < limit) {
            note(seen, registers.rip - base);
        }
        if (ptrace(PTRACE_SINGLESTEP, child, NULL, NULL) != 0) return -1;
        if (waitpid(child, &status, 0) != child) return -1;
        if (WIFSTOPPED(status) && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            if (pages != NULL) present_pages(child, base, limit, pages);
            if (ptrace(PTRACE_CONT, child, NULL, NULL) != 0) return -1;
            if (waitpid(child, &status, 0) != child) return -1;
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? 0 : -1;
        if (WIFSIGNALED(status)) return -1;
    }
}

// The file offset's virtual address of the program's first loadable segment:
// addresses from the trace are relative to the lowest mapping, which is the
// first segment's address less its offset.
static uint64_t first_segment_vaddr(const struct image* image)
{
    const Elf64_Phdr* p = (const Elf64_Phdr*)(image->bytes + image->header->e_phoff);
    for (int i = 0; i < image->header->e_phnum; ++i) {
        if (p[i].p_type == PT_LOAD) return p[i].p_vaddr - p[i].p_offset;
    }
    return 0;
}

int main(int argc, char** argv)
{
    const int check = argc == 3 && strcmp(argv[1], "--check") == 0;
    const int list_pages = argc == 3 && strcmp(argv[1], "--pages") == 0;
    if (argc != 2 && !check && !list_pages) {
        fprintf(stderr, "usage: trace-code [--check | --pages] PROGRAM\n");
        return 2;
    }
    const char* program = argv[argc - 1];
    struct image image;
    if (read_image(program, &image) != 0) {
        fprintf(stderr, "trace-code: %s: not a 64-bit ELF file\n", program);
        return 2;
    }
    struct seen seen = {malloc(4096 * sizeof(uint64_t)), 0, 4096, calloc(1u << 20, sizeof(uint64_t)), 1u << 20};
    if (seen.order == NULL || seen.table == NULL) return 2;
    uint64_t limit = 0;
    const Elf64_Phdr* segments = (const Elf64_Phdr*)(image.bytes + image.header->e_phoff);
    for (int i = 0; i < image.header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD && segments[i].p_vaddr + segments[i].p_memsz > limit) {
            limit = segments[i].p_vaddr + segments[i].p_memsz;
        }
    }
    limit -= first_segment_vaddr(&image);
    struct seen pages = {malloc(4096 * sizeof(uint64_t)), 0, 4096, calloc(1u << 16, sizeof(uint64_t)), 1u << 16};
    if (pages.order == NULL || pages.table == NULL) return 2;
    if (trace(program, limit, &seen, &pages) != 0) {
        fprintf(stderr, "trace-code: %s did not run to a clean end under the trace\n", program);
        return 2;
    }
    // Mapped addresses less the lowest mapping: the link's addresses less
    // the first segment's. A program linked at 0 (position independent) has
    // both at 0.
    const uint64_t link_base = first_segment_vaddr(&image);
    if (list_pages) {
        for (size_t i = 0; i < pages.count; ++i) printf("0x%llx\n", (unsigned long long)(pages.order[i] + link_base));
        return 0;
    }
    if (!check) {
        for (size_t i = 0; i < seen.count; ++i) printf("0x%llx\n", (unsigned long long)(seen.order[i] + link_base));
        return 0;
    }
    // The window of the first instruction, which a run maps first.
    const uint64_t first = seen.order[0] + link_base;
    const uint64_t start = first & ~(uint64_t)(Window - 1), end = start + Window;
    int failures = 0;
    const char* last = NULL;
    uint64_t lowest = UINT64_MAX, highest = 0;
    for (size_t i = 0; i < seen.count; ++i) {
        const uint64_t address = seen.order[i] + link_base;
        if (address < lowest) lowest = address;
        if (address > highest) highest = address;
        if (address >= start && address < end) continue;
        const char* name = function_at(&image, address);
        if (last != NULL && strcmp(name, last) == 0) continue;
        printf("outside the run's window [0x%llx, 0x%llx): %s (0x%llx)\n", (unsigned long long)start,
               (unsigned long long)end, name, (unsigned long long)address);
        last = name;
        ++failures;
    }
    const Elf64_Shdr* rodata = find_section(&image, ".rodata");
    if (rodata != NULL && (rodata->sh_addr < start || rodata->sh_addr + rodata->sh_size > end)) {
        printf("the read-only data [0x%llx, 0x%llx) is not in the run's window [0x%llx, 0x%llx)\n",
               (unsigned long long)rodata->sh_addr, (unsigned long long)(rodata->sh_addr + rodata->sh_size),
               (unsigned long long)start, (unsigned long long)end);
        ++failures;
    }
    // The writable segment's bytes from the file: on one page, the one the
    // kernel writes on at the start (it clears the page past them).
    const Elf64_Phdr* segment = (const Elf64_Phdr*)(image.bytes + image.header->e_phoff);
    for (int i = 0; i < image.header->e_phnum; ++i) {
        if (segment[i].p_type != PT_LOAD || (segment[i].p_flags & PF_W) == 0 || segment[i].p_filesz == 0) continue;
        const uint64_t first_page = segment[i].p_vaddr / 4096, last_page = (segment[i].p_vaddr + segment[i].p_filesz - 1) / 4096;
        if (first_page != last_page) {
            printf("the writable data the file holds, [0x%llx, 0x%llx), is on %llu pages, not one\n",
                   (unsigned long long)segment[i].p_vaddr, (unsigned long long)(segment[i].p_vaddr + segment[i].p_filesz),
                   (unsigned long long)(last_page - first_page + 1));
            ++failures;
        }
        // The small variables a run touches: on that page and the one
        // after it. Any other page of the segment the run touches must hold
        // large buffers (.lbss) alone, which the layout puts apart.
        const uint64_t data_page = last_page * 4096;
        const uint64_t segment_end = segment[i].p_vaddr + segment[i].p_memsz;
        for (size_t k = 0; k < pages.count; ++k) {
            const uint64_t page = pages.order[k] + link_base;
            if (page < segment[i].p_vaddr / 4096 * 4096 || page >= segment_end) continue;
            if (page == data_page || page == data_page + 4096) continue;
            const Elf64_Shdr* holder = small_variables_on(&image, page);
            if (holder == NULL) continue;
            const uint64_t at = holder->sh_addr > page ? holder->sh_addr : page;
            printf("a small variable the run touches lies outside the two pages from the data's, [0x%llx, 0x%llx): "
                   "%s in %s (page 0x%llx)\n",
                   (unsigned long long)data_page, (unsigned long long)(data_page + 8192), symbol_at(&image, at, STT_OBJECT),
                   section_name(&image, holder), (unsigned long long)page);
            ++failures;
        }
        break;
    }
    printf("%zu distinct instructions executed, from 0x%llx to 0x%llx; %s\n", seen.count,
           (unsigned long long)lowest, (unsigned long long)highest,
           failures == 0 ? "all of them and the read-only data in one 64 KiB window, the writable data on one page, "
                           "the small variables touched on it and the next"
                         : "the layout does not hold");
    return failures == 0 ? 0 : 1;
}
