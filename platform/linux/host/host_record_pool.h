// SPDX-License-Identifier: MIT
// A pool of records that grows with the number of them in use at once,
// never with the value of anything they are looked up by. The first block
// is the program's own zero-initialised storage, so a run that needs no
// more than it costs nothing; further blocks are mapped when needed and
// kept for the rest of the run. A record is free while its `InUse` is false.
#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>

template <typename Record, std::size_t PerBlock>
class HostRecordPool {
public:
    // The first record in use for which `matches` holds, or null.
    template <typename Match> Record* Find(Match matches)
    {
        for (Block* block = &First; block != nullptr; block = block->Next) {
            for (Record& record : block->Records) {
                if (record.InUse && matches(record)) return &record;
            }
        }
        return nullptr;
    }

    // Calls `visit` on every record in use.
    template <typename Visit> void ForEach(Visit visit)
    {
        for (Block* block = &First; block != nullptr; block = block->Next) {
            for (Record& record : block->Records) {
                if (record.InUse) visit(record);
            }
        }
    }

    // A free record, reset and marked in use; null only when the memory
    // for another block cannot be had.
    Record* Take()
    {
        Block* last = nullptr;
        for (Block* block = &First; block != nullptr; block = block->Next) {
            for (Record& record : block->Records) {
                if (!record.InUse) return Claim(record);
            }
            last = block;
        }
        void* memory = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        last->Next = new (memory) Block{};
        return Claim(last->Next->Records[0]);
    }

    void Give(Record& record) { record = Record{}; }

private:
    struct Block {
        Record Records[PerBlock];
        Block* Next = nullptr;
    };

    static Record* Claim(Record& record)
    {
        record = Record{};
        record.InUse = true;
        return &record;
    }

    Block First;
};
