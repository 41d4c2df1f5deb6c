/*
 * Turns typed calls into selector messages and their untyped reply values back into C++ types. A
 * method packs its arguments into an AnyArray and goes through call(), directly or by way of
 * callForBool() or callForRecords(), which unpack the two commonest reply shapes. The numbers
 * passed along are positions in XPCProtocol::selectors, the same positions the interface table
 * uses, so reordering that list means changing both. The only state is the shared proxy.
 */
#pragma once
// A client's typed view of the helper: XPCProtocol over a connection's
// remote-object proxy. Replies run on the connection's queue; a call that
// the connection fails before its reply reaches the proxy's error handler
// instead, and its reply never runs.

#include <memory>
#include <utility>

#include "XPC/NSXPCConnection.h"
#include "helper/XPCProtocolInterface.h"

class XPCProtocolProxy final : public XPCProtocol {
public:
    // `proxy` must not be null, because call() dereferences it unchecked.
    explicit XPCProtocolProxy(std::shared_ptr<NSXPCRemoteObjectProxy> proxy) : proxy_(std::move(proxy)) {}

    void startWithReply(VersionReply reply) override {
        call(0, {}, [reply](const AnyArray& values) { reply(text(values[0]), text(values[1])); });
    }
    void uninstallWithReply(EmptyReply reply) override {
        // This reply means the request was received, not that the helper is gone: the service
        // replies before it removes anything.
        call(1, {}, [reply](const AnyArray&) { reply(); });
    }
    void removeWithFilePath(const std::string& path, RemovalReply completion) override {
        call(2, {Any(path)}, [completion](const AnyArray& values) {
            completion(*values[0].asBool(), *values[1].asString());
        });
    }
    void scanSystemCacheWithReply(RecordsReply reply) override { callForRecords(3, {}, std::move(reply)); }
    void repairSpotlightWithReply(BoolReply reply) override { callForBool(4, {}, std::move(reply)); }
    void setAppServiceWithPlistPath(const std::string& plistPath, bool enabled, BoolReply reply) override {
        callForBool(5, {Any(plistPath), Any(enabled)}, std::move(reply));
    }
    void removeAppServiceWithPlistPath(const std::string& plistPath, const std::optional<std::string>& exePath,
                                       BoolReply reply) override {
        // An absent exePath still travels, as a null value, so the message keeps the two arguments
        // its interface entry declares.
        callForBool(6, {Any(plistPath), xpcprotocol::optionalText(exePath)}, std::move(reply));
    }
    void getWifiRecordsWithReply(RecordsReply reply) override { callForRecords(7, {}, std::move(reply)); }
    void removeWifiRecords(const std::vector<std::string>& names, EmptyReply reply) override {
        AnyArray list(names.begin(), names.end());
        // The names are wrapped as a single array argument: {"a", "b"} is sent as one list of two
        // texts, not as two arguments.
        call(8, {Any(std::move(list))}, [reply](const AnyArray&) { reply(); });
    }
    void getPidsOfBundleId(const std::string& bundleId, PidsReply reply) override {
        call(9, {Any(bundleId)}, [reply](const AnyArray& values) {
            std::vector<std::int32_t> pids;
            for (const auto& value : *values[0].asArray()) {
                // Signed and unsigned integers are both accepted and cast to 32 bits; an element
                // of another kind is skipped.
                if (auto pid = value.asInteger()) pids.push_back(static_cast<std::int32_t>(*pid));
                else if (auto upid = value.asUnsigned()) pids.push_back(static_cast<std::int32_t>(*upid));
            }
            reply(pids);
        });
    }
    void appThinWithPath(const std::string& path, BoolReply reply) override {
        callForBool(10, {Any(path)}, std::move(reply));
    }
    void getAppLoginItemsWithReply(RecordsReply reply) override { callForRecords(11, {}, std::move(reply)); }

private:
    // The connection has checked every reply against the interface's types
    // before it gets here, so the values are there and of their kinds.
    void call(std::size_t index, AnyArray arguments, std::function<void(const AnyArray&)> reply) {
        // `values` lives only while the reply runs, so a callback must copy whatever it keeps.
        proxy_->invoke(std::string(selectors[index]), std::move(arguments),
                       [reply = std::move(reply)](AnyArray values) { reply(values); });
    }
    void callForBool(std::size_t index, AnyArray arguments, BoolReply reply) {
        call(index, std::move(arguments), [reply](const AnyArray& values) { reply(*values[0].asBool()); });
    }
    void callForRecords(std::size_t index, AnyArray arguments, RecordsReply reply) {
        call(index, std::move(arguments), [reply](const AnyArray& values) {
            std::vector<AnyDictionary> list;
            // An empty array gives an empty list, which is also how the helper reports a failure.
            for (const auto& value : *values[0].asArray())
                if (auto record = value.asDictionary()) list.push_back(*record);
            reply(list);
        });
    }
    static std::optional<std::string> text(const Any& value) { return xpcprotocol::textArgument(value); }

    std::shared_ptr<NSXPCRemoteObjectProxy> proxy_;
};
