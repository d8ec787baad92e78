// Leak checking for programs that use the GL driver, in sanitizer builds.
//
// Mesa's GLX driver tears itself down from an exit handler that the window's
// creation registers, and unloads the driver module before the sanitizer's own
// leak check runs; the driver's memory then shows as leaked from an unknown
// module. Checking earlier, while the driver is still loaded, sees its memory
// as reachable and reports only real leaks. Both calls do nothing in builds
// without the sanitizer.
#pragma once

namespace kwtest {

// Runs the leak check now and ends the process with the sanitizer's error
// status if anything leaked.
void checkLeaksNow();

// Runs the leak check at exit, after every exit handler registered later
// (the framework's exit routine among them) and before the driver's teardown.
// Call it after kwSetupOpenGL and before kwRunApp.
void checkLeaksAtExit();

}  // namespace kwtest
