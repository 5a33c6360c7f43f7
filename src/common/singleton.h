#pragma once

namespace Vaxon {

// Process-wide single objects. The one instance is built on first use; C++11 makes
// that construction thread-safe, and it lives until the process ends.
template <typename T>
class singleton {
public:
    static T& instance()
    {
        static T object;
        return object;
    }

    singleton(const singleton&) = delete;
    singleton& operator=(const singleton&) = delete;

protected:
    singleton() = default;
    ~singleton() = default;
};

} // namespace Vaxon
