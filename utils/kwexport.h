// KW_API marks what the Kitewire library exports: its public classes and free
// functions. Everything else in the shared library is hidden, so the installed
// library offers exactly what its installed headers declare.
#pragma once

#define KW_API __attribute__((visibility("default")))
