#pragma once

#include <memory>

#include "host/base/result.h"
#include "process.h"
#include "record_file.h"
#include "session_bus.h"
#include "temp_home.h"

namespace e2e {

// The test's file manager on a private session bus: it records every URI that
// org.freedesktop.FileManager1.ShowItems is asked to show, one line each, and
// is ended by its pid when the object goes.
class FileManagerService : public RecordFile {
public:
    enum class Answers {
        // After the record is written.
        AtOnce,
        // Never: each call is recorded and then held open, as by a file manager that hangs.
        Never,
    };

    static host::Result<std::unique_ptr<FileManagerService>> start(const TempHome& home, const SessionBus& bus,
                                                                   Answers answers = Answers::AtOnce);

private:
    explicit FileManagerService(std::filesystem::path record_file) : RecordFile(std::move(record_file)) {}
    std::unique_ptr<Process> service_;
};

}  // namespace e2e
