#pragma once

#include "wintoolslib/wintypes.h"

namespace WinToolsLib {

// An owned block of bytes, zero-filled at construction; moved, never copied.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(DWORD size);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    virtual ~Buffer();

    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    DWORD GetSize() const { return m_size; }

private:
    void Free();

    BYTE* m_data = nullptr;
    DWORD m_size = 0;
};

} // namespace WinToolsLib
