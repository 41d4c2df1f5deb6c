/*
 * Checks the workspace centre's helpers for posting, filtering by sender and removal by name. The
 * shared workspace owns the centre, so counts are taken relative to a starting value and each test
 * clears its observer at the end. Delivery is synchronous: results are read straight after each
 * post.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSWorkspace.h"
#include "NSObject/Notifications.h"

namespace {

std::shared_ptr<NSNotificationCenter> workspaceCenter() { return NSWorkspace::sharedWorkspace()->notificationCenter(); }

TEST(WorkspaceCenterNotificationTests, PostingWithoutObjectSendsNone) {
    auto poster = std::make_shared<NSObject>();
    auto observer = std::make_shared<NSObject>();
    std::vector<NSNotificationPtr> got;
    zr::addWorkspaceNotification(observer, "WorkspaceNoObject", {}, [&](const NSNotificationPtr& n) { got.push_back(n); });
    // The default centre does not carry workspace notifications.
    zr::postNotification(poster, "WorkspaceNoObject");
    // Checked before the workspace posts, as a stray delivery could not be told from theirs
    // afterwards.
    EXPECT_TRUE(got.empty());
    zr::postWorkspaceNotification(poster, "WorkspaceNoObject");
    zr::postWorkspaceNotification(poster, "WorkspaceNoObject", Any("sender"), AnyDictionary{{"k", Any(true)}});
    ASSERT_EQ(got.size(), 2u);
    // Unlike the default centre's helper, this one does not put the poster in place of a missing
    // object.
    EXPECT_TRUE(got[0]->object().isNull());
    EXPECT_TRUE(got[0]->userInfo().isNull());
    EXPECT_EQ(got[1]->object(), Any("sender"));
    EXPECT_EQ(got[1]->userInfo(), Any(AnyDictionary{{"k", Any(true)}}));
    zr::removeAllWorkspaceNotifications(observer);
}

TEST(WorkspaceCenterNotificationTests, RegistrationsFilterBySender) {
    auto observer = std::make_shared<NSObject>();
    auto sender = std::make_shared<NSObject>();
    int calls = 0;
    zr::addWorkspaceNotification(observer, "WorkspaceFilter", sender, [&](const NSNotificationPtr&) { ++calls; });
    zr::postWorkspaceNotification(observer, "WorkspaceFilter");
    // A different object of the same type is turned away too: the filter goes by identity, not by
    // type. The post before it carries no object and fails the filter as well.
    zr::postWorkspaceNotification(observer, "WorkspaceFilter", std::make_shared<NSObject>());
    EXPECT_EQ(calls, 0);
    zr::postWorkspaceNotification(observer, "WorkspaceFilter", sender);
    EXPECT_EQ(calls, 1);
    zr::removeAllWorkspaceNotifications(observer);
}

TEST(WorkspaceCenterNotificationTests, TwiceRegisteredAndRemovedByName) {
    auto observer = std::make_shared<NSObject>();
    std::vector<std::string> calls;
    std::size_t before = workspaceCenter()->registrationCount();
    zr::addWorkspaceNotification(observer, "WorkspaceTwice", {}, [&](const NSNotificationPtr&) { calls.push_back("1"); });
    zr::addWorkspaceNotification(observer, "WorkspaceTwice", {}, [&](const NSNotificationPtr&) { calls.push_back("2"); });
    zr::addWorkspaceNotification(observer, "WorkspaceOther", {}, [&](const NSNotificationPtr&) { calls.push_back("o"); });
    zr::postWorkspaceNotification(observer, "WorkspaceTwice");
    EXPECT_EQ(calls, (std::vector<std::string>{"2", "2"}));
    zr::removeWorkspaceNotification(observer, "WorkspaceTwice");
    // Three registrations were added and the removal by name ended the two under "WorkspaceTwice",
    // so one is left above the starting count.
    EXPECT_EQ(workspaceCenter()->registrationCount(), before + 1);
    zr::postWorkspaceNotification(observer, "WorkspaceTwice");
    zr::postWorkspaceNotification(observer, "WorkspaceOther");
    EXPECT_EQ(calls, (std::vector<std::string>{"2", "2", "o"}));
    zr::removeAllWorkspaceNotifications(observer);
    EXPECT_EQ(workspaceCenter()->registrationCount(), before);
}

}  // namespace
