// The kernel proper's version text, which version_string_offset points at.
extern "C" __attribute__((section(".data.version_text"), used)) const char kernel_version_text[] =
    "kernel-proper stand-in (bootimage build)";
