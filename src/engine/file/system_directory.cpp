/*
 * Keeps the directory entries in memory and moves them to and from the internal file at page 2 as
 * one flat byte array, reading all bytes for SystemSessionId on load and rewriting the whole array
 * on save.
 */
#include "engine/file/system_directory.h"

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"

namespace engine {

SystemDirectory::SystemDirectory(PageManager& pages)
    : file_(pages, PageType::FileSystemDirectory)
{
}

void SystemDirectory::createDirectory()
{
    file_.createInternalFile(kSystemSessionId);
    // Only on a new database does the file's first page land on page 2.
    if (file_.startPage() != kStartPage)
        throw EngineError(30392,
                          "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                          file_.startPage().value(), kStartPage.value());
    entries_.clear();
}

void SystemDirectory::loadDirectory()
{
    // Closing first lets loadDirectory run again on a directory that is already open.
    file_.close();
    file_.openInternalFile(kStartPage);
    const std::vector<std::byte> bytes = file_.readAll(kSystemSessionId, true);
    std::vector<Entry> entries;
    // Only whole 5-byte entries are taken: 12 bytes give two entries and the last 2 bytes are
    // ignored.
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize)
        entries.push_back(Entry{readLe<std::uint8_t>(bytes, at), PageNo(readLe<std::int32_t>(bytes, at + 1))});
    entries_ = std::move(entries);
}

void SystemDirectory::addEntry(std::uint8_t fileId, PageNo startPage)
{
    entries_.push_back(Entry{fileId, startPage});
}

void SystemDirectory::saveDirectory()
{
    std::vector<std::byte> bytes(entries_.size() * kEntrySize);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        writeLe(bytes, i * kEntrySize, entries_[i].fileId);
        writeLe(bytes, i * kEntrySize + 1, entries_[i].startPage.value());
    }
    file_.writeFile(kSystemSessionId, bytes, 0, 0);
}

PageNo SystemDirectory::findEntry(std::uint8_t fileId) const
{
    for (const Entry& e : entries_) {
        if (e.fileId == fileId)
            return e.startPage;
    }
    return kNoPage;
}

} // namespace engine
