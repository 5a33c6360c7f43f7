#pragma once

#include <string>

namespace Vaxon::WgPilot {

// The controller's own copy of the tunnel configuration. It holds the private key, so only root
// may read it or look into its folder, and it lives only as long as the tunnel service needs it:
// until remove(), or until the object goes (a run that fails).
class ConfigurationCopy {
public:
    // Replaces an earlier copy at `path` with the file at `source`. Throws FatalError when the
    // copy cannot be made.
    ConfigurationCopy(const std::string& source, std::string path);
    ~ConfigurationCopy();
    ConfigurationCopy(const ConfigurationCopy&) = delete;
    ConfigurationCopy& operator=(const ConfigurationCopy&) = delete;

    const std::string& path() const { return m_path; }
    void remove();

    // Removes a copy that a controller left at `path` (one ended by force while it installed).
    static void removeLeftover(const std::string& path);

private:
    std::string m_path;
    bool m_present = false;
};

} // namespace Vaxon::WgPilot
