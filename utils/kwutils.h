// System utilities: local clock fields, the data-folder rule, number-to-text
// conversion, opening a web address in the browser, and the version line.
#pragma once

#include <string>

// Fields of the current local time; each call reads the clock anew.
int kwGetSeconds();
int kwGetMinutes();
int kwGetHours();
int kwGetYear();
int kwGetMonth();    // 1-12
int kwGetDay();      // 1-31
int kwGetWeekday();  // 0-6, Sunday 0

// The data-folder rule every file loader applies: names starting with "/" or
// "data/" are kept, anything else is looked up under "data/".
std::string kwToDataPath(std::string path);

// value in fixed-point notation with precision digits after the point. A
// precision above 1074 (past the last digit a double can have) is lowered to
// 1074 with a message; a negative one gives the stream's default of 6.
std::string kwToString(double value, int precision);
std::string kwToString(int value);

// Opens an "http://" address in the desktop's browser (through xdg-open,
// started without a shell); other addresses get a message and open nothing.
void kwLaunchBrowser(std::string url);

// "kw version: KW_0.05" and a newline.
std::string kwGetVersionInfo();
