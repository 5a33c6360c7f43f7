#pragma once

#include <QString>

namespace Vaxon {
namespace Vaxo {

// Values that belong to a deployment of the client rather than to the program. Each is a setting
// in the "Deployment" group of the client's settings (the user's file first, then the system
// one under /etc/xdg); the default is the value this build ships with.
namespace Deployment {

extern const char kOrganization[];
extern const char kApplication[];

// The service's web site; also the credential-store account of the user's credentials.
QString webSiteAddress();

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
