// Messages and log levels: every message Kitewire prints goes through one
// logger, and so can an application's.
//
// Levels, from the most shown to none:
//   KW_LOG_VERBOSE  everything, with what the libraries below Kitewire say
//                   (ALSA, JACK, RtAudio, FFmpeg, libv4lconvert)
//   KW_LOG_NOTICE   the default: every message of the framework (set-up
//                   chatter such as the capture library's SETUP lines, and
//                   listings), but not the libraries'
//   KW_LOG_WARNING  warnings (a call that changed nothing or was adjusted)
//                   and errors
//   KW_LOG_ERROR    failures only
//   KW_LOG_SILENT   nothing
// KITEWIRE_LOG_LEVEL=verbose|notice|warning|error|silent sets the level the
// process starts with. Each message keeps its stream (most go to standard
// output; a few, and the libraries', to standard error).
#pragma once

#include <functional>
#include <string>

#include "utils/kwexport.h"

#ifndef KW_LOG_LEVEL_DEFINED
#define KW_LOG_LEVEL_DEFINED
enum kwLogLevel { KW_LOG_VERBOSE, KW_LOG_NOTICE, KW_LOG_WARNING, KW_LOG_ERROR, KW_LOG_SILENT };
#endif
static_assert(KW_LOG_VERBOSE == 0 && KW_LOG_NOTICE == 1 && KW_LOG_WARNING == 2 &&
                  KW_LOG_ERROR == 3 && KW_LOG_SILENT == 4,
              "the log levels keep their numbers");

// Messages of this level and above are shown; a value outside the enum is ignored.
KW_API void kwSetLogLevel(kwLogLevel level);
KW_API kwLogLevel kwGetLogLevel();

// Hands each message that the level lets through to handler instead of
// printing it: its level and its text without the final line end. Calls are
// serialised (never two at once) and may come from audio, movie and camera
// threads. A message logged from inside the handler is printed. An empty
// handler restores printing; once this returns, the old one is not called
// again.
KW_API void kwSetLogHandler(std::function<void(kwLogLevel, const std::string&)> handler);

// Logs a message of the application through the same path: printf's formats,
// printed on standard output, with a line end added when it has none.
KW_API void kwLog(kwLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
