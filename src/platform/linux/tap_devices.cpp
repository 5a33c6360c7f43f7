/*
 * Lists, finds, creates and removes the machine's TAP interfaces, and reports the driver behind
 * one. Listing dumps the links over rtnetlink and keeps the tun links of type TAP; lookup searches
 * such a list, and removal looks the device up afresh before acting. Creation goes through the tun
 * control device instead and tags the new link, and removal refuses a link without that tag.
 * Listing, creating and removing return 0 or an error number.
 */
#include "platform/tap_devices.h"

// net/if.h first: the kernel headers then leave its definitions alone.
#include <net/if.h>

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/if_tun.h>
#include <linux/sockios.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"
#include "rtnetlink.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kTunControlDevice = "/dev/net/tun";

// Falls back to the first candidate when none is executable, so the caller still gets a path and
// the failure shows when it is run. The list must not be empty.
std::string firstExisting(std::initializer_list<const char*> candidates)
{
    for (const char* candidate : candidates) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return *candidates.begin();
}

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for the negative values that a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs a program by absolute path with `arguments` and waits for it; true when it exited 0.
bool runQuietly(const std::string& program, const std::vector<std::string>& arguments)
{
    // The array borrows the strings' storage, so `program` and `arguments` must stay unchanged
    // until the spawn returns. The program's own path goes in as argv[0].
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno. The child inherits the environment
    // and any descriptor not marked close-on-exec.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and its
    // result unknown.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // Death by a signal counts as failure: the exit status means something only after a normal
    // exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Pads the index to at least four digits: 7 gives ROOT\NET\0007, and 12345 keeps all five. The
// longest int needs 21 bytes with the terminator, so the buffer cannot cut it.
std::string tapInstanceId(int index)
{
    char text[32];
    std::snprintf(text, sizeof text, "ROOT\\NET\\%04d", index);
    return text;
}

int listTapDevices(std::vector<TapDevice>& devices)
{
    devices.clear();
    rtnl::Socket socket;
    if (const int error = socket.open())
        return error;
    ifinfomsg filter{};
    filter.ifi_family = AF_UNSPEC;
    rtnl::Request request(RTM_GETLINK, 0, &filter, sizeof filter);
    const int error = socket.dump(request, [&devices](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof *link, IFLA_MAX);
        const rtnl::Attributes info = attributes.nested(IFLA_LINKINFO, IFLA_INFO_MAX);
        // TUN and TAP links share the kind "tun"; the type attribute checked next tells them
        // apart.
        if (info.string(IFLA_INFO_KIND) != "tun")
            return;
        const rtnl::Attributes tun = info.nested(IFLA_INFO_DATA, IFLA_TUN_MAX);
        if (tun.u8(IFLA_TUN_TYPE) != IFF_TAP)
            return;
        TapDevice device;
        device.index = link->ifi_index;
        device.name = attributes.string(IFLA_IFNAME);
        // Built from the index, so renaming the interface leaves this id unchanged.
        device.instanceId = tapInstanceId(link->ifi_index);
        const std::string alias = attributes.string(IFLA_IFALIAS);
        device.adapterId = linkInstanceId(device.name, alias);
        device.createdBySetup = adapterCreatedBySetup(alias);
        devices.push_back(std::move(device));
    });
    // A dump can fail after some links were already collected; a partial list is never handed out.
    if (error != 0)
        devices.clear();
    std::sort(devices.begin(), devices.end(),
              [](const TapDevice& a, const TapDevice& b) { return a.index < b.index; });
    return error;
}

// Compares ids without regard to case. `device` is written only on a match, and a failed listing
// also gives false.
bool findTapDevice(const std::string& instanceId, TapDevice& device)
{
    std::vector<TapDevice> devices;
    if (listTapDevices(devices) != 0)
        return false;
    const std::string wanted = lowerCase(instanceId);
    for (const TapDevice& candidate : devices) {
        if (lowerCase(candidate.instanceId) == wanted) {
            device = candidate;
            return true;
        }
    }
    return false;
}

TapDriverInfo tapDriverInfo(const std::string& interfaceName)
{
    TapDriverInfo info;
    // ifr_name holds IFNAMSIZ bytes with the terminator, so 15 characters is the longest name. The
    // copy below relies on this check and on the zeroed request for its final null.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
        return info;
    // The socket carries no traffic; it is only a handle for the interface ioctl.
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return info;
    ethtool_drvinfo driver{};
    driver.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::memcpy(request.ifr_name, interfaceName.c_str(), interfaceName.size());
    request.ifr_data = reinterpret_cast<char*>(&driver);
    if (::ioctl(socket.get(), SIOCETHTOOL, &request) != 0)
        return info;
    // The kernel's fields are fixed arrays, so the length search is bounded by their size.
    info.driver = std::string(driver.driver, strnlen(driver.driver, sizeof driver.driver));
    info.version = std::string(driver.version, strnlen(driver.version, sizeof driver.version));
    info.provider = "Linux";
    info.description = info.driver == "tun" ? "Universal TUN/TAP device driver" : info.driver;
    return info;
}

bool tapDriverAvailable()
{
    UniqueFd control(::open(kTunControlDevice, O_RDWR | O_CLOEXEC));
    // Only a missing device node leads to loading the module; another error, such as denied
    // permission, is final. The result of modprobe is ignored because the second open decides.
    if (!control && errno == ENOENT) {
        runQuietly(firstExisting({"/usr/sbin/modprobe", "/sbin/modprobe"}), {"tun"});
        control.reset(::open(kTunControlDevice, O_RDWR | O_CLOEXEC));
    }
    return control.valid();
}

// `name` is written only on success. Each early return closes the control device, which takes a
// link that is not yet persistent with it.
int createTapDevice(std::string& name)
{
    if (!tapDriverAvailable())
        return ENODEV;
    UniqueFd control(::open(kTunControlDevice, O_RDWR | O_CLOEXEC));
    if (!control)
        return errno;
    ifreq request{};
    // IFF_NO_PI leaves out the packet information header, so reads and writes carry bare Ethernet
    // frames.
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    // The kernel replaces %d with a free number and writes the chosen name, such as tap0, back
    // into the request.
    std::strcpy(request.ifr_name, "tap%d");
    if (::ioctl(control.get(), TUNSETIFF, &request) != 0)
        return errno;
    const std::string created(request.ifr_name, strnlen(request.ifr_name, sizeof request.ifr_name));
    const int index = static_cast<int>(::if_nametoindex(created.c_str()));
    if (index == 0)
        return errno;
    // Tagged before it is made persistent: if tagging fails, closing the control device takes
    // the device away again and nothing untagged is left behind. The tag lives on the link
    // itself, so it follows the device through renames and namespaces and goes away with it.
    if (const int error = tagAdapter(index, true))
        return error;
    if (::ioctl(control.get(), TUNSETPERSIST, 1) != 0)
        return errno;
    name = created;
    return 0;
}

int removeTapDevice(const TapDevice& device)
{
    // Looked up again: the caller's view may be stale, and only the mark on the live link counts.
    TapDevice current;
    if (!findTapDevice(device.instanceId, current))
        return ENODEV;
    if (!current.createdBySetup)
        return EPERM;
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = current.index;
    rtnl::Request request(RTM_DELLINK, 0, &link, sizeof link);
    rtnl::Socket socket;
    if (const int error = socket.open())
        return error;
    return socket.transact(request);
}

// Only builds the command and runs nothing. The names are separate arguments, so they need no
// shell quoting.
LinkRenameCommand linkRenameCommand(const std::string& currentName, const std::string& newName)
{
    return {firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}),
            {"link", "set", "dev", currentName, "name", newName}};
}

std::string linkName(int index)
{
    char name[IF_NAMESIZE] = {};
    // Checked before the cast, which would turn -1 into 4294967295. A link that no longer exists
    // gives an empty name.
    if (index <= 0 || ::if_indextoname(static_cast<unsigned>(index), name) == nullptr)
        return {};
    return name;
}

} // namespace platform
