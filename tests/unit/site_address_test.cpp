/*
 * Checks choose_site_address by comparing the href of the chosen address. A configured value is
 * used only when it parses as an absolute URL with valid UTF-8. An upper-case scheme and host come
 * back lower-cased with a trailing slash added, and any scheme, even data:, is kept. Unset, empty,
 * relative or unparseable values fall back to kDefaultSiteUrl.
 */
#include "shell/site_address.h"

#include <gtest/gtest.h>

#include "program/build_settings.h"

namespace {

struct Case {
    const char* name;
    std::optional<std::string> configured;
    std::string expected_href;
};

class SiteAddress : public testing::TestWithParam<Case> {};

TEST_P(SiteAddress, ChoosesTheConfiguredAddressOrTheBuiltInSite) {
    const Case& c = GetParam();
    EXPECT_EQ(kiru::choose_site_address(c.configured).href(), c.expected_href);
}

const std::string kDefault = kiru::kDefaultSiteUrl;

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteAddress,
    testing::Values(Case{"unset", std::nullopt, kDefault},
                    Case{"empty", std::string(), kDefault},
                    Case{"relative", std::string("/app/page"), kDefault},
                    Case{"not_a_url", std::string("not a url"), kDefault},
                    Case{"invalid_utf8", std::string("http://127.0.0.1:5173/\xff"), kDefault},
                    Case{"local_dev", std::string("http://127.0.0.1:5173"), "http://127.0.0.1:5173/"},
                    Case{"upper_case", std::string("HTTP://LOCALHOST:8080"), "http://localhost:8080/"},
                    Case{"kept_unchanged", std::string("https://shop.example/a?b=c#d"),
                         "https://shop.example/a?b=c#d"},
                    Case{"any_scheme", std::string("data:text/html,hi"), "data:text/html,hi"}),
    [](const testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
