// Page downloads in the real client: where the files land, what the page is
// told, and how the folder is shown afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "client_session.h"
#include "file_manager.h"
#include "recording_command.h"
#include "x_input.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDone = "下载完成";
constexpr const char* kFailed = "下载失败，请重试";

// Every byte value, so that a lost or altered byte shows.
std::string report_bytes() {
    std::string bytes = "%PDF-1.4\n";
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// file:// URI of a path whose only character to escape is the blank.
std::string file_uri(const fs::path& path) {
    std::string uri = "file://";
    for (char c : path.string()) uri += c == ' ' ? std::string("%20") : std::string(1, c);
    return uri;
}

struct Link {
    std::string href;
    bool download_attribute = false;
};

constexpr int kLinkPitch = 60;

// A page of big links, one under the other, for real clicks; `script` may
// define showMessage. It reports {page, loaded} once loaded.
std::string links_page(const LoopbackServer& site, const std::string& name, const std::string& script,
                       const std::vector<Link>& links) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><script>" + site.report_script() +
                       "</script><script>" + script + "</script></head><body style=\"margin:0\">";
    for (size_t i = 0; i < links.size(); ++i)
        html += "<a href=\"" + links[i].href + "\"" + (links[i].download_attribute ? " download" : "") +
                " style=\"display:block;position:absolute;left:0;width:400px;height:50px;top:" +
                std::to_string(i * kLinkPitch) + "px\">link " + std::to_string(i) + "</a>";
    return html + "<script>window.addEventListener('load', function () { kiruReport({page: '" + name +
           "', loaded: true}); });</script></body></html>";
}

// showMessage as a plain global function that reports what it got.
std::string global_show_message(const std::string& page) {
    return "function showMessage(m) { kiruReport({page: '" + page + "', message: m}); }";
}

void serve_file(LoopbackServer& site, const std::string& path, const std::string& disposition,
                const std::string& bytes) {
    site.get(path, [disposition, bytes](const httplib::Request&, httplib::Response& res) {
        if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
        res.set_content(bytes, "application/octet-stream");
    });
}

// Announces more bytes than it sends, then closes the connection.
void serve_broken_file(LoopbackServer& site, const std::string& path) {
    site.get(path, [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"broken.pdf\"");
        res.set_content_provider(100000, "application/pdf", [](size_t, size_t, httplib::DataSink& sink) {
            const std::string part(4096, 'x');
            sink.write(part.data(), part.size());
            return false;
        });
    });
}

struct RunOptions {
    bool file_manager = true;
    bool folder_handler = true;
};

// One client on the site's "/", with a recording "xdg-open" first on its
// PATH so that the desktop's own one never runs.
class DownloadRun {
public:
    void start(const RunOptions& options) {
        ClientSessionOptions session_options;
        if (options.folder_handler) session_options.default_handler_types.push_back("inode/directory");
        auto session = ClientSession::start(session_options);
        ASSERT_TRUE(session.ok()) << session.error().message;
        session_ = std::move(*session);
        auto fallback = RecordingCommand::install(session_->home(), "xdg-open");
        ASSERT_TRUE(fallback.ok()) << fallback.error().message;
        xdg_open_.emplace(std::move(*fallback));
        if (options.file_manager) {
            auto service = FileManagerService::start(session_->home(), session_->bus());
            ASSERT_TRUE(service.ok()) << service.error().message;
            file_manager_ = std::move(*service);
        }
    }

    void launch() {
        auto launched =
            session_->launch({.client_base_url = site().url("/"), .extra_env = xdg_open_->environment()});
        ASSERT_TRUE(launched.ok()) << launched.error().message;
        auto window = session_->wait_for_main_window(30s);
        ASSERT_TRUE(window.has_value()) << session_->client().transcript();
        window_ = *window;
    }

    LoopbackServer& site() { return session_->site(); }
    ClientSession& session() { return *session_; }
    const RecordingCommand& xdg_open() const { return *xdg_open_; }
    const FileManagerService& file_manager() const { return *file_manager_; }
    fs::path downloads() const { return session_->home().data_home() / "com.kiru.client" / "Downloads"; }

    void wait_loaded(const std::string& page) {
        ASSERT_TRUE(site().wait_for_report(
            [&](const nlohmann::json& r) { return r.value("page", "") == page && r.contains("loaded"); }, 30s))
            << page << " did not load:\n" << session_->client().transcript();
    }

    void click_link(size_t index) {
        const int y = static_cast<int>(index) * kLinkPitch + 25;
        ASSERT_TRUE(click_in_window(session_->x().display(), window_, 200, y).ok());
    }

    // What pages passed on from showMessage, in order, over the whole run.
    std::vector<nlohmann::json> messages() const {
        std::vector<nlohmann::json> out;
        for (const auto& r : session_->site().reports())
            if (r.contains("message")) out.push_back(r);
        return out;
    }

    // The `nth` of them, from 1.
    std::optional<nlohmann::json> wait_message(size_t nth) const {
        std::optional<nlohmann::json> found;
        wait_until(
            [&] {
                const auto seen = messages();
                if (seen.size() >= nth) found = seen[nth - 1];
                return found.has_value();
            },
            60s);
        return found;
    }

private:
    std::unique_ptr<ClientSession> session_;
    std::optional<RecordingCommand> xdg_open_;
    std::unique_ptr<FileManagerService> file_manager_;
    WindowId window_ = 0;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(PageDownloadsTest, EachDownloadGetsAFreeNameTheFileManagerShowsItAndThePageIsTold) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    const std::string bytes = report_bytes();
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", bytes);
    // showMessage three ways: a global function; only a property of the window,
    // which a bare name still finds; and a window property hidden behind a
    // global lexical binding of the same name, the one case the bare name misses.
    run.site().page("/", links_page(run.site(), "global", global_show_message("global"),
                                    {{"/files/report.pdf"}, {"/property"}}));
    run.site().page("/property",
                    links_page(run.site(), "property",
                               "Object.defineProperty(window, 'showMessage', {configurable: true, enumerable: false,"
                               " get: function () { return function (m) {"
                               " kiruReport({page: 'property', message: m}); }; }});",
                               {{"/files/report.pdf", true}, {"/shadowed"}}));
    run.site().page("/shadowed",
                    links_page(run.site(), "shadowed",
                               "let showMessage = null;"
                               " window.showMessage = function (m) {"
                               " kiruReport({page: 'shadowed', message: m, bare: typeof showMessage}); };",
                               {{"/files/report.pdf", true}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());

    struct Step {
        std::string page;
        std::string file;
        std::string uri_name;
    };
    const std::vector<Step> steps{{"global", "report.pdf", "report.pdf"},
                                  {"property", "report (1).pdf", "report%20(1).pdf"},
                                  {"shadowed", "report (2).pdf", "report%20(2).pdf"}};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        ASSERT_NO_FATAL_FAILURE(run.wait_loaded(step.page));
        ASSERT_NO_FATAL_FAILURE(run.click_link(0));
        const auto message = run.wait_message(i + 1);
        ASSERT_TRUE(message.has_value()) << step.page << ":\n" << run.session().client().transcript();
        EXPECT_EQ((*message)["page"], step.page);
        EXPECT_EQ((*message)["message"], kDone) << step.page;
        EXPECT_EQ(read_file(run.downloads() / step.file), bytes) << step.file;
        // The file manager answers before the page is told, so its record is in.
        const auto shown = run.file_manager().lines();
        ASSERT_EQ(shown.size(), i + 1) << step.page;
        EXPECT_EQ(shown.back(), file_uri(run.downloads()) + "/" + step.uri_name);
        if (i + 1 < steps.size()) {
            ASSERT_NO_FATAL_FAILURE(run.click_link(1));
        }
    }
    EXPECT_EQ((*run.wait_message(3))["bare"], "object");
    EXPECT_EQ(names_in(run.downloads()), (std::vector<std::string>{"report (1).pdf", "report (2).pdf", "report.pdf"}));
    EXPECT_TRUE(run.session().default_handler().lines().empty());
    EXPECT_TRUE(run.xdg_open().lines().empty());
}

TEST(PageDownloadsTest, ABrokenOffDownloadTellsThePageAndOpensNothingAndAPageWithoutShowMessageIsLeftAlone) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    const std::string bytes = report_bytes();
    serve_broken_file(run.site(), "/files/broken.pdf");
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", bytes);
    run.site().page("/", links_page(run.site(), "told", global_show_message("told"),
                                    {{"/files/broken.pdf"}, {"/quiet"}}));
    // No showMessage here; the second link asks the client for a command's answer.
    run.site().page("/quiet", links_page(run.site(), "quiet",
                                         "document.addEventListener('click', function (event) {"
                                         " if (event.target.getAttribute('href') !== '#ask') return;"
                                         " window.__HOST__.core.invoke('print_page').then("
                                         " function () { kiruReport({page: 'quiet', answer: 'none'}); },"
                                         " function (e) { kiruReport({page: 'quiet', answer: String(e)}); }); });",
                                         {{"/files/report.pdf"}, {"#ask"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());

    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("told"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const auto message = run.wait_message(1);
    ASSERT_TRUE(message.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*message)["message"], kFailed);
    // A reveal would have been answered before the page was told.
    EXPECT_TRUE(run.file_manager().lines().empty());

    ASSERT_NO_FATAL_FAILURE(run.click_link(1));
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("quiet"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const std::string report_uri = file_uri(run.downloads() / "report.pdf");
    ASSERT_TRUE(run.file_manager().wait_for_line(report_uri, 60s)) << run.session().client().transcript();
    EXPECT_EQ(read_file(run.downloads() / "report.pdf"), bytes);
    ASSERT_NO_FATAL_FAILURE(run.click_link(1));
    const auto answer = run.site().wait_for_report([](const nlohmann::json& r) { return r.contains("answer"); }, 30s);
    ASSERT_TRUE(answer.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*answer)["answer"], "use_js_print");

    EXPECT_EQ(run.file_manager().lines(), std::vector<std::string>{report_uri});
    EXPECT_TRUE(run.session().default_handler().lines().empty());
    EXPECT_TRUE(run.xdg_open().lines().empty());
    EXPECT_EQ(run.messages().size(), 1u);
}

}  // namespace
}  // namespace e2e
