#include "context/embedded_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace std::string_view_literals;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The routes and the files that the build fed to embed_pages.
std::map<std::string, std::filesystem::path> embedded_manifest() {
    std::map<std::string, std::filesystem::path> pages;
    std::istringstream lines(read_file(KIRU_EMBEDDED_PAGES_MANIFEST));
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab != std::string::npos) pages.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return pages;
}

TEST(EmbeddedPages, EveryFileOfThePagesFolderIsEmbedded) {
    const auto manifest = embedded_manifest();
    std::set<std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(KIRU_PAGES_SOURCE_DIR)) {
        sources.insert("/" + entry.path().filename().string());
    }
    std::set<std::string> embedded;
    for (const auto& asset : kiru::embedded_asset_table()) embedded.emplace(asset.path);

    EXPECT_TRUE(sources.contains("/index.html"));
    EXPECT_TRUE(sources.contains("/update.html"));
    EXPECT_EQ(embedded, sources);
    EXPECT_EQ(manifest.size(), sources.size());
}

TEST(EmbeddedPages, EveryPageRoundTripsByteForByte) {
    const auto table = kiru::embedded_asset_table();
    const auto manifest = embedded_manifest();
    ASSERT_FALSE(manifest.empty());
    for (const auto& [route, file] : manifest) {
        const auto page = table.get(route);
        ASSERT_TRUE(page.has_value()) << route;
        EXPECT_EQ(*page, read_file(file)) << route;
    }
    for (const auto& asset : table) {
        EXPECT_LT(asset.stored.size(), asset.plain_size) << asset.path << " is not compressed";
    }
}

TEST(EmbeddedPages, OnlyTheExactPathFindsAPage) {
    const auto table = kiru::embedded_asset_table();
    const std::string_view misses[] = {
        "",
        "/",
        "index.html",
        "/index.htm",
        "/index.html ",
        "/index.html/",
        "/index.html\0"sv,
        "/Index.html",
        "/INDEX.HTML",
        "/update.HTML",
        "//index.html",
        "/missing.html",
        "/index.html?from=client",
        "/\xff\xfe",
    };
    for (const auto path : misses) {
        EXPECT_FALSE(table.get(path).has_value()) << path;
    }
}

// The address without path and query, found independently of the build.
std::string site_origin(std::string_view url) {
    const auto authority = url.find("://") + 3;
    return std::string(url.substr(0, url.find_first_of("/?#", authority)));
}

TEST(EmbeddedPages, TheIndexPageLinksToTheSite) {
    const auto page = kiru::embedded_asset_table().get("/index.html");
    ASSERT_TRUE(page.has_value());
    const std::string link = "<a href=\"" KIRU_DEFAULT_SITE_URL "\">" + site_origin(KIRU_DEFAULT_SITE_URL) + "</a>";
    EXPECT_NE(page->find(link), std::string::npos) << link;
    EXPECT_NE(page->find("<html lang=\"zh-CN\">"), std::string::npos);
    EXPECT_NE(page->find("<title>Kiru工具</title>"), std::string::npos);
    EXPECT_NE(page->find("正在打开官网…"), std::string::npos);
    EXPECT_EQ(page->find("<script"), std::string::npos);
    EXPECT_EQ(page->find('@'), std::string::npos) << "a placeholder was left unreplaced";
}

}  // namespace
