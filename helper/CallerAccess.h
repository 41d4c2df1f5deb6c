#pragma once
// Which calls the helper serves to each signed program it admits. The table
// of identities and their calls is here, and only here (CallerAccess.cpp):
// an admitted caller is served the calls listed for the code identity that
// was verified when it was admitted (the signed executable the kernel runs
// for it), never for anything the caller says. Its connection knows no
// other selector: a call of one closes the connection unserved, as any
// call outside the protocol does.
//
// The stored caller requirement decides who is admitted at all; this table
// only narrows what each of them gets.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "XPC/NSXPCInterface.h"

namespace agent {

// The selectors of XPCProtocol served to `identifier`; none for an identity
// the table does not list, which is served nothing.
std::optional<std::span<const std::string_view>> callsServedTo(std::string_view identifier);

// XPCProtocol narrowed to the calls served to `identifier`; none as above.
std::shared_ptr<NSXPCInterface> interfaceServedTo(std::string_view identifier);

}  // namespace agent
