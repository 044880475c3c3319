// The message-file reader. Every user text of the configurator lives in
// message files beside the program; the program holds only section and item
// keys. Sections are loaded once at start; lines are chosen by conditional
// blocks on symbols the program defines; a text request fills numbered
// values ($1 .. $9) and expands references to other items ($Name$).
#pragma once

#include <cstdint>
#include <cstdio>

#include "queue.h"

constexpr int MAX_SUBSTITUTION_VARIABLE_COUNT = 9;
constexpr int kNlsBufferSize = 10240;
constexpr int kNlsMaxSymbols = 20;
constexpr int kNlsMaxSymbolLength = 20;
constexpr int kNlsNameLength = 79;
// Lines longer than this are read in parts, each a line of its own.
constexpr int kNlsLineLength = 199;

// The text a request for a missing or malformed item gives.
extern const char kNlsErrorText[];  // "** Get NLS Error **"

struct NlsItem {
  QUE links;
  char name[80];
  int32_t SubstitutionCount;
  int32_t reference;  // 1 when the text names another item
  char* text;         // own copy, or the one shared empty text
  int32_t markers;    // 1 when the text holds any "$"
  int32_t wellFormed; // 0 when its numbered values are not $1 .. $n once each
};

struct NlsSection {
  QUE links;
  char name[80];
  QUE items;
};

// argv[0] of the program; the message files are found beside it.
extern const char* Invocation;
// The directory the message files were found in ("." when it is too long).
extern char ProgramDirectory[128];

void NLS_Define(const char* symbol);
// Forgets the defined symbols (a new start, for tests).
void NLS_Undefine();
// 1 when the section was found and loaded, 2 otherwise.
int NLS_Open(const char* fileName, const char* sectionName, const char* invocationName);
// Loads a section from a file named by its path, without the directory
// lookup; the same results.
int NLS_OpenPath(const char* path, const char* sectionName);
// Loads a section from an open stream; `name` names it in messages.
int NLS_OpenStream(FILE* file, const char* name, const char* sectionName);
NlsItem* GetNLS_Item(const char* sectionName, const char* itemName, QUE* sections);
// The loaded sections, in load order.
QUE* NLS_Sections();
// The expanded text: the stored text itself when it needs no expansion,
// else `buffer` (kNlsBufferSize bytes) holding the expansion.
const char* GetNLS_Text(char* buffer, const char* sectionName, const char* itemName, int count,
                        const char* const* values);
// GetNLS_Text into the shared text buffer: valid until the next call.
const char* NLS_Text(const char* sectionName, const char* itemName, int count, ...);
void NLS_Close();
// 1 found, 2 failure, 3 not found on the search path. The directory has no
// trailing separator.
int FindExecutableDirectory(char** directory);
