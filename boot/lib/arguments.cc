/*
 * Splits a writable argument line in place and looks words up in comma-separated lists.
 * next_argument writes terminators into the text and returns the start of the following argument,
 * so a caller loops until it points at a NUL. The returned param and value point into that same
 * text.
 */
#include <boot/arguments.h>
#include <boot/char_class.h>
#include <boot/string.h>

namespace boot {

char* skip_white_space(const char* text) {
  while (is_white_space(*text)) ++text;
  return const_cast<char*>(text);
}

char* next_argument(char* text, char** param, char** value) {
  bool quoted = false;
  bool in_quotes = false;
  if (*text == '"') {
    ++text;
    quoted = in_quotes = true;
  }

  u32 i = 0;
  u32 split = 0;  // 0: none, since a '=' at index 0 never splits
  for (; text[i] != 0; ++i) {
    if (!in_quotes && is_white_space(text[i])) break;
    // Only the first '=' splits: a=b=c gives a and b=c.
    if (split == 0 && i > 0 && text[i] == '=') split = i;
    if (text[i] == '"') in_quotes = !in_quotes;
  }

  *param = text;
  if (split == 0) {
    *value = nullptr;
  } else {
    text[split] = 0;
    char* v = text + split + 1;
    if (*v == '"') {
      ++v;
      if (text[i - 1] == '"') text[i - 1] = 0;
    }
    *value = v;
  }
  // Handles quotes around the whole argument: "a=b c" gives a and b c.
  if (quoted && i > 0 && text[i - 1] == '"') text[i - 1] = 0;

  if (text[i] == 0) return text + i;
  text[i] = 0;
  return skip_white_space(text + i + 1);
}

bool list_contains(const char* list, const char* word) {
  if (*list == 0) return false;
  size_t n = strlen(word);
  for (const char* element = list;;) {
    // The following character must end the element, so skip does not match skipmbr.
    if (strncmp(element, word, n) == 0 && (element[n] == 0 || element[n] == ',')) return true;
    element = strchr(element, ',');
    if (element == nullptr || *++element == 0) return false;
  }
}

}  // namespace boot
