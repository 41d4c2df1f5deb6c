#pragma once
// An object that this process offers on a D-Bus connection: interfaces with
// methods and read-only properties. It answers org.freedesktop.DBus.Properties
// (Get, GetAll) and Introspect itself, from the same description. Calls are
// served where the connection is processed (the main thread under a
// DBusRunLoopSource).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"

// What a method handler answers: arguments for the reply, or an error.
struct DBusMethodResult {
    DBusConnection::MessageFiller fill;  // may be empty: a reply without arguments
    std::string errorName;               // set: an error reply
    std::string errorText;
    static DBusMethodResult error(std::string name, std::string text) {
        return {{}, std::move(name), std::move(text)};
    }
};

class DBusExportedObject {
public:
    struct Method {
        std::string name;
        std::string inSignature;
        std::string outSignature;
        // Reads its arguments from `call`; a null handler refuses the call.
        std::function<DBusMethodResult(sd_bus_message* call)> handler;
    };
    struct Property {
        std::string name;
        std::string signature;
        // Appends the current value (of `signature`) to the message.
        DBusConnection::MessageFiller append;
    };
    struct Signal {
        std::string name;
        std::string signature;
    };
    struct Interface {
        std::string name;
        std::vector<Method> methods;
        std::vector<Property> properties;
        std::vector<Signal> signals;
    };

    // Null when the connection refused the path.
    static std::unique_ptr<DBusExportedObject> create(std::shared_ptr<DBusConnection> connection, std::string path,
                                                      std::vector<Interface> interfaces);
    ~DBusExportedObject();
    DBusExportedObject(const DBusExportedObject&) = delete;
    DBusExportedObject& operator=(const DBusExportedObject&) = delete;

    const std::string& path() const { return path_; }
    const std::shared_ptr<DBusConnection>& connection() const { return connection_; }
    // Broadcasts a signal of one of the object's interfaces.
    bool emitSignal(const std::string& interface, const std::string& member,
                    const DBusConnection::MessageFiller& fill = {});
    // The introspection document of the object.
    std::string introspectionXML() const;

private:
    DBusExportedObject(std::shared_ptr<DBusConnection> connection, std::string path,
                       std::vector<Interface> interfaces);
    void handle(sd_bus_message* call);
    DBusMethodResult callOwnMethod(sd_bus_message* call, const std::string& interface,
                                   const std::string& member) const;
    DBusMethodResult getProperty(sd_bus_message* call) const;
    DBusMethodResult getAllProperties(sd_bus_message* call) const;
    const Interface* findInterface(const std::string& name) const;

    std::shared_ptr<DBusConnection> connection_;
    std::string path_;
    // Shared with the handler registered on the connection, which only
    // reaches it while this object lives.
    std::shared_ptr<std::vector<Interface>> interfaces_;
    int objectId_ = -1;
};
