// Messages about a device: the level prefix, then the device's identity.
#pragma once

struct device;

extern "C" {
void _dev_err(const struct device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
void _dev_warn(const struct device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
void _dev_info(const struct device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
}

#define dev_err(dev, format, ...) _dev_err(dev, format, ##__VA_ARGS__)
#define dev_warn(dev, format, ...) _dev_warn(dev, format, ##__VA_ARGS__)
#define dev_info(dev, format, ...) _dev_info(dev, format, ##__VA_ARGS__)
