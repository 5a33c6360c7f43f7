// The service's taskkill: "taskkill [/f] /im <image> [/t] [/fi "status eq running"]".
// Unlike the Windows tool it ends only processes of that image that the service itself started
// and recorded (in this run or an earlier one), never another program's or another user's. The
// tree switch has nothing to do: the service's tunnel programs start no children. It waits until
// the processes are gone, so the caller's FINISHED reply means they have ended, and removes their
// records with the copies of the files they read.
#include "platform/process_records.h"
#include "platform/system_paths.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int kWaitMs = 5000;

int usage()
{
    std::cerr << "ERROR: Invalid syntax. Usage: taskkill [/f] /im <image> [/t] [/fi \"status eq running\"]\n";
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    bool force = false;
    std::string image;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "/f" || argument == "/F") {
            force = true;
        } else if ((argument == "/im" || argument == "/IM") && i + 1 < argc) {
            image = argv[++i];
        } else if (argument == "/t" || argument == "/T") {
        } else if ((argument == "/fi" || argument == "/FI") && i + 1 < argc) {
            if (std::string(argv[++i]) != "status eq running")
                return usage();
        } else {
            return usage();
        }
    }
    if (image.empty())
        return usage();

    const std::string program = platform::programFileName(image);
    const platform::EndResult result = platform::endRecordedProcesses(program, program, force, kWaitMs);
    if (result.ended == 0 && result.failed == 0) {
        std::cout << "INFO: No tasks running with the specified criteria." << std::endl;
        return 0;
    }
    if (result.ended > 0)
        std::cout << "SUCCESS: " << result.ended << " process(es) of \"" << image << "\" terminated." << std::endl;
    if (result.failed > 0) {
        std::cerr << "ERROR: " << result.failed << " process(es) of \"" << image << "\" could not be terminated."
                  << std::endl;
        return 1;
    }
    return 0;
}
