/* A QEMU TCG plugin: counts the guest instructions executed from the first
 * time the code at `start` runs until the code at `stop` first runs after it
 * (not counted), and prints "instructions=N" through QEMU's log (-d plugin).
 * A repeated string instruction counts once per iteration, as TCG runs it.
 *
 *   -plugin file=count_plugin.so,start=0x100000,stop=0x1000000
 *
 * Debian ships no plugin header: the few declarations below follow QEMU's
 * published plugin API (version 1, as QEMU 7.2 offers it). */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct qemu_info_t qemu_info_t;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
void qemu_plugin_outs(const char* string);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t start_address, stop_address;
static enum { waiting, counting, done } state = waiting;
static uint64_t executed;

static void report(void) {
  char line[96];
  snprintf(line, sizeof line, "instructions=%" PRIu64 "%s\n", executed, state == done ? "" : " (stop not reached)");
  qemu_plugin_outs(line);
}

/* userdata: the block's address above bit 16, its instruction count below. */
static void block_runs(unsigned int vcpu, void* userdata) {
  (void)vcpu;
  const uintptr_t packed = (uintptr_t)userdata;
  const uint64_t address = packed >> 16;
  if (state == waiting && address == start_address) state = counting;
  if (state == counting && address == stop_address) {
    state = done;
    report();
  }
  if (state == counting) executed += packed & 0xFFFF;
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const uintptr_t packed = (uintptr_t)(qemu_plugin_tb_vaddr(tb) << 16 | qemu_plugin_tb_n_insns(tb));
  qemu_plugin_register_vcpu_tb_exec_cb(tb, block_runs, QEMU_PLUGIN_CB_NO_REGS, (void*)packed);
}

static void at_exit(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  if (state != done) report();
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                                               int argc, char** argv) {
  (void)info;
  int have_start = 0, have_stop = 0;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "start=", 6) == 0) start_address = strtoull(argv[i] + 6, NULL, 0), have_start = 1;
    if (strncmp(argv[i], "stop=", 5) == 0) stop_address = strtoull(argv[i] + 5, NULL, 0), have_stop = 1;
  }
  if (!have_start || !have_stop) {
    fprintf(stderr, "count_plugin: start=ADDRESS and stop=ADDRESS are needed\n");
    return -1;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, block_translated);
  qemu_plugin_register_atexit_cb(id, at_exit, NULL);
  return 0;
}
