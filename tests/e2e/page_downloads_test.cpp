// Page downloads in the real client: where the files land, what the page is
// told, and how the folder is shown afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "client_session.h"
#include "file_manager.h"
#include "recording_command.h"
#include "version_site.h"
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

// A page of big links, one under the other, for real clicks, then `more_body`;
// `script` may define showMessage. It reports {page, loaded} once loaded.
std::string links_page(const LoopbackServer& site, const std::string& name, const std::string& script,
                       const std::vector<Link>& links, const std::string& more_body = "") {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><script>" + site.report_script() +
                       "</script><script>" + script + "</script></head><body style=\"margin:0\">";
    for (size_t i = 0; i < links.size(); ++i)
        html += "<a href=\"" + links[i].href + "\"" + (links[i].download_attribute ? " download" : "") +
                " style=\"display:block;position:absolute;left:0;width:400px;height:50px;top:" +
                std::to_string(i * kLinkPitch) + "px\">link " + std::to_string(i) + "</a>";
    return html + more_body + "<script>window.addEventListener('load', function () { kiruReport({page: '" + name +
           "', loaded: true}); });</script></body></html>";
}

// showMessage as a plain global function that reports what it got.
std::string global_show_message(const std::string& page) {
    return "function showMessage(m) { kiruReport({page: '" + page + "', message: m}); }";
}

// A click on the link "#ask" asks the client for a command's answer and
// reports it, to show that the client still serves the page.
std::string answer_on_ask(const std::string& page) {
    return "document.addEventListener('click', function (event) {"
           " if (event.target.getAttribute('href') !== '#ask') return;"
           " window.__HOST__.core.invoke('print_page').then("
           " function () { kiruReport({page: '" + page + "', answer: 'none'}); },"
           " function (e) { kiruReport({page: '" + page + "', answer: String(e)}); }); });";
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
    // None: no file manager on the bus.
    std::optional<FileManagerService::Answers> file_manager = FileManagerService::Answers::AtOnce;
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
        steps_ = std::make_unique<PageSteps>(session_->site());
        auto fallback = RecordingCommand::install(session_->home(), "xdg-open");
        ASSERT_TRUE(fallback.ok()) << fallback.error().message;
        xdg_open_.emplace(std::move(*fallback));
        if (options.file_manager) {
            auto service = FileManagerService::start(session_->home(), session_->bus(), *options.file_manager);
            ASSERT_TRUE(service.ok()) << service.error().message;
            file_manager_ = std::move(*service);
        }
    }

    void launch() {
        auto launched =
            session_->launch({.client_base_url = site().url("/"), .extra_env = xdg_open_->environment()});
        ASSERT_TRUE(launched.ok()) << launched.error().message;
        // As long as any start of the client: a busy machine makes it slow.
        auto window = session_->wait_for_main_window(60s);
        ASSERT_TRUE(window.has_value()) << session_->client().transcript();
        window_ = *window;
    }

    LoopbackServer& site() { return session_->site(); }
    PageSteps& steps() { return *steps_; }
    ClientSession& session() { return *session_; }
    const RecordingCommand& xdg_open() const { return *xdg_open_; }
    const FileManagerService& file_manager() const { return *file_manager_; }
    fs::path downloads() const { return session_->home().data_home() / "com.kiru.client" / "Downloads"; }

    // Most often the first page of the run, which loads as the client starts.
    void wait_loaded(const std::string& page) {
        ASSERT_TRUE(site().wait_for_report(
            [&](const nlohmann::json& r) { return r.value("page", "") == page && r.contains("loaded"); }, 60s))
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
    // Goes before the session, letting go of any request the site still holds.
    std::unique_ptr<PageSteps> steps_;
    WindowId window_ = 0;
};

struct ProcState {
    char state;
    pid_t parent;
};

// The state letter and parent of a live or zombie process; none once it is reaped.
std::optional<ProcState> proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses; the fields after it do not.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    ProcState out{};
    if (!(rest >> out.state >> out.parent)) return std::nullopt;
    return out;
}

std::vector<pid_t> zombie_children(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const auto state = proc_state(pid);
        if (state && state->parent == parent && state->state == 'Z') out.push_back(pid);
    }
    return out;
}

// Each run of the command has ended and none is left as a zombie of `client`.
void expect_reaped(const RecordingCommand& command, pid_t client) {
    const auto pids = command.pids();
    ASSERT_FALSE(pids.empty());
    for (const pid_t pid : pids) {
        EXPECT_TRUE(wait_until(
            [&] {
                const auto state = proc_state(pid);
                return !state || state->state == 'Z';
            },
            30s))
            << pid << " still runs";
        const auto state = proc_state(pid);
        if (state) {
            EXPECT_NE(state->parent, client) << pid << " is a zombie of the client";
        }
    }
    EXPECT_TRUE(zombie_children(client).empty());
}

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
        // The page is told without waiting for the file manager's answer.
        const auto shown = run.file_manager().wait_for_lines(i + 1, 30s);
        ASSERT_TRUE(shown.has_value()) << step.page << ":\n" << run.session().client().transcript();
        ASSERT_EQ(shown->size(), i + 1) << step.page;
        EXPECT_EQ(shown->back(), file_uri(run.downloads()) + "/" + step.uri_name);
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
    run.site().page("/quiet", links_page(run.site(), "quiet", answer_on_ask("quiet"), {{"/files/report.pdf"}, {"#ask"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());

    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("told"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const auto message = run.wait_message(1);
    ASSERT_TRUE(message.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*message)["message"], kFailed);
    // A reveal asked for now would reach the file manager before the later
    // download's, which the end checks to be the only one.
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

TEST(PageDownloadsTest, NamesFromTheSiteCannotPlaceAFileOutsideTheDownloadsFolder) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    struct Case {
        std::string path;
        std::string disposition;
        bool download_attribute;
    };
    const std::string absolute = (run.session().home().root() / "evil-absolute.txt").string();
    const std::vector<Case> cases{
        {"/files/dots", "attachment; filename=\"../../evil-dots.txt\"", false},
        {"/files/encoded", "attachment; filename*=UTF-8''..%2F..%2Fevil-encoded.txt", false},
        {"/files/absolute", "attachment; filename=\"" + absolute + "\"", false},
        {"/files/backslashes", "attachment; filename=\"..\\\\..\\\\evil-backslashes.txt\"", false},
        {"/files/attribute", "", true},
    };
    std::vector<Link> links;
    for (const Case& c : cases) {
        serve_file(run.site(), c.path, c.disposition, "evil\n");
        links.push_back({c.path, c.download_attribute});
    }
    std::string page = links_page(run.site(), "hostile", global_show_message("hostile"), links);
    // The download attribute's own name, for the last link.
    const std::string attribute = " download";
    page.replace(page.rfind(attribute), attribute.size(), " download=\"../../evil-attribute.txt\"");
    run.site().page("/", page);
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("hostile"));

    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(run.click_link(i));
        const auto message = run.wait_message(i + 1);
        ASSERT_TRUE(message.has_value()) << cases[i].path << ":\n" << run.session().client().transcript();
        EXPECT_EQ((*message)["message"], kDone) << cases[i].path;
    }
    std::vector<fs::path> landed;
    for (const auto& entry : fs::recursive_directory_iterator(run.session().home().root()))
        if (entry.path().filename().string().find("evil") != std::string::npos) landed.push_back(entry.path());
    EXPECT_EQ(landed.size(), cases.size());
    for (const auto& path : landed) {
        EXPECT_EQ(path.parent_path(), run.downloads()) << path;
        EXPECT_EQ(read_file(path), "evil\n") << path;
    }
    const auto shown = run.file_manager().wait_for_lines(cases.size(), 30s);
    ASSERT_TRUE(shown.has_value()) << run.session().client().transcript();
    EXPECT_EQ(shown->size(), cases.size());
    for (const auto& uri : *shown) EXPECT_TRUE(uri.starts_with(file_uri(run.downloads()) + "/")) << uri;
    // Only the last component of each name is kept.
    EXPECT_EQ(names_in(run.downloads()),
              (std::vector<std::string>{"evil-absolute.txt", "evil-attribute.txt", "evil-backslashes.txt",
                                        "evil-dots.txt", "evil-encoded.txt"}));
}

// The engine suggests no name for an attachment that names none at a path
// with no last segment either.
TEST(PageDownloadsTest, AnAttachmentThatNamesNoFileIsSavedAsDownloadBin) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    const std::string page = links_page(run.site(), "nameless", global_show_message("nameless"),
                                        {{"/?file=1"}, {"/?file=2"}, {"/?file=3"}});
    const std::map<std::string, std::string> dispositions{
        {"1", "attachment"}, {"2", "attachment; filename=\"\""}, {"3", "attachment"}};
    run.site().get("/", [page, dispositions](const httplib::Request& req, httplib::Response& res) {
        const auto disposition = dispositions.find(req.get_param_value("file"));
        if (disposition == dispositions.end()) {
            res.set_content(page, "text/html; charset=utf-8");
            return;
        }
        res.set_header("Content-Disposition", disposition->second);
        res.set_content("file " + disposition->first + "\n", "application/octet-stream");
    });
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("nameless"));

    const std::vector<std::string> expected{"download.bin", "download (1).bin", "download (2).bin"};
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(run.click_link(i));
        const auto message = run.wait_message(i + 1);
        ASSERT_TRUE(message.has_value()) << expected[i] << ":\n" << run.session().client().transcript();
        EXPECT_EQ((*message)["message"], kDone);
        EXPECT_EQ(read_file(run.downloads() / expected[i]), "file " + std::to_string(i + 1) + "\n") << expected[i];
    }
    EXPECT_EQ(names_in(run.downloads()),
              (std::vector<std::string>{"download (1).bin", "download (2).bin", "download.bin"}));
    EXPECT_EQ(run.file_manager().lines(),
              (std::vector<std::string>{file_uri(run.downloads() / "download.bin"),
                                        file_uri(run.downloads() / "download (1).bin"),
                                        file_uri(run.downloads() / "download (2).bin")}));
}

// The page has shown itself and its scripts run, but an image that the site
// never sends keeps its load from ending. A link with the download attribute
// downloads without leaving the page; a plain one first starts to go to the
// file, a load that ends without a new document.
TEST(PageDownloadsTest, ThePageIsToldWhileAnImageOfItIsStillOnItsWay) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    const auto image_let_go = serve_held_request(run.site(), run.steps(), "/held.png", "image-pending");
    const std::string bytes = report_bytes();
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", bytes);
    run.site().page("/", links_page(run.site(), "held",
                                    "function showMessage(m) {"
                                    " kiruReport({page: 'held', message: m, readyState: document.readyState}); }"
                                    " document.addEventListener('DOMContentLoaded', function () {"
                                    " kiruReport({page: 'held', shown: true}); });",
                                    {{"/files/report.pdf", true}, {"/files/report.pdf"}},
                                    "<img src=\"/held.png\" width=\"10\" height=\"10\">"));
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_TRUE(run.site().wait_for_report([](const nlohmann::json& r) { return r.contains("shown"); }, 30s))
        << run.session().client().transcript();
    ASSERT_TRUE(run.site().wait_for_request([](const RecordedRequest& r) { return r.path == "/held.png"; }, 30s));

    const std::vector<std::string> files{"report.pdf", "report (1).pdf"};
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(run.click_link(i));
        const auto message = run.wait_message(i + 1);
        ASSERT_TRUE(message.has_value()) << files[i] << ":\n" << run.session().client().transcript();
        EXPECT_EQ((*message)["message"], kDone) << files[i];
        EXPECT_EQ((*message)["readyState"], "interactive") << files[i];
        EXPECT_EQ(read_file(run.downloads() / files[i]), bytes) << files[i];
    }
    EXPECT_FALSE(*image_let_go) << "the site let the image go before the page was told";
}

// Files that the page makes itself, as sites do for exports.
TEST(PageDownloadsTest, FilesMadeByThePageLandAsWell) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    run.site().page("/", links_page(run.site(), "made",
                                    global_show_message("made") +
                                        " document.addEventListener('DOMContentLoaded', function () {"
                                        " var link = document.querySelector('a[href=\"#blob\"]');"
                                        " link.href = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'], {type: 'text/csv'}));"
                                        " link.setAttribute('download', 'export.csv'); });",
                                    {{"data:text/plain;base64,ZGF0YSBieXRlcwo=", true}, {"#blob"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("made"));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(run.click_link(i));
        const auto message = run.wait_message(i + 1);
        ASSERT_TRUE(message.has_value()) << i << ":\n" << run.session().client().transcript();
        EXPECT_EQ((*message)["message"], kDone);
    }
    // The data address's file takes the name that the web view makes of it.
    std::vector<std::string> contents;
    for (const auto& name : names_in(run.downloads())) contents.push_back(read_file(run.downloads() / name));
    std::ranges::sort(contents);
    EXPECT_EQ(contents, (std::vector<std::string>{"a,b\n1,2\n", "data bytes\n"}));
    EXPECT_EQ(read_file(run.downloads() / "export.csv"), "a,b\n1,2\n");
    const auto shown = run.file_manager().wait_for_lines(2, 30s);
    ASSERT_TRUE(shown.has_value()) << run.session().client().transcript();
    EXPECT_EQ(shown->size(), 2u);
}

TEST(PageDownloadsTest, ADownloadsFolderThatCannotBeMadeFailsTheDownload) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({}));
    // A file where the application-data folder should be.
    std::ofstream(run.session().home().data_home() / "com.kiru.client") << "in the way";
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", report_bytes());
    run.site().page("/", links_page(run.site(), "blocked", global_show_message("blocked"), {{"/files/report.pdf"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("blocked"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const auto message = run.wait_message(1);
    ASSERT_TRUE(message.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*message)["message"], kFailed);
    EXPECT_TRUE(run.file_manager().lines().empty());
    EXPECT_EQ(read_file(run.session().home().data_home() / "com.kiru.client"), "in the way");
}

// The file manager has 5 s to answer. One that hangs holds up neither the
// window nor its page meanwhile, and afterwards the folder opens the next way.
TEST(PageDownloadsTest, AFileManagerThatNeverAnswersHoldsUpNothingAndTheFolderOpensAfterItsTime) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({.file_manager = FileManagerService::Answers::Never}));
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", report_bytes());
    run.site().page("/", links_page(run.site(), "hung", global_show_message("hung") + answer_on_ask("hung"),
                                    {{"/files/report.pdf"}, {"#ask"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("hung"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const std::string report_uri = file_uri(run.downloads() / "report.pdf");
    ASSERT_TRUE(run.file_manager().wait_for_line(report_uri, 60s)) << run.session().client().transcript();

    // While the call is held, the page is told and a command is answered.
    const auto message = run.wait_message(1);
    ASSERT_TRUE(message.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*message)["message"], kDone);
    ASSERT_NO_FATAL_FAILURE(run.click_link(1));
    const auto answer = run.site().wait_for_report([](const nlohmann::json& r) { return r.contains("answer"); }, 30s);
    ASSERT_TRUE(answer.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*answer)["answer"], "use_js_print");
    // The client had not given up on the file manager yet.
    EXPECT_TRUE(run.session().default_handler().lines().empty());

    const auto opened = run.session().default_handler().wait_for_lines(1, 60s);
    ASSERT_TRUE(opened.has_value()) << run.session().client().transcript();
    EXPECT_EQ(*opened, std::vector<std::string>{run.downloads().string()});
    // Not before the file manager's time was up: the records' own times, which
    // a slow test cannot bring closer together.
    const auto held_at = fs::last_write_time(run.file_manager().record_file());
    const auto opened_at = fs::last_write_time(run.session().default_handler().record_file());
    EXPECT_GE(opened_at - held_at, std::chrono::seconds(4));
    EXPECT_EQ(run.file_manager().lines(), std::vector<std::string>{report_uri});
    EXPECT_TRUE(run.xdg_open().lines().empty());
    EXPECT_EQ(run.messages().size(), 1u);
}

struct CascadeCase {
    std::string name;
    bool folder_handler;
};

class FolderCascadeTest : public ::testing::TestWithParam<CascadeCase> {};

// With no file manager on the bus, the folder goes to the desktop's default
// handler for folders, and without one to "xdg-open" on PATH.
TEST_P(FolderCascadeTest, WithoutAFileManagerTheFolderIsOpenedTheNextWay) {
    DownloadRun run;
    ASSERT_NO_FATAL_FAILURE(run.start({.file_manager = std::nullopt, .folder_handler = GetParam().folder_handler}));
    serve_file(run.site(), "/files/report.pdf", "attachment; filename=\"report.pdf\"", report_bytes());
    run.site().page("/", links_page(run.site(), "cascade", global_show_message("cascade"), {{"/files/report.pdf"}}));
    ASSERT_NO_FATAL_FAILURE(run.launch());
    ASSERT_NO_FATAL_FAILURE(run.wait_loaded("cascade"));
    ASSERT_NO_FATAL_FAILURE(run.click_link(0));
    const auto message = run.wait_message(1);
    ASSERT_TRUE(message.has_value()) << run.session().client().transcript();
    EXPECT_EQ((*message)["message"], kDone);

    const RecordFile& opener = GetParam().folder_handler ? static_cast<const RecordFile&>(run.session().default_handler())
                                                          : run.xdg_open();
    const RecordFile& other = GetParam().folder_handler ? static_cast<const RecordFile&>(run.xdg_open())
                                                         : run.session().default_handler();
    const auto opened = opener.wait_for_lines(1, 30s);
    ASSERT_TRUE(opened.has_value()) << run.session().client().transcript();
    // One argument: the folder itself, given as its path.
    EXPECT_EQ(*opened, std::vector<std::string>{run.downloads().string()});
    EXPECT_TRUE(other.lines().empty());
    if (!GetParam().folder_handler) {
        ASSERT_NO_FATAL_FAILURE(expect_reaped(run.xdg_open(), run.session().client().pid()));
    }
}

INSTANTIATE_TEST_SUITE_P(Openers, FolderCascadeTest,
                         ::testing::Values(CascadeCase{"DefaultHandler", true}, CascadeCase{"XdgOpen", false}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace e2e
