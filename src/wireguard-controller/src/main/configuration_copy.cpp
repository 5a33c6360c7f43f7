/*
 * Makes a restricted copy of a configuration file and deletes it again, at the latest when the
 * object is destroyed. Errors in preparing the folder and in deleting are ignored, while a failed
 * copy or a failed permission change on the copy throws FatalError.
 */
#include "main/configuration_copy.h"

#include "main/fatal_error.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Vaxon::WgPilot {

namespace {

constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

ConfigurationCopy::ConfigurationCopy(const std::string& source, std::string path)
    : m_path(std::move(path))
{
    const fs::path copy(m_path);
    std::error_code ignored;
    fs::create_directories(copy.parent_path(), ignored);
    fs::permissions(copy.parent_path(), kPrivateFolder, ignored);
    // copy_options::none makes copy_file fail on an existing target, so an earlier copy has to go
    // first.
    fs::remove(copy, ignored);

    std::error_code error;
    fs::copy_file(source, copy, fs::copy_options::none, error);
    if (error)
        throw FatalError("cannot copy the WireGuard configuration " + source, error);
    fs::permissions(copy, kPrivateFile, error);
    if (error) {
        // No destructor runs for an object whose constructor failed.
        removeLeftover(m_path);
        throw FatalError("cannot protect the WireGuard configuration copy", error);
    }
    // Set only once the copy is complete; remove() clears it, so a later destructor call does
    // nothing.
    m_present = true;
}

ConfigurationCopy::~ConfigurationCopy()
{
    remove();
}

void ConfigurationCopy::remove()
{
    if (m_present)
        removeLeftover(m_path);
    m_present = false;
}

void ConfigurationCopy::removeLeftover(const std::string& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace Vaxon::WgPilot
