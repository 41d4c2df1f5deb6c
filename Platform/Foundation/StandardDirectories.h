#pragma once
// The Linux folders that stand for the platform's standard folder kinds
// (private to the Foundation stand-in; the mapping is described in
// NSPathUtilities.h).

#include <string>
#include <vector>

#include "Foundation/NSPathUtilities.h"

struct StandardFolder {
    NSSearchPathDomainMask domain;
    std::string path;  // absolute, tilde expanded
};

// The folders of one kind in the domains of `domainMask`, in the order user,
// local, network, system; kinds without a Linux counterpart give none.
std::vector<StandardFolder> standardFolders(NSSearchPathDirectory directory, unsigned long domainMask);
