#include "context/build_context.h"

#include <gtest/gtest.h>

#include <variant>

#include "context/default_window_icon.h"
#include "context/embedded_pages.h"
#include "host/codec/semver.h"
#include "icon_fixture.h"

namespace {

host::AppContext built_context() {
    return kiru::build_context(std::make_unique<host::EmbeddedAssetTable>(kiru::embedded_asset_table()));
}

TEST(Context, CarriesTheCompiledIdentity) {
    const host::AppContext context = built_context();
    EXPECT_EQ(context.config.product_name, "Kiru工具");
    EXPECT_EQ(context.config.version, "0.2.0");
    EXPECT_EQ(context.config.identifier, "com.kiru.client");
    EXPECT_EQ(context.package.name, "Kiru工具");
    EXPECT_EQ(context.package.authors, "kiru");
    EXPECT_EQ(context.package.description, "Kiru工具桌面客户端（WebView 壳）");
    EXPECT_EQ(context.package.package_name, "client-kiru");
    auto expected = host::parse_semver("0.2.0");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(context.package.version, expected.value());
    EXPECT_EQ(host::precedence(context.package.version, expected.value()), std::strong_ordering::equal);
}

TEST(Context, OpensNoWindowOfItsOwnAndSetsNoPagePolicy) {
    const host::AppContext context = built_context();
    EXPECT_TRUE(context.config.windows.empty());
    EXPECT_TRUE(context.config.global_page_api);
    EXPECT_FALSE(context.config.csp.has_value());
    EXPECT_FALSE(context.config.freeze_prototype);
    EXPECT_TRUE(context.config.plugins.empty());
    ASSERT_TRUE(context.config.dev_url.has_value());
    EXPECT_EQ(context.config.dev_url->href(), "http://127.0.0.1:1420/");
    EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(context.config.frontend_dist));
    EXPECT_NE(context.config.webview_install_mode, host::WebviewInstallMode::FixedRuntime);
}

TEST(Context, HoldsThePagesTablesAndPageApi) {
    const host::AppContext context = built_context();
    ASSERT_NE(context.assets, nullptr);
    EXPECT_TRUE(context.assets->get("/update.html").has_value());
    EXPECT_TRUE(context.assets->csp_hashes("/update.html").empty());
    EXPECT_TRUE(context.acl.has_app_manifest);
    EXPECT_EQ(context.acl.allowed_commands.size(), 99u);
    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    EXPECT_NE(context.page_api_scripts.front().find("opener"), std::string::npos);
}

TEST(Context, CarriesTheProgramsIconAsTheDefaultWindowIcon) {
    const icon_fixture::ScopedEnv scale("GDK_SCALE", std::nullopt);
    const host::AppContext context = built_context();
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width, 32u);
    EXPECT_EQ(context.default_window_icon->height, 32u);
    const auto loaded = kiru::load_default_window_icon();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(context.default_window_icon->rgba, loaded->rgba);
}

}  // namespace
