/*
 * Raises and lowers a simulated interrupt line and checks when its handler runs. The fixture
 * requests the line with a recorder as cookie; record notes there each call and the interrupt
 * state it saw, and returns the answer the test chose. Line counters and the kernel fault list
 * give the rest of the evidence.
 */
#include <gtest/gtest.h>
#include <orvik/errno.h>
#include <orvik/interrupt.h>

#include "kernel/cpu.h"
#include "kernel/faults.h"
#include "kernel/irq.h"

namespace host {
namespace {

constexpr unsigned line_no = 7;

struct recorder {
  int calls = 0;
  bool irqs_were_on = true;
  irqreturn_t answer = IRQ_HANDLED;
};

// The cookie is the recorder given to request_irq, and free_irq must be given the same pointer.
irqreturn_t record(int irq, void* cookie) {
  auto* r = static_cast<recorder*>(cookie);
  EXPECT_EQ(irq, static_cast<int>(line_no));
  ++r->calls;
  r->irqs_were_on = local_irqs_enabled();
  return r->answer;
}

class irq_lines_test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_cpu_state();
    clear_kernel_faults();
    ASSERT_EQ(request_irq(line_no, record, 0, "test", &r), 0);
  }
  // The line is lowered first so that the next test starts from low and its first rise is an edge.
  // A test that provokes faults on purpose has to clear them before it ends. front() is evaluated
  // only when the check fails, thus never on an empty list.
  void TearDown() override {
    set_irq_level(line_no, false);
    free_irq(line_no, &r);
    EXPECT_TRUE(kernel_faults().empty()) << kernel_faults().front();
  }
  void pulse() {
    set_irq_level(line_no, true);
    set_irq_level(line_no, false);
  }
  recorder r;
};

TEST_F(irq_lines_test, rising_level_runs_the_handler_at_once_with_interrupts_off) {
  set_irq_level(line_no, true);
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.irqs_were_on);
  EXPECT_TRUE(local_irqs_enabled());
  set_irq_level(line_no, true);  // still high: no new edge
  EXPECT_EQ(r.calls, 1);
  set_irq_level(line_no, false);
  set_irq_level(line_no, true);
  EXPECT_EQ(r.calls, 2);
  EXPECT_EQ(irq_line(line_no).handled, 2u);
}

// Disables nest: two of them need two enables. Edges do not add up: two pulses while disabled
// leave one pending mark and cause one call.
TEST_F(irq_lines_test, disabled_line_keeps_one_pending_edge_until_the_last_enable) {
  disable_irq_nosync(line_no);
  disable_irq(line_no);
  pulse();
  pulse();
  EXPECT_EQ(r.calls, 0);
  EXPECT_TRUE(irq_line(line_no).pending);
  enable_irq(line_no);
  EXPECT_EQ(r.calls, 0);
  enable_irq(line_no);
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(irq_line(line_no).pending);
}

TEST_F(irq_lines_test, processor_interrupts_off_hold_delivery_back) {
  set_local_irqs(false);
  pulse();
  // Asking for delivery has no effect while interrupts are off, and the edge is kept for the later
  // call.
  deliver_pending_irqs();
  EXPECT_EQ(r.calls, 0);
  set_local_irqs(true);
  deliver_pending_irqs();
  EXPECT_EQ(r.calls, 1);
}

TEST_F(irq_lines_test, not_handled_results_are_counted_apart) {
  r.answer = IRQ_NONE;
  pulse();
  EXPECT_EQ(irq_line(line_no).unhandled, 1u);
  EXPECT_EQ(irq_line(line_no).handled, 0u);
}

TEST_F(irq_lines_test, requests_and_releases_are_checked) {
  recorder other;
  EXPECT_EQ(request_irq(line_no, record, 0, "other", &other), -EBUSY);
  EXPECT_EQ(request_irq(irq_lines, record, 0, "other", &other), -EINVAL);
  EXPECT_EQ(request_irq(3, nullptr, 0, "other", &other), -EINVAL);
  EXPECT_EQ(irq_line(line_no).name, "test");
  // A foreign cookie and an enable without a disable each add one fault, and the claim stays as it
  // was.
  free_irq(line_no, &other);
  enable_irq(line_no);
  EXPECT_EQ(kernel_faults().size(), 2u);
  clear_kernel_faults();
  EXPECT_TRUE(irq_line(line_no).claimed);
}

}  // namespace
}  // namespace host
