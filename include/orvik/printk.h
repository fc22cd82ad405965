// The kernel log. A message that carries a level begins with 0x01 and one
// level digit; the host keeps that prefix in its log.
#pragma once

#define KERN_SOH "\001"
#define KERN_EMERG KERN_SOH "0"
#define KERN_ALERT KERN_SOH "1"
#define KERN_CRIT KERN_SOH "2"
#define KERN_ERR KERN_SOH "3"
#define KERN_WARNING KERN_SOH "4"
#define KERN_NOTICE KERN_SOH "5"
#define KERN_INFO KERN_SOH "6"
#define KERN_DEBUG KERN_SOH "7"
#define KERN_CONT KERN_SOH "c"

extern "C" int _printk(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define printk(format, ...) _printk(format, ##__VA_ARGS__)
#define pr_err(format, ...) _printk(KERN_ERR format, ##__VA_ARGS__)
#define pr_warn(format, ...) _printk(KERN_WARNING format, ##__VA_ARGS__)
#define pr_notice(format, ...) _printk(KERN_NOTICE format, ##__VA_ARGS__)
#define pr_info(format, ...) _printk(KERN_INFO format, ##__VA_ARGS__)
