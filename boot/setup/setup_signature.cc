// The last dword of the stage's initialised data: setup_entry finds it only
// when the loader loaded the whole stage.
#include <boot/types.h>

extern "C" __attribute__((section(".setup_signature"), used)) const boot::u32 setup_signature = 0x5A5AAA55;
