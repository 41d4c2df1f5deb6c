/*
 * Reads and writes typed values in three kinds of store: the standard defaults, one current suite
 * and suites cached by name. Each public accessor picks its store and hands it to the matching
 * function in op, which goes through write or read, so the handling of a missing store and the
 * synchronising live in one place. The mutex guards only the current-suite pointer and the cache;
 * it is released before a store is read or written. A named suite has to be registered through
 * addGroup or setGroupName before the calls that take its name have any effect.
 */
#include "ZrUserDefaults/ZrUserDefaults.h"

namespace {

using Defaults = ZrUserDefaults::Defaults;
using URL = ZrUserDefaults::URL;

// One implementation per typed operation, applied to whichever store a form
// targets. Writes synchronise the store they wrote to; a missing store
// takes no write and answers reads with the empty value of the type.
namespace op {

// Runs the body on the store and then synchronises once, however many values the body sets. The
// order matters: synchronising first would leave the new values out. The caller's shared pointer
// keeps the store alive for the whole call, even if another thread replaces the current suite
// meanwhile.
template <class Write>
void write(const Defaults& target, Write&& body) {
    if (!target) return;
    body(*target);
    target->synchronize();
}

// Result is named by each caller because it cannot be deduced from the body. Result{} is
// value-initialised, so a missing store gives 0, 0.0, false or an empty optional, never an
// indeterminate number.
template <class Result, class Read>
Result read(const Defaults& target, Read&& body) {
    return target ? body(*target) : Result{};
}

void setObject(const Defaults& t, const std::optional<Any>& value, const std::string& key) {
    // An absent value reaches the store as null, which removes the key.
    write(t, [&](NSUserDefaults& d) { d.setObject(value ? *value : Any(), key); });
}
// None does not tell a missing store from a key without a value; a caller who needs to know must
// check the store itself.
std::optional<Any> object(const Defaults& t, const std::string& key) {
    return read<std::optional<Any>>(t, [&](NSUserDefaults& d) { return d.objectForKey(key); });
}
void removeObject(const Defaults& t, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.removeObjectForKey(key); });
}
std::optional<std::string> string(const Defaults& t, const std::string& key) {
    return read<std::optional<std::string>>(t, [&](NSUserDefaults& d) { return d.stringForKey(key); });
}
std::optional<AnyArray> array(const Defaults& t, const std::string& key) {
    return read<std::optional<AnyArray>>(t, [&](NSUserDefaults& d) { return d.arrayForKey(key); });
}
std::optional<AnyDictionary> dictionary(const Defaults& t, const std::string& key) {
    return read<std::optional<AnyDictionary>>(t, [&](NSUserDefaults& d) { return d.dictionaryForKey(key); });
}
std::optional<NSData> data(const Defaults& t, const std::string& key) {
    return read<std::optional<NSData>>(t, [&](NSUserDefaults& d) { return d.dataForKey(key); });
}
void setInteger(const Defaults& t, std::int64_t value, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.setInteger(value, key); });
}
// A missing store and a stored 0 look the same here; read through object to tell a stored number
// from no answer.
std::int64_t integer(const Defaults& t, const std::string& key) {
    return read<std::int64_t>(t, [&](NSUserDefaults& d) { return d.integerForKey(key); });
}
void setFloat(const Defaults& t, float value, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.setFloat(value, key); });
}
// The trailing underscore, here and on double_ and bool_, keeps the name clear of the C++ keyword.
float float_(const Defaults& t, const std::string& key) {
    return read<float>(t, [&](NSUserDefaults& d) { return d.floatForKey(key); });
}
void setDouble(const Defaults& t, double value, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.setDouble(value, key); });
}
double double_(const Defaults& t, const std::string& key) {
    return read<double>(t, [&](NSUserDefaults& d) { return d.doubleForKey(key); });
}
void setBool(const Defaults& t, bool value, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.setBool(value, key); });
}
bool bool_(const Defaults& t, const std::string& key) {
    return read<bool>(t, [&](NSUserDefaults& d) { return d.boolForKey(key); });
}
// The optional goes to the store as it is, unlike in setObject, which first turns an absent value
// into a null Any.
void setURL(const Defaults& t, const std::optional<URL>& url, const std::string& key) {
    write(t, [&](NSUserDefaults& d) { d.setURL(url, key); });
}
std::optional<URL> url(const Defaults& t, const std::string& key) {
    return read<std::optional<URL>>(t, [&](NSUserDefaults& d) { return d.URLForKey(key); });
}
// All pairs are set inside one write, so ten pairs cost one synchronise instead of ten. Keys that
// the dictionary does not name are left alone, and an empty dictionary still synchronises. The
// pairs are set one by one, so a reader on another thread may see some of them before the rest.
void setObjects(const Defaults& t, const AnyDictionary& values) {
    write(t, [&](NSUserDefaults& d) {
        for (const auto& [key, value] : values) d.setObject(value, key);
    });
}

}  // namespace op

}  // namespace

// The local static is initialised once even when threads race to the first call. It points to a
// heap object that is not deleted, so the returned reference stays valid while other static
// objects are destroyed at exit.
const std::shared_ptr<ZrUserDefaults>& ZrUserDefaults::shared() {
    static const auto* instance = new std::shared_ptr<ZrUserDefaults>(std::make_shared<ZrUserDefaults>());
    return *instance;
}

// Asked of the platform on each call and not kept in a member, so the standard forms need no lock.
Defaults ZrUserDefaults::userDefaults() const { return NSUserDefaults::standardUserDefaults(); }

// --- Standard defaults ---

void ZrUserDefaults::setObject(const std::optional<Any>& value, const std::string& key) {
    // The op:: is needed: inside the class an unqualified setObject would find the member itself,
    // not the shared implementation.
    op::setObject(userDefaults(), value, key);
}
std::optional<Any> ZrUserDefaults::objectForKey(const std::string& key) const { return op::object(userDefaults(), key); }
void ZrUserDefaults::removeObjectForKey(const std::string& key) { op::removeObject(userDefaults(), key); }
std::optional<std::string> ZrUserDefaults::stringForKey(const std::string& key) const {
    return op::string(userDefaults(), key);
}
std::optional<AnyArray> ZrUserDefaults::arrayForKey(const std::string& key) const {
    return op::array(userDefaults(), key);
}
std::optional<AnyDictionary> ZrUserDefaults::dictionaryForKey(const std::string& key) const {
    return op::dictionary(userDefaults(), key);
}
std::optional<NSData> ZrUserDefaults::dataForKey(const std::string& key) const { return op::data(userDefaults(), key); }
void ZrUserDefaults::setInteger(std::int64_t value, const std::string& key) {
    op::setInteger(userDefaults(), value, key);
}
std::int64_t ZrUserDefaults::integerForKey(const std::string& key) const { return op::integer(userDefaults(), key); }
void ZrUserDefaults::setFloat(float value, const std::string& key) { op::setFloat(userDefaults(), value, key); }
float ZrUserDefaults::floatForKey(const std::string& key) const { return op::float_(userDefaults(), key); }
void ZrUserDefaults::setDouble(double value, const std::string& key) { op::setDouble(userDefaults(), value, key); }
double ZrUserDefaults::doubleForKey(const std::string& key) const { return op::double_(userDefaults(), key); }
void ZrUserDefaults::setBool(bool value, const std::string& key) { op::setBool(userDefaults(), value, key); }
bool ZrUserDefaults::boolForKey(const std::string& key) const { return op::bool_(userDefaults(), key); }
void ZrUserDefaults::setURL(const std::optional<URL>& url, const std::string& key) {
    op::setURL(userDefaults(), url, key);
}
std::optional<URL> ZrUserDefaults::urlForKey(const std::string& key) const { return op::url(userDefaults(), key); }
// The overload that also takes a group name writes the same way to a cached suite.
void ZrUserDefaults::setObjectsWithKeys(const AnyDictionary& values) { op::setObjects(userDefaults(), values); }

// --- Current suite ---

Defaults ZrUserDefaults::groupDefaults() const {
    std::lock_guard lock(mutex_);
    return groupDefaults_;
}

// Changes the current suite only; the cache is not touched, so a suite set here cannot be found by
// name unless it was also registered. Null unsets the current suite, after which the group-key
// forms do nothing.
void ZrUserDefaults::setGroupDefaults(Defaults defaults) {
    std::lock_guard lock(mutex_);
    groupDefaults_ = std::move(defaults);
}

// The suite is made before the lock is taken, so other callers do not wait for it. When two
// threads race, the one that takes the lock last decides both the current suite and, if the names
// match, the cache entry.
void ZrUserDefaults::setGroupName(const std::string& name) {
    if (name.empty()) return;
    // A fresh object even for a cached name: the current suite and the cache
    // agree afterwards.
    auto made = NSUserDefaults::initWithSuiteName(name);
    std::lock_guard lock(mutex_);
    groupDefaults_ = made;
    // The cache holds no null pointers: a failed creation removes the old entry instead of storing
    // null. Other code relies on this to read null as not registered.
    if (made)
        groupDefaultsDict_[name] = made;
    else
        groupDefaultsDict_.erase(name);
}

// The group-key forms fetch the current suite afresh on each call, so two calls in a row may reach
// different suites if another thread switches between them. Code that needs several values from
// one suite should take groupDefaults() once and use that.
void ZrUserDefaults::setObjectForGroupKey(const std::optional<Any>& value, const std::string& key) {
    op::setObject(groupDefaults(), value, key);
}
std::optional<Any> ZrUserDefaults::objectForGroupKey(const std::string& key) const {
    return op::object(groupDefaults(), key);
}
void ZrUserDefaults::removeObjectForGroupKey(const std::string& key) { op::removeObject(groupDefaults(), key); }
std::optional<std::string> ZrUserDefaults::stringForGroupKey(const std::string& key) const {
    return op::string(groupDefaults(), key);
}
std::optional<AnyArray> ZrUserDefaults::arrayForGroupKey(const std::string& key) const {
    return op::array(groupDefaults(), key);
}
std::optional<AnyDictionary> ZrUserDefaults::dictionaryForGroupKey(const std::string& key) const {
    return op::dictionary(groupDefaults(), key);
}
std::optional<NSData> ZrUserDefaults::dataForGroupKey(const std::string& key) const {
    return op::data(groupDefaults(), key);
}
void ZrUserDefaults::setIntegerForGroupKey(std::int64_t value, const std::string& key) {
    op::setInteger(groupDefaults(), value, key);
}
// Gives 0 when no current suite is set, just as for a stored 0.
std::int64_t ZrUserDefaults::integerForGroupKey(const std::string& key) const {
    return op::integer(groupDefaults(), key);
}
void ZrUserDefaults::setFloatForGroupKey(float value, const std::string& key) {
    op::setFloat(groupDefaults(), value, key);
}
float ZrUserDefaults::floatForGroupKey(const std::string& key) const { return op::float_(groupDefaults(), key); }
void ZrUserDefaults::setDoubleForGroupKey(double value, const std::string& key) {
    op::setDouble(groupDefaults(), value, key);
}
double ZrUserDefaults::doubleForGroupKey(const std::string& key) const { return op::double_(groupDefaults(), key); }
void ZrUserDefaults::setBoolForGroupKey(bool value, const std::string& key) {
    op::setBool(groupDefaults(), value, key);
}
bool ZrUserDefaults::boolForGroupKey(const std::string& key) const { return op::bool_(groupDefaults(), key); }
void ZrUserDefaults::setURLForGroupKey(const std::optional<URL>& url, const std::string& key) {
    op::setURL(groupDefaults(), url, key);
}
std::optional<URL> ZrUserDefaults::urlForGroupKey(const std::string& key) const {
    return op::url(groupDefaults(), key);
}
void ZrUserDefaults::setObjectsWithGroupKeys(const AnyDictionary& values) { op::setObjects(groupDefaults(), values); }

// --- Suites by name ---

Defaults ZrUserDefaults::addGroup(const std::string& name) {
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto it = groupDefaultsDict_.find(name); it != groupDefaultsDict_.end()) return it->second;
    }
    auto made = NSUserDefaults::initWithSuiteName(name);
    // A failure is not remembered, so a later call with the same name tries again.
    if (!made) return nullptr;
    std::lock_guard lock(mutex_);
    // Another caller may have cached one meanwhile: one object per name.
    auto [it, inserted] = groupDefaultsDict_.emplace(name, made);
    // If threads A and B both add the same name and A stores first, B's emplace inserts nothing
    // and B returns A's object; B's own is dropped.
    return it->second;
}

// Forgets the object only; values already stored in the suite are not deleted, and callers that
// hold the pointer can keep using it. An unknown name changes nothing.
void ZrUserDefaults::removeGroup(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = groupDefaultsDict_.find(name);
    if (it == groupDefaultsDict_.end()) return;
    // Compares objects, not names: a different object set through setGroupDefaults stays current.
    // This has to come before the erase, which invalidates the iterator.
    if (it->second == groupDefaults_) groupDefaults_.reset();
    groupDefaultsDict_.erase(it);
}

// Null means that the name is not registered. The named forms below pass it straight to op, where
// writes are dropped and reads give the empty value.
Defaults ZrUserDefaults::groupDefaults(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = groupDefaultsDict_.find(name);
    return it == groupDefaultsDict_.end() ? nullptr : it->second;
}

// A write to an unregistered group is dropped without a sign to the caller, so register the group
// first.
void ZrUserDefaults::setObjectForGroup(const std::optional<Any>& value, const std::string& group,
                                       const std::string& key) {
    op::setObject(groupDefaults(group), value, key);
}
std::optional<Any> ZrUserDefaults::objectForGroup(const std::string& group, const std::string& key) const {
    return op::object(groupDefaults(group), key);
}
void ZrUserDefaults::removeObjectForGroup(const std::string& group, const std::string& key) {
    op::removeObject(groupDefaults(group), key);
}
std::optional<std::string> ZrUserDefaults::stringForGroup(const std::string& group, const std::string& key) const {
    return op::string(groupDefaults(group), key);
}
std::optional<AnyArray> ZrUserDefaults::arrayForGroup(const std::string& group, const std::string& key) const {
    return op::array(groupDefaults(group), key);
}
std::optional<AnyDictionary> ZrUserDefaults::dictionaryForGroup(const std::string& group,
                                                                 const std::string& key) const {
    return op::dictionary(groupDefaults(group), key);
}
std::optional<NSData> ZrUserDefaults::dataForGroup(const std::string& group, const std::string& key) const {
    return op::data(groupDefaults(group), key);
}
void ZrUserDefaults::setIntegerForGroup(std::int64_t value, const std::string& group, const std::string& key) {
    op::setInteger(groupDefaults(group), value, key);
}
// For an unregistered group this gives 0, the same as a stored 0; groupDefaults(group) tells the
// two apart.
std::int64_t ZrUserDefaults::integerForGroup(const std::string& group, const std::string& key) const {
    return op::integer(groupDefaults(group), key);
}
void ZrUserDefaults::setFloatForGroup(float value, const std::string& group, const std::string& key) {
    op::setFloat(groupDefaults(group), value, key);
}
float ZrUserDefaults::floatForGroup(const std::string& group, const std::string& key) const {
    return op::float_(groupDefaults(group), key);
}
void ZrUserDefaults::setDoubleForGroup(double value, const std::string& group, const std::string& key) {
    op::setDouble(groupDefaults(group), value, key);
}
double ZrUserDefaults::doubleForGroup(const std::string& group, const std::string& key) const {
    return op::double_(groupDefaults(group), key);
}
void ZrUserDefaults::setBoolForGroup(bool value, const std::string& group, const std::string& key) {
    op::setBool(groupDefaults(group), value, key);
}
bool ZrUserDefaults::boolForGroup(const std::string& group, const std::string& key) const {
    return op::bool_(groupDefaults(group), key);
}
void ZrUserDefaults::setURLForGroup(const std::optional<URL>& url, const std::string& group, const std::string& key) {
    op::setURL(groupDefaults(group), url, key);
}
std::optional<URL> ZrUserDefaults::urlForGroup(const std::string& group, const std::string& key) const {
    return op::url(groupDefaults(group), key);
}
// Here the group comes last, after the values, and a single synchronise covers the whole
// dictionary.
void ZrUserDefaults::setObjectsWithKeys(const AnyDictionary& values, const std::string& group) {
    op::setObjects(groupDefaults(group), values);
}
