#ifndef KELMORA_RELEASEMEMORY_H
#define KELMORA_RELEASEMEMORY_H

// Hands memory that the program has freed back to the system where the
// allocator would keep it for later (after a flood of large frames, say).
// Costs a walk over the free lists: call it after large frees, not often.
void releaseFreedMemory();

#endif
