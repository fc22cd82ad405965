// Error numbers the kernel proper and its modules pass around, negated.
#pragma once

#define EPERM 1
#define ENOENT 2
#define EIO 5
#define E2BIG 7
#define ENOEXEC 8
#define EAGAIN 11
#define ENOMEM 12
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENFILE 23
#define ERANGE 34
#define EOPNOTSUPP 95
#define EADDRNOTAVAIL 99
