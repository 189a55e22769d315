// The pathname, search and hash setters, each a rerun of the parser from
// its own state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/url/url.h"

namespace {

using host::url::parse;
using host::url::Url;

enum class Setter { kPathname, kSearch, kHash };

struct SetterCase {
    Setter setter;
    std::string url;
    std::string value;
    std::string href;
};

void apply(Url& url, Setter setter, const std::string& value) {
    switch (setter) {
        case Setter::kPathname: url.set_pathname(value); break;
        case Setter::kSearch: url.set_search(value); break;
        case Setter::kHash: url.set_hash(value); break;
    }
}

TEST(UrlSetters, EachSetterReparsesItsComponent) {
    const std::vector<SetterCase> cases = {
        {Setter::kPathname, "http://h/a?q#f", "/x y/../z", "http://h/z?q#f"},
        {Setter::kPathname, "http://h/a", "/a?b#c", "http://h/a%3Fb%23c"},
        {Setter::kPathname, "http://h/a", "", "http://h/"},
        {Setter::kPathname, "http://h/a", "b", "http://h/b"},
        {Setter::kPathname, "http://h/a", "\\a\\%2e\\b", "http://h/a/b"},
        {Setter::kPathname, "http://h/a", "/\xC3\xBC\t\n", "http://h/%C3%BC"},
        {Setter::kPathname, "sc://h", "x", "sc://h/x"},
        {Setter::kPathname, "sc://h/a", "\\a", "sc://h/\\a"},
        {Setter::kPathname, "sc:/a", "", "sc:/"},
        {Setter::kPathname, "sc:/a", "//x", "sc:/.//x"},
        {Setter::kPathname, "mailto:a@b", "/x", "mailto:a@b"},
        {Setter::kPathname, "file:///C:/a", "C|/x", "file:///C:/x"},
        {Setter::kPathname, "file:///C:/a", "/../..", "file:///"},
        {Setter::kPathname, "https://www.kiru.example/?from=client", "/api/client/version",
         "https://www.kiru.example/api/client/version?from=client"},

        {Setter::kSearch, "http://h/p?old#f", "a b", "http://h/p?a%20b#f"},
        {Setter::kSearch, "http://h/p?old#f", "?x", "http://h/p?x#f"},
        {Setter::kSearch, "http://h/p?old#f", "??x", "http://h/p??x#f"},
        {Setter::kSearch, "http://h/p?old#f", "", "http://h/p#f"},
        {Setter::kSearch, "http://h/p?old#f", "?", "http://h/p?#f"},
        {Setter::kSearch, "http://h/p", "#x", "http://h/p?%23x"},
        {Setter::kSearch, "http://h/p", "'", "http://h/p?%27"},
        {Setter::kSearch, "sc://h/p", "'", "sc://h/p?'"},
        {Setter::kSearch, "mailto:a@b", "x=\xC3\xBC", "mailto:a@b?x=%C3%BC"},
        {Setter::kSearch, "http://h/p", "a\tb\r\n", "http://h/p?ab"},

        {Setter::kHash, "http://h/p#old", "a b", "http://h/p#a%20b"},
        {Setter::kHash, "http://h/p#old", "#x", "http://h/p#x"},
        {Setter::kHash, "http://h/p#old", "##", "http://h/p##"},
        {Setter::kHash, "http://h/p#old", "", "http://h/p"},
        {Setter::kHash, "http://h/p", "#", "http://h/p#"},
        {Setter::kHash, "javascript:x", "\xC3\xBC`", "javascript:x#%C3%BC%60"},
        {Setter::kHash, "http://h/p", "\xFF", "http://h/p#%EF%BF%BD"},
    };
    for (const SetterCase& c : cases) {
        auto url = parse(c.url);
        ASSERT_TRUE(url.ok()) << c.url;
        apply(*url, c.setter, c.value);
        EXPECT_EQ(url->href(), c.href) << c.url << " <- " << c.value;
        auto reparsed = parse(url->href());
        ASSERT_TRUE(reparsed.ok()) << url->href();
        EXPECT_EQ(reparsed->href(), url->href());
    }
}

TEST(UrlSetters, EmptySearchAndHashRemoveTheComponents) {
    auto url = parse("http://h/p?q#f");
    ASSERT_TRUE(url.ok());
    url->set_search("");
    url->set_hash("");
    EXPECT_FALSE(url->query().has_value());
    EXPECT_FALSE(url->fragment().has_value());
    url->set_search("?");
    url->set_hash("#");
    EXPECT_EQ(url->query(), std::optional<std::string>(""));
    EXPECT_EQ(url->fragment(), std::optional<std::string>(""));
    EXPECT_EQ(url->search(), "");
    EXPECT_EQ(url->hash(), "");
}

}  // namespace
