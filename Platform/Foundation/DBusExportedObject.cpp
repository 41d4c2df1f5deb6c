/*
 * Serves one D-Bus object path from a table of interfaces, methods, properties and signals.
 * Construction registers a handler on the connection; each incoming call then passes through
 * handle(), which picks the standard Properties and Introspect answers or a method from the table.
 * The chosen step does not reply itself but returns a DBusMethodResult, and handle() turns that
 * into a single reply or error. The table is filled once at construction and only read afterwards,
 * so results may point into it.
 */
#include "Foundation/DBusExportedObject.h"


namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// Length of the complete type at the start of `p` (an array runs through
// its element type, a struct or dict entry to its closing bracket).
std::size_t completeTypeLength(const char* p) {
    if (!*p) return 0;
    if (*p == 'a') return 1 + completeTypeLength(p + 1);
    if (*p != '(' && *p != '{') return 1;
    std::size_t length = 0;
    int depth = 0;
    do {
        char c = p[length++];
        if (c == '(' || c == '{') ++depth;
        if (c == ')' || c == '}') --depth;
    } while (depth > 0 && p[length]);
    return length;
}

// Appends the arguments of one signature as <arg> elements.
void appendArgs(std::string& xml, const std::string& signature, const char* direction) {
    const char* p = signature.c_str();
    // A length of 0 occurs only at the end of the signature, so it ends the loop; "sa{sv}" yields
    // "s", then "a{sv}". An empty signature adds nothing.
    while (std::size_t length = completeTypeLength(p)) {
        xml += "      <arg type=\"" + std::string(p, length) + "\"";
        // Signal arguments pass null here and get no direction attribute, since a signal only
        // travels outwards.
        if (direction) xml += std::string(" direction=\"") + direction + "\"";
        xml += "/>\n";
        p += length;
    }
}

}  // namespace

std::unique_ptr<DBusExportedObject> DBusExportedObject::create(std::shared_ptr<DBusConnection> connection,
                                                               std::string path, std::vector<Interface> interfaces) {
    // Checked before construction because the constructor calls addObject() through the pointer.
    if (!connection) return nullptr;
    std::unique_ptr<DBusExportedObject> object(
        new DBusExportedObject(std::move(connection), std::move(path), std::move(interfaces)));
    // A refused path leaves a negative id; the destructor then skips removeObject() as the
    // half-made object goes away.
    if (object->objectId_ < 0) return nullptr;
    return object;
}

DBusExportedObject::DBusExportedObject(std::shared_ptr<DBusConnection> connection, std::string path,
                                       std::vector<Interface> interfaces)
    : connection_(std::move(connection)),
      path_(std::move(path)),
      interfaces_(std::make_shared<std::vector<Interface>>(std::move(interfaces))) {
    // The connection drops the handler in removeObject(), and calls already
    // read but not yet served find it gone, so `this` is never reached late.
    objectId_ = connection_->addObject(path_, [this](sd_bus_message* call) { handle(call); });
}

// Unregisters while the members still exist, because the registered handler holds a bare `this`
// and reads them.
DBusExportedObject::~DBusExportedObject() {
    if (objectId_ >= 0) connection_->removeObject(objectId_);
}

// Neither name is looked up in the table, so the caller keeps them and the arguments in step with
// the signals that introspection announces.
bool DBusExportedObject::emitSignal(const std::string& interface, const std::string& member,
                                    const DBusConnection::MessageFiller& fill) {
    return connection_->emitSignal(path_, interface, member, fill);
}

// The pointer goes into the shared table and stays valid for the object's life. With duplicate
// names the first one wins.
const DBusExportedObject::Interface* DBusExportedObject::findInterface(const std::string& name) const {
    for (const auto& i : *interfaces_)
        if (i.name == name) return &i;
    return nullptr;
}

void DBusExportedObject::handle(sd_bus_message* call) {
    const char* interfaceName = sd_bus_message_get_interface(call);
    const char* memberName = sd_bus_message_get_member(call);
    // The interface field is optional in a D-Bus call and comes back null when absent. It becomes
    // an empty string, which matches neither built-in interface and so goes to callOwnMethod().
    std::string interface = interfaceName ? interfaceName : "";
    std::string member = memberName ? memberName : "";
    DBusMethodResult result;
    if (interface == kPropertiesInterface && member == "Get") {
        result = getProperty(call);
    } else if (interface == kPropertiesInterface && member == "GetAll") {
        result = getAllProperties(call);
    } else if (interface == kPropertiesInterface && member == "Set") {
        // Refused without reading the arguments, so an unknown property gets this same error.
        result = DBusMethodResult::error("org.freedesktop.DBus.Error.PropertyReadOnly", "Properties are read-only");
    } else if (interface == kIntrospectableInterface && member == "Introspect") {
        std::string xml = introspectionXML();
        // The text is captured by value because the filler runs in reply() below, after this
        // block's `xml` is gone.
        result.fill = [xml](sd_bus_message* m) { return sd_bus_message_append(m, "s", xml.c_str()); };
    } else {
        result = callOwnMethod(call, interface, member);
    }
    // An error name takes precedence over any filler in the same result.
    if (!result.errorName.empty())
        connection_->replyError(call, result.errorName, result.errorText);
    else
        connection_->reply(call, result.fill);
}

DBusMethodResult DBusExportedObject::callOwnMethod(sd_bus_message* call, const std::string& interface,
                                                   const std::string& member) const {
    for (const auto& i : *interfaces_) {
        // A call without an interface may name a method of any of ours.
        if (!interface.empty() && i.name != interface) continue;
        for (const auto& m : i.methods) {
            if (m.name != member) continue;
            // The signature must match exactly, and an empty one accepts only a call without
            // arguments. A mismatch ends the search, even if a later interface has a method of the
            // same name.
            if (sd_bus_message_has_signature(call, m.inSignature.c_str()) <= 0)
                return DBusMethodResult::error(kInvalidArgs, "Expected arguments " + m.inSignature);
            // Leaves only this interface's methods; the outer loop goes on, and with no other
            // match the call ends as an unknown method.
            if (!m.handler) break;
            // The handler only returns its result. handle() sends the reply, so a handler that
            // also replied would answer the call twice.
            return m.handler(call);
        }
    }
    // Reached when nothing served the call: an interface missing from the table is reported as
    // such, while a known or omitted one yields the unknown-method error.
    if (!interface.empty() && !findInterface(interface))
        return DBusMethodResult::error(kUnknownInterface, "No interface " + interface + " here");
    return DBusMethodResult::error(kUnknownMethod, "No method " + member + " here");
}

DBusMethodResult DBusExportedObject::getProperty(sd_bus_message* call) const {
    const char* interface = nullptr;
    const char* name = nullptr;
    if (sd_bus_message_read(call, "ss", &interface, &name) < 0)
        return DBusMethodResult::error(kInvalidArgs, "Expected an interface and a property name");
    const Interface* found = findInterface(interface);
    if (!found) return DBusMethodResult::error(kUnknownInterface, std::string("No interface ") + interface);
    for (const auto& p : found->properties) {
        if (p.name != name) continue;
        DBusMethodResult result;
        // Capturing the property by reference works because it lives in the table, not in this
        // function, and handle() uses the filler before it returns.
        result.fill = [&p](sd_bus_message* m) {
            // Get answers with a variant, so the value is wrapped in a container of the declared
            // signature; `append` must write exactly one value of that type.
            int r = sd_bus_message_open_container(m, 'v', p.signature.c_str());
            if (r >= 0) r = p.append(m);
            if (r >= 0) r = sd_bus_message_close_container(m);
            return r;
        };
        return result;
    }
    return DBusMethodResult::error(kUnknownProperty, std::string("No property ") + name);
}

DBusMethodResult DBusExportedObject::getAllProperties(sd_bus_message* call) const {
    const char* interface = nullptr;
    if (sd_bus_message_read(call, "s", &interface) < 0)
        return DBusMethodResult::error(kInvalidArgs, "Expected an interface name");
    const Interface* found = findInterface(interface);
    DBusMethodResult result;
    // An interface without properties (or unknown) answers an empty set.
    result.fill = [found](sd_bus_message* m) {
        int r = sd_bus_message_open_container(m, 'a', "{sv}");
        if (found)
            for (const auto& p : found->properties) {
                // Each property becomes one dict entry: its name, then its value in a variant. The
                // two closes below end the variant first and the entry second. Once a step fails,
                // `r` stays negative, the remaining steps are skipped and the error reaches the
                // caller of the filler.
                if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
                if (r >= 0) r = sd_bus_message_append(m, "s", p.name.c_str());
                if (r >= 0) r = sd_bus_message_open_container(m, 'v', p.signature.c_str());
                if (r >= 0) r = p.append(m);
                if (r >= 0) r = sd_bus_message_close_container(m);
                if (r >= 0) r = sd_bus_message_close_container(m);
            }
        if (r >= 0) r = sd_bus_message_close_container(m);
        return r;
    };
    return result;
}

// The built-in interfaces are fixed text, so a change to what handle() answers itself has to be
// repeated here; the rest is generated from the table.
std::string DBusExportedObject::introspectionXML() const {
    std::string xml =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
        "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "    <method name=\"Introspect\">\n      <arg type=\"s\" direction=\"out\"/>\n    </method>\n"
        "  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
        "    <method name=\"Get\">\n      <arg type=\"s\" direction=\"in\"/>\n      <arg type=\"s\" direction=\"in\"/>\n"
        "      <arg type=\"v\" direction=\"out\"/>\n    </method>\n"
        "    <method name=\"GetAll\">\n      <arg type=\"s\" direction=\"in\"/>\n"
        "      <arg type=\"a{sv}\" direction=\"out\"/>\n    </method>\n"
        "  </interface>\n";
    for (const auto& i : *interfaces_) {
        xml += "  <interface name=\"" + i.name + "\">\n";
        for (const auto& m : i.methods) {
            xml += "    <method name=\"" + m.name + "\">\n";
            appendArgs(xml, m.inSignature, "in");
            appendArgs(xml, m.outSignature, "out");
            xml += "    </method>\n";
        }
        for (const auto& s : i.signals) {
            xml += "    <signal name=\"" + s.name + "\">\n";
            appendArgs(xml, s.signature, nullptr);
            xml += "    </signal>\n";
        }
        // Access is "read" for each property, in line with handle() refusing Set.
        for (const auto& p : i.properties)
            xml += "    <property name=\"" + p.name + "\" type=\"" + p.signature + "\" access=\"read\"/>\n";
        xml += "  </interface>\n";
    }
    xml += "</node>\n";
    return xml;
}
