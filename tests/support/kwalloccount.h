// Heap allocations counted on their way to the C library: malloc and its kin,
// which operator new ends in, are defined here and hand over to glibc's own.
// Linking this object into a program counts every allocation it makes; builds
// with sanitizers bring allocators of their own and leave it out.
#pragma once

namespace kwtest {

// Allocations made so far by every thread of the process.
long processAllocations();
// Allocations made so far by the calling thread.
long threadAllocations();

}  // namespace kwtest
