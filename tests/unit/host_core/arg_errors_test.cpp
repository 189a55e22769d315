#include <gtest/gtest.h>

#include "host/core/invoke.h"

namespace {

struct WrongTypeCase {
    nlohmann::json value;
    std::string_view expected;
    std::string message;
};

TEST(ArgErrors, WrongTypeReadsLikeTheJsonReader) {
    const WrongTypeCase cases[] = {
        {5, "a string", "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string"},
        {-3, "a string", "invalid args `url` for command `open_external_url`: invalid type: integer `-3`, expected a string"},
        {1.5, "a string",
         "invalid args `url` for command `open_external_url`: invalid type: floating point `1.5`, expected a string"},
        {true, "a string",
         "invalid args `url` for command `open_external_url`: invalid type: boolean `true`, expected a string"},
        {nullptr, "a boolean", "invalid args `url` for command `open_external_url`: invalid type: null, expected a boolean"},
        {"x\"</script>", "a boolean",
         "invalid args `url` for command `open_external_url`: invalid type: string \"x\\\"</script>\", expected a boolean"},
        {nlohmann::json::array(), "a string",
         "invalid args `url` for command `open_external_url`: invalid type: sequence, expected a string"},
        {nlohmann::json::object(), "a string",
         "invalid args `url` for command `open_external_url`: invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::detail::invalid_arg_error("open_external_url", "url", c.value, c.expected).message, c.message)
            << c.value.dump();
    }
}

TEST(ArgErrors, MissingKeyNamesCommandAndKey) {
    EXPECT_EQ(host::detail::missing_key_error("resize_update_window", "withProgress").message,
              "command resize_update_window missing required key withProgress");
}

}  // namespace
