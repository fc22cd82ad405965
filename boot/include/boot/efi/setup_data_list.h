// The stub grows the setup_data list of boot_params only at its tail, behind
// whatever a loader or an earlier step put there.
//
// The stub reaches only the low 4 GiB: a link with a non-zero high half
// cannot be followed. A list that comes back on itself has no tail. Either
// list is left alone rather than cut.
#pragma once

#include <boot/boot_params.h>
#include <boot/setup_data.h>

namespace boot {

// The node whose next is 0, null for an empty list; false when a link leads
// above 4 GiB or the list loops.
[[nodiscard]] bool find_setup_data_tail(const boot_params* params, setup_data** tail);

// Links node behind tail, or makes it the head when tail is null; the node's
// own next is left as it is.
void link_setup_data(boot_params* params, setup_data* tail, setup_data* node);

// Both of the above; false (nothing linked) when there is no tail to reach.
[[nodiscard]] bool append_setup_data(boot_params* params, setup_data* node);

}  // namespace boot
