// Formatted text into and out of buffers.
#pragma once

extern "C" {
int sprintf(char* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sscanf(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
}
