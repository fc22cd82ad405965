// Messages about a network device: the level prefix, then its identity.
#pragma once

struct net_device;

extern "C" {
void netdev_err(const struct net_device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
void netdev_warn(const struct net_device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
void netdev_notice(const struct net_device* dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
}
