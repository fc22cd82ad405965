// Random bytes from the kernel's generator.
#pragma once

extern "C" void get_random_bytes(void* buf, int len);
