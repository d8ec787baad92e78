// The public face of the logger in platform/log/.
#include "utils/kwlog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/log/kwlogcore.h"

void kwSetLogLevel(kwLogLevel level) { kwLogSetLevel(level); }

kwLogLevel kwGetLogLevel() { return kwLogGetLevel(); }

void kwSetLogHandler(std::function<void(kwLogLevel, const std::string&)> handler) {
  kwLogSetHandler(std::move(handler));
}

// The arguments are formatted twice. The first vsnprintf, with a null buffer, only measures the
// text, and it uses up its argument list; that is why the copy made by va_copy feeds the second
// vsnprintf, which writes the text.
void kwLog(kwLogLevel level, const char* format, ...) {
  if (format == nullptr || level >= KW_LOG_SILENT || !kwLogShows(level)) return;
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, again);
  va_end(again);
  // The string was sized length + 1 for the terminator that vsnprintf writes, and this removes it.
  // An empty message ends up as a lone line end.
  text.pop_back();
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  kwLogText(kwLogStream::out, level, text);
}
