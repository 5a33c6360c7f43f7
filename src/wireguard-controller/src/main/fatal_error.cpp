/*
 * Builds the text for what() from a message and an error code: "message: cause", or just one of
 * them when the other is empty.
 */
#include "main/fatal_error.h"

namespace Vaxon::WgPilot {

namespace {

std::string describe(const std::string& message, std::error_code cause)
{
    if (!cause)
        return message;
    if (message.empty())
        return cause.message();
    return message + ": " + cause.message();
}

} // namespace

FatalError::FatalError(const std::string& message, std::error_code cause)
    : std::runtime_error(describe(message, cause))
    , m_message(message)
    , m_cause(cause)
{
}

} // namespace Vaxon::WgPilot
