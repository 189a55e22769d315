#include "shell/download_result_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    bool success;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << (c.success ? "success" : "failure"); }

class DownloadResultScript : public testing::TestWithParam<Case> {};

TEST_P(DownloadResultScript, CallsTheSitesShowMessageWithTheOutcome) {
    EXPECT_EQ(kiru::download_result_script(GetParam().success), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DownloadResultScript,
                         testing::Values(Case{true,
                                              "(function(){\n"
                                              "\t\t\tvar m = \"下载完成\";\n"
                                              "\t\t\tif (typeof showMessage === 'function') {\n"
                                              "\t\t\t\tshowMessage(m);\n"
                                              "\t\t\t} else if (typeof window.showMessage === 'function') {\n"
                                              "\t\t\t\twindow.showMessage(m);\n"
                                              "\t\t\t}\n"
                                              "\t\t})();"},
                                         Case{false,
                                              "(function(){\n"
                                              "\t\t\tvar m = \"下载失败，请重试\";\n"
                                              "\t\t\tif (typeof showMessage === 'function') {\n"
                                              "\t\t\t\tshowMessage(m);\n"
                                              "\t\t\t} else if (typeof window.showMessage === 'function') {\n"
                                              "\t\t\t\twindow.showMessage(m);\n"
                                              "\t\t\t}\n"
                                              "\t\t})();"}));

}  // namespace
