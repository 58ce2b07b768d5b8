/*
 * Implements the page buffer and its header fields, each read or written little-endian at a fixed
 * offset of the page bytes, plus per-session validity stamps.
 */
#include "engine/file/page.h"

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"

namespace engine {

void Page::allocateAndInitialise(std::size_t pageSize)
{
    // Zero-filling first leaves every byte the header does not set at 0.
    buffer_.assign(pageSize, std::byte{0});
    pageSize_ = pageSize;
    setHeader(PageHeader{});
}

void Page::adoptBuffer(std::vector<std::byte> buffer, std::size_t pageSize)
{
    buffer_ = std::move(buffer);
    pageSize_ = pageSize;
}

std::vector<std::byte> Page::releaseBuffer()
{
    // Zeroing pageSize_ keeps bytes() empty once the buffer is handed over.
    pageSize_ = 0;
    return std::move(buffer_);
}

void Page::freeBuffer()
{
    buffer_.clear();
    buffer_.shrink_to_fit();
    pageSize_ = 0;
}

void Page::growBuffer(std::size_t newSize)
{
    // Growing never goes below the page size, so the stored page stays whole.
    if (buffer_.empty())
        throw EngineError(20038, "Invalid page buffer. Buffer is Nil");
    if (newSize < pageSize_)
        throw EngineError(20039, "Invalid page modification");
    buffer_.resize(newSize, std::byte{0});
}

std::span<std::byte, PageHeader::kSize> Page::headerBytes()
{
    return bytes().first<PageHeader::kSize>();
}

std::span<const std::byte, PageHeader::kSize> Page::headerBytes() const
{
    return bytes().first<PageHeader::kSize>();
}

std::int32_t Page::version() const
{
    return readLe<std::int32_t>(bytes(), PageHeader::kVersionOffset);
}

void Page::setVersion(std::int32_t version)
{
    writeLe(bytes(), PageHeader::kVersionOffset, version);
}

void Page::advanceVersion()
{
    // Summed in 64 bits so even a stored version of INT32_MAX cannot overflow before the wrap
    // check.
    const std::int64_t next = static_cast<std::int64_t>(version()) + 1;
    setVersion(next >= 0x7FFFFFFD ? 0 : static_cast<std::int32_t>(next));
}

std::uint16_t Page::typeCode() const
{
    return readLe<std::uint16_t>(bytes(), PageHeader::kTypeOffset);
}

void Page::setType(PageType type)
{
    writeLe(bytes(), PageHeader::kTypeOffset, static_cast<std::uint16_t>(type));
}

PageNo Page::nextPageNo() const
{
    return PageNo(readLe<std::int32_t>(bytes(), PageHeader::kNextPageOffset));
}

void Page::setNextPageNo(PageNo next)
{
    writeLe(bytes(), PageHeader::kNextPageOffset, next.value());
}

std::int32_t Page::tableId() const
{
    return readLe<std::int32_t>(bytes(), PageHeader::kTableIdOffset);
}

void Page::setTableId(std::int32_t tableId)
{
    writeLe(bytes(), PageHeader::kTableIdOffset, tableId);
}

std::optional<std::int32_t> Page::validityStamp(SessionId session) const
{
    // Sessions below kSystemSessionId have no slot; others sit at index id + 2, and a slot never
    // set reads as nullopt.
    if (session.value() < kSystemSessionId.value())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(session.value() + 2);
    return index < validity_.size() ? validity_[index] : std::nullopt;
}

void Page::setValidityStamp(SessionId session, std::int32_t stamp)
{
    if (session.value() < kSystemSessionId.value())
        return;
    const auto index = static_cast<std::size_t>(session.value() + 2);
    // Growing fills the new slots of other sessions with nullopt.
    if (index >= validity_.size())
        validity_.resize(index + 1);
    validity_[index] = stamp;
}

} // namespace engine
