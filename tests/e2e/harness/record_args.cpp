// Stands in for the desktop's default program: appends each argument after the
// first to the file named by the first, one per line, so a test can see what
// the client asked the desktop to open.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string lines;
    for (int i = 2; i < argc; ++i) lines += std::string(argv[i]) + "\n";
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    // One write, so that handlers started at the same time never mix their lines.
    const bool written = write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    close(fd);
    return written ? 0 : 1;
}
