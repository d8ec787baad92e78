// Swap-interval control on GLX: the one thing the framework needs from the
// display's vertical-sync extensions.
//
// Tries GLX_EXT_swap_control, then GLX_MESA_swap_control, then
// GLX_SGI_swap_control, each only when the current screen itself advertises it
// (a client library may claim extensions the server lacks, and calling them
// then kills the process with an X error). Needs a current GLX context.
#pragma once

// Sets the swap interval of the current drawable (0: no wait, 1: wait for one
// retrace). Returns false, doing nothing, when no extension can set it.
bool kwPlatformSetSwapInterval(int interval);
