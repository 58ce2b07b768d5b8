/*
 * Prints a report on one database file: the header fields, the file size, a map of every page in
 * the file with its type and its used or free state, then the system directory, the sessions and
 * the table list. runInfo opens a DatabaseReader and passes its DiskPageManager to the helpers.
 * The page map and system-file helpers do not throw: they record an EngineError in one shared
 * optional, so the listing goes on past damaged pages. The system files are read only when the
 * page map recorded no error. The exit code is 1 when an error was recorded or the header counts
 * pages beyond the end of the file, otherwise 0.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "engine/core/engine_error.h"
#include "engine/file/crypto_algorithm.h"
#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/page_header.h"
#include "engine/file/page_type.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_reader.h"
#include "tools/vkdb/options.h"

namespace vkdb {

namespace {

void printHeader(engine::DiskPageManager& pages, std::ostream& out)
{
    const engine::DatabaseHeader& h = pages.header();
    const engine::FileAreas& a = pages.areas();
    // Pads the label and its colon to 16 columns on the left; setw covers only that one insertion,
    // and right alignment is put back for the value written after it.
    const auto field = [&out](std::string_view name) -> std::ostream& {
        return out << std::left << std::setw(16) << std::string(name) + ":" << std::right;
    };
    field("File") << pages.fileName() << '\n';
    field("Signature") << h.signatureText() << '\n';
    field("HeaderSize") << h.headerSize << '\n';
    field("Version") << h.version << '\n';
    field("PageSize") << h.pageSize << '\n';
    field("PagesPerExtent") << h.pagesPerExtent << '\n';
    field("TotalPageCount") << h.totalPageCount << '\n';
    field("LastUsedPageNo") << h.lastUsedPageNo << '\n';
    field("ChangeCount") << h.changeCount << '\n';
    // Any state other than the consistent one is reported as an interrupted commit; the raw number
    // is printed first, so an unexpected state is still visible.
    field("DatabaseState") << int(h.databaseState)
                           << (h.databaseState == engine::kDatabaseConsistent
                                   ? " (consistent)"
                                   : " (a commit was interrupted: needs repair)")
                           << '\n';
    // When the stored code maps to no known algorithm, the Encrypted line shows only the number,
    // with no name in parentheses.
    const auto algorithm = engine::cryptoAlgorithmFromCode(pages.cryptoAlgorithm());
    field("Encrypted") << (h.isEncrypted()
                               ? "yes, algorithm " + std::to_string(pages.cryptoAlgorithm()) +
                                     (algorithm ? " (" + std::string(engine::cryptoAlgorithmName(*algorithm)) + ")" : "")
                               : std::string("no"))
                       << '\n';
    field("NextObjectID") << pages.storedNextObjectID() << '\n';
    field("Offsets") << "header " << a.header << ", password block " << a.passwordBlock
                     << ", lock area " << a.lockArea << ", NextObjectID " << a.objectIdCounter
                     << ", pages " << a.pageBase << '\n';
}

// Type column of one page: its type name, "(not written)" for a page without header, or the
// reason it cannot be shown. Sets `error` for a damaged page.
std::string pageTypeText(engine::DiskPageManager& pages, engine::PageNo n,
                         std::optional<engine::EngineError>& error)
{
    // Only the header at the start of the page is read: PageHeader::kSize bytes at offset 0.
    std::array<std::byte, engine::PageHeader::kSize> bytes{};
    try {
        pages.readPagePart(bytes, n, 0);
    } catch (const engine::EngineError& e) {
        // The failure is recorded and the row is still printed, so the page map goes on to the
        // next page.
        error = e;
        return "(unreadable)";
    }
    const engine::PageHeader header = engine::PageHeader::read(bytes);
    // A page without the signature is reported plainly and is not treated as damage; no error is
    // set.
    if (!header.hasSignature())
        return "(not written)";
    try {
        // pageTypeName throws for a type it does not know; the raw number is shown instead and the
        // error is kept.
        return std::string(engine::pageTypeName(header.type));
    } catch (const engine::EngineError& e) {
        error = e;
        return "type " + std::to_string(header.type);
    }
}

std::string pageStateText(engine::DiskPageManager& pages, engine::PageNo n,
                          std::optional<engine::EngineError>& error)
{
    // Asks the free-space manager about page n; when it cannot tell, the error is recorded and '?'
    // is printed in the column.
    try {
        return pages.freeSpace().isPageUsed(n) ? "used" : "free";
    } catch (const engine::EngineError& e) {
        error = e;
        return "?";
    }
}

// Names the directory file ids this tool knows; any other id prints as "unknown".
std::string_view fileIdText(std::uint8_t id)
{
    switch (id) {
    case engine::SystemDirectory::kTableListFileId: return "table list";
    case engine::SystemDirectory::kActiveSessionsFileId: return "active sessions";
    default: return "unknown";
    }
}

// The directory, the sessions file and the table list. Sets `error` when one cannot be read.
void printSystemFiles(DatabaseReader& reader, std::ostream& out,
                      std::optional<engine::EngineError>& error)
{
    // All three parts share one try, so a failure in one part ends the output there and the later
    // parts are not printed.
    try {
        out << "Directory:\n";
        for (const auto& e : reader.directory())
            out << "  file id " << int(e.fileId) << " at page " << e.startPage.value() << " ("
                << fileIdText(e.fileId) << ")\n";
        const DatabaseReader::Sessions s = reader.sessions();
        out << std::left << std::setw(16) << "Sessions:" << std::right << s.slots
            << " slots at page " << s.startPage.value() << ", " << s.inUse << " in use\n";
        const auto tables = reader.tables();
        out << std::left << std::setw(16) << "Tables:" << std::right << tables.size();
        // Names follow the count in parentheses, separated by commas: tables a and b give "2 (a,
        // b)", and no tables give just "0".
        for (std::size_t i = 0; i < tables.size(); ++i)
            out << (i == 0 ? " (" : ", ") << tables[i].tableName;
        out << (tables.empty() ? "" : ")") << '\n';
    } catch (const engine::EngineError& e) {
        error = e;
    }
}

} // namespace

int runInfo(Args args, std::ostream& out)
{
    // Only --password is taken as an option. Exactly one positional FILE must remain; otherwise a
    // UsageError goes to the caller.
    const ParsedArgs parsed = parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1)
        throw UsageError{parsed.positional.empty() ? "missing FILE" : "too many arguments"};

    DatabaseReader reader(parsed.positional[0], parsed.option("--password"));
    engine::DiskPageManager& pages = reader.pages();
    printHeader(pages, out);

    const engine::DatabaseHeader& h = pages.header();
    const std::int64_t fileSize = pages.file().getSize();
    // Counts whole pages after the page area starts. Example: a 10000-byte file with pageBase 1000
    // and pageSize 4096 gives 9000 / 4096 = 2 pages. A file shorter than pageBase gives 0.
    const std::int64_t inFile =
        std::max<std::int64_t>(fileSize - pages.areas().pageBase, 0) / h.pageSize;
    out << std::left << std::setw(16) << "File size:" << std::right << fileSize << " bytes, "
        << inFile << " whole pages\n";

    // Only pages that are really there are listed, however large the header's count.
    const std::int64_t listed = std::clamp<std::int64_t>(h.totalPageCount, 0, inFile);
    // Each helper below stores its failure here instead of throwing. A later failure replaces an
    // earlier one, so only the last one is reported.
    std::optional<engine::EngineError> error;
    out << "Page map:\n";
    for (std::int32_t n = 0; n < listed; ++n) {
        const engine::PageNo page(n);
        const std::string type = pageTypeText(pages, page, error);
        out << std::setw(8) << n << "  " << std::left << std::setw(26) << type << std::right
            << pageStateText(pages, page, error) << '\n';
    }
    // With TotalPageCount 5 and 2 whole pages in the file, this prints "Pages 2..4".
    if (listed < h.totalPageCount)
        out << "Pages " << listed << ".." << h.totalPageCount - 1
            << " of TotalPageCount lie beyond the end of the file\n";
    // System files are read only while no damage has been seen.
    if (!error)
        printSystemFiles(reader, out, error);
    if (error) {
        std::cerr << "vkdb: " << error->what() << '\n';
        return 1;
    }
    // Pages missing from the file make the exit code 1 even when every read succeeded.
    return listed < h.totalPageCount ? 1 : 0;
}

} // namespace vkdb
