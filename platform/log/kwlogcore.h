// The framework's one logger: every message Kitewire prints goes through it,
// from every layer (this is the lowest one, so all of them can reach it).
//
// How to print a message of the framework, from any folder:
//
//   #include "platform/log/kwlogcore.h"
//   kwLogOut(KW_LOG_ERROR, "kwSerial: unable to open port\n");    // standard output
//   kwLogErr(KW_LOG_ERROR, "ERROR : %s\n", text);                  // standard error
//
// The text is printed exactly as formatted (line ends included, or left out),
// on the stream named, when its level is at or above the current one; an
// application's handler (kwSetLogHandler) receives it instead, without its
// final line end. Levels: KW_LOG_VERBOSE for what outside libraries say and
// for detail nobody asked for; KW_LOG_NOTICE for set-up chatter and listings
// asked for; KW_LOG_WARNING when something was adjusted or left unchanged and
// the program goes on; KW_LOG_ERROR when an operation failed. The default
// level is KW_LOG_NOTICE, so it shows every message but the libraries'.
//
// A line of ours that tells a Linux user what to do after a message that
// names another system's tool or concept (a hint) takes the level of the
// message it follows, so the two show together.
//
// Thread-safe: messages come from audio, movie and camera threads too. The
// state is never destroyed, so messages printed while the process exits
// (static destructors, detached threads) are safe. Formatting costs nothing
// for a message whose level is hidden.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

// The levels, in the order they filter. utils/kwlog.h, the public header,
// gives applications the same definition (this layer cannot include it, and
// it cannot include this one); both check the numbering.
#ifndef KW_LOG_LEVEL_DEFINED
#define KW_LOG_LEVEL_DEFINED
enum kwLogLevel { KW_LOG_VERBOSE, KW_LOG_NOTICE, KW_LOG_WARNING, KW_LOG_ERROR, KW_LOG_SILENT };
#endif
static_assert(KW_LOG_VERBOSE == 0 && KW_LOG_NOTICE == 1 && KW_LOG_WARNING == 2 &&
                  KW_LOG_ERROR == 3 && KW_LOG_SILENT == 4,
              "the log levels are numbered as utils/kwlog.h numbers them");

enum class kwLogStream { out, err };

// Prints a message of the framework on standard output (kwLogOut) or
// standard error (kwLogErr); printf's formats.
void kwLogOut(kwLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kwLogErr(kwLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kwLogPrintV(kwLogStream stream, kwLogLevel level, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
// The same with text already made (no formatting: any '%' is printed as is).
void kwLogText(kwLogStream stream, kwLogLevel level, const std::string& text);

// Whether a message of this level would be printed or handed on now: lets a
// caller skip work for a message that nobody sees.
bool kwLogShows(kwLogLevel level);

// The state behind the public functions of utils/kwlog.h. The level starts
// from KITEWIRE_LOG_LEVEL (read at the first use; a bad value prints one line
// and the default stays).
void kwLogSetLevel(kwLogLevel level);
kwLogLevel kwLogGetLevel();
using kwLogHandlerFunction = std::function<void(kwLogLevel, const std::string&)>;
void kwLogSetHandler(kwLogHandlerFunction handler);

// While one exists, what is written to std::cerr (RtAudio's warnings and
// messages, for instance) reaches the logger instead, a line at a time, at
// the given level on standard error. Only one capture in the process takes
// std::cerr at a time, and gives it back as it found it; a capture made
// while another holds it leaves std::cerr alone (it is captured already) and
// never waits. Whatever another thread writes to std::cerr meanwhile is
// logged the same way.
class kwLogCerrCapture {
 public:
  explicit kwLogCerrCapture(kwLogLevel level);
  ~kwLogCerrCapture();
  kwLogCerrCapture(const kwLogCerrCapture&) = delete;
  kwLogCerrCapture& operator=(const kwLogCerrCapture&) = delete;

  struct Buffer;  // kwlogcore.cpp's

 private:
  Buffer* buffer_ = nullptr;  // null when another capture holds std::cerr
};
