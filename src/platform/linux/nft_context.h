#pragma once

// Internal to the platform layer: one libnftables context, shared by the facilities that talk to
// nftables (the filter engine, the firewall facts). Output and error messages are kept in the
// context's buffers rather than printed.

#include <memory>
#include <string>

struct nft_ctx;

namespace platform::nft {

class Context {
public:
    enum class Format { Text, Json };

    Context();
    ~Context();
    Context(Context&&) noexcept;
    Context& operator=(Context&&) noexcept;

    // 0, or ENOMEM when libnftables could not make a context. Text output carries the handles
    // of tables, chains and rules.
    int open(Format format = Format::Text);
    void close();
    bool isOpen() const { return static_cast<bool>(m_context); }

    // Runs one batch of commands; 0, or the errno that the error message names (EIO when it
    // names none). Creating a context touches nothing: the first command is where a process
    // without CAP_NET_ADMIN in its network namespace learns EPERM.
    int run(const std::string& commands);
    // What the commands since the last call printed; the context's buffer is emptied.
    std::string takeOutput();

private:
    struct Free {
        void operator()(nft_ctx* context) const;
    };
    std::unique_ptr<nft_ctx, Free> m_context;
};

} // namespace platform::nft
