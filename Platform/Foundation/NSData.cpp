/*
 * Copies raw memory into the buffer; a null pointer or a zero length adds nothing to it.
 */
#include "Foundation/NSData.h"

NSData::NSData(const void* bytes, std::size_t length) {
    auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p && length) bytes_.assign(p, p + length);
}

void NSData::append(const void* bytes, std::size_t length) {
    auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p && length) bytes_.insert(bytes_.end(), p, p + length);
}
