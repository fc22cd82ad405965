// Whether the processor can run the kernel proper the image carries: level
// 5 (an i586) at least and every bit of required_features. Fills the stage's
// processor record on the way (cpu_level included, which probe_ist reads).
#pragma once

#include <boot/cpu.h>
#include <boot/types.h>

namespace boot {

inline constexpr s32 required_cpu_level = 5;

extern const u32 required_features[cpu_caps_words];
extern u32 missing_feature_bits[cpu_caps_words];

// 0 when accepted, -1 when refused (what is lacking has been printed).
int check_processor();
// 0 when cpu_level >= 5 and nothing is missing, else -1. Any output may be
// null; *missing is missing_feature_bits when bits are missing, else null.
int assess_processor(s32* level, s32* required_level, const u32** missing);
// Fills missing_feature_bits; bit w of the result is set when word w lacks
// bits.
u32 missing_feature_words();
// -1 (message printed) on the processor that cannot run a 32-bit kernel
// without PAE, else 0.
int check_phi_erratum();
bool vendor_is_intel();
// "x86-64" for 64, else "i<level>86" (15 shown as 6), in a static buffer.
const char* processor_level_name(s32 level);

}  // namespace boot
