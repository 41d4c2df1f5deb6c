/*
 * Runs a listener that admits callers by their code signature and calls it from copies of the peer
 * program. The fixture makes two key pairs, names one as the anchor and starts the listener. Each
 * test then signs a copy of the peer, starts it as a child process and reads from its output
 * whether the call was answered. The tests run once for each way of checking, except the one about
 * a program that executes itself again, which needs the check on every message.
 */
#include <sys/stat.h>

#include <fstream>

#include "Foundation/ElfSections.h"
#include "Security/CodeSignature.h"
#include "Security/SecCode.h"
#include "XPCTestSupport.h"

namespace {

using namespace xpctest;

// The tests sign with this same identifier and team, so a change here has to be made there too.
constexpr const char* kRequirement =
    "anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = \"K5W2N8R1T6\"";

// In one read: sanitizer builds of the peer program are tens of megabytes.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    // Opening at the end makes tellg() give the file's size, and the seek below goes back to the
    // start for the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// How the service judges callers: by the requirement on every message, or
// once, when the connection arrives, from its audit token.
enum class Check { everyMessage, atAccept };

// Both ways of checking use the same requirement. With everyMessage the delegate accepts the
// connection and leaves the refusal to the connection itself; with atAccept it returns false and
// nothing is exported.
class CheckingService : public NSXPCListenerDelegate {
public:
    explicit CheckingService(Check check) : check_(check) {}
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        if (check_ == Check::everyMessage) {
            // Set before resume(), so that the first message is already held to it.
            connection->setCodeSigningRequirement(kRequirement);
        } else {
            SecRequirementRef requirement;
            SecCodeRef code;
            if (SecRequirementCreateWithString(kRequirement, kSecCSDefaultFlags, &requirement) != errSecSuccess)
                return false;
            // The audit token stands for the process at the other end, and the lookup turns it
            // into the code object whose signature is checked.
            AnyDictionary attributes{{kSecGuestAttributeAudit, connection->auditToken()->data()}};
            if (SecCodeCopyGuestWithAttributes(nullptr, Any(attributes), kSecCSDefaultFlags, &code) != errSecSuccess ||
                SecCodeCheckValidity(code, kSecCSDefaultFlags, requirement) != errSecSuccess)
                return false;
        }
        connection->setExportedInterface(NSXPCInterface::interfaceWithProtocol(testProtocol()));
        connection->setExportedObject(std::make_shared<TestService>());
        // Comes last, because calls can arrive as soon as the connection is resumed.
        connection->resume();
        return true;
    }

private:
    Check check_;
};

class CallerCheck : public XPCTest, public ::testing::WithParamInterface<Check> {
protected:
    void SetUp() override {
        // Only root-owned programs and anchors count, and only root reads
        // another process's executable: the checks are a root service's.
        if (geteuid() != 0) GTEST_SKIP() << "caller checks need root";
        ASSERT_TRUE(writeNewKeyPair(dir_ / "anchor.key", dir_ / "anchor.pub"));
        ASSERT_TRUE(writeNewKeyPair(dir_ / "other.key", dir_ / "other.pub"));
        // Only the first public key becomes the anchor. The second pair is just as well formed, so
        // a program signed with it fails for its key and nothing else. The variable is set before
        // the listener starts.
        anchor_ = std::make_unique<zrtest::ScopedEnv>(kTrustAnchorVariable, (dir_ / "anchor.pub").c_str());
        XPCTest::SetUp();
        delegate_ = std::make_shared<CheckingService>(GetParam());
        listener_ = NSXPCListener::initWithMachServiceName(service_);
        listener_->setDelegate(delegate_);
        listener_->resume();
        ASSERT_TRUE(listener_->isListening());
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped the test, and then there is no listener.
        if (listener_) listener_->invalidate();
        anchor_.reset();
        XPCTest::TearDown();
    }

    // A copy of the peer program, signed as asked (an empty key: not signed).
    std::string client(const std::string& name, const std::string& key, const std::string& identifier,
                       const std::string& team, mode_t mode = 0755) {
        auto image = readBytes(ZR_XPC_TEST_PEER);
        if (!key.empty()) {
            auto secret = readSecretKeyFile(dir_ / key);
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // cannot be used in a function that returns a string.
            EXPECT_TRUE(secret && signCodeImage(image, identifier, team, "Developer ID Application: Quarnix", *secret, nullptr));
        }
        std::string path = dir_ / name;
        // The temporary stream is closed at the end of this statement. A file still open for
        // writing could not be executed.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        // A newly written file has no execute permission, and unlike the mode given at creation,
        // chmod is not cut down by the umask. With 0757 the last digit adds write permission for
        // others.
        chmod(path.c_str(), mode);
        return path;
    }
    // Returns the first line the caller prints. An empty line, from a caller that died or hung,
    // matches neither "reply hello" nor the "error " prefix, so it never passes for a refusal.
    std::string callWith(const std::string& program) {
        PeerProcess caller(program, {"call", service_, "privileged"});
        return caller.readLine();
    }

    std::unique_ptr<zrtest::ScopedEnv> anchor_;
    std::shared_ptr<CheckingService> delegate_;
    std::shared_ptr<NSXPCListener> listener_;
};

// Each refused case departs from the good one in a single point, so a failure names the condition
// that was not enforced.
TEST_P(CallerCheck, AdmitsOnlyCallersSignedByTheAnchorWithTheRequiredIdentity) {
    const std::string id = "com.Quarnix.VelmoraOffline", team = "K5W2N8R1T6";
    struct Case {
        const char* name;
        std::string program;
        bool admitted;
    } cases[] = {
        {"correctly signed", client("good", "anchor.key", id, team), true},
        {"unsigned", client("unsigned", "", id, team), false},
        {"wrong identifier", client("wrong-id", "anchor.key", "com.Quarnix.Other", team), false},
        {"wrong team", client("wrong-team", "anchor.key", id, "AAAAAAAAAA"), false},
        {"signed by another key", client("other-key", "other.key", id, team), false},
        {"writable by others", client("writable", "anchor.key", id, team, 0757), false},
    };
    for (auto& c : cases) {
        std::string outcome = callWith(c.program);
        if (c.admitted)
            EXPECT_EQ(outcome, "reply hello") << c.name;
        else
            EXPECT_EQ(outcome.rfind("error ", 0), 0u) << c.name << ": " << outcome;
    }
}

TEST_P(CallerCheck, RefusesAProgramModifiedAfterSigning) {
    std::string program = client("modified", "anchor.key", "com.Quarnix.VelmoraOffline", "K5W2N8R1T6");
    // The unchanged program has to be admitted first, or the refusal below would prove nothing.
    EXPECT_EQ(callWith(program), "reply hello");
    // One byte of the compiler's note, which the program never reads.
    auto image = readBytes(program);
    auto comment = findElfSection(image, ".comment");
    ASSERT_TRUE(comment && comment->size > 0);
    // Flipping one bit changes the byte whatever its value, for example 0x47 to 0x67, and keeps
    // the file's length and layout.
    image[comment->offset] ^= 0x20;
    std::string copy = dir_ / "modified2";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    chmod(copy.c_str(), 0755);
    EXPECT_EQ(callWith(copy).rfind("error ", 0), 0u);
}

// Whatever else a connection checks, what it reads must come from the
// admitted process in our namespaces: one that moved into a user namespace
// of its own, where its user could own it, is no longer heard.
TEST_P(CallerCheck, RefusesAProcessThatMovedIntoAUserNamespaceOfItsOwn) {
    std::string program = client("unsharing", "anchor.key", "com.Quarnix.VelmoraOffline", "K5W2N8R1T6");
    // One process makes both calls on its connection, so the first line shows that it was admitted
    // before it moved.
    PeerProcess caller(program, {"call-after-unshare", service_});
    EXPECT_EQ(caller.readLine(), "reply hello");
    std::string second = caller.readLine();
    if (second == "no namespace") GTEST_SKIP() << "this system does not let processes make user namespaces";
    EXPECT_EQ(second, "closed");
}

INSTANTIATE_TEST_SUITE_P(Checks, CallerCheck, ::testing::Values(Check::everyMessage, Check::atAccept));

// Only a check on every message sees a caller that became another program
// after it was admitted.
class EveryMessageCheck : public CallerCheck {};

TEST_P(EveryMessageCheck, RefusesAProcessThatExecutedItselfAgainAfterConnecting) {
    std::string program = client("reexec", "anchor.key", "com.Quarnix.VelmoraOffline", "K5W2N8R1T6");
    // An exec keeps the process id, so the id alone cannot tell the new program from the one that
    // was admitted.
    PeerProcess caller(program, {"call-after-exec", service_});
    EXPECT_EQ(caller.readLine(), "reply hello");
    EXPECT_EQ(caller.readLine(), "closed");
}

// The subclass is a suite of its own, so that this test can run with one value. The tests of
// CallerCheck are not repeated for it.
INSTANTIATE_TEST_SUITE_P(Checks, EveryMessageCheck, ::testing::Values(Check::everyMessage));

}  // namespace
