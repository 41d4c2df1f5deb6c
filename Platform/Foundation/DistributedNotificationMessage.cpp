/*
 * Converts a distributed notification to and from the arguments of one D-Bus signal. Both
 * directions must go through the fields in the order of kSignature, as the values carry no names.
 * Optional fields travel as a flag followed by a value that is always present, so the signature
 * stays the same for every notification.
 */
#include "Foundation/DistributedNotificationMessage.h"

#include <cstring>

#include "Foundation/DBusPropertyList.h"

namespace DistributedNotificationWire {

std::string matchRule() {
    return std::string("type='signal',interface='") + kInterface + "',member='" + kMember + "',path='" + kPath + "'";
}

int append(sd_bus_message* message, const DistributedNotificationMessage& notification) {
    // Checked before the first append, so a bad text leaves the message untouched.
    if (!DBusIsValidString(notification.name)) return -EINVAL;
    if (notification.object && !DBusIsValidString(*notification.object)) return -EINVAL;
    // The flag keeps a missing object apart from an empty one, since both send "" as the text.
    int r = sd_bus_message_append(message, "sbs", notification.name.c_str(), notification.object.has_value(),
                                  notification.object ? notification.object->c_str() : "");
    if (r < 0) return r;
    if ((r = sd_bus_message_append(message, "b", notification.userInfo.has_value())) < 0) return r;
    // Stands in for missing user info, because the signature demands a dictionary even then.
    static const Any::Dictionary empty;
    if ((r = DBusAppendPropertyListDictionary(message, notification.userInfo ? *notification.userInfo : empty)) < 0)
        return r;
    // Both options together give 3; the reader tests single bits and ignores others.
    uint32_t options = (notification.deliverImmediately ? kDeliverImmediately : 0) |
                       (notification.toAllSessions ? kPostToAllSessions : 0);
    return sd_bus_message_append(message, "uu", options, static_cast<uint32_t>(notification.posterUID));
}

std::optional<DistributedNotificationMessage> read(sd_bus_message* message) {
    if (sd_bus_message_is_signal(message, kInterface, kMember) <= 0) return std::nullopt;
    const char* path = sd_bus_message_get_path(message);
    if (!path || std::strcmp(path, kPath) != 0) return std::nullopt;
    // With the signature confirmed, the reads below can use fixed types.
    if (sd_bus_message_has_signature(message, kSignature) <= 0) return std::nullopt;

    // Another handler may already have read this message.
    if (sd_bus_message_rewind(message, 1) < 0) return std::nullopt;
    DistributedNotificationMessage notification;
    const char* name = nullptr;
    const char* object = nullptr;
    int hasObject = 0, hasUserInfo = 0;
    uint32_t options = 0, posterUID = 0;
    if (sd_bus_message_read(message, "sbsb", &name, &hasObject, &object, &hasUserInfo) < 0) return std::nullopt;
    notification.name = name ? name : "";
    if (hasObject) notification.object = std::string(object ? object : "");
    Any::Dictionary userInfo;
    // Read even when the flag says there is none, to move past it to the options.
    if (DBusReadPropertyListDictionary(message, userInfo) < 0) return std::nullopt;
    if (hasUserInfo) notification.userInfo = std::move(userInfo);
    if (sd_bus_message_read(message, "uu", &options, &posterUID) < 0) return std::nullopt;
    notification.deliverImmediately = (options & kDeliverImmediately) != 0;
    notification.toAllSessions = (options & kPostToAllSessions) != 0;
    notification.posterUID = static_cast<uid_t>(posterUID);
    return notification;
}

}  // namespace DistributedNotificationWire
