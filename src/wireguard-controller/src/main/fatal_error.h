#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace Vaxon::WgPilot {

// A failure that ends the controller with exit code 101 (inside the statistics thread it ends
// only that thread, and the main flow reports it when it joins the thread).
class FatalError : public std::runtime_error {
public:
    explicit FatalError(const std::string& message, std::error_code cause = {});

    const std::string& message() const { return m_message; }
    std::error_code cause() const { return m_cause; }

private:
    std::string m_message;
    std::error_code m_cause;
};

// Exit code of a fatal failure.
constexpr int kFatalExitCode = 101;

} // namespace Vaxon::WgPilot
