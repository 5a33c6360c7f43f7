// crashpad_handler: the crash kit's handler program.
//
//   crashpad_handler --database <folder> [--debug]
//
// Its standard input is a pipe from the program whose crashes it reports: the first line is
// the collector's upload address (kept off the command line, where every user could read it);
// the end of the input means that program has gone, crashed or ended. The handler sends the
// reports left from earlier runs at once, and those of this run once the program has gone, then
// ends. Exit codes: 0 done (unsent reports stay for the next run), 2 bad use.
#include "reportuploader.h"

#include "platform/crash_kit.h"
#include "vaxo/deployment.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaxAddressBytes = 2048;

// The first line of standard input, read byte by byte so that nothing after it is consumed.
bool readFirstLine(std::string& line)
{
    char c = 0;
    while (line.size() <= kMaxAddressBytes) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

int usage()
{
    std::fprintf(stderr, "usage: crashpad_handler --database <folder> [--debug]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::string database;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--database") == 0 && i + 1 < argc)
            database = argv[++i];
        else if (std::strcmp(argv[i], "--debug") == 0)
            debug = true;
        else
            return usage();
    }
    if (database.empty() || database.front() != '/')
        return usage();

    std::string line;
    const bool haveLine = readFirstLine(line);
    const auto address = platform::crashkit::parseUploadAddress(line);
    if (!haveLine || !address) {
        std::fprintf(stderr, "[crashpad_handler] no usable upload address on standard input\n");
        return 2;
    }

    Vaxon::Vaxo::Deployment::trustWebCertificateAuthority();
    ReportUploader uploader(database, *address, debug);
    QObject::connect(&uploader, &ReportUploader::finished, &application, &QCoreApplication::quit);

    QSocketNotifier programWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&programWatch, &QSocketNotifier::activated, &application, [&programWatch, &uploader, debug]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN)))
            return;
        programWatch.setEnabled(false);
        if (debug)
            std::fprintf(stderr, "[crashpad_handler] the reporting program has gone\n");
        uploader.sendPending();
        uploader.finishWhenDone();
    });

    uploader.sendPending();
    return application.exec();
}
