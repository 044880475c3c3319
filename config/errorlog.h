// The error log ErrorLog.cfg: every failure of the configurator becomes one
// line there. Lines are printf formats from the "Error" section of the
// message file, module name and line number first; a format whose
// conversions do not fit the arguments is not used (a fixed line says so).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

extern FILE* ErrorLogStream;
extern bool ErrorLogIsOpen;

// Opens the log unbuffered, truncated unless another configurator has it
// open (then its lines follow that one's); false (errno set) on failure.
bool ErrorLogOpen(const char* path);
void ErrorLogClose();
void ErrorLogFlush();
// A line of the program's own fixed format.
void ErrorLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The argument types of a printf format, one letter per conversion: 'd'
// int, 'l' long, 'u' unsigned, 's' string, 'c' character, 'f' double; '?'
// for one the log does not take, and for a width or precision wider than a
// screen.
std::string FormatSignature(const char* format);

// The text of an item of the "Error" section used as a format: `comment`
// (when given) goes in as $1; module and line fill its first two
// conversions, `args` the rest, which must be of the types `signature` names
// followed by those of the comment's own conversions. Gives "" (and a line
// in the log) when the item does not fit. A NULL module means the item has
// no module and line: `args` fill all its conversions.
std::string FormatErrorItem(const char* item, const char* comment, const char* module, int line,
                            const char* signature, ...);
std::string VFormatErrorItem(const char* item, const char* comment, const char* module, int line,
                             const char* signature, va_list args);

// An item of any section used as a printf format whose conversions must be
// of the types `signature` names; "" when it does not fit.
std::string FormatTextItem(const char* section, const char* item, const char* signature, ...);

void LogError(const char* module, int line);
void LogErrorWithRc(const char* module, int line, int rc);
void LogErrorWithComment(const char* module, int line, const char* comment, ...);
void LogDisplayError(const char* module, int line);
// Any item of the "Error" section as a log line (see FormatErrorItem).
void LogErrorItem(const char* item, const char* comment, const char* module, int line, const char* signature, ...);
void LogDisplayStatus(const char* module, int line);
