/*
 * One parse of the address gives both the request URL and the saved file name. A streaming GET
 * then calls on_head once the response head arrives: it checks the status, starts a
 * ProgressReporter and creates the file. Next it calls on_chunk for each part of the body, which
 * writes the chunk and may emit progress. The file and reporter exist only once on_head has
 * succeeded, and on_chunk dereferences both, so it relies on that order.
 */
#include "update/installer_fetch.h"

#include <optional>

#include "host/http/http_client.h"
#include "host/http/status_text.h"
#include "host/url/url.h"
#include "shell/user_agent.h"
#include "update/installer_file.h"
#include "update/installer_file_name.h"
#include "update/progress_reporter.h"

namespace kiru {

host::Result<std::filesystem::path> fetch_installer(std::string_view download_url,
                                                    const InstallerFetchSettings& settings) {
    // One parse decides both what is asked for and the name it is saved
    // under; the HTTP library never sees the address as it was written.
    auto address = host::url::parse(download_url);
    // An address that does not parse is reported with the same prefix as a request that could not
    // be sent.
    if (!address) return host::make_error("error sending request: " + address.error().message);
    const std::string file_name = installer_file_name(*address);

    host::http::Options options;
    options.user_agent = user_agent();
    options.head_timeout = settings.head_timeout;
    options.body_timeout = settings.read_timeout;
    // The body deadline restarts on every read, matching the meaning of read_timeout.
    options.body_deadline = host::http::BodyDeadline::EachRead;

    std::optional<InstallerFile> file;
    std::optional<ProgressReporter> progress;
    const auto on_head = [&](const host::http::ResponseHead& head) -> host::Result<void> {
        // Any status outside 2xx is rejected before the file is created; for example, a 404 gives
        // "download http " followed by status_text(404).
        if (head.status < 200 || head.status > 299) {
            return host::make_error("download http " + host::http::status_text(head.status));
        }
        // A missing Content-Length gives the reporter a total of 0.
        progress.emplace(head.content_length.value_or(0));
        auto created = InstallerFile::create(settings.download_folder(), file_name);
        if (!created) return created.error();
        file.emplace(std::move(created).value());
        return {};
    };
    const auto on_chunk = [&](std::string_view chunk) -> host::Result<void> {
        if (auto written = file->write(chunk); !written) return written;
        // An event is sent only when the reporter returns one for this chunk.
        if (auto event = progress->on_written(chunk.size())) settings.emit("update-progress", to_json(*event));
        return {};
    };

    auto fetched = host::http::get(address->href(), options, on_head, on_chunk);
    if (!fetched) {
        // The handle is released, but the partial file stays; the fetch error is returned, not any
        // close error.
        if (file) (void)file->close();
        return fetched.error();
    }
    // A get that succeeds without calling on_head leaves no file, and that case is reported here.
    if (!file) return host::make_error("error sending request: the server sent no response head");
    // The closing progress event is sent before close, and the path is returned only after a
    // successful close.
    settings.emit("update-progress", to_json(progress->on_finished()));
    if (auto closed = file->close(); !closed) return closed.error();
    return file->path();
}

}  // namespace kiru
