// vaxo-crash-probe: does what the desktop program's main does first (crash reporting started
// with the database folder, the handler program of its own folder and the upload address
// setting), then runs an event loop, printing "ready" once it does.
//
//   vaxo-crash-probe [--crash KIND] [--quit]
//
// --crash KIND crashes once the loop runs: null-write (SIGSEGV), abort (SIGABRT), divide
// (SIGFPE), trap (SIGILL), truncated-map (SIGBUS), stack-overflow (SIGSEGV on an exhausted
// stack), thread (SIGSEGV in a second thread). --quit stops crash reporting and ends with 0.
// Without either it runs until a signal ends it.
#include "utils/crashreporter.h"
#include "vaxo/deployment.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

volatile int g_zero = 0;
volatile int g_seven = 7;
int* volatile g_nowhere = nullptr;

[[gnu::noinline]] void writeThroughNull()
{
    *g_nowhere = 1;
}

[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_zero != 0)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

void touchTruncatedMapping()
{
    char name[] = "/tmp/vaxo-crash-probe-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    std::printf("%d\n", page[0]);
}

[[noreturn]] void crash(const char* kind)
{
    if (std::strcmp(kind, "null-write") == 0)
        writeThroughNull();
    else if (std::strcmp(kind, "abort") == 0)
        std::abort();
    else if (std::strcmp(kind, "divide") == 0)
        std::printf("%d\n", g_seven / g_zero);
    else if (std::strcmp(kind, "trap") == 0)
        __builtin_trap();
    else if (std::strcmp(kind, "truncated-map") == 0)
        touchTruncatedMapping();
    else if (std::strcmp(kind, "stack-overflow") == 0)
        std::printf("%d\n", recurse(0));
    else if (std::strcmp(kind, "thread") == 0)
        std::thread(writeThroughNull).join();
    std::fprintf(stderr, "unknown crash kind %s, or it did not crash\n", kind);
    std::_Exit(3);
}

} // namespace

int main(int argc, char* argv[])
{
    const char* crashKind = nullptr;
    bool quit = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crash") == 0 && i + 1 < argc)
            crashKind = argv[++i];
        else if (std::strcmp(argv[i], "--quit") == 0)
            quit = true;
        else
            return 2;
    }

    // As the desktop program: the user's data folder as it reads before the application object
    // exists, and the handler program beside this one.
    const QString database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/VAXO/coredumps");
    const QString handler = QString::fromStdString(Vaxon::Utils::crashHandlerPath());
    qDebug().noquote() << ">>> : " + database;
    qDebug().noquote() << ">>> : " + handler;
    Vaxon::Utils::initCrashReporter(database.toStdString(), handler.toStdString(),
                                    Vaxon::Vaxo::Deployment::crashReportUploadAddress().toStdString());

    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, &application, [crashKind, quit]() {
        std::printf("ready\n");
        std::fflush(stdout);
        if (crashKind != nullptr)
            crash(crashKind);
        if (quit) {
            Vaxon::Utils::shutdownCrashReporter();
            QCoreApplication::quit();
        }
    });
    return application.exec();
}
