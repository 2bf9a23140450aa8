#pragma once

#include "module/UserForms.h"

class Host;

/// Fills a service block with the host's 23 callbacks; each static trampoline forwards to
/// the Host given as context.
class HostServices
{
public:
    static void fill(THostServices &block, Host *host);
};
