// System utilities: local clock fields, the data-folder rule, number-to-text
// conversion, opening a web address in the browser, and the version line.
#pragma once

#include <string>
#include "utils/kwexport.h"

// Fields of the current local time; each call reads the clock anew.
KW_API int kwGetSeconds();
KW_API int kwGetMinutes();
KW_API int kwGetHours();
KW_API int kwGetYear();
KW_API int kwGetMonth();    // 1-12
KW_API int kwGetDay();      // 1-31
KW_API int kwGetWeekday();  // 0-6, Sunday 0

// The data-folder rule every file loader applies: names starting with "/" or
// "data/" are kept, anything else is looked up under "data/".
KW_API std::string kwToDataPath(std::string path);

// value in fixed-point notation with precision digits after the point.
KW_API std::string kwToString(double value, int precision);
KW_API std::string kwToString(int value);

// Opens an "http://" address in the desktop's browser (through xdg-open,
// started without a shell); other addresses get a message and open nothing.
KW_API void kwLaunchBrowser(std::string url);

// "kw version: KW_0.05" and a newline.
KW_API std::string kwGetVersionInfo();
