// Tokenising a writable copy of the command line. Words end at the white
// space of char_class (0x09-0x0D, 0x20, 0xA0); double quotes group.
#pragma once

#include <boot/types.h>

namespace boot {

// The first byte that is not white space; the terminator is not white space.
char* skip_white_space(const char* text);

// Splits one argument off text in place: param is the argument (after an
// opening quote), value the text after its first '=' (not one at index 0) with
// one pair of quotes removed, or null. Returns the start of the following
// argument, or the terminator.
char* next_argument(char* text, char** param, char** value);

// True when an element of the comma-separated list is exactly word.
bool list_contains(const char* list, const char* word);

}  // namespace boot
