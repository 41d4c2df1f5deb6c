/*
 * Puts a status item on the session's tray over D-Bus and reports whether a tray really shows it.
 * create exports the object and watches the tray's watcher; setOffered(true) then takes a bus name
 * and registers. The registration's reply leads to the question whether a host is present, and
 * that reply leads to setShown, which informs the owner. Being shown thus needs offered_,
 * registered_ and a host together. Asynchronous handlers reach the item only through a weak
 * reference to self_, so they do nothing once it is destroyed.
 */
#include "AppKit/StatusNotifierItem.h"

#include <unistd.h>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/DBusExportedObject.h"

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

int appendText(sd_bus_message* m, const std::string& text) { return sd_bus_message_append(m, "s", text.c_str()); }

int appendPixmaps(sd_bus_message* m, const std::vector<StatusIconPixmap>& pixmaps) {
    // r carries the first failure through: after a negative result the later steps are skipped and
    // the error is returned. An empty list still writes an empty array, which the declared
    // property type needs.
    int r = sd_bus_message_open_container(m, 'a', "(iiay)");
    for (const auto& p : pixmaps) {
        if (r >= 0) r = sd_bus_message_open_container(m, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(m, "ii", p.width, p.height);
        if (r >= 0) r = sd_bus_message_append_array(m, 'y', p.argb.data(), p.argb.size());
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

}  // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::create(std::shared_ptr<DBusConnection> connection, int index,
                                                               std::string id, std::string title,
                                                               Callbacks callbacks) {
    if (!connection) return nullptr;
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem());
    item->connection_ = std::move(connection);
    // Pid and index keep the names apart: process 4242 with index 1 gets
    // "org.kde.StatusNotifierItem-4242-1".
    item->serviceName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(index);
    // One object path per connection: a second item of the process gets a
    // path of its own and registers by path.
    item->path_ = index <= 1 ? "/StatusNotifierItem" : "/StatusNotifierItem/" + std::to_string(index);
    item->id_ = std::move(id);
    item->title_ = std::move(title);
    item->callbacks_ = std::move(callbacks);
    // A shared cell holding the item's address. The item has the only lasting strong reference, so
    // a failed lock tells a handler that the item is gone.
    item->self_ = std::make_shared<StatusNotifierItem*>(item.get());
    std::weak_ptr<StatusNotifierItem*> weak = item->self_;

    auto click = [weak](sd_bus_message* call) {
        std::int32_t x = 0, y = 0;
        // The result is not checked: a call whose arguments cannot be read still counts as a
        // click, at 0, 0 if nothing was read.
        sd_bus_message_read(call, "ii", &x, &y);
        // After the reply and outside the connection's processing: the
        // action may well remove the item.
        DispatchQueue::main()->async([weak, x, y] {
            // The item may have been destroyed while this waited in the queue. The lock keeps only
            // the cell alive, not the item, so nothing may touch the item after the action.
            auto self = weak.lock();
            if (self && *self && (*self)->callbacks_.activate) (*self)->callbacks_.activate(x, y);
        });
        return DBusMethodResult{};
    };
    // The property getters read through this pointer at every query instead of copying, so a tray
    // sees the current values. The item must therefore stay at its address, which the unique_ptr
    // provides.
    const StatusNotifierItem* raw = item.get();
    auto text = [](const std::string* value) {
        return [value](sd_bus_message* m) { return appendText(m, *value); };
    };
    auto empty = [](sd_bus_message* m) { return appendText(m, ""); };
    auto noPixmaps = [](sd_bus_message* m) { return appendPixmaps(m, {}); };
    DBusExportedObject::Interface sni{
        kItemInterface,
        {
            {"Activate", "ii", "", click},
            {"SecondaryActivate", "ii", "", click},
            // There is no menu of our own: the context click opens the same.
            {"ContextMenu", "ii", "", click},
            {"Scroll", "is", "", [](sd_bus_message*) { return DBusMethodResult{}; }},
        },
        {
            {"Category", "s", [](sd_bus_message* m) { return appendText(m, "ApplicationStatus"); }},
            {"Id", "s", text(&raw->id_)},
            {"Title", "s", text(&raw->title_)},
            {"Status", "s", [](sd_bus_message* m) { return appendText(m, "Active"); }},
            {"WindowId", "i", [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); }},
            {"IconName", "s", empty},
            {"IconPixmap", "a(iiay)",
             [raw](sd_bus_message* m) {
                 // Asked of the owner at each read and not cached here; without a callback the
                 // tray gets an empty list.
                 return appendPixmaps(m, raw->callbacks_.pixmaps ? raw->callbacks_.pixmaps()
                                                                 : std::vector<StatusIconPixmap>{});
             }},
            {"OverlayIconName", "s", empty},
            {"OverlayIconPixmap", "a(iiay)", noPixmaps},
            {"AttentionIconName", "s", empty},
            {"AttentionIconPixmap", "a(iiay)", noPixmaps},
            {"AttentionMovieName", "s", empty},
            {"ToolTip", "(sa(iiay)ss)",
             [raw](sd_bus_message* m) {
                 // The structure holds icon name, pixmaps, title and text in that order. Only the
                 // title is filled in, but the empty parts have to be written too.
                 int r = sd_bus_message_open_container(m, 'r', "sa(iiay)ss");
                 if (r >= 0) r = appendText(m, "");
                 if (r >= 0) r = appendPixmaps(m, {});
                 if (r >= 0) r = sd_bus_message_append(m, "ss", raw->title_.c_str(), "");
                 if (r >= 0) r = sd_bus_message_close_container(m);
                 return r;
             }},
            {"ItemIsMenu", "b", [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 0); }},
        },
        {{"NewTitle", ""}, {"NewIcon", ""}, {"NewAttentionIcon", ""}, {"NewOverlayIcon", ""}, {"NewToolTip", ""},
         {"NewStatus", "s"}},
    };
    // Exported before any registration is sent, so that a watcher or tray that looks at the item
    // at once finds its properties.
    item->object_ = DBusExportedObject::create(item->connection_, item->path_, {std::move(sni)});
    if (!item->object_) return nullptr;
    item->watchWatcher();
    return item;
}

StatusNotifierItem::~StatusNotifierItem() {
    // Goes first, so that a handler that still runs during or after the teardown can no longer
    // reach the item.
    self_.reset();
    // A refused match is stored as a negative id and has nothing to remove.
    for (int match : matches_)
        if (match >= 0) connection_->removeMatch(match);
    registration_.reset();
    hostQuestion_.reset();
    // After setOffered(false) the name has already been given back.
    if (offered_) connection_->releaseName(serviceName_);
}

void StatusNotifierItem::watchWatcher() {
    std::weak_ptr<StatusNotifierItem*> weak = self_;
    // Wraps a handler so that its body runs only while the item exists, and receives it as a
    // reference.
    auto with = [weak](auto&& body) {
        return [weak, body](sd_bus_message* message) {
            auto self = weak.lock();
            if (self && *self) body(**self, message);
        };
    };
    std::string ownerChanged =
        std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                    "member='NameOwnerChanged',arg0='") +
        kWatcherService + "'";
    matches_.push_back(connection_->addRemovableMatch(
        ownerChanged, with([](StatusNotifierItem& item, sd_bus_message* message) {
            const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
            // The signal carries the name, its old owner and its new owner; an empty new owner
            // means that the watcher has left the bus.
            if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return;
            // Whatever the old watcher knew is lost, so the registration no longer counts, whether
            // or not a new one follows.
            item.registered_ = false;
            // A watcher that starts later (a tray brought up after us) or
            // starts again learns of the item anew.
            if (newOwner && *newOwner && item.offered_)
                item.registerWithWatcher();
            else
                item.setShown(false);
        })));
    std::string watcherSignal =
        std::string("type='signal',interface='") + kWatcherInterface + "',path='" + kWatcherPath + "',member='";
    matches_.push_back(connection_->addRemovableMatch(watcherSignal + "StatusNotifierHostRegistered'",
                                                      with([](StatusNotifierItem& item, sd_bus_message*) {
                                                          // The signal itself proves that a host is there, so
                                                          // nothing is asked. Before the registration is
                                                          // confirmed it can be ignored, because the
                                                          // registration's reply asks about hosts anyway.
                                                          if (item.registered_) item.setShown(true);
                                                      })));
    matches_.push_back(connection_->addRemovableMatch(watcherSignal + "StatusNotifierHostUnregistered'",
                                                      with([](StatusNotifierItem& item, sd_bus_message*) {
                                                          // Another host may remain after one leaves, so the
                                                          // watcher is asked again instead of hiding the item
                                                          // at once.
                                                          if (item.registered_) item.askHostRegistered();
                                                      })));
}

void StatusNotifierItem::setOffered(bool offered) {
    // A repeated call must not take the name or register a second time.
    if (offered == offered_) return;
    // Set before registering, because the reply counts only while offered_ is true.
    offered_ = offered;
    if (offered) {
        // Without our own name the watcher can still reach us by path.
        connection_->acquireName(serviceName_);
        registerWithWatcher();
        return;
    }
    // Dropping the pending calls cancels their replies, so that a late one cannot show an item
    // that has been withdrawn.
    registration_.reset();
    hostQuestion_.reset();
    registered_ = false;
    connection_->releaseName(serviceName_);
    setShown(false);
}

void StatusNotifierItem::registerWithWatcher() {
    std::weak_ptr<StatusNotifierItem*> weak = self_;
    // A watcher accepts a bus name or an object path. The first item sends its name; the item with
    // index 2 sends "/StatusNotifierItem/2", which the watcher joins with the sender's connection.
    std::string service = path_ == "/StatusNotifierItem" ? serviceName_ : path_;
    registration_ = connection_->callMethodAsync(
        kWatcherService, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        [service](sd_bus_message* m) { return appendText(m, service); },
        [weak](sd_bus_message* reply, const std::string&, const std::string&) {
            auto self = weak.lock();
            if (!self || !*self) return;
            StatusNotifierItem& item = **self;
            // A null reply is an error, for instance when no watcher is running. The item then
            // stays hidden until NameOwnerChanged announces a watcher.
            item.registered_ = reply != nullptr && item.offered_;
            if (item.registered_)
                item.askHostRegistered();
            else
                item.setShown(false);
        });
    // No reply will come for a call that could not be sent, so the verdict is given here.
    if (!registration_) setShown(false);
}

void StatusNotifierItem::askHostRegistered() {
    std::weak_ptr<StatusNotifierItem*> weak = self_;
    // Storing the new call drops an earlier question still on its way, so only the latest answer
    // decides.
    hostQuestion_ = connection_->callMethodAsync(
        kWatcherService, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kWatcherInterface, "IsStatusNotifierHostRegistered"); },
        [weak](sd_bus_message* reply, const std::string&, const std::string&) {
            auto self = weak.lock();
            if (!self || !*self) return;
            int hosted = 0;
            // Get returns the property inside a variant. An error reply or a value that is not a
            // boolean counts as no host.
            if (reply && sd_bus_message_read(reply, "v", "b", &hosted) < 0) hosted = 0;
            (*self)->setShown(hosted != 0 && (*self)->registered_);
        });
    if (!hostQuestion_) setShown(false);
}

void StatusNotifierItem::setShown(bool shown) {
    // Repeats are swallowed, except for the first verdict: decided_ lets an initial false through,
    // so the owner learns that there is no tray even though shown_ has not changed.
    if (decided_ && shown == shown_) return;
    decided_ = true;
    // Stored before the callback, so that a nested call with the same value ends at the check
    // above.
    shown_ = shown;
    if (callbacks_.shownChanged) callbacks_.shownChanged(shown);
}

// The signal carries no picture. A tray answers it by reading IconPixmap again, which calls the
// owner's pixmaps callback.
void StatusNotifierItem::iconChanged() { object_->emitSignal(kItemInterface, "NewIcon"); }
