#pragma once

#include <QString>

#include <functional>

namespace Vaxon {
namespace Vaxo {

class Settings;

// What the tunnel driver asks of a tunnel's configuration maker, whichever tunnel it is.
class VpnProviderBase
{
public:
    // Answers the path of this run's tunnel log file; empty when the log folder is unusable.
    using LogPathSource = std::function<QString()>;

    explicit VpnProviderBase(Settings* settings);
    virtual ~VpnProviderBase();

    // The short code the pages turn into a message, or the empty text; `inStatisticsBlock`
    // carries the reader's position across the lines of one log.
    virtual QString signalFromLog(QString line, bool* inStatisticsBlock) = 0;

    // The tunnel log file of the last configuration made; handed to the service in startvaxo.
    QString logPath() const { return m_logPath; }
    void setLogPathSource(LogPathSource source) { m_logPathSource = std::move(source); }

protected:
    Settings* m_settings = nullptr;
    QString m_logPath;
    LogPathSource m_logPathSource;
};

} // namespace Vaxo
} // namespace Vaxon
