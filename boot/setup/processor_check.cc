/*
 * Decides whether this processor can run the kernel and reports what it lacks. assess_processor()
 * clears the feature words, sets the level, calls probe_cpu() and compares the result with
 * required_features; vendor workarounds may then uncover bits and repeat the comparison. The
 * findings stay in the shared cpu and missing_feature_bits, which the next assessment overwrites.
 * check_processor() turns them into messages.
 */
#include <boot/cpu.h>
#include <boot/setup/console.h>
#include <boot/setup/format.h>
#include <boot/setup/msr.h>
#include <boot/setup/processor_check.h>

namespace boot {

// Word 0 is CPUID leaf 1 EDX.
const u32 required_features[cpu_caps_words] = {0x00008101};
u32 missing_feature_bits[cpu_caps_words];

namespace {

constexpr s32 level_without_ac = 3;
constexpr s32 level_486 = 4;
constexpr s32 level_long_mode = 64;
constexpr u32 long_mode_word = 1;
constexpr u32 long_mode_bit = 29;
constexpr u32 cx8_bit = 8;

constexpr u32 centaur_feature_msr = 0x1107;
constexpr u64 centaur_cx8_enable = 0x82;  // bits 1 and 7
constexpr u32 transmeta_feature_msr = 0x80860004;

struct feature_name {
  u8 word;
  u8 bit;
  const char* name;
};

// Sorted by (word, bit); the closing record keeps the walk in the table.
constexpr feature_name feature_names[] = {
    {0, 0, "fpu"},
    {0, 8, "cx8"},
    {0, 15, "cmov"},
    {21, 31, ""},
};

// Room for any s32 level, although only 3, 4, a family or 64 occur.
char level_name[16];

// The array type admits only 12-letter names; their terminator is not compared.
bool vendor_is(const char (&name)[13]) {
  for (u32 i = 0; i < 12; ++i) {
    if (cpu.cpu_vendor[i] != name[i]) return false;
  }
  return true;
}

bool comes_before(const feature_name& record, u32 word, u32 bit) {
  return record.word < word || (record.word == word && record.bit < bit);
}

// The two vendors that hide a feature until an MSR reveals it; only when
// word 0 is the one word lacking bits.
u32 apply_vendor_workarounds(u32 missing) {
  // This mask has one bit per word, so 1 means word 0 alone.
  if (missing != 1) return missing;
  if (missing_feature_bits[0] == (u32{1} << cx8_bit) && vendor_is("CentaurHauls") && cpu.cpu_model > 5) {
    write_msr(centaur_feature_msr, read_msr(centaur_feature_msr) | centaur_cx8_enable);
    // CPUID is not read again here, so the bit is set by hand before the new comparison.
    cpu.cpu_caps[0] |= u32{1} << cx8_bit;
    return missing_feature_words();
  }
  if (vendor_is("GenuineTMx86")) {
    u64 saved = read_msr(transmeta_feature_msr);
    // Opens the whole low half of the register and keeps the high half; the saved value goes back
    // once CPUID has been read.
    write_msr(transmeta_feature_msr, saved | 0xFFFFFFFF);
    u32 a, b, c, d;
    cpuid_read(1, 0, &a, &b, &c, &d);
    cpu.cpu_caps[0] = d;
    write_msr(transmeta_feature_msr, saved);
    return missing_feature_words();
  }
  return missing;
}

}  // namespace

bool vendor_is_intel() { return vendor_is("GenuineIntel"); }

const char* processor_level_name(s32 level) {
  if (level == level_long_mode) return "x86-64";
  // Level 4 gives i486, and family 15 prints as i686. The next call overwrites the text.
  setup_sprintf(level_name, "i%d86", level == 15 ? 6 : static_cast<int>(level));
  return level_name;
}

u32 missing_feature_words() {
  u32 words = 0;
  for (u32 w = 0; w < cpu_caps_words; ++w) {
    // Caps of 0x8001 against the required 0x8101 leave 0x100, so bit 0 of the result is set.
    missing_feature_bits[w] = required_features[w] & ~cpu.cpu_caps[w];
    if (missing_feature_bits[w]) words |= u32{1} << w;
  }
  return words;
}

int check_phi_erratum() {
  if (vendor_is_intel() && cpu.cpu_family == 6 && cpu.cpu_model == 0x57) {
    setup_print(
        "This 32-bit kernel can not run on this Xeon Phi x200\n"
        "processor due to a processor erratum.  Use a 64-bit\n"
        "kernel, or enable PAE in this 32-bit kernel.\n\n");
    return -1;
  }
  return 0;
}

int assess_processor(s32* level, s32* required_level, const u32** missing) {
  // A bit that probe_cpu() leaves alone then counts as missing.
  for (u32& word : cpu.cpu_caps) word = 0;
  cpu.cpu_level = level_without_ac;
  // Only a 486 or later lets the alignment-check flag in EFLAGS be changed.
  if (eflags_bit_writable(flag_alignment_check)) cpu.cpu_level = level_486;
  probe_cpu();
  u32 m = missing_feature_words();
  if (cpu.cpu_caps[long_mode_word] & (u32{1} << long_mode_bit)) cpu.cpu_level = level_long_mode;
  m = apply_vendor_workarounds(m);
  if (m == 0) m = static_cast<u32>(check_phi_erratum());

  if (missing) *missing = m ? missing_feature_bits : nullptr;
  if (level) *level = cpu.cpu_level;
  if (required_level) *required_level = required_cpu_level;
  return cpu.cpu_level <= level_486 || m ? -1 : 0;
}

int check_processor() {
  s32 level;
  s32 required;
  const u32* missing;
  assess_processor(&level, &required, &missing);

  if (level < required) {
    // Two calls, because both names may sit in level_name and a single call would print the same
    // text twice.
    setup_printf("This kernel requires an %s CPU, ", processor_level_name(required));
    setup_printf("but only detected an %s CPU.\n", processor_level_name(level));
    return -1;
  }
  if (missing) {
    setup_print("This kernel requires the following features not present on the CPU:\n");
    const feature_name* record = feature_names;
    for (u32 w = 0; w < cpu_caps_words; ++w) {
      for (u32 b = 0; b < 32; ++b) {
        // One step per bit is enough, as the table is sorted and no two records share a bit: in
        // word 0 the walk leaves fpu for cx8 at bit 1, and cx8 for cmov at bit 9.
        if (comes_before(*record, w, b)) ++record;
        if (!(missing[w] & (u32{1} << b))) continue;
        if (record->word == w && record->bit == b && record->name[0] != 0) {
          setup_printf("%s ", record->name);
        } else {
          // Features without a table entry print as word and bit, such as 1:29.
          setup_printf("%d:%d ", static_cast<int>(w), static_cast<int>(b));
        }
      }
    }
    setup_print_char('\n');
    return -1;
  }
  return check_phi_erratum() ? -1 : 0;
}

}  // namespace boot
