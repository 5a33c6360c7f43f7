/*
 * Allocates, hands over and frees one zero-filled byte block; a moved-from buffer holds null and
 * 0, so its destructor frees nothing.
 */
#include "wintoolslib/buffer.h"

#include <utility>

namespace WinToolsLib {

Buffer::Buffer(DWORD size)
    : m_data(size > 0 ? new BYTE[size]() : nullptr), m_size(size)
{
}

Buffer::Buffer(Buffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other) {
        // The old block goes first, since the next line overwrites its only pointer.
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

Buffer::~Buffer()
{
    Free();
}

void Buffer::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

} // namespace WinToolsLib
