// The attribute form as an action: the user sets the attributes of a new
// resource of a filter (and its name) or changes those of an existing one;
// each value is checked against its field's limits before it is taken.
#pragma once

#include <cstdint>

// `name` (16 bytes): create mode shows it and gets the new name (blanks
// turned into '_'); modify mode names the resource (15 characters) whose
// attribute block is read. 0 with the values in `block`, -3 when the user
// left with Exit, -1 on a failure.
int AttributeForm(char letter, uint32_t node, char name[16], bool modify, uint8_t block[32]);

// The help panel of the form by letter and mode.
int AttributeFormHelp(char letter, bool modify);

// A field's decimal text as the form holds it: blanks around the digits;
// a number past 32 bits reads as 0xFFFFFFFF.
uint32_t FormValue(const char* text);
