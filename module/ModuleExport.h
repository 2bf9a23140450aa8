#pragma once

/// Marks an undecorated export of libtarnwick.so; everything else stays hidden.
#define TARNWICK_EXPORT extern "C" __attribute__((visibility("default")))
