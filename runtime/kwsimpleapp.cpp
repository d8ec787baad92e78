#include "runtime/kwsimpleapp.h"

// Defined out of line so that the class's virtual table lives in the library.
kwSimpleApp::~kwSimpleApp() = default;
