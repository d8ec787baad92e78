#include "sound/kwaudiohandler.h"

// Defined out of line so that the interface's virtual table lives in the library.
kwAudioHandler::~kwAudioHandler() = default;
