#pragma once

// The exports of libtarnwick.so that are not form factories. See UserForms.h for the calling
// convention; texts are UTF-8.

#include "ModuleExport.h"
#include "UserForms.h"

/// Describes the module's menu to the host: 13 AddMenuNode and 14 AddMenuItem calls.
TARNWICK_EXPORT void InvokeInterfaceV10(TAddMenuItem AddMenuItem, TAddMenuNode AddMenuNode);
/// The module has no data upkeep of its own: always true.
TARNWICK_EXPORT bool DataMaintenance(void *);
