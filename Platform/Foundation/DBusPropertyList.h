#pragma once
// Property-list values on D-Bus: a dictionary travels as a{sv}; inside the
// variants booleans are b, integers x (unsigned t), reals d, texts s, data
// ay, arrays av, dictionaries a{sv} and dates the tagged struct (sd) holding
// "date" and the seconds since the reference date.

#include <string>

#include <systemd/sd-bus.h>

#include "Foundation/Any.h"

// Deepest nesting of arrays and dictionaries that travels; D-Bus itself
// refuses messages nested much deeper.
inline constexpr int kDBusPropertyListMaxDepth = 16;

// Appends `dictionary` as a{sv}. Members that are not property-list values
// (null, objects), texts that are not valid UTF-8 or hold NUL, and containers
// nested deeper than the limit are left out. Negative errno on failure.
int DBusAppendPropertyListDictionary(sd_bus_message* message, const Any::Dictionary& dictionary);

// Reads an a{sv} at the message's current position into `dictionary`.
// Members of types that have no property-list counterpart are skipped; other
// integer widths are widened and object paths and signatures read as texts.
// Negative errno when the message is malformed.
int DBusReadPropertyListDictionary(sd_bus_message* message, Any::Dictionary& dictionary);

// True for a text that D-Bus accepts as a string: valid UTF-8, no NUL and no
// noncharacters.
bool DBusIsValidString(const std::string& text);
