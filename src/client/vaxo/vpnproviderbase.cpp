#include "vaxo/vpnproviderbase.h"

namespace Vaxon {
namespace Vaxo {

VpnProviderBase::VpnProviderBase(Settings* settings)
    : m_settings(settings)
{
}

VpnProviderBase::~VpnProviderBase() = default;

} // namespace Vaxo
} // namespace Vaxon
