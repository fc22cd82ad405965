// Imports a service that nobody exports.
#include <orvik/module.h>

extern "C" int missing_service(void);

static int __init missing_init(void) { return missing_service(); }

module_init(missing_init);
