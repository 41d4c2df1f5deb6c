#pragma once
// A distributed notification as it travels between processes: the D-Bus
// broadcast signal com.quarnix.velmora.DistributedNotification.Post on the
// path /com/quarnix/velmora/DistributedNotification with the arguments
//   s name, b has object, s object, b has user info, a{sv} user info,
//   u options (1 deliver immediately, 2 post to all sessions),
//   u poster's user id
// (user info as in DBusPropertyList.h).

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include <systemd/sd-bus.h>

#include "Foundation/Any.h"

struct DistributedNotificationMessage {
    std::string name;
    std::optional<std::string> object;
    std::optional<Any::Dictionary> userInfo;
    // Suspended observers get it at once, whatever their suspension behaviour.
    bool deliverImmediately = false;
    // Without it only processes of the poster's own user receive it.
    bool toAllSessions = false;
    // The user the poster says it runs as; the receiver trusts the bus's
    // answer (senderUID) over it when it has one.
    uid_t posterUID = 0;
    // On arrival: the sending connection's user id as the bus reports it.
    std::optional<uid_t> senderUID;

    // Whether a process running as `uid` is meant to receive it.
    bool isFor(uid_t uid) const { return toAllSessions || senderUID.value_or(posterUID) == uid; }
};

namespace DistributedNotificationWire {
inline constexpr const char* kPath = "/com/quarnix/velmora/DistributedNotification";
inline constexpr const char* kInterface = "com.quarnix.velmora.DistributedNotification";
inline constexpr const char* kMember = "Post";
inline constexpr const char* kSignature = "sbsba{sv}uu";
inline constexpr uint32_t kDeliverImmediately = 1;
inline constexpr uint32_t kPostToAllSessions = 2;

// The match rule that lets exactly these signals through.
std::string matchRule();
// Appends the arguments. Negative errno when the name or object is not a
// valid D-Bus string.
int append(sd_bus_message* message, const DistributedNotificationMessage& notification);
// Reads a received signal; none when it is not one of ours or malformed.
// senderUID is left for the caller to ask of the bus.
std::optional<DistributedNotificationMessage> read(sd_bus_message* message);
}  // namespace DistributedNotificationWire
