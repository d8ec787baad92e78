// What the audio libraries below the framework say, handed to the logger at
// verbose level instead of printed: ALSA's error handler (its lines as ALSA
// prints them, "ALSA lib file:line:(function) text"), and libjack's error and
// information functions. RtAudio writes to std::cerr; its callers hold a
// kwLogCerrCapture around their RtAudio calls.
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/audio/kwaudiosink.h"
#include "platform/log/kwlogcore.h"

namespace {

void alsaError(const char* file, int line, const char* function, int error, const char* format,
               ...) {
  if (!kwLogShows(KW_LOG_VERBOSE)) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string message =
      std::string("ALSA lib ") + file + ":" + std::to_string(line) + ":(" + function + ") " + text;
  if (error != 0) message += std::string(": ") + snd_strerror(error);
  kwLogText(kwLogStream::err, KW_LOG_VERBOSE, message + "\n");
}

void jackError(const char* text) { kwLogErr(KW_LOG_VERBOSE, "%s\n", text); }

void jackInfo(const char* text) { kwLogOut(KW_LOG_VERBOSE, "%s\n", text); }

}  // namespace

void kwAudioLibrariesToLog() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    snd_lib_error_set_handler(alsaError);
    jack_set_error_function(jackError);
    jack_set_info_function(jackInfo);
  });
}
