#include <gtest/gtest.h>

#include "Foundation/NSURLComponents.h"

TEST(NSURLComponents, QueryItemsAreDecodedAndPlusStays) {
    auto components = NSURLComponents::componentsWithString("velmoraofflinemenu://config/sync?languageType=3&a=x%20y+z&flag&=v&e=");
    ASSERT_TRUE(components);
    auto items = components->queryItems();
    ASSERT_TRUE(items);
    std::vector<NSURLQueryItem> expected = {
        {"languageType", "3"}, {"a", "x y+z"}, {"flag", std::nullopt}, {"", "v"}, {"e", ""}};
    EXPECT_EQ(*items, expected);
    EXPECT_EQ(components->host(), "config");
    EXPECT_EQ(components->path(), "/sync");
}

TEST(NSURLComponents, NoQueryGivesNoItemsAndAnEmptyQueryGivesAnEmptyList) {
    EXPECT_EQ(NSURLComponents::componentsWithString("a://b/c")->queryItems(), std::nullopt);
    auto empty = NSURLComponents::componentsWithString("a://b/c?")->queryItems();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(NSURLComponents, BuildsAURLWithEscapedQueryItems) {
    auto components = NSURLComponents::create();
    components->setScheme("velmoraoffline");
    components->setHost("app");
    components->setPath("/setting");
    components->setQueryItems(std::vector<NSURLQueryItem>{
        {"index", "0"}, {"q", "a b&c=d+e#f"}, {"k=&", std::nullopt}, {"中", "文"}});
    EXPECT_EQ(components->percentEncodedQuery(), "index=0&q=a%20b%26c=d+e%23f&k%3D%26&%E4%B8%AD=%E6%96%87");
    auto url = components->URL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              "velmoraoffline://app/setting?index=0&q=a%20b%26c=d+e%23f&k%3D%26&%E4%B8%AD=%E6%96%87");
    // The items read back as they went in.
    auto back = NSURLComponents::componentsWithURL(url, false)->queryItems();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[1].value, "a b&c=d+e#f");
    EXPECT_EQ((*back)[2].name, "k=&");
}

TEST(NSURLComponents, AnEmptyItemListLeavesAnEmptyQuery) {
    auto components = NSURLComponents::create();
    components->setScheme("velmoraoffline");
    components->setHost("app");
    components->setPath("/checkUpdate");
    components->setQueryItems(std::vector<NSURLQueryItem>{});
    EXPECT_EQ(components->URL()->absoluteString(), "velmoraoffline://app/checkUpdate?");
    components->setQueryItems(std::nullopt);
    EXPECT_EQ(components->URL()->absoluteString(), "velmoraoffline://app/checkUpdate");
}

TEST(NSURLComponents, RefusesComponentsThatMakeNoURL) {
    auto components = NSURLComponents::create();
    components->setScheme("http");
    components->setHost("example.com");
    components->setPath("relative");
    EXPECT_EQ(components->URL(), nullptr);  // a path after a host must start with "/"

    auto noHost = NSURLComponents::create();
    noHost->setPath("//x");
    EXPECT_EQ(noHost->URL(), nullptr);

    auto badScheme = NSURLComponents::create();
    badScheme->setScheme("1http");
    badScheme->setPath("/x");
    EXPECT_EQ(badScheme->URL(), nullptr);

    auto badEscape = NSURLComponents::create();
    badEscape->setScheme("http");
    badEscape->setHost("h");
    badEscape->setPercentEncodedPath("/%zz");
    EXPECT_EQ(badEscape->URL(), nullptr);

    EXPECT_EQ(NSURLComponents::componentsWithString("http://a b/"), nullptr);
}

TEST(NSURLComponents, SettersEscapeAndGettersDecode) {
    auto components = NSURLComponents::create();
    components->setScheme("https");
    components->setUser("a@b");
    components->setPassword("p:w");
    components->setHost("example.com");
    components->setPort(8080);
    components->setPath("/a b;c/d?");
    components->setFragment("x y");
    EXPECT_EQ(components->string(), "https://a%40b:p%3Aw@example.com:8080/a%20b;c/d%3F#x%20y");
    EXPECT_EQ(components->path(), "/a b;c/d?");
    EXPECT_EQ(components->user(), "a@b");
    components->setPort(-1);
    EXPECT_EQ(components->port(), 8080);
    components->setPort(std::nullopt);
    EXPECT_EQ(components->string(), "https://a%40b:p%3Aw@example.com/a%20b;c/d%3F#x%20y");
}
