/*
 * Owns a libnftables context and turns its text errors into errno values. A caller opens it, runs
 * command batches and then collects what they printed.
 */
#include "platform/linux/nft_context.h"

#include "platform/linux/filter_engine_nft.h"

#include <nftables/libnftables.h>

#include <cerrno>

namespace platform::nft {

void Context::Free::operator()(nft_ctx* context) const
{
    nft_ctx_free(context);
}

Context::Context() = default;
Context::~Context() = default;
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;

int Context::open(Format format)
{
    std::unique_ptr<nft_ctx, Free> context(nft_ctx_new(NFT_CTX_DEFAULT));
    if (!context)
        return ENOMEM;
    // Without both buffers, run could not read the error text and takeOutput would have nothing to
    // return.
    nft_ctx_buffer_output(context.get());
    nft_ctx_buffer_error(context.get());
    nft_ctx_output_set_flags(context.get(), format == Format::Json ? NFT_CTX_OUTPUT_JSON : NFT_CTX_OUTPUT_HANDLE | NFT_CTX_OUTPUT_NUMERIC_ALL);
    // Replaces any earlier context only once the new one is fully set up, so a failed open keeps
    // the old one.
    m_context = std::move(context);
    return 0;
}

void Context::close()
{
    m_context.reset();
}

int Context::run(const std::string& commands)
{
    if (!m_context)
        return EBADF;
    if (nft_run_cmd_from_buffer(m_context.get(), commands.c_str()) == 0)
        return 0;
    return static_cast<int>(errorFromMessage(nft_ctx_get_error_buffer(m_context.get())));
}

std::string Context::takeOutput()
{
    if (!m_context)
        return {};
    const char* text = nft_ctx_get_output_buffer(m_context.get());
    return text ? text : "";
}

} // namespace platform::nft
