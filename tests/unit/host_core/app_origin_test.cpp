#include "host/core/app_origin.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* address;
    bool own;
};

TEST(AppOrigin, IsKiruLocalhostWithoutAPortAndNothingElse) {
    const Row rows[] = {
        {"kiru://localhost/update.html", true},
        {"kiru://localhost/", true},
        {"kiru://localhost", true},
        {"KIRU://localhost/update.html?x=1#y", true},
        // Credentials do not change where a page comes from.
        {"kiru://user:secret@localhost/update.html", true},
        {"kiru://evil.example/", false},
        {"kiru://localhost.evil.example/update.html", false},
        {"kiru://evil.example/localhost/update.html", false},
        {"kiru://localhost:8080/update.html", false},
        {"kiru://localhost:0/", false},
        // The scheme's hosts are opaque: no case folding, no trailing-dot equivalence.
        {"kiru://LOCALHOST/update.html", false},
        {"kiru://localhost./update.html", false},
        {"kiru://127.0.0.1/update.html", false},
        {"kiru:///update.html", false},
        {"kiru:localhost/update.html", false},
        {"kiru:update.html", false},
        {"http://localhost/update.html", false},
        {"https://localhost/update.html", false},
        {"kirux://localhost/update.html", false},
    };
    for (const Row& row : rows) {
        const auto url = host::url::parse(row.address);
        ASSERT_TRUE(url.ok()) << row.address << ": " << url.error().message;
        EXPECT_EQ(host::detail::is_app_origin(*url), row.own) << row.address;
    }
}

}  // namespace
